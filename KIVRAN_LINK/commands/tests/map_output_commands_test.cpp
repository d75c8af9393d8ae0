// Map output commands through the interpreter: formats, data types and grid options; maxima,
// time of cut-off and map output timing; cut-off depths, the output zone layer and hazard
// options. Each family has a table of lines and the settings they store, and a table of
// lines that end the run with their numbered message. Output zones start from the whole
// model's map output.

#include <functional>

#include "commands/map_output_settings.h"
#include "core/text.h"
#include "interpreter_test_support.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;
using commands::MapOutputRequest;
using commands::MapOutputSettings;
using commands::ZoneMapOutput;

// Feeds short command texts through the interpreter and compares the settings left in shared
// records, or the text of a fatal message, with expected values. A value case sets units, defaults
// level and grid format first, because the reading derives its defaults from them, then interprets
// the lines and runs its own check. Map settings sit in the control settings, with a copy per zone
// divided into request slots, while hazard options live in a separate record that the fixture also
// resets. The closing tests follow how zone 0 is rebuilt at each reading and how defined zones
// inherit from it.
constexpr double kFoot = 0.3280833333;

// The hazard options the commands set, held with the formulas.
output_formats::HazardSettings& hz() { return output_formats::hazard_settings(); }
// The shared start of the message for an unreadable option; most error cases look for it as their
// message, and one as its detail.
constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";

// The run the lines are read in.
struct RunContext {
  // Chooses US customary units before the lines are read, which affects both defaults and how some
  // typed depths are stored.
  bool us = false;
  int level = 0;        // 0: the build's own defaults level
  int grid_format = 0;  // 0: the first pass's default
};

class MapOutputTest : public InterpreterTest {
 protected:
  // Hazard options are not part of ControlSettings, so they are put back here as well, before the
  // base fixture takes down its own state.
  void TearDown() override {
    output_formats::hazard_settings().reset();
    InterpreterTest::TearDown();
  }
  // Call this before interpret(). Zero leaves the level or grid format as the fixture set it,
  // whereas the unit system is written in both cases.
  void prepare(const RunContext& r) {
    control_passes::unit_constants().us_customary = r.us;
    if (r.level != 0) settings().defaults_level = r.level;
    if (r.grid_format != 0) settings().grid_format = r.grid_format;
  }
  static MapOutputSettings& mo() { return cs().map_output; }
  // Zone 0 is the whole model; declared zones follow from 1 in the order of model_output_zones.
  static ZoneMapOutput& zone_map(int z) { return cs().zone(z).map; }
};

// Slot k of a zone, with the values that every untouched slot keeps.
void expect_slot(const MapOutputRequest& slot, const char* types, double start, double end, double interval,
                 bool active, const std::string& where) {
  EXPECT_EQ(slot.types, types) << where;
  // Times are narrowed to float on both sides, so limits such as -9.0e29 compare equal whether
  // they were stored in single or double precision.
  EXPECT_FLOAT_EQ(static_cast<float>(slot.start), static_cast<float>(start)) << where;
  EXPECT_FLOAT_EQ(static_cast<float>(slot.end), static_cast<float>(end)) << where;
  EXPECT_FLOAT_EQ(static_cast<float>(slot.interval), static_cast<float>(interval)) << where;
  EXPECT_EQ(slot.active, active) << where;
}

// The slots given by `set` hold `value` in the field `get` reads; every other slot `other`.
void expect_slots(const ZoneMapOutput& zone, std::initializer_list<int> set,
                  const std::function<double(const MapOutputRequest&)>& get, double value, double other) {
  for (int k = 0; k < commands::kMapOutputSlots; ++k) {
    // An empty set puts each slot on `other`, and `value` is then unused. EndOfEveryFormat relies
    // on this: it passes 0.0 as the value and expects 6.0 everywhere.
    const bool in_set = std::find(set.begin(), set.end(), k) != set.end();
    EXPECT_FLOAT_EQ(static_cast<float>(get(zone.requests[static_cast<std::size_t>(k)])),
                    static_cast<float>(in_set ? value : other))
        << "slot " << k;
  }
}

// Gathers the four group flags in order, so a case can compare them in one expectation and a
// failure shows the whole pattern.
std::array<bool, 4> groups(const commands::MapFormatFlags& f) {
  return {f.map_output_group_1, f.map_output_group_2, f.map_output_group_3, f.map_output_group_4};
}

// ---- settings stored ---------------------------------------------------------------------------

struct ValueCase {
  // Becomes the test's name suffix, so it may hold letters, digits and underscores only and must
  // be unique within its table.
  const char* name;
  const char* kcf;
  // Receives the control settings after the reading; hazard cases ignore the argument and look at
  // hz() instead.
  std::function<void(ControlSettings&)> check;
  RunContext run = {};
  const char* shows = "";  // a console text the lines must write
};

// One suite serves four tables. The instantiation prefixes Defaults, Formats, Timing and Cutoffs
// keep their test names apart.
class MapOutputValues : public MapOutputTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(MapOutputValues, StoresTheSettings) {
  // Has to come before the reading: the fixture's earlier reset knew nothing of this case's level
  // or units, and the interpreter derives the defaults again from them.
  prepare(GetParam().run);
  interpret(GetParam().kcf);
  GetParam().check(cs());
  if (*GetParam().shows != '\0') {
    EXPECT_NE(out().find(GetParam().shows), std::string::npos) << out();
  }
}

