// The settings summary of the simulation log: golden sections of a representative model run
// through the first pass, the normalising step on its own, the stops and numbered errors
// with how far the summary got, and the line forms whose conditions are easy to get wrong.
//
// Golden files: data/settings_echo/model_metric.klf (every section) and model_us.klf (the
// sections that carry units, for the same model in US customary units). To regenerate them
// after a deliberate change of the summary, run
//     KIVRAN_REGENERATE_GOLDEN=1 ./test_commands_DP --gtest_filter='SettingsEchoGolden.*'
// from the build folder, then review `git diff` of both files line by line before committing.

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "commands/interpretation_pass.h"
#include "commands/end_stage.h"
#include "commands/settings_echo.h"
#include "interpreter_test_support.h"
#include "output_format_hooks.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;
using Lines = std::vector<std::string>;

// An exclamation mark and 79 underscores, 80 characters in all. Both section() and
// summary_of_run() find their way by this line, so it must match the summary's own separator
// exactly.
const std::string kSeparator = "!" + std::string(79, '_');

// The lines of one section: from its title line up to the empty line before the next head.
Lines section(const Lines& lines, const std::string& title) {
  // The search for the separator starts at the title, past the separator above it, and so finds
  // the one that opens the next section. A title that is not in the log gives an empty result; the
  // last section runs to the end of the log.
  const auto head = std::find(lines.begin(), lines.end(), "! " + title);
  if (head == lines.end()) return {};
  auto end = std::find(head, lines.end(), kSeparator);
  if (end != lines.end()) --end;  // the empty line of the next head
  return Lines(head, end);
}

bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every line gets a newline, the last one too. The golden files are written from this text, so it
// also fixes how they end.
std::string joined(const Lines& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The summary written straight from the settings, after the command reset of an empty
// control file (the defaults every run starts from).
class SettingsEcho : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The pending settings are shared by the whole program, and normalise_echoed_settings() writes
    // to them, so leftovers of an earlier test have to go first.
    commands::pending_echo_settings().reset();
    naming().simulation_name = "run_01";
    // Runs the command reset. The assignments to cs() below have to come after it, or the reset
    // could overwrite them.
    interpret("");
    cs().domains.two_d_domain_count = 1;
    cs().domains.two_d_domain_name[0] = "Domain_001";
    // As the end stage leaves a classic run.
    cs().solver.ram_optimisation = false;
  }

  // Runs the normalising step and the summary into a log file and returns its lines.
  Lines echo(int bed_resistance_code = -1) {
    open_log();
    // Normalising has to come first: the summary prints the settings as it finds them, and
    // CellOnlyStorageShowsTheFactorItBecame expects the changed factor in the log.
    commands::normalise_echoed_settings(cs());
    // The -1 stands where ReadFilesOfTheMainControlFileOnly passes the unit of an open control
    // file; the tests that come through here have no such file.
    commands::echo_control_settings(-1, log_unit_, bed_resistance_code);
    return close_log();
  }
  // The same for a summary that must stop: the console text and the log lines written.
  std::pair<std::string, Lines> echo_stops() {
    open_log();
    // Both steps run inside the fatal() call, so the stop is caught whichever of them raises it.
    // The log is closed and read only afterwards, when what was written before the stop can be
    // compared.
    const std::string console = fatal([&] {
      commands::normalise_echoed_settings(cs());
      commands::echo_control_settings(-1, log_unit_, -1);
    });
    return {console, close_log()};
  }

 private:
  void open_log() {
    // Put back to 0 before each opening, because a test may call echo() more than once and the
    // member still holds the number of the unit closed last time.
    log_unit_ = 0;
    core::open_unit(log_unit_, "O ", path("run.klf"), 0);
  }
  Lines close_log() {
    // The unit may no longer have a file after a run that was stopped, so it is closed only if it
    // is still open.
    if (core::unit_file(log_unit_) != nullptr) core::close_unit(log_unit_);
    return read_lines(dir_ / "run.klf");
  }
  int log_unit_ = 0;
};

// ---- golden sections of a representative model ---------------------------------------------

class SettingsEchoGolden : public InterpreterTest {
 protected:
  void TearDown() override {
    // The end-stage services are global. Left installed, they would still be there for the tests
    // that run after this one.
    commands::reset_end_stage_services();
    InterpreterTest::TearDown();
  }

