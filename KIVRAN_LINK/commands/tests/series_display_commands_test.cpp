// Time-series, CSV, mass-balance, display, plot-output and auto-terminate commands through
// the interpreter: the values they store (in metric and US customary runs), their defaults at
// each defaults level, their echoes, and the numbered errors of lines they cannot read.

#include <functional>
#include <ostream>

#include "control_passes/build_identity.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;
using commands::SeriesDisplaySettings;

// Shared by nearly all the error cases. EndTheRunWithTheirMessage also compares a case's message
// with it to decide whether the quoted line has to be checked too.
constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";

// ---- values stored -------------------------------------------------------------------------

struct SeriesCase {
  // The name becomes part of the test name, so it must be unique in the table and hold only
  // letters, digits and underscores. The check runs after the whole kcf text has been interpreted
  // and sees only the settings left at the end.
  const char* name;
  const char* kcf;
  std::function<void(const ControlSettings&)> check;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

// Each case runs in a metric and in a US customary run: the numbers of a command are stored
// as given in either unit system.
class SeriesDisplayValues : public InterpreterTest,
                            public ::testing::WithParamInterface<std::tuple<SeriesCase, bool>> {};

TEST_P(SeriesDisplayValues, StoreTheValue) {
  const auto& [c, us] = GetParam();
  // The flag has to be set before interpret(), because the defaults set during interpretation
  // depend on it: the corrector limit starts at 0.01 in a metric run and at 0.0328 in a US one.
  control_passes::unit_constants().us_customary = us;
  interpret(c.kcf);
  c.check(cs());
}

// Filled by position in the cases below: {true, false, false, true, true} reads as format given,
// no CSV, no JOF, NC on and the 2013 layout. Reordering the members would silently change the
// meaning of those lists.
struct Formats {
  bool given, csv, jof, nc, layout_2013;
};
void expect_formats(const SeriesDisplaySettings& s, Formats f) {
  EXPECT_EQ(s.time_series_output_format_given, f.given);
  EXPECT_EQ(s.time_series_output_csv, f.csv);
  EXPECT_EQ(s.time_series_output_jof, f.jof);
  EXPECT_EQ(s.time_series_output_nc, f.nc);
  EXPECT_EQ(s.time_series_output_2013, f.layout_2013);
}

// Many cases give a command twice, so that the second line has to undo a value the first one set;
// with one line alone a default could pass for a stored value. For the formats, a line naming a
// format replaces the earlier set, while a line with only PRE 2013 keeps CSV and changes just the
// layout.
const SeriesCase kSeriesCases[] = {
    {"FormatNcOnly", "Time Series Output Format == NC\n",
     [](const ControlSettings& s) { expect_formats(s.series_display, {true, false, false, true, true}); }},
    {"FormatCsvAndNc", "Time Series Output Format == csv nc\n",
     [](const ControlSettings& s) { expect_formats(s.series_display, {true, true, false, true, true}); }},
    {"SecondFormatReplacesFirst", "Time Series Output Format == CSV JOF\nTime Series Output Format == NC\n",
     [](const ControlSettings& s) { expect_formats(s.series_display, {true, false, false, true, true}); }},
    {"Pre2013AloneChangesOnlyTheLayout", "Time Series Output Format == CSV\nTime Series Output Format == PRE 2013\n",
     [](const ControlSettings& s) { expect_formats(s.series_display, {true, true, false, false, false}); }},
    {"FormatWithLayout", "Time Series Output Format == JOF PRE 2013\nTime Series Output Format == CSV 2013\n",
     [](const ControlSettings& s) { expect_formats(s.series_display, {true, true, false, false, true}); }},
    {"Interval", "Time Series Output Interval == 60\n",
     [](const ControlSettings& s) {
       EXPECT_DOUBLE_EQ(s.output_timing.time_series_output_interval, 60.0);
       // The flag separates an interval the control file gave from the default, which
       // SeriesDisplayDefaults expects to be -1 with the flag off.
       EXPECT_TRUE(s.output_timing.time_series_output_interval_given);
     }},
    {"NullValueNumber", "Time Series Null Value == -999\n",
     [](const ControlSettings& s) {
       // Mode 1 means the given number is used and mode 0 the cell elevation. The two cases that
       // follow set a number first, so they prove that Cell Elevation and PRE 2017 both bring the
       // mode back to 0.
       EXPECT_EQ(s.series_display.time_series_null_mode, 1);
       EXPECT_DOUBLE_EQ(s.series_display.time_series_null_value, -999.0);
     }},
    {"NullValueCellElevation", "Time Series Null Value == -999\nTime Series Null Value == Cell Elevation\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.time_series_null_mode, 0); }},
    {"NullValuePre2017", "Time Series Null Value == -1\nTime Series Null Value == PRE 2017\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.time_series_null_mode, 0); }},
    {"CsvTimeDays", "CSV Time == Days\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_time_unit, commands::kCsvDays); }},
    {"CsvTimeMinutes", "CSV Time == MINUTES\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_time_unit, 3); }},
    {"CsvTimeSeconds", "CSV Time == SECONDS\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_time_unit, 2); }},
    {"CsvTimeHours", "CSV Time == Days\nCSV Time == hours\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_time_unit, 1); }},
    {"CsvHeaderAndColumns", "CSV Header Line == Single\nCSV Maximum Number Columns == 100\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(s.series_display.csv_header_single_line);
       // A positive count is stored as it stands. Zero, a negative count and the word Unlimited
       // all end as 2147483645, which is two below the largest signed 32-bit integer, so code that
       // tests for no limit has to compare with that value and not with zero.
       EXPECT_EQ(s.series_display.csv_maximum_number_columns, 100);
     }},
    {"CsvColumnsZeroIsUnlimited", "CSV Maximum Number Columns == 100\nCSV Maximum Number Columns == 0\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_maximum_number_columns, 2147483645); }},
    {"CsvColumnsNegativeIsUnlimited", "CSV Maximum Number Columns == -5\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_maximum_number_columns, 2147483645); }},
    {"CsvColumnsUnlimited", "CSV Maximum Number Columns == 100\nCSV Maximum Number Columns == Unlimited\n",
     [](const ControlSettings& s) { EXPECT_EQ(s.series_display.csv_maximum_number_columns, 2147483645); }},
    {"ExcelStartDate", "Excel Start Date == 43831.5\n",
     [](const ControlSettings& s) { EXPECT_DOUBLE_EQ(s.series_display.excel_start_date, 43831.5); }},
    {"CorrectorSettings",
     "Mass Balance Corrector Iterations == 3\nMass Balance Corrector Limit == 0.05\n"
     "Mass Balance Corrector Factor == 0.8\nMass Balance Corrector == ON\n",
     [](const ControlSettings& s) {
       const SeriesDisplaySettings& d = s.series_display;
       EXPECT_EQ(d.mass_balance_corrector_iterations, 3);
       // 0.05 and 0.8 have no exact binary form and a single-precision build holds them only to
       // about seven digits, hence the tolerance. Values such as 0.75 or 43831.5 are exact in
       // either precision and are compared with EXPECT_DOUBLE_EQ.
       EXPECT_NEAR(d.mass_balance_corrector_limit, 0.05, 1e-7);
       EXPECT_NEAR(d.mass_balance_corrector_factor, 0.8, 1e-7);
       EXPECT_TRUE(d.mass_balance_corrector);
     }},
    {"CorrectorOnKeepsItsParameters", "Mass Balance Corrector == ON\n",
     [](const ControlSettings& s) {
       const SeriesDisplaySettings& d = s.series_display;
       // The check receives only the settings, so it reads the unit system back from the global
       // flag that the test body set. The default limit is the same length in both runs: 0.01 m
       // times 3.280833333 gives 0.03280833333 ft.
       const bool us = control_passes::unit_constants().us_customary;
       EXPECT_TRUE(d.mass_balance_corrector);
       EXPECT_EQ(d.mass_balance_corrector_iterations, 1);
       EXPECT_NEAR(d.mass_balance_corrector_limit, us ? 0.03280833333 : 0.01, 1e-7);
       EXPECT_DOUBLE_EQ(d.mass_balance_corrector_factor, 1.0);
     }},
    {"CorrectorOff", "Mass Balance Corrector == ON\nMass Balance Corrector == OFF\n",
     [](const ControlSettings& s) { EXPECT_FALSE(s.series_display.mass_balance_corrector); }},
    {"WaveFront", "Wave Front == Method A\nC2WF == 0.75\n",
     [](const ControlSettings& s) {
       EXPECT_FALSE(s.series_display.wave_front_method_b);
       EXPECT_DOUBLE_EQ(s.series_display.c2wf, 0.75);
     }},
    {"WaveFrontMethodBFirst", "Wave Front == Method A\nWave Front == method b\n",
     [](const ControlSettings& s) { EXPECT_TRUE(s.series_display.wave_front_method_b); }},
    {"MassBalanceOutput", "Mass Balance Output Interval == 300\nMass Balance Output == OFF\n",
     [](const ControlSettings& s) {
       // The interval given on the line before must survive switching the output off; the two
       // settings are independent.
       EXPECT_DOUBLE_EQ(s.series_display.mass_balance_output_interval, 300.0);
       EXPECT_FALSE(s.series_display.mass_balance_output);
     }},
    {"DisplayWaterLevel", "Display Water Level == 1250.5, 980.25\n",
     [](const ControlSettings& s) {
       const SeriesDisplaySettings& d = s.series_display;
       EXPECT_TRUE(d.display_water_level);
       EXPECT_DOUBLE_EQ(d.display_water_level_x, 1250.5);
       EXPECT_DOUBLE_EQ(d.display_water_level_y, 980.25);
       // No 2D domain block is open in this case, and the point is then put in domain 1. Once a
       // control file has a block, the same command outside it is an error, as
       // DisplayWaterLevelOutsideDomain shows.
       EXPECT_EQ(d.display_water_level_domain, 1);
     }},
    {"DisplayWaterLevelInSecondDomain",
     "Start 2D Domain == A\nEnd 2D Domain\nStart 2D Domain == B\n  Display Water Level == 10 -20.5\nEnd 2D Domain\n",
     [](const ControlSettings& s) {
       // The domain is the number of the block the command stands in, here the second. The case
       // also covers a blank as separator and a negative coordinate.
       EXPECT_EQ(s.series_display.display_water_level_domain, 2);
       EXPECT_DOUBLE_EQ(s.series_display.display_water_level_y, -20.5);
     }},
    {"DisplayIntervals", "Screen/Log Display Interval == 10\nKSF Update Interval == 30\n",
     [](const ControlSettings& s) {
       EXPECT_EQ(s.series_display.screen_log_display_interval, 10);
       EXPECT_TRUE(s.series_display.display_interval_given);
       EXPECT_EQ(s.series_display.ksf_update_interval, 30);
     }},
    {"PlotOutputOptions", "Write PO Online == ON\nPO Approach == Method A\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(s.series_display.write_po_online);
       EXPECT_EQ(s.series_display.po_approach, 1);
     }},
    {"PlotOutputOptionsBack", "Write PO Online == ON\nWrite PO Online == OFF\nPO Approach == Method A\n"
                              "PO Approach == Method B\n",
     [](const ControlSettings& s) {
       EXPECT_FALSE(s.series_display.write_po_online);
       EXPECT_EQ(s.series_display.po_approach, 2);
     }},
    // The layer form never switches off, whatever its file is called.
    {"AutoTerminateLayer", "Read GIS Auto Terminate == gis\\2d_at_cutoff_R.shp\n",
     [](const ControlSettings& s) { EXPECT_TRUE(s.series_display.auto_terminate); }},
    {"AutoTerminateOn", "Set Auto Terminate == ON\n",
     [](const ControlSettings& s) { EXPECT_TRUE(s.series_display.auto_terminate); }},
    {"AutoTerminateSwitchedOffAgain", "Set Auto Terminate == ON\nSET Auto Terminate == OFF\n",
     [](const ControlSettings& s) { EXPECT_FALSE(s.series_display.auto_terminate); }},
    {"AutoTerminateTolerancesDoNotSwitchItOn",
     "Auto Terminate dV Value Tolerance == 0.001\nAuto Terminate dV Cell Tolerance == 5\n"
     "Auto Terminate Wet Cell Tolerance == 2\nAuto Terminate Start Time == 1.5\n",
     [](const ControlSettings& s) {
       // Tolerances and a start time only tune the feature; they must leave it off until a switch
       // or a layer turns it on. The start time is kept with the other run times and not with the
       // series settings.
       const SeriesDisplaySettings& d = s.series_display;
       EXPECT_FALSE(d.auto_terminate);
       EXPECT_NEAR(d.auto_terminate_dv_value_tolerance, 0.001, 1e-9);
       EXPECT_DOUBLE_EQ(d.auto_terminate_dv_cell_tolerance, 5.0);
       EXPECT_DOUBLE_EQ(d.auto_terminate_wet_cell_tolerance, 2.0);
       EXPECT_DOUBLE_EQ(s.times.auto_terminate_start_time, 1.5);
     }},
};

// Combines every case with false and true for the unit flag, so each line is interpreted twice.
INSTANTIATE_TEST_SUITE_P(Lines, SeriesDisplayValues,
                         ::testing::Combine(::testing::ValuesIn(kSeriesCases), ::testing::Bool()),
                         [](const auto& info) {
                           // Builds names such as CsvTimeDays_Metric and CsvTimeDays_US; the
                           // suffix is what keeps the two runs of one case apart.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_US" : "_Metric");
                         });

// ---- defaults ------------------------------------------------------------------------------

struct DefaultsCase {
  // One row of inputs (level and us) with the defaults expected for them. The rows are filled by
  // position, so a new member needs a value at the same place in each row.
  const char* name;
  std::int32_t level;
  bool us;
  bool layout_2013;
  std::int32_t csv_columns;
  bool wave_front_method_b;
  double c2wf;
  double corrector_limit;
  std::int32_t po_approach;
};
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }

class SeriesDisplayDefaults : public InterpreterTest, public ::testing::WithParamInterface<DefaultsCase> {};

// The reset follows the defaults level and the unit system, and keeps the build defaults
// that a run starts with (mass-balance output and its interval, the display interval).
TEST_P(SeriesDisplayDefaults, FollowTheDefaultsLevelAndUnits) {
  const DefaultsCase& c = GetParam();
  // Level and units are the inputs of the reset that interpret() performs, so they must be in
  // place before it.
  settings().defaults_level = c.level;
  control_passes::unit_constants().us_customary = c.us;
  // These starting values differ from the defaults on purpose. The first three must still be there
  // afterwards, which shows that the reset keeps them, while auto_terminate and the interval of 33
  // must be gone, which shows that it resets them.
  SeriesDisplaySettings& before = cs().series_display;
  before.mass_balance_output = false;
  before.mass_balance_output_interval = 120;
  before.screen_log_display_interval = 7;
  before.auto_terminate = true;
  cs().output_timing.time_series_output_interval = 33;
  // A command that touches none of the settings under test, so what is found below comes from the
  // reset or from the values set above.
  interpret("Timestep == 1\n");

  const SeriesDisplaySettings& s = cs().series_display;
  EXPECT_EQ(s.time_series_output_2013, c.layout_2013);
  EXPECT_EQ(s.csv_maximum_number_columns, c.csv_columns);
  EXPECT_EQ(s.wave_front_method_b, c.wave_front_method_b);
  EXPECT_DOUBLE_EQ(s.c2wf, c.c2wf);
  EXPECT_NEAR(s.mass_balance_corrector_limit, c.corrector_limit, 1e-7);
  EXPECT_EQ(s.po_approach, c.po_approach);

  // The three values kept from before the run: switched off, 120 and 7.
  EXPECT_FALSE(s.mass_balance_output);
  EXPECT_DOUBLE_EQ(s.mass_balance_output_interval, 120.0);
  EXPECT_EQ(s.screen_log_display_interval, 7);
  // From here on the values are the reset's own and are the same for each row of the table.
  EXPECT_FALSE(s.auto_terminate);
  EXPECT_FALSE(s.display_interval_given);
  EXPECT_EQ(s.csv_time_unit, commands::kCsvHours);
  EXPECT_EQ(s.ksf_update_interval, 60);
  EXPECT_DOUBLE_EQ(s.time_series_null_value, -99999.0);
  EXPECT_DOUBLE_EQ(cs().output_timing.time_series_output_interval, -1.0);
  EXPECT_FALSE(cs().output_timing.time_series_output_interval_given);
}

// The rows step back through the levels. Level 2012 loses the 2013 layout and goes to plot-output
// approach 1, but keeps unlimited columns and Method B. Level 2011 also drops to 250 columns,
// Method A and a C2WF of 0.5. The corrector limit follows the units alone, whatever the level.
INSTANTIATE_TEST_SUITE_P(
    Levels, SeriesDisplayDefaults,
    ::testing::Values(DefaultsCase{"BuildMetric", commands::kDefaultsLevelBuild, false, true, 2147483645, true, 1.0,
                                   0.01, 2},
                      DefaultsCase{"BuildUs", commands::kDefaultsLevelBuild, true, true, 2147483645, true, 1.0,
                                   0.03280833333, 2},
                      DefaultsCase{"Pre2013Metric", 2012, false, false, 2147483645, true, 1.0, 0.01, 1},
                      DefaultsCase{"Pre2012Us", 2011, true, false, 250, false, 0.5, 0.03280833333, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- echoes ----------------------------------------------------------------------------------

TEST_F(InterpreterTest, SeriesAndDisplayCommandsEchoTheirValues) {
  // The tolerance command stands directly before Timestep because its missing echo can only be
  // seen from what follows it in the output; the two lines have to stay together and last.
  interpret(
      "Time Series Output Interval == 60\nCSV Time == minutes\nCSV Maximum Number Columns == 0\n"
      "Excel Start Date == 2.5\nMass Balance Corrector Iterations == 3\nMass Balance Corrector Limit == 0.05\n"
      "Wave Front == Method A\nC2WF == 0.75\nMass Balance Output == OFF\n"
      "Display Water Level == 1250.5, 980.25\nScreen/Log Display Interval == 10\nKSF Update Interval == 30\n"
      "Force File IO Display == ON\nPO Approach == Method A\nRead GIS PO == gis\\2d_po_L.shp\n"
      "Read GIS LP == gis\\2d_lp.shp\nRead GIS GLO == gis\\2d_glo.shp\nSet IWL == 1.5\n"
      "Read GIS Reporting Location == gis\\2d_rl.shp\nSet Auto Terminate == ON\n"
      "Set Auto Terminate == OFF\nAuto Terminate Wet Cell Tolerance == 2\nTimestep == 2\n");
  const std::string o = out();
  // Each expected text is searched for separately, so the order of the echoes is not tested. The
  // column count is echoed as it was typed, 0, although the stored value is the unlimited one.
  for (const char* line : {
           "   << Time Series Output Interval...set to    60.000 seconds\n",
           "   << CSV Time...set to minutes\n",
           "   << CSV Maximum Number Columns...set to 0 columns\n",
           "   << Excel Start Date...set to     2.500 days from 1900\n",
           "   << Mass Balance Corrector Iterations...set to   3\n",
           "   << Mass Balance Corrector Limit...set to     0.050 m\n",
           "   << Wave Front...set to Method A\n",
           "   << C2WF...set to 0.750\n",
           "   << Mass Balance Output...switched off\n",
           "   << Display Water Level...Display Water Level at == 1250.5, 980.25\n",
           "   << Screen/Log Display Interval...set to every 10 timesteps\n",
           "   << KSF Update Interval...set to every 30 secs\n",
           "   << Force File IO Display...already processed\n",
           "   << PO Approach...set to METHOD A\n",
           "   << Read GIS PO...to be read later on\n",
           "   << Read GIS LP...to be read later on\n",
           "   << Read GIS GLO...to be read later on\n",
           "   << Set IWL...to be read later on\n",
           "   << Read GIS Reporting Location...to be read later on\n",
           "   << Set Auto Terminate...Enabling Auto Terminate feature.\n",
           "   << Set Auto Terminate...Disabling Auto Terminate feature.\n",
           // no echo of its own: the next line follows on
           "   << Auto Terminate Wet Cell Tolerance...\nkcf>> Timestep == 2\n",
       })
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
}

// ---- numbered errors -------------------------------------------------------------------------

struct SeriesError {
  // The kcf text must end with a newline and have the failing command as its last line, since the
  // test cuts the quoted line out on that basis.
  const char* name;
  const char* kcf;
  const char* message;
};
// Prints the command text and not the case name, so a failure shows the line that was interpreted.
void PrintTo(const SeriesError& c, std::ostream* os) { *os << c.kcf; }

class SeriesDisplayErrors : public InterpreterTest, public ::testing::WithParamInterface<SeriesError> {};

TEST_P(SeriesDisplayErrors, EndTheRunWithTheirMessage) {
  // The run is expected to end fatally here; the returned text is searched for the numbered
  // message.
  const std::string text = fatal_interpret(GetParam().kcf);
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  // the line quoted is the one that failed
  if (std::string_view(GetParam().message) == kOptionError) {
    std::string first_line = GetParam().kcf;
    // Cuts out the last line of the text, despite the variable's name. The search starts at size -
    // 2 to step over the final newline. For "CSV Time == weeks\n" no earlier newline is found, and
    // npos + 1 wraps to 0, so the whole text is kept; pop_back() then drops the newline.
    first_line = first_line.substr(first_line.rfind('\n', first_line.size() - 2) + 1);
    first_line.pop_back();
    EXPECT_NE(text.find("Line = " + first_line), std::string::npos) << text;
  }
}

// Beside unknown words, the table fixes what each number may look like: column counts, iterations
// and the KSF interval refuse a fraction, and Display Water Level needs two numbers. The one case
// with another message, ERROR 2107, skips the check of the quoted line.
const SeriesError kSeriesErrors[] = {
    {"FormatWithoutWords", "Time Series Output Format == XLS\n", kOptionError},
    {"IntervalNotANumber", "Time Series Output Interval == often\n", kOptionError},
    {"NullValueWord", "Time Series Null Value == none\n", kOptionError},
    {"CsvTimeWeeks", "CSV Time == weeks\n", kOptionError},
    {"CsvHeaderDouble", "CSV Header Line == double\n", kOptionError},
    {"CsvColumnsFraction", "CSV Maximum Number Columns == 1.5\n", kOptionError},
    {"ExcelDateWord", "Excel Start Date == today\n", kOptionError},
    {"CorrectorIterationsFraction", "Mass Balance Corrector Iterations == 2.5\n", kOptionError},
    {"CorrectorLimitWord", "Mass Balance Corrector Limit == small\n", kOptionError},
    {"CorrectorWord", "Mass Balance Corrector == maybe\n", kOptionError},
    {"WaveFrontMethodC", "Wave Front == Method C\n", kOptionError},
    {"C2wfWord", "C2WF == half\n", kOptionError},
    {"MassBalanceOutputWord", "Mass Balance Output == yes\n", kOptionError},
    {"MassBalanceIntervalWord", "Mass Balance Output Interval == hourly\n", kOptionError},
    {"DisplayWaterLevelOneNumber", "Display Water Level == 100.0\n", kOptionError},
    {"DisplayWaterLevelWord", "Display Water Level == 100.0, north\n", kOptionError},
    {"DisplayWaterLevelOutsideDomain", "Start 2D Domain\nEnd 2D Domain\nDisplay Water Level == 1 2\n",
     "ERROR 2107 - Command below must occur within a Start/End 2D Domain block."},
    {"DisplayIntervalWord", "Screen/Log Display Interval == ten\n", kOptionError},
    {"KsfIntervalFraction", "KSF Update Interval == 0.5\n", kOptionError},
    {"PoOnlineWord", "Write PO Online == maybe\n", kOptionError},
    {"PoApproachMethodC", "PO Approach == Method C\n", kOptionError},
    {"ToleranceWord", "Auto Terminate dv Cell Tolerance == few\n", kOptionError},
};

INSTANTIATE_TEST_SUITE_P(Lines, SeriesDisplayErrors, ::testing::ValuesIn(kSeriesErrors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