// Defaults that follow the defaults level and the unit system, as the reset leaves them.
const ValueCase kDefaultCases[] = {
    {"BuildDefaultsMetric", "Timestep == 1\n",
     [](ControlSettings& s) {
       // The single Timestep line touches no map setting, so what is checked here is purely the
       // default state.
       const MapOutputSettings& m = s.map_output;
       EXPECT_TRUE(m.formats.map_output_xmdf);
       EXPECT_FALSE(m.formats.map_output_dat);
       EXPECT_EQ(m.map_output_corner_interpolation, 3);
       EXPECT_EQ(m.map_cutoff_vector, 2);
       EXPECT_TRUE(m.maximums_and_minimums_time_series);
       EXPECT_EQ(m.maximums_mode, 1);
       // The tolerance of 1e-7 admits a value held in single precision: 0.1 stored as a float is
       // off by about 1.5e-9.
       EXPECT_NEAR(m.maximum_velocity_cutoff_depth, 0.1, 1e-7);
       EXPECT_NEAR(m.bss_cutoff_depth, 0.1, 1e-7);
       // Index 49 is the last of the fifty cut-off values, which shows that the default fills the
       // whole array and not just its start.
       EXPECT_NEAR(m.time_output_cutoff_values[49], 0.1, 1e-7);
       EXPECT_NEAR(hz().zp_cutoff_depths[2], 0.01, 1e-7);
       EXPECT_FLOAT_EQ(static_cast<float>(m.map_output_start), -9.0e29f);
       EXPECT_DOUBLE_EQ(m.map_cutoff_depth, -1.0);
       EXPECT_TRUE(m.output_approach_2016);
     }},
    {"BuildDefaultsUsCustomary", "Timestep == 1\n",
     [](ControlSettings& s) {
       const MapOutputSettings& m = s.map_output;
       // kFoot is 0.1 m in US survey feet: 0.1 x 3937 / 1200 = 0.3280833. The international foot
       // would give 0.3280840, about 6.6e-7 away and outside the tolerance, so the choice of foot
       // matters.
       EXPECT_NEAR(m.maximum_velocity_cutoff_depth, kFoot, 1e-7);
       EXPECT_NEAR(m.bss_cutoff_depth, kFoot, 1e-7);
       EXPECT_NEAR(m.time_output_cutoff_values[0], kFoot, 1e-7);
       EXPECT_NEAR(hz().zp_cutoff_depths[0], 0.01, 1e-7);  // held in metres
     },
     {.us = true}},
    {"Pre2016", "Timestep == 1\n",
     [](ControlSettings& s) {
       // At level 2013 the default format changes from XMDF to DAT and the vector cut-off from 2
       // to 1.
       EXPECT_TRUE(s.map_output.formats.map_output_dat);
       EXPECT_FALSE(s.map_output.formats.map_output_xmdf);
       // Corner interpolation has the same value here as at the build's level; it drops to 1 in
       // the 2009 case below.
       EXPECT_EQ(s.map_output.map_output_corner_interpolation, 3);
       EXPECT_EQ(s.map_output.map_cutoff_vector, 1);
     },
     {.level = 2013}},
    {"Pre2010_10", "Timestep == 1\n",
     [](ControlSettings& s) {
       const MapOutputSettings& m = s.map_output;
       EXPECT_EQ(m.map_output_corner_interpolation, 1);
       EXPECT_FALSE(m.maximums_and_minimums_time_series);
       // The case runs in US units, yet the figure stays 99999: it is not scaled as the 0.1 m
       // default is.
       EXPECT_DOUBLE_EQ(m.maximum_velocity_cutoff_depth, 99999.0);
       // At this level output starts at time 0, not at the open start of -9.0e29.
       EXPECT_DOUBLE_EQ(m.map_output_start, 0.0);
       EXPECT_DOUBLE_EQ(s.zone(0).map.requests[5].start, 0.0);  // the slot template follows
     },
     {.us = true, .level = 2009}},
};