  // Runs the first pass, with the interpreter and the summary installed, over the model
  // fixture (its Units line replaced) and returns the summary part of the run's .klf.
  Lines summary_of_run(const std::string& units_line) {
    const fs::path model = dir_ / "model";
    fs::copy(data_dir() / "settings_echo", model, fs::copy_options::recursive);
    // The search below takes a .klf file found anywhere under the scratch folder, so the golden
    // copies must be gone before the run or one of them could be read as its log.
    for (const char* golden : {"model_metric.klf", "model_us.klf"}) fs::remove(model / golden);
    std::string kcf = read_text(model / "model.kcf");
    const std::string metric = "Units == Metric";
    // The fixture model must contain this text exactly; if find() fails, replace() throws
    // out_of_range. The replacement may hold several commands separated by newlines, which is how
    // the US test adds its snap tolerance.
    kcf.replace(kcf.find(metric), metric.size(), units_line);
    write_text(model / "model.kcf", kcf);

    // The interpreter with its end stage, which writes the summary; the zone loop after it
    // creates the map files through the output formats.
    install_interpreter_hooks();
    install_output_format_hooks();
    run_first_pass("model/model.kcf");
    // Units can still be open after the first pass, with their last lines in a buffer. Without the
    // flush the log read below could end early.
    for (auto& [unit, f] : core::unit_table().files) f->flush();

    fs::path klf;
    // Searches all folders because the run itself decides where its log goes.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.path().extension() == ".klf") klf = entry.path();
    EXPECT_FALSE(klf.empty()) << "no .klf written";
    const Lines log = read_lines(klf);
    // The summary starts at the first separator and ends before the report on output zones. That
    // report says 0 or 1; the form that is absent gives log.end(), so the smaller of the two
    // iterators is the one that was found.
    const auto first = std::find(log.begin(), log.end(), kSeparator);
    const auto found = std::find(first, log.end(), "Found 0 User Defined Output Zone(s)");
    const auto found_1 = std::find(first, log.end(), "Found 1 User Defined Output Zone(s)");
    const auto last = std::min(found, found_1);
    EXPECT_NE(first, log.end());
    EXPECT_NE(last, log.end());
    // The EXPECT checks above do not leave the function, so this return keeps the iterator
    // arithmetic below from running on a marker that was not found.
    if (first == log.end() || last == log.end()) return {};
    // From the empty line before the first head to the two empty lines of the count report,
    // with the scratch folder of the model written as <model> so the files compare anywhere.
    Lines lines(first - 1, last - 2);
    const std::string folder = core::path_ensure_separator(model.string());
    // A line can name the folder more than once, so the search is repeated until none is left. The
    // replacement does not contain the folder path, so the loop ends.
    for (std::string& line : lines)
      for (auto at = line.find(folder); at != std::string::npos; at = line.find(folder))
        line.replace(at, folder.size(), "<model>/");
    return lines;
  }

  // Returns void because ASSERT_EQ and GTEST_SKIP need it. Both leave only this function: after a
  // regeneration MetricModelEverySection still goes on to its checks of the console text.
  static void compare_with_golden(const Lines& lines, const std::string& name) {
    const fs::path golden = data_dir() / "settings_echo" / name;
    if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr) {
      write_text(golden, joined(lines));
      GTEST_SKIP() << "regenerated " << golden;
    }
    const Lines expected = read_lines(golden);
    for (std::size_t i = 0; i < std::max(expected.size(), lines.size()); ++i) {
      const std::string want = i < expected.size() ? expected[i] : "<none>";
      const std::string got = i < lines.size() ? lines[i] : "<none>";
      ASSERT_EQ(got, want) << name << " line " << i + 1;
    }
  }
};

TEST_F(SettingsEchoGolden, MetricModelEverySection) {
  const Lines lines = summary_of_run("Units == Metric");
  compare_with_golden(lines, "model_metric.klf");
  const std::string o = out();
  const auto writing = o.find("\n\nWriting summary of .kcf commands to .klf file...\n");
  ASSERT_NE(writing, std::string::npos) << o;
  // Searched from the position of the opening message, so the two messages must also come in this
  // order.
  EXPECT_NE(o.find("...Finished writing summary of .kcf commands.\n", writing), std::string::npos);
}

TEST_F(SettingsEchoGolden, UsCustomarySectionsWithUnits) {
  // The default snap tolerance in feet has more digits than a single-precision build holds,
  // so the model gives one that both builds write alike.
  const Lines lines = summary_of_run("Units == US Customary\nSnap Tolerance == 0.0625");
  // Collects the chosen sections in a fixed order with an empty line after each. model_us.klf has
  // the same layout, so changing the titles or their order means regenerating it.
  Lines with_units;
  for (const char* title : {"GEOGRAPHIC REFERENCE COMMANDS", "2D DOMAIN DEPENDENT COMMANDS",
                            "OUTPUT CONTROL AND FORMAT COMMANDS", "MISCELLANEOUS COMMANDS"}) {
    const Lines s = section(lines, title);
    EXPECT_FALSE(s.empty()) << title;
    with_units.insert(with_units.end(), s.begin(), s.end());
    with_units.emplace_back();
  }
  compare_with_golden(with_units, "model_us.klf");
}