INSTANTIATE_TEST_SUITE_P(Defaults, MapOutputValues, ::testing::ValuesIn(kDefaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

const ValueCase kFormatCases[] = {
    {"XmdfAndAsc", "Map Output Format == XMDF ASC\n",
     [](ControlSettings& s) {
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.map_output_xmdf);
       EXPECT_TRUE(f.map_output_asc);
       EXPECT_FALSE(f.map_output_flt);
       EXPECT_EQ(groups(f), (std::array<bool, 4>{true, true, true, true}));
       // The zone keeps its own copy of the flags, so a command outside any zone block has to
       // update both places.
       EXPECT_EQ(s.zone(0).map.formats, f);
     },
     {}, "   << Map Output Format... using XMDF format\n using ASC format\n"},
    {"HighResAsciiIsNotPlainAscii", "Map Output Format == HRASC\n",
     [](ControlSettings& s) {
       // HRASC contains the letters ASC, so a plain substring search would also switch on the
       // ordinary ASC format. Naming a format also drops the default XMDF, as the checks below
       // show.
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.map_output_hrasc);
       EXPECT_TRUE(f.hr_grid_output);
       EXPECT_FALSE(f.map_output_asc);
       EXPECT_FALSE(f.map_output_xmdf);
       EXPECT_EQ(s.map_output.hr_interpolation_approach, 1);
       EXPECT_EQ(groups(f), (std::array<bool, 4>{true, true, true, true}));
     }},
    {"BothHighResGrids", "Map Output Format == HRFLT HRASC FLT\n",
     [](ControlSettings& s) {
       // Here FLT is also given as a word of its own and must count, while ASC occurs just inside
       // HRASC and must not.
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.map_output_hrasc);
       EXPECT_TRUE(f.map_output_hrflt);
       EXPECT_TRUE(f.map_output_flt);
       EXPECT_FALSE(f.map_output_asc);
     }},
    {"GridFollowsTheGridFormat", "Map Output Format == GRID\n",
     [](ControlSettings& s) {
       // GRID names no format itself; it is resolved through the grid format found by the first
       // pass, where 2 means FLT.
       EXPECT_TRUE(s.map_output.formats.map_output_flt);
       EXPECT_FALSE(s.map_output.formats.map_output_asc);
     },
     {.grid_format = 2}, " using FLT format"},
    {"CellCentredAloneAddsTheDefault", "Map Output Format == CC\n",
     [](ControlSettings& s) {
       // CC does not name an output format by itself, so the default one is added. Groups 3 and 4
       // stay off, unlike with the grid formats above.
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.map_output_cc);
       EXPECT_TRUE(f.map_output_xmdf);
       EXPECT_EQ(groups(f), (std::array<bool, 4>{true, true, false, false}));
     }},
    {"CellCentredAloneAtOldDefaults", "Map Output Format == CC\n",
     [](ControlSettings& s) {
       // The format added to CC follows the defaults level: DAT at 2013, where the build's level
       // gives XMDF.
       EXPECT_TRUE(s.map_output.formats.map_output_dat);
       EXPECT_FALSE(s.map_output.formats.map_output_xmdf);
     },
     {.level = 2013}},
    {"GuxCornersOnlyIsLowRes", "Map Output Format == GUX HIGH RES CORNERS ONLY\n",
     [](ControlSettings& s) {
       // The line holds both HIGH RES and CORNERS ONLY; the latter wins and the result is the low
       // resolution.
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.gux_low_res);
       EXPECT_FALSE(f.gux_high_res);
       EXPECT_TRUE(f.map_output_xmdf);
       EXPECT_FALSE(f.map_output_group_1);  // not a plain format
     },
     {}, "   << Map Output Format...set to GUX without land cells included\n"},
    {"GuxMediumResDat", "Map Output Format == GUX MEDIUM RES DAT\n",
     [](ControlSettings& s) {
       // Naming a GUX resolution together with DAT keeps both, and DAT still sets its two groups.
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.gux_medium_res);
       EXPECT_TRUE(f.map_output_dat);
       EXPECT_EQ(groups(f), (std::array<bool, 4>{true, true, false, false}));
     }},
    {"SecondFormatReplacesTheFirst", "Map Output Format == GIS NC WRR HRFLT\nMap Output Format == TMO\n",
     [](ControlSettings& s) {
       // A later format line starts from a clean set and does not add to the earlier one, so the
       // four formats of the first line must be gone.
       const commands::MapFormatFlags& f = s.map_output.formats;
       EXPECT_TRUE(f.map_output_tmo);
       EXPECT_FALSE(f.map_output_gis);
       EXPECT_FALSE(f.map_output_nc);
       EXPECT_FALSE(f.map_output_wrr);
       EXPECT_FALSE(f.map_output_hrflt);
       EXPECT_TRUE(f.hr_grid_output);  // once asked for, it stays
       // The groups are worked out again too: TMO leaves group 2 alone set.
       EXPECT_EQ(groups(f), (std::array<bool, 4>{false, true, false, false}));
       EXPECT_EQ(s.zone(0).map.formats, f);
     }},
    {"DataTypesForOneFormatOrAll", "Map Output Data Types == h V q\nASC Map Output Data Types == d\n",
     [](ControlSettings& s) {
       // The plain command writes each slot, then the prefixed one replaces slot 7, the ASC slot,
       // leaving the other slots with "h V q".
       for (int k = 0; k < commands::kMapOutputSlots; ++k)
         EXPECT_EQ(s.zone(0).map.requests[static_cast<std::size_t>(k)].types, k == 7 ? "d" : "h V q") << k;
     },
     {}, "   << Map Output Data Types...set to h V q\n"},
    {"DataTypesFormatWords", "XMDF Map Output Data Types == h\nDAT Map Output Data Types == d\n"
                             "HRFLT Map Output Data Types == V\nWaterRIDE Map Output Data Types == q\n",
     [](ControlSettings& s) {
       const ZoneMapOutput& z = s.zone(0).map;
       EXPECT_EQ(z.requests[commands::kFormatXmdf].types, "h");
       EXPECT_EQ(z.requests[commands::kFormatDat].types, "d");
       EXPECT_EQ(z.requests[commands::kFormatHrflt].types, "V");
       EXPECT_EQ(z.requests[commands::kFormatWrb].types, "q");
       // Slot 0 is the general slot; prefixed commands must not write to it.
       EXPECT_EQ(z.requests[0].types, "");
     }},
    {"GridOptions",
     "Map Output Corner Interpolation == Method B\nHR Thin Z Line Output Adjust == ON ALIGN\n"
     "VELIX Map Output Interpolation == PRE 2020-10-AB\nMap Output Vector Dry Zpt == ON\n"
     "Map Cutoff Vector == OFF\nHR Grid Output Use Face Elevation == OFF\nGrid Output Origin == Model Origin\n",
     [](ControlSettings& s) {
       const MapOutputSettings& m = s.map_output;
       // Methods are stored by number, B as 2. The error table shows that METHOD D is refused.
       EXPECT_EQ(m.map_output_corner_interpolation, 2);
       EXPECT_TRUE(m.hr_thin_z_line_output_adjust);
       EXPECT_TRUE(m.hr_thin_z_line_output_align);
       EXPECT_FALSE(m.velix_map_output_interpolation);
       EXPECT_EQ(m.map_output_vector_dry_zpt, 1);
       // Off is stored as 1, not 0; the build's default is 2, so the command has a visible effect.
       EXPECT_EQ(m.map_cutoff_vector, 1);
       EXPECT_FALSE(m.hr_grid_output_use_face_elevation);
       EXPECT_TRUE(m.grid_output_origin_model);
     },
     {}, "   << HR Thin Z Line Output Adjust...ON\nALIGN\n"},
    {"ThinZLineAtCellSidesAndAutomaticOrigin",
     "HR Thin Z Line Output Adjust == ON ALIGN\nHR Thin Z Line Output Adjust == ON CELL SIDE\n"
     "Grid Output Origin == AUTO\n",
     [](ControlSettings& s) {
       // The second line keeps the adjustment on but withdraws the alignment set by the first, so
       // the two flags have to be written together each time.
       EXPECT_TRUE(s.map_output.hr_thin_z_line_output_adjust);
       EXPECT_FALSE(s.map_output.hr_thin_z_line_output_align);
       EXPECT_FALSE(s.map_output.grid_output_origin_model);
     },
     {}, "   << Grid Output Origin...set to AUTOMATIC\n"},
    {"CellSizesMetric", "HR Grid Output Cell Size == 0.25\nGrid Output Cell Size == 2.5\n",
     [](ControlSettings& s) {
       const MapOutputSettings& m = s.map_output;
       EXPECT_DOUBLE_EQ(m.hr_grid_output_cell_size, 0.25);
       EXPECT_DOUBLE_EQ(s.zone(0).map.hr_cell_size, 0.25);
       // The high resolution size reaches three places: the general setting and two fields of the
       // zone. Changing one without the others would leave the zone out of step.
       EXPECT_DOUBLE_EQ(s.zone(0).map.hr_cell_size_2, 0.25);
       EXPECT_DOUBLE_EQ(m.grid_output_cell_size, 2.5);
       EXPECT_DOUBLE_EQ(m.grid_output_cell_size_2, 2.5);
     },
     {}, "   << HR Grid Output Cell Size...set to 0.25\n"},
    {"CellSizesUsCustomaryStayInFeet", "HR Grid Output Cell Size == 1\nGrid Output Cell Size == 10\n",
     [](ControlSettings& s) {
       // Cell sizes are kept in the units typed: 1 stays 1 and is not turned into 0.3048 m.
       EXPECT_DOUBLE_EQ(s.map_output.hr_grid_output_cell_size, 1.0);
       EXPECT_DOUBLE_EQ(s.map_output.grid_output_cell_size, 10.0);
     },
     {.us = true}},
};

INSTANTIATE_TEST_SUITE_P(Formats, MapOutputValues, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

const ValueCase kTimingCases[] = {
    {"MaximaAndMinima", "Maximums and Minimums == ON\n",
     [](ControlSettings& s) {
       // The mode counts what is tracked: 0 nothing, 1 maxima, 2 maxima and minima. The build's
       // default is 1, and the zone's two switches have to agree with it.
       EXPECT_EQ(s.map_output.maximums_mode, 2);
       EXPECT_TRUE(s.zone(0).map.maxima);
       EXPECT_TRUE(s.zone(0).map.minima);
     },
     {}, "   << Maximums and Minimums...set to maximums and minimums\n"},
    {"MaximaOnly", "Maximums and Minimums == ON\nMaximums and Minimums == Maximums Only\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.map_output.maximums_mode, 1);
       EXPECT_TRUE(s.zone(0).map.maxima);
       // Minima were switched on by the first line, so the second has to clear them actively.
       EXPECT_FALSE(s.zone(0).map.minima);
     }},
    {"MaximaOff", "Maximums and Minimums == OFF\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.map_output.maximums_mode, 0);
       EXPECT_FALSE(s.zone(0).map.maxima);
       EXPECT_FALSE(s.zone(0).map.minima);
     }},
    {"MaximaSwitches",
     "Zero Negative Depths == OFF\nMaximums and Minimums Time Series == OFF\n"
     "Maximums and Minimums Only for Grid == ON\nMaximums Approach == Method A\nMaximums Track Time == ON\n"
     "Maximums Start Track Time == 1.5\n",
     [](ControlSettings& s) {
       const MapOutputSettings& m = s.map_output;
       EXPECT_FALSE(m.zero_negative_depths);
       EXPECT_FALSE(m.maximums_and_minimums_time_series);
       EXPECT_TRUE(m.maximums_and_minimums_only_for_grid);
       EXPECT_TRUE(s.zone(0).map.maxima_only_for_grid);
       EXPECT_EQ(m.maximums_mode, 1);  // the longer keywords are not MAXIMUMS AND MINIMUMS
       EXPECT_TRUE(m.maximums_approach_method_a);
       // ON is stored as 2, in both fields.
       EXPECT_EQ(m.maximums_track_time, 2);
       EXPECT_EQ(m.maximums_track_time_2, 2);
       EXPECT_TRUE(m.maximums_start_track_time_given);
       EXPECT_DOUBLE_EQ(m.maximums_start_track_time, 1.5);
     }},
    {"VelocityCutoffUsCustomary", "Maximum Velocity Cutoff Depth == 0.5\n",
     [](ControlSettings& s) {
       EXPECT_DOUBLE_EQ(s.map_output.maximum_velocity_cutoff_depth, 0.5);
       // This flag tells a typed depth from the default, which the value alone could not do if
       // someone typed the default figure.
       EXPECT_TRUE(s.map_output.maximum_velocity_cutoff_depth_given);
     },
     {.us = true}, "   << Maximum Velocity Cutoff Depth...set to 0.5\n"},
    {"CutoffDepths", "Time Output Cutoff Depths == 0.1, 0.3  1.0\nTimestep == 1\n",
     [](ControlSettings& s) {
       const MapOutputSettings& m = s.map_output;
       // Depth cut-offs have the kind -1, whereas the hazard kinds in the other cases are 100 and
       // above.
       EXPECT_EQ(m.time_output_cutoff_kind, -1);
       EXPECT_TRUE(m.time_output_cutoff);
       // A comma with a blank, then two blanks, separate the numbers, and neither may produce an
       // empty entry. The console text ends after the dots without a value, which is why a
       // Timestep line follows: its echo proves that nothing else was printed.
       EXPECT_EQ(m.time_output_cutoff_count, 3);
       EXPECT_NEAR(m.time_output_cutoff_values[0], 0.1, 1e-7);
       EXPECT_NEAR(m.time_output_cutoff_values[1], 0.3, 1e-7);
       EXPECT_NEAR(m.time_output_cutoff_values[2], 1.0, 1e-7);
       EXPECT_NEAR(m.time_output_cutoff_values[3], 0.1, 1e-7);  // the rest keep their default
     },
     {}, "   << Time Output Cutoff Depths...\nkcf>> Timestep == 1"},
    {"CutoffMaxKeepsTheKind", "Time Output Cutoff VxD == 0.5\nTime Output Cutoff == MAX\n",
     [](ControlSettings& s) {
       // MAX carries no kind of its own, so the 100 from the VxD line remains. The count falls
       // from 1 to 0 while output stays on.
       EXPECT_EQ(s.map_output.time_output_cutoff_kind, 100);
       EXPECT_TRUE(s.map_output.time_output_cutoff);
       EXPECT_EQ(s.map_output.time_output_cutoff_count, 0);
     },
     {}, "   << Time Output Cutoff...set to Maximum Times only\n"},
    {"CutoffOff", "Time Output Cutoff Hazard == 1 2\nTime Output Cutoff == OFF\n",
     [](ControlSettings& s) {
       // OFF clears the switch and the count of 2 but leaves the kind as it was, so the kind alone
       // does not tell whether cut-off output is active.
       EXPECT_EQ(s.map_output.time_output_cutoff_kind, 100);
       EXPECT_FALSE(s.map_output.time_output_cutoff);
       EXPECT_EQ(s.map_output.time_output_cutoff_count, 0);
     }},
    {"FiftyCutoffsAccepted",
     "Time Output Cutoff Depths == 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 "
     "30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50\n",
     [](ControlSettings& s) {
       // Fifty values fill the array exactly, the last at index 49. One more ends the run with
       // ERROR 2372, as the error table shows.
       EXPECT_EQ(s.map_output.time_output_cutoff_count, 50);
       EXPECT_DOUBLE_EQ(s.map_output.time_output_cutoff_values[49], 50.0);
     }},
    {"CornerValueAndStart", "Time Output Corner Interpolation == VALUE | 0.5\n",
     [](ControlSettings& s) {
       // The modes are WET 0, VALUE 1 and START 2; the latter two take their number after the bar.
       EXPECT_EQ(s.map_output.time_output_corner_interpolation, 1);
       EXPECT_DOUBLE_EQ(s.map_output.time_output_corner_value, 0.5);
     }},
    {"CornerStart", "Time Output Corner Interpolation == START | -2\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.map_output.time_output_corner_interpolation, 2);
       // Negative numbers are accepted after START.
       EXPECT_DOUBLE_EQ(s.map_output.time_output_corner_value, -2.0);
     }},
    {"CornerWet", "Time Output Corner Interpolation == WET\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.map_output.time_output_corner_interpolation, 0);
       // WET takes no number, and -99 is stored in its place.
       EXPECT_DOUBLE_EQ(s.map_output.time_output_corner_value, -99.0);
     }},
    {"IntervalOfOneFormat", "XMDF Map Output Interval == 300\n",
     [](ControlSettings& s) {
       // The general setting takes the new interval even though the command names one format. In
       // the zone just that format's slot changes; the others stay at -1.
       EXPECT_DOUBLE_EQ(s.map_output.map_output_interval, 300.0);
       expect_slots(s.zone(0).map, {commands::kFormatXmdf}, [](const MapOutputRequest& r) { return r.interval; },
                    300.0, -1.0);
     },
     {}, "   << XMDF Map Output Interval...set to   300.000 seconds\n"},
    {"ZeroIntervalTurnsEverySlotOff", "Map Output Interval == 0\n",
     [](ControlSettings& s) {
       // An interval of 0 does more than store a number: each slot is also made inactive, and both
       // fields must show it.
       for (const MapOutputRequest& r : s.zone(0).map.requests) {
         EXPECT_FALSE(r.active);
         EXPECT_DOUBLE_EQ(r.interval, 0.0);
       }
     },
     {}, "   << Map Output Interval...turned off\n"},
    {"StartOfOneFormat", "ASC Start Map Output == 2\n",
     [](ControlSettings& s) {
       // The start is kept in hours as typed. Slots of other formats keep the open start of
       // -9.0e29.
       EXPECT_DOUBLE_EQ(s.map_output.map_output_start, 2.0);
       expect_slots(s.zone(0).map, {commands::kFormatAsc}, [](const MapOutputRequest& r) { return r.start; }, 2.0,
                    -9.0e29);
     },
     {}, "   << ASC Start Map Output...set to     2.000 hours\n"},
    {"EndOfEveryFormat", "End Map Output == 6\n",
     [](ControlSettings& s) {
       EXPECT_DOUBLE_EQ(s.map_output.map_output_end, 6.0);
       expect_slots(s.zone(0).map, {}, [](const MapOutputRequest& r) { return r.end; }, 0.0, 6.0);
     }},
    {"GridWordFollowsTheGridFormat", "GRID Map Output Interval == 60\n",
     [](ControlSettings& s) {
       // With grid format 2 the prefix GRID addresses the FLT slot alone, the same resolution that
       // Map Output Format uses.
       expect_slots(s.zone(0).map, {commands::kFormatFlt}, [](const MapOutputRequest& r) { return r.interval; },
                    60.0, -1.0);
     },
     {.grid_format = 2}},
    {"GridWordWithoutGridFormatAddressesAll", "GRID Map Output Interval == 60\n",
     [](ControlSettings& s) {
       // Grid format 3 has no slot that GRID could stand for here, so the prefix narrows nothing
       // and each slot takes 60, as if the command had no prefix.
       expect_slots(s.zone(0).map, {}, [](const MapOutputRequest& r) { return r.interval; }, 0.0, 60.0);
     },
     {.grid_format = 3}},
};