// ---- the normalising step ---------------------------------------------------------------

struct SxStorageCase {
  // The first three members are what the control file would have set; the others are what must be
  // there after normalising. The second value always starts at 20 and is therefore not an input
  // here.
  bool legacy_gpu;
  std::int32_t approach;
  double factor;
  std::int32_t approach_after;
  double factor_after;
  double second_after;
  bool non_cell;
};

// Built on SettingsEcho for its clean settings, although the step is called alone: the summary
// refuses an unknown approach and would end the run for the last row of the table.
class NormalisingStep : public SettingsEcho, public ::testing::WithParamInterface<SxStorageCase> {};

TEST_P(NormalisingStep, SxStorageAndGpuViscosity) {
  const SxStorageCase& c = GetParam();
  commands::WettingSettings& wet = cs().hydraulics.wetting;
  cs().solver.gpu_solver = c.legacy_gpu;
  // Starts at 1 in each case, so that a 0 afterwards proves the step cleared it.
  cs().extras.gpu_viscosity_approach = 1;
  wet.sx_storage_approach = c.approach;
  wet.sx_storage_factor = static_cast<real>(c.factor);
  wet.sx_storage_second_value = real(20.0);
  // Three zones, so that the check on output_due below covers more than the zone for the whole
  // model.
  cs().zones.resize(3);

  commands::normalise_echoed_settings(cs());

  EXPECT_EQ(wet.sx_storage_approach, c.approach_after);
  EXPECT_DOUBLE_EQ(wet.sx_storage_factor, c.factor_after);
  EXPECT_DOUBLE_EQ(wet.sx_storage_second_value, c.second_after);
  // True only for approaches 1 and 4 in the cases below. It is false for cell-only storage, for
  // the legacy GPU solver, which is moved to approach 0, and for the unknown approach 7.
  EXPECT_EQ(commands::pending_echo_settings().sx_storage_non_cell, c.non_cell);
  // The GPU viscosity code is the legacy GPU solver's alone.
  EXPECT_EQ(cs().extras.gpu_viscosity_approach, c.legacy_gpu ? 1 : 0);
  // Every format slot of every zone is due.
  const auto& due = commands::pending_echo_settings().output_due;
  // An ASSERT, because a wrong number of zones would make the loop below pass with too few
  // entries.
  ASSERT_EQ(due.size(), 3u);
  for (const auto& zone : due) EXPECT_TRUE(std::all_of(zone.begin(), zone.end(), [](bool b) { return b; }));
}

// With the legacy GPU solver, approach 4 and factor 2 become approach 0 and factor -1, and the
// second value drops from 20 to 1. Without it, approach 0 changes only the first factor, from 2 to
// 1, and the second stays at 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalisingStep,
    ::testing::Values(
        // The legacy GPU solver stores in the cell whatever the control file said.
        SxStorageCase{true, 4, 2.0, 0, -1.0, 1.0, false},
        // Cell only: the first factor becomes 1.
        SxStorageCase{false, 0, 2.0, 0, 1.0, 20.0, false},
        // Storage from outside the cell: the factors stand.
        SxStorageCase{false, 1, 2.0, 1, 2.0, 20.0, true}, SxStorageCase{false, 4, 0.5, 4, 0.5, 20.0, true},
        // An unknown approach is left for the summary to refuse.
        SxStorageCase{false, 7, 2.0, 7, 2.0, 20.0, false}));

TEST_F(SettingsEcho, CellOnlyStorageShowsTheFactorItBecame) {
  cs().hydraulics.wetting.sx_storage_approach = 0;
  cs().hydraulics.wetting.sx_storage_factor = real(2.0);
  const Lines s = section(echo(), "BOUNDARY TREATMENT COMMANDS");
  EXPECT_TRUE(contains(s, "SX Storage Approach == CELL ONLY")) << joined(s);
  // The factor was set to 2 and is printed as 1. The 20 was not set here and is the default second
  // value left by the reset.
  EXPECT_TRUE(contains(s, "SX Storage Factor == 1., 20.")) << joined(s);
}

// ---- stops and numbered errors ------------------------------------------------------------

struct StopCase {
  // Describes a stop from two sides: the text on the console and the last line that reached the
  // log. The second shows how far the summary had got, so moving a check to another place in the
  // summary fails the test even if its message stays the same.
  const char* name;
  std::function<void(ControlSettings&)> setup;
  const char* console;   // text on the console
  const char* last_log;  // the last line of the log when the run ended
};

class SummaryStops : public SettingsEcho, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SummaryStops, EndTheRunWhereTheSettingStands) {
  GetParam().setup(cs());
  const auto [console, log] = echo_stops();
  EXPECT_NE(console.find(GetParam().console), std::string::npos) << console;
  // log.back() on an empty vector is undefined, so the test has to end here if nothing was
  // written.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), GetParam().last_log);
}

// The cases depend on the order in which the summary writes and checks. An unknown GIS format
// stops right after its section title, while an unknown grid format stops one line later, once the
// GIS format has been written.
const StopCase kStopCases[] = {
    {"GisFormat", [](ControlSettings&) { control_passes::first_pass_settings().gis_output_extension = ".tab"; },
     "\nShould not be here [GIS Format] - please contact support@kivran.example\n", "! GEOGRAPHIC REFERENCE COMMANDS"},
    {"GridFormat", [](ControlSettings&) { control_passes::first_pass_settings().grid_format = 3; },
     "Should not be here [GRID Format] - please contact", "GIS Format == MIF"},
    {"ClassicWithRamOptimisation", [](ControlSettings& c) { c.solver.ram_optimisation = true; },
     "Should not be here [gpu_R_O]",
     "2D Solution Scheme == CLASSIC  ! Stelling alternating-direction implicit (ADI) finite difference scheme"},
    {"GridSolverSmoothing",
     [](ControlSettings& c) {
       c.solver_select = 2;
       // The offending setting is written first and refused afterwards, so the log ends with the
       // very line that caused the stop.
       c.solver.gpu_smooth_output_iterations = 3;
     },
     "Should not be here [GSI]", "GPU Smooth Output Iterations == 3"},
    {"UnknownSolver", [](ControlSettings& c) { c.solver_select = 4; }, "Should not be here [SS?]",
     "! 2D SOLUTION SCHEME AND HARDWARE COMMANDS"},
    {"SxStorage", [](ControlSettings& c) { c.hydraulics.wetting.sx_storage_approach = 5; },
     "Should not be here [SXS]", "SX Head Distribution Cutoff Depth == AUTO"},
    {"RestartWithLegacyGpu",
     [](ControlSettings& c) {
       // The restart line is written as a comment before the run ends. Both the legacy GPU solver
       // and the restart flag are needed for this stop; the same flag on the classic scheme goes
       // on, as the test below the table shows.
       c.solver_select = 2;
       c.solver.gpu_solver = true;
       c.interface.read_restart = true;
     },
     "ERROR 2320 - Restart File command not available for GPU Solver.",
     "!Read Restart File ==  ! Restart file not available for GPU Solver"},
    {"BlockageWithoutMethod",
     [](ControlSettings& c) {
       c.extras.blockage_matrix = true;
       // The method is checked before the matrix file, so a model that lacks both is told about
       // the method first. The next case sets a method to get as far as ERROR 1623.
       c.extras.blockage_method = commands::kBlockageNone;
     },
     "ERROR 1622 - \"Blockage Method == \" must be specfied.", "Blockage Method == NONE"},
    {"BlockageWithoutMatrixFile",
     [](ControlSettings& c) {
       c.extras.blockage_matrix = true;
       c.extras.blockage_method = commands::kBlockageElm;
     },
     "ERROR 1623 - \"Blockage Matrix File == \" must be specfied.", "Blockage Matrix File == Not Specified."},
    {"BlockageUnknownMethod",
     [](ControlSettings& c) {
       c.extras.blockage_matrix = true;
       // Matches none of the known methods. The complaint goes into the log as the value of the
       // setting, so the last log line is the telling check here.
       c.extras.blockage_method = 7;
     },
     "", "Blockage Method == should not be here. Please contact support@kivran.example"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SummaryStops, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// Compares the whole section and not single lines, so an extra line fails too. The file name keeps
// its backslash as it was given, and options that are not set appear as lines commented out with
// an exclamation mark.
TEST_F(SettingsEcho, RestartReadOnTheClassicSchemeGoesOn) {
  cs().interface.read_restart = true;
  cs().interface.restart_file_2d = "results\\run_00.krf";
  const Lines s = section(echo(), "RESTART FILE COMMANDS");
  EXPECT_EQ(s, (Lines{"! RESTART FILE COMMANDS", "Read Restart File == results\\run_00.krf",
                      "Write Restart File Version == 2", "!Write Restart File at Time (h) ==  ! not specified",
                      "!Write Restart File Interval (h) ==  ! not specified",
                      "!Write Restart Filename == [ {INCLUDE TIME} | OVERWRITE ]"}));
}

TEST_F(SettingsEcho, NegativeDepthsRemovedWarnOnlyForHighResolutionGux) {
  cs().hydraulics.stability.negative_depths_removed_from_water_level = true;
  cs().zone(0).map.formats.gux_medium_res = true;  // GUX TRIANGLES
  Lines log = echo();
  // This check has to come before the high-resolution format is switched on. The medium format
  // stays on for the second summary, so the warning there comes from the high-resolution one
  // alone.
  EXPECT_EQ(out().find("WARNING 2348"), std::string::npos);
  cs().zone(0).map.formats.gux_high_res = true;
  log = echo();
  EXPECT_NE(out().find("WARNING 2348 - Negative Depths In Water Level Output == REMOVE not yet available for GUX "
                       "HIGH RES output."),
            std::string::npos);
  // The summary goes on to its last section.
  EXPECT_FALSE(section(log, "SGS COMMANDS").empty());
}

// ---- line forms ------------------------------------------------------------------------

struct LineCase {
  // Lines are compared whole, including indentation and the list of options, so a change to an
  // option list in the summary means changing the cases that quote it.
  const char* name;
  std::function<void(ControlSettings&)> setup;
  const char* title;
  std::vector<std::string> present;  // lines the section holds
  std::vector<std::string> absent;   // lines it must not hold
  // Not part of the settings: it is handed to the summary separately.
  // ChezyRecalculatedEveryFiveSteps gives 5 and the other cases keep -1.
  int bed_resistance_code = -1;
};

class SummaryLines : public SettingsEcho, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SummaryLines, SectionHoldsTheExpectedLines) {
  const LineCase& c = GetParam();
  c.setup(cs());
  const Lines s = section(echo(c.bed_resistance_code), c.title);
  // A present line also proves that the title was found, because section() returns nothing for an
  // unknown title and the checks for absent lines hold for an empty section.
  for (const std::string& line : c.present) EXPECT_TRUE(contains(s, line)) << line << "\n" << joined(s);
  for (const std::string& line : c.absent) EXPECT_FALSE(contains(s, line)) << line << "\n" << joined(s);
}

auto no_change = [](ControlSettings&) {};

// Several cases come in pairs around one condition: one GPU device against three, the classic
// scheme against the grid solver, and the unlimited column count against 2147483644, the number
// just below it, which is printed as a number.
const LineCase kLineCases[] = {
    {"DefaultsOfThisBuild", no_change, "BACKWARD COMPATIBILITY DEFAULTS COMMANDS",
     {"! Defaults == 2020-10-AB  !  Not set  ! [ PRE 2006-06-AA | PRE 2007-07-AA | PRE 2008-08 | PRE 2010 | PRE 2012 "
      "| PRE 2013 | PRE 2016 | PRE 2017 | PRE 2020-01 | Pre 2020-10 | Pre 2020-10-AB]"},
     {}},
    {"ClassicSchemeOnTheCpu", no_change, "2D SOLUTION SCHEME AND HARDWARE COMMANDS",
     {"Number Iterations == 2", "HARDWARE == CPU", "CPU Threads (Allocated) == 1",
      "Mass Balance Corrector == OFF   ! NOT RECOMMENDED FOR 2012-05 RELEASE OR LATER.  Options [ ON | {OFF} ]"},
     {}},
    {"ThreeGpuDevices",
     [](ControlSettings& c) {
       c.solver_select = 3;
       c.solver.hardware_gpu = true;
       c.solver.gpu_device_count = 3;
       // The list is printed for as many devices as gpu_device_count says, and the peer access
       // line appears because there is more than one device. The next case sets a single id and
       // expects no such line.
       c.solver.gpu_device_ids = {0, 1, 2};
       c.solver.gpu_peer_to_peer_access = 1;
     },
     "2D SOLUTION SCHEME AND HARDWARE COMMANDS",
     {"2D Solution Scheme == Quadtree", "GPU Device IDs == 0, 1, 2",
      "GPU Peer to Peer Access == ENABLED IF AVAILABLE   ! Options [ DISABLED | {ENABLED IF AVAILABLE} ]"},
     {}},
    {"OneGpuDeviceHasNoPeerLine",
     [](ControlSettings& c) {
       c.solver.hardware_gpu = true;
       c.solver.gpu_device_ids[0] = 5;
     },
     "2D SOLUTION SCHEME AND HARDWARE COMMANDS", {"GPU Device IDs == 5"},
     {"GPU Peer to Peer Access == DISABLED   ! Options [ DISABLED | {ENABLED IF AVAILABLE} ]"}},
    {"DomainWithoutWettingOrInstabilityLevel", [](ControlSettings& c) { c.hydraulics.wetting.wet_dry_mode = 1; },
     "2D DOMAIN DEPENDENT COMMANDS",
     {"! Found 1 2D Domain(s)", "Start 2D Domain == Domain_001", "   ! BC Control File == ?.kbc ! not specified",
      "   ! Instability Water Level == <default>  ! ie. will use highest Zpt", "End 2D Domain == Domain_001"},
     {"   Cell Wet/Dry Depth (m) == 0.002"}},
    {"ChezyRecalculatedEveryFiveSteps", no_change, "BED RESISTANCE FORMAT COMMANDS",
     {"Bed Resistance Values == CHEZY   ! Options [ {MANNING n} | MANNING M | CHEZY ]",
      "Recalculate Chezy Interval ==    5 ! timesteps", "Depth/Ripple Height Factor Limit == 0."},
     {"Change Zero Material Values to One == OFF   ! Options [ ON | {OFF} ]"},
     5},
    {"ChannelFactorAtItsDefaultIsNotWritten", [](ControlSettings& c) { c.hydraulics.resistance.global_fc_ch_factor = real(0.8); },
     "GLOBAL FLOW CONSTRICTION (FC) COMMANDS",
     {"Layered FLC Default Approach == PORTION  ! [ CUMULATE | {PORTION} | METHOD C | METHOD D]"},
     {"Global FC Ch Factor == 0.8"}},
    {"CsvColumnsUnlimited", no_change, "TIME-SERIES OUTPUT COMMANDS", {"CSV Maximum Number Columns == UNLIMITED"}, {}},
    {"CsvColumnsOneBelowUnlimited",
     [](ControlSettings& c) { c.series_display.csv_maximum_number_columns = 2147483644; },
     "TIME-SERIES OUTPUT COMMANDS", {"CSV Maximum Number Columns == 2147483644"}, {}},
    {"ClassicWeirSection", no_change, "FREE-OVERFALL AND WEIR FLOW COMMANDS",
     {"Supercritical == ON   ! Options [ {ON} | OFF ]", "Free Overfall == ON   ! Options [ {ON} | ON WITHOUT WEIRS | OFF ]",
      "Negative Depths In Water Level Output == REMOVE", "Negative Depth Approach == METHOD B"},
     {"VELIX Weir Factor == -1., -1."}},
    {"GridSolverWeirSection", [](ControlSettings& c) { c.solver_select = 2; }, "FREE-OVERFALL AND WEIR FLOW COMMANDS",
     {"VELIX Weir Factor == -1., -1."}, {"Supercritical == ON   ! Options [ {ON} | OFF ]"}},
    {"InflowsOnlyVelocityHeadFactor",
     [](ControlSettings& c) {
       // The size and the restriction to inflows are stored apart: 0.5 with the flag on is printed
       // as -0.5. The stored factor itself stays positive.
       c.iterations.link_2d2d_velocity_head_factor = real(0.5);
       c.iterations.link_2d2d_velocity_head_negative = true;
     },
     "BOUNDARY TREATMENT COMMANDS",
     {"Link 2D2D Adjust Velocity Head Factor == -0.5  ! Negative indicates applied to inflows only."}, {}},
    {"SxZcCheckWithoutLimit", no_change, "BOUNDARY TREATMENT COMMANDS",
     {"SX ZC Check == ON   ! Options [ {ON} | OFF | <value> ]"}, {}},
    {"SxZcCheckLimitWithTwoDecimals", [](ControlSettings& c) { c.hydraulics.wetting.sx_zc_check_limit = real(0.5); },
     "BOUNDARY TREATMENT COMMANDS", {"SX ZC Check == 0.50   ! Options [ {ON} | OFF | <value> ]"}, {}},
    {"BoundaryCellSelectionMethodDHidesMethodC", no_change, "BOUNDARY TREATMENT COMMANDS", {},
     {"Boundary Cell Selection == METHOD C", "Boundary Cell Selection == METHOD A"}},
    {"WindWaveDepthsAsLowerAndUpper",
     [](ControlSettings& c) {
       // Stored as a lower depth and a range but printed as lower and upper: 0.1 and 0.1 + 0.2 =
       // 0.3.
       c.interface.wind_wave_shallow_depth_lower = real(0.1);
       c.interface.wind_wave_shallow_depth_range = real(0.2);
     },
     "MISCELLANEOUS COMMANDS", {"Wind/Wave Shallow Depths == 0.1, 0.3"}, {}},
    {"SgsOffIsOneLine", no_change, "SGS COMMANDS", {"SGS == OFF   ! Options [ ON | {OFF} ]"},
     {"SGS Approach == METHOD B   ! Options [ METHOD A | {METHOD B} ]"}},
    {"WholeModelMapOutputOff", [](ControlSettings& c) { c.zone(0).zone_defined = false; },
     "OUTPUT CONTROL AND FORMAT COMMANDS",
     {"MAP OUTPUT SETTINGS for ENTIRE MODEL", "   Map Output Entire Model == OFF   ! Options [ ON | {OFF} ]",
      "END MAP OUTPUT SETTINGS for ENTIRE MODEL"},
     {"   ! Output Name: run_01"}},
    {"GuxListedOnlyWithDatOrXmdf",
     [](ControlSettings& c) {
       auto& f = c.zone(0).map.formats;
       // XMDF has to be switched off explicitly because it is the default format. With only ASC
       // left, GUX is kept out of the list even though its own flag is on.
       f.map_output_xmdf = false;
       f.map_output_asc = true;
       f.gux_high_res = true;
     },
     "OUTPUT CONTROL AND FORMAT COMMANDS",
     {"   Map Output Formats ==  ASC   ! Options  [ ASC ] [ CC ] [ DAT ] [ FLT ] [ GRID ] [ NC ] [ HRASC ] [ HRFLT ] "
      "[ T3 ] [ KGO ] [ TMO ] [ WRB ] [ WRC ] [ WRR ] [ {XMDF} ] [ GUX [ {} | TRIANGLES | HIGH RES [ {} | CORNERS "
      "ONLY ] ] ]"},
     {}},
    {"MaximaWithoutTemporalOutput",
     [](ControlSettings& c) {
       auto& m = c.zone(0).map;
       m.formats.map_output_dat = true;
       m.requests[commands::kFormatDat].types = "h V";
       // Only the output over time is switched off, and the maxima stay on. The data types are
       // therefore still listed, with a note below them.
       m.requests[commands::kFormatDat].active = false;
     },
     "OUTPUT CONTROL AND FORMAT COMMANDS",
     {"   DAT Map Output Data Types == h V", "   ! Temporal DAT map output disabled"}, {}},
    {"NeitherMaximaNorTemporalOutput",
     [](ControlSettings& c) {
       auto& m = c.zone(0).map;
       // With the maxima off as well, nothing is left to write for the format, and one line saying
       // so replaces the note of the case above.
       m.maxima = false;
       m.requests[commands::kFormatXmdf].active = false;
     },
     "OUTPUT CONTROL AND FORMAT COMMANDS", {"   ! No temporal or maximum XMDF map output specified"},
     {"   ! Temporal XMDF map output disabled"}},
    {"SgsPercentileCutoffAndEmptyExtent",
     [](ControlSettings& c) {
       c.extras.sgs = true;
       c.map_output.map_cutoff_sgs_mode = commands::kSgsDepthPercentile;
       // The percentile is stored as a fraction and printed in percent, 0.25 as 25.
       c.map_output.map_cutoff_sgs_value = real(0.25);
       c.extras.sgs_map_extent_mode = commands::kSgsExtentTrim;
       // The extent line names only the types whose own extent equals the overall mode. All types
       // are Full here and the mode is Trim, so nothing is listed.
       c.extras.sgs_map_extent.fill(commands::kSgsExtentFull);
     },
     "OUTPUT CONTROL AND FORMAT COMMANDS",
     {"Map Cutoff SGS (percentile) == PERCENTILE | 25.", "SGS Map Extent Trim  == "}, {}},
    {"SgsExtentListsMatchingTypes",
     [](ControlSettings& c) {
       c.extras.sgs = true;
       c.extras.sgs_map_extent_mode = commands::kSgsExtentFull;
       c.extras.sgs_map_extent.fill(commands::kSgsExtentTrim);
       // Type numbers count from 1 and the array from 0, hence t - 1. All other types were filled
       // with Trim, so only these four match the Full mode and are listed in the order of their
       // numbers.
       for (int t : {1, 10, 41, 56}) c.extras.sgs_map_extent[static_cast<std::size_t>(t - 1)] = commands::kSgsExtentFull;
     },
     "OUTPUT CONTROL AND FORMAT COMMANDS", {"SGS Map Extent Full  ==  h Fr HAZARD tau"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SummaryLines, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST_F(SettingsEcho, OlderDefaultsNameTheNewestReleaseTheyPredate) {
  auto& fp = control_passes::first_pass_settings();
  fp.defaults_level = 2010;
  // With level 2010 and these two flags off the line must name 2012. The comparison takes 21
  // characters, including the blank after the year, so that a longer release name starting with
  // 2012 cannot match.
  fp.legacy[0] = fp.legacy[1] = false;  // PRE 2011
  EXPECT_EQ(section(echo(), "BACKWARD COMPATIBILITY DEFAULTS COMMANDS").at(1).substr(0, 21), "Defaults == PRE 2012 ");
  // Replaces all the flags at once and leaves only the last one on, while the level stays at 2010.
  // The result must then be the oldest release name, so the flag decides here and not the level.
  fp.legacy = {false, false, false, false, false, false, true};  // PRE 2006-06
  EXPECT_EQ(section(echo(), "BACKWARD COMPATIBILITY DEFAULTS COMMANDS").at(1).substr(0, 28),
            "Defaults == PRE 2006-06-AA  ");
}

TEST_F(SettingsEcho, ZpHazardDepthsInFeetLeaveTheStoredMetres) {
  control_passes::unit_constants().us_customary = true;
  // Given in metres even though the run uses feet; the summary has to convert them for printing.
  output_formats::hazard_settings().zp_cutoff_depths = {0.3, 0.6, 1.2};
  const Lines s = section(echo(), "OUTPUT CONTROL AND FORMAT COMMANDS");
  const auto line = std::find_if(s.begin(), s.end(), [](const std::string& l) { return l.starts_with("ZP Hazard"); });
  ASSERT_NE(line, s.end());
  const std::string prefix = "ZP Hazard Cutoff Depths ==  ";
  ASSERT_TRUE(line->starts_with(prefix)) << *line;
  // Written to four significant digits; the last one may round either way in single precision.
  std::vector<double> feet;
  // The numbers are parsed and compared with a tolerance, not as text: 0.3 m is 0.98425 ft, which
  // four digits may show as 0.9842 or 0.9843.
  for (const std::string& item : core::free_form_items(line->substr(prefix.size()))) feet.push_back(std::stod(item));
  ASSERT_EQ(feet.size(), 3u) << *line;
  EXPECT_NEAR(feet[0], 0.3 * 3.280833333, 1e-3);
  EXPECT_NEAR(feet[1], 0.6 * 3.280833333, 1e-3);
  EXPECT_NEAR(feet[2], 1.2 * 3.280833333, 1e-3);
  // The stored depth must still be in metres. If the summary converted it in place, a later use
  // would take feet for metres.
  EXPECT_DOUBLE_EQ(output_formats::hazard_settings().zp_cutoff_depths[2], 1.2);
}

TEST_F(SettingsEcho, ReadFilesOfTheMainControlFileOnly) {
  // The nested include must not show up in the section: only the lines of the main control file
  // are scanned, and the included files are not followed.
  file("inc.kcf", "Read File == deeper.kcf\n");
  file("deeper.kcf", "Timestep == 1\n");
  // The Z Shape line also begins with READ and must be left out, which shows that the whole
  // command is compared. The command matches in any case but is printed as it was written, and the
  // trailing comment is dropped.
  file("model.kcf",
       "! header\nRead File == inc.kcf   ! the first include\nREAD GIS Z Shape == gis\\z.shp\n"
       "read file == second.kcf\nTimestep == 2\n");
  file("second.kcf", "Timestep == 3\n");
  int control = 0;
  core::open_unit(control, "I ", path("model.kcf"), 0);
  int log = 0;
  core::open_unit(log, "O ", path("run.klf"), 0);
  commands::echo_control_settings(control, log, -1);
  core::close_unit(log);
  // The file is left at its end.
  EXPECT_TRUE(control_passes::unit_at_end(control));
  const Lines s = section(read_lines(dir_ / "run.klf"), "READ FILES");
  EXPECT_EQ(s, (Lines{"! READ FILES", "! The following Read Files (if any) were found:", "Read File == inc.kcf",
                      "read file == second.kcf"}));
}

}  // namespace
}  // namespace kivran::testing