INSTANTIATE_TEST_SUITE_P(Timing, MapOutputValues, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

const ValueCase kCutoffCases[] = {
    {"CutoffDepthsMetric", "Map Cutoff Depth == 0.05\nBSS Cutoff Depth == 0.2\nPit Surcharge CCA Cutoff Depth == 0.3\n",
     [](ControlSettings& s) {
       EXPECT_NEAR(s.map_output.map_cutoff_depth, 0.05, 1e-7);
       EXPECT_NEAR(s.map_output.bss_cutoff_depth, 0.2, 1e-7);
       EXPECT_NEAR(s.map_output.pit_surcharge_cca_cutoff_depth, 0.3, 1e-7);
     },
     {}, "   << Map Cutoff Depth...set to  0.05 m\n"},
    {"CutoffDepthsUsCustomaryStayInFeet", "Map Cutoff Depth == 0.1\nBSS Cutoff Depth == 1\n",
     [](ControlSettings& s) {
       // Both depths stay in feet as typed, unlike the ZP hazard depth further down, which is
       // converted.
       EXPECT_NEAR(s.map_output.map_cutoff_depth, 0.1, 1e-7);
       EXPECT_NEAR(s.map_output.bss_cutoff_depth, 1.0, 1e-7);
     },
     {.us = true}},
    {"SgsPercentile", "Map Cutoff SGS == PERC | 90\n",
     [](ControlSettings& s) {
       EXPECT_TRUE(s.map_output.map_cutoff_sgs_given);
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 5);
       // The percentage becomes a fraction: 90 is stored as 0.9.
       EXPECT_NEAR(s.map_output.map_cutoff_sgs_value, 0.9, 1e-6);
     },
     {}, "WARNING 3530 - \"Map Cutoff SGS\" command has been replaced by \"SGS Depth Output\" command"},
    {"SgsPercentileCapped", "Map Cutoff SGS == PERC | 100\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 5);
       // 100 is above the cap of 99.9 and is stored as 0.999; the mode remains the percentile one.
       EXPECT_NEAR(s.map_output.map_cutoff_sgs_value, 0.999, 1e-6);
     },
     {}, "WARNING 3511 - SGS Map Cutoff Percentage greater than 99.9, using 99.9"},
    {"SgsPercentileZeroIsMinimum", "Map Cutoff SGS == PERC | 0\n",
     [](ControlSettings& s) {
       // A percentile of 0 is not kept as mode 5 with value 0 but turned into mode 1, the cell
       // minimum, with a warning.
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 1);
       EXPECT_DOUBLE_EQ(s.map_output.map_cutoff_sgs_value, 0.0);
     },
     {}, "WARNING 3511 - SGS Map Cutoff Percentage less than 0. Using 0.0 (cell minimum elevation)."},
    {"SgsPercentileWithoutNumber", "Map Cutoff SGS == PERC\n",
     [](ControlSettings& s) {
       // PERC without a number is not an error. It ends in the same state as 0 and gives the same
       // warning, whereas an unreadable number ends the run.
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 1);
       EXPECT_DOUBLE_EQ(s.map_output.map_cutoff_sgs_value, 0.0);
     },
     {}, "WARNING 3511 - SGS Map Cutoff Percentage less than 0."},
    {"SgsMedianWithValue", "Map Cutoff SGS == MEDIAN | 0.25\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 4);
       // After MEDIAN the number is stored as it stands, 0.25, without the division by 100 that
       // PERC applies.
       EXPECT_NEAR(s.map_output.map_cutoff_sgs_value, 0.25, 1e-7);
     },
     {}, "read SGS cutoff value of   0.25"},
    {"ZpOneDepth", "ZP Hazard Cutoff Depth == 0.05\n",
     [](ControlSettings&) {
       // One number fills the three depths. Three numbers set them singly, and two are refused, as
       // the ZpTwoDepths case shows.
       for (double d : hz().zp_cutoff_depths) EXPECT_NEAR(d, 0.05, 1e-7);
     },
     {}, "   << ZP Hazard Cutoff Depth...set to 0.050\n"},
    {"ZpThreeDepths", "ZP Hazard Cutoff Depth == 0.05, 0.1 0.2\n",
     [](ControlSettings&) {
       const auto& d = hz().zp_cutoff_depths;
       EXPECT_NEAR(d[0], 0.05, 1e-7);
       EXPECT_NEAR(d[1], 0.1, 1e-7);
       EXPECT_NEAR(d[2], 0.2, 1e-7);
     },
     {}, "set to   0.050   0.100   0.200\n"},
    {"ZpUsCustomaryHeldInMetres", "ZP Hazard Cutoff Depth == 1\n",
     [](ControlSettings&) {
       // Hazard depths are held in metres whatever the unit system: 1 ft becomes 1200 / 3937 =
       // 0.3048006 m. The international 0.3048 would miss by 6.1e-7, more than the tolerance
       // allows.
       for (double d : hz().zp_cutoff_depths) EXPECT_NEAR(d, 0.30480061, 1e-7);
     },
     {.us = true}},
    {"UkHazard", "UK Hazard Formula == D*(V+0.5)+DF\nUK Hazard Land Use == Urban\nUK Hazard Debris Factor == 0.5\n",
     [](ControlSettings&) {
       // Options are stored as numbers, here formula 2 and land use 3, so the order of the options
       // must stay in step with the code that uses them.
       EXPECT_EQ(hz().uk_formula, 2);
       EXPECT_EQ(hz().uk_land_use, 3);
       EXPECT_DOUBLE_EQ(hz().uk_debris_factor, 0.5);
     }},
    {"UkHazardFirstOptions", "UK Hazard Formula == d*(v+1.5)\nUK Hazard Land Use == Not Set\nOutput Approach == PRE 2016\n",
     [](ControlSettings& s) {
       // The formula is typed in lower case here and in upper case in the case above; both have to
       // be recognised.
       EXPECT_EQ(hz().uk_formula, 1);
       EXPECT_EQ(hz().uk_land_use, 0);
       // The default is true, so PRE 2016 has to switch it off.
       EXPECT_FALSE(s.map_output.output_approach_2016);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cutoffs, MapOutputValues, ::testing::ValuesIn(kCutoffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- numbered errors -----------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  const char* kcf;
  const char* message;  // the numbered message (its start)
  const char* detail;   // a further text it must show; blank for none
};

// These cases skip prepare(), so the lines are read with the fixture's units, defaults level and
// grid format.
class MapOutputErrors : public MapOutputTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(MapOutputErrors, EndTheRunWithTheirMessage) {
  const std::string text = fatal_interpret(GetParam().kcf);
  // Both texts are looked up in everything the run printed up to its end, without regard to their
  // order.
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  if (*GetParam().detail != '\0') {
    EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
  }
}

// Some lines sit right beside accepted ones. "9O" ends in a letter, so it must not be read as 9.
// VALUE 0.5 lacks the bar that separates the number. Fifty-one cut-offs are one over the limit. In
// ThinZLineOnAlone the message is the command's echo and the detail is the error, which shows that
// ON is echoed before the second word is looked for.
const ErrorCase kErrorCases[] = {
    // formats, data types and grid options
    {"GuxWithLandCells", "Map Output Format == GUX WITH LAND CELLS\n",
     "SORRY - The GUX WITH LAND CELLS option is no longer supported.", "Line = Map Output Format == GUX WITH LAND CELLS"},
    {"TwoGuxResolutions", "Map Output Format == GUX MEDIUM RES HIGH RES\n",
     "ERROR 0044 - Can only specify one GUX Map Output Format resolution per output zone.",
     "Line = Map Output Format == GUX MEDIUM RES HIGH RES"},
    {"Rma2", "Map Output Format == RMA2\n", "SORRY - Map Output Format == RMA2 is not supported anymore.", ""},
    {"CornerMethodD", "Map Output Corner Interpolation == METHOD D\n", kOptionError,
     "Line = Map Output Corner Interpolation == METHOD D"},
    {"ThinZLineOnAlone", "HR Thin Z Line Output Adjust == ON\n", "   << HR Thin Z Line Output Adjust...ON\n",
     kOptionError},
    {"VelixUnknownInterpolation", "VELIX Map Output Interpolation == 2021\n", kOptionError, ""},
    {"CellSizeNotANumber", "HR Grid Output Cell Size == fine\n", kOptionError, ""},
    {"GridOriginUnknown", "Grid Output Origin == corner\n", kOptionError, ""},
    {"VectorDryZptUnknown", "Map Output Vector Dry Zpt == maybe\n", kOptionError, ""},
    // maxima and timing
    {"MaximaUnknown", "Maximums and Minimums == maybe\n", kOptionError, ""},
    {"FiftyOneCutoffs",
     "Time Output Cutoff Depths == 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 "
     "30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51\n",
     "ERROR 2372 - Exceeded limit of time output cutoff depths.\nRequested = 51\nLimit = 50", ""},
    {"CutoffWordUnknown", "Time Output Cutoff Depths == soon\n", kOptionError, ""},
    {"CutoffNumbersThenJunk", "Time Output Cutoff Depths == 0.1 0.2 x\n", kOptionError, ""},
    {"CutoffHazardLabelUnknown", "Time Output Cutoff ZUK4 == 0.5\n",
     "ERROR 2379 - Type of Time Output Cutoff (eg. Depth or Hazard) not recognised.",
     "Text = Time Output Cutoff ZUK4"},
    {"CornerValueWithoutBar", "Time Output Corner Interpolation == VALUE 0.5\n", kOptionError, ""},
    {"CornerValueTwoNumbers", "Time Output Corner Interpolation == VALUE | 0.5 1\n", kOptionError, ""},
    {"CornerModeUnknown", "Time Output Corner Interpolation == DRY\n", kOptionError, ""},
    {"StartNotANumber", "Start Map Output == soon\n", kOptionError, "Line = Start Map Output == soon"},
    {"IntervalNotANumber", "XMDF Map Output Interval == often\n", kOptionError, ""},
    // cut-off depths and hazard options
    {"SgsTwoNumbers", "Map Cutoff SGS == MIN | 1 2\n", kOptionError, ""},
    {"SgsUnreadableNumber", "Map Cutoff SGS == PERC | 9O\n", kOptionError, ""},
    {"SgsNoApproach", "Map Cutoff SGS == highest\n", "ERROR 3510 - Map Cutoff SGS == approach not recognised.",
     "Text = Map Cutoff SGS"},
    {"ZpTwoDepths", "ZP Hazard Cutoff Depth == 0.05 0.1\n", kOptionError, ""},
    {"ZpNoDepth", "ZP Hazard Cutoff Depth == shallow\n", kOptionError, ""},
    {"MapCutoffNotANumber", "Map Cutoff Depth == dry\n", kOptionError, ""},
    {"UkFormulaUnknown", "UK Hazard Formula == D*V\n", kOptionError, ""},
    {"UkLandUseUnknown", "UK Hazard Land Use == Desert\n", kOptionError, ""},
    {"OutputApproachUnknown", "Output Approach == 2018\n", kOptionError, ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, MapOutputErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- hazard labels, warnings counted -------------------------------------------------------------

TEST_F(MapOutputTest, CutoffHazardLabelTakesTheLookedUpType) {
  interpret("Time Output Cutoff ZUK1 == 0.5 1.0\n");
  // A specific label gives its own kind, here 111, while the general word Hazard gives 100.
  EXPECT_EQ(mo().time_output_cutoff_kind, 111);
  EXPECT_EQ(mo().time_output_cutoff_count, 2);
  // Z labels reach their formulas, the ones that hold "Z" and a digit included.
  for (const auto& [label, kind] : {std::pair{"Z3", 103}, {"ZNZ1", 151}, {"ZGC1", 142}, {"ZUD1", 161}}) {
    // Each round rewrites model.kcf and reads it afresh, so a kind found for one label has to
    // replace that of the label before.
    interpret(std::string("Time Output Cutoff ") + label + " == 0.5\n");
    EXPECT_EQ(mo().time_output_cutoff_kind, kind) << label;
  }
  // A label that begins with Z but matches no formula must end the run, not fall back to a general
  // kind.
  const std::string text = fatal_interpret("Time Output Cutoff ZQQ == 0.5\n");
  EXPECT_NE(text.find("ERROR 2379 - Type of Time Output Cutoff (eg. Depth or Hazard) not recognised."),
            std::string::npos)
      << text;
}

TEST_F(MapOutputTest, SgsAverageWarnsForTheCommandAndTheWord) {
  interpret("Map Cutoff SGS == AVERAGE\n");
  EXPECT_EQ(mo().map_cutoff_sgs_mode, 3);
  const std::string text = out();
  std::size_t n = 0;
  // Counts the occurrences; searching on from at + 1 keeps the loop from finding the same one
  // again.
  for (std::size_t at = text.find("WARNING 3530"); at != std::string::npos; at = text.find("WARNING 3530", at + 1))
    ++n;
  // Two warnings share the number 3530: one for the command as a whole, one for the word AVERAGE.
  EXPECT_EQ(n, 2u) << text;
  EXPECT_NE(text.find("\"Map Cutoff SGS == AVERAGE\" has been replaced by \"SGS Depth Output == MEAN\""),
            std::string::npos);
}

// ---- output zones --------------------------------------------------------------------------------

// Zone 0 starts the reading from the settings as the reset leaves them, whatever it held.
TEST_F(MapOutputTest, WholeModelStartsFromTheResetSettings) {
  // Dirties zone 0 in several fields before the reading, so that a field the start of the reading
  // fails to reset shows up below.
  ZoneMapOutput& stale = zone_map(0);
  stale.formats.map_output_gis = true;
  stale.requests[3].interval = 5;
  stale.requests[3].types = "h";
  stale.minima = true;
  stale.gis_file = "old.shp";
  interpret("Timestep == 1\n");
  const ZoneMapOutput& z = zone_map(0);
  // The flags have to equal the general settings, and the two checks after this rule out that both
  // merely kept the old GIS format.
  EXPECT_EQ(z.formats, mo().formats);
  EXPECT_TRUE(z.formats.map_output_xmdf);
  EXPECT_FALSE(z.formats.map_output_gis);
  for (int k = 0; k < commands::kMapOutputSlots; ++k)
    expect_slot(z.requests[static_cast<std::size_t>(k)], "", -9.0e29, 9.0e29, -1.0, true, "slot " + std::to_string(k));
  // Maxima on and minima off match the default mode of 1.
  EXPECT_TRUE(z.maxima);
  EXPECT_FALSE(z.minima);
  EXPECT_FALSE(z.maxima_only_for_grid);
  EXPECT_TRUE(z.gis_file.empty());
}

// A defined zone starts from zone 0's map output as it stands at its definition: formats,
// maxima, cell sizes and the general slot; its format slots start afresh. Commands inside
// the block write the zone only, and zone 0 again after END DEFINE.
TEST_F(MapOutputTest, DefinedZonesStartFromTheWholeModel) {
  const fs::path model = dir_ / "zones";
  // Works on a copy, so whatever the run writes stays out of the test data. The copy has to be
  // recursive to bring subfolders along.
  fs::copy(data_dir() / "map_output_zones", model, fs::copy_options::recursive);
  // Declares two zones; the model file also defines one that is not listed, and its block has to
  // be skipped.
  settings().model_output_zones = {"North", "South"};
  // Uses interpret_file() because relative paths in the model must resolve against the copied
  // folder, which this call makes the control folder.
  interpret_file((model / "model.kcf").string());

  const ZoneMapOutput& whole = zone_map(0);
  const ZoneMapOutput& north = zone_map(1);
  const ZoneMapOutput& south = zone_map(2);
  EXPECT_TRUE(whole.formats.map_output_asc);
  EXPECT_FALSE(whole.formats.map_output_gis);  // the undeclared zone's block was skipped
  EXPECT_TRUE(whole.maxima);
  EXPECT_TRUE(whole.minima);
  EXPECT_TRUE(whole.gis_file.empty());
  // the last interval line, after both blocks, reaches every slot of zone 0 only
  for (const MapOutputRequest& r : whole.requests) EXPECT_DOUBLE_EQ(r.interval, 900.0);
  // South sets a start of 1 inside its block; the whole model must still have its open start.
  EXPECT_EQ(whole.requests[0].start, commands::kOpenStart);

  EXPECT_EQ(north.formats, whole.formats);
  // The cell size is inherited in both of the zone's fields.
  EXPECT_DOUBLE_EQ(north.hr_cell_size, 0.5);
  EXPECT_DOUBLE_EQ(north.hr_cell_size_2, 0.5);
  EXPECT_TRUE(north.maxima);
  EXPECT_TRUE(north.minima);
  // The general slot keeps 300 although zone 0 ends at 900: the zone holds a copy taken at its
  // definition, not a link to zone 0.
  expect_slot(north.requests[0], "h", -9.0e29, 9.0e29, 300.0, true, "north general slot");
  // The format slots show the reset interval of -1 beside the 300 of slot 0, which is how a fresh
  // slot differs from the inherited one.
  expect_slot(north.requests[commands::kFormatXmdf], "h", -9.0e29, 9.0e29, -1.0, true, "north XMDF slot");
  expect_slot(north.requests[commands::kFormatAsc], "h", -9.0e29, 9.0e29, -1.0, true, "north ASC slot");
  // The layer's path is joined to the folder of the control file; the backslash in the name is
  // left to path_join, so both sides are formed alike.
  EXPECT_EQ(north.gis_file, core::path_join(core::path_folder((model / "model.kcf").string()),
                                            "gis\\2d_oz_North_R.shp"));

  // TMO is the whole model's format: inside a zone the word is not seen and the default applies
  EXPECT_FALSE(south.formats.map_output_tmo);
  EXPECT_TRUE(south.formats.map_output_xmdf);
  // Zone 0 has ASC on, so a format line inside the block replaces the inherited formats and does
  // not add to them.
  EXPECT_FALSE(south.formats.map_output_asc);
  EXPECT_TRUE(south.maxima);
  // Zone 0 tracks minima, yet South does not: a zone can give up what it inherited without
  // changing the whole model.
  EXPECT_FALSE(south.minima);
  // A start without a format prefix reaches each slot of the zone, the fresh format slots
  // included.
  expect_slots(south, {}, [](const MapOutputRequest& r) { return r.start; }, 0.0, 1.0);
  EXPECT_EQ(south.requests[0].types, "h d V");
  // The data types stand in the general slot alone; the NC slot is blank because format slots do
  // not take over its types.
  EXPECT_EQ(south.requests[commands::kFormatNc].types, "");
}

}  // namespace
}  // namespace kivran::testing
