// Model-check, boundary, restart, external 1D and wind commands through the interpreter: the
// settings they store (in metric and US customary runs), their defaults, their echoes, the
// numbered errors of lines they cannot read, and the readers of other subsystems that the
// layer commands call.

#include <functional>
#include <ostream>
#include <vector>

#include "commands/command_chain.h"
#include "commands/interface_settings.h"
#include "control_passes/build_identity.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/units.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;
using commands::InterfaceSettings;

// Tests compare a case's message with this text to decide whether the quoted line is checked too,
// so an error case has to use this constant, not a shortened copy, to get that second check.
constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";
// Absolute tolerance for settings such as 0.05 or 0.35 that have no exact binary form. Whole
// numbers and the -99999.0 marker are mostly compared with EXPECT_DOUBLE_EQ instead.
constexpr double kTol = 1e-6;

// Returns a reference into the caller's settings, not a copy, so a check sees the values as they
// stand after the run and must not keep the reference beyond the settings object.
const InterfaceSettings& ifs(const ControlSettings& s) { return s.interface; }
// Domains are numbered from 1, in the order of their blocks in the control file. A domain without
// a level of its own reads -99999.0.
double level_of(const ControlSettings& s, int domain) {
  return core::at1(s.interface.instability_water_level, static_cast<std::size_t>(domain));
}

// ---- values stored -------------------------------------------------------------------------

struct Case {
  // Becomes part of the GoogleTest name, so it may hold only letters and digits here and must be
  // unique within its table.
  const char* name;
  // The complete control file text, with a newline after each command. Several commands in one
  // text run in order, which lets a case show what a later line does to the result of an earlier
  // one.
  const char* kcf;
  // Runs after the interpreter has finished and sees the final settings only, not the state
  // between two commands.
  std::function<void(const ControlSettings&)> check;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the bytes of the struct instead of the case name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each case runs in a metric and in a US customary run: the numbers are stored as given.
class InterfaceValues : public InterpreterTest, public ::testing::WithParamInterface<std::tuple<Case, bool>> {};

// The same check serves both unit systems, so a command that converted its number would pass as
// Metric and fail as US: an instability level of 12.5 must read 12.5 in both.
TEST_P(InterfaceValues, StoreTheValue) {
  const auto& [c, us] = GetParam();
  // Has to be set before interpret, because the commands and the defaults reset run inside that
  // call.
  control_passes::unit_constants().us_customary = us;
  interpret(c.kcf);
  c.check(cs());
}

// Combine yields two parameters per case, and GoogleTest requires distinct names, so the unit
// system is appended: WaveRadiation gives WaveRadiation_Metric and WaveRadiation_US.
std::string case_name(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_US" : "_Metric");
}

// The integer codes do not share one meaning. Water level checks and the Jolda head store 0 for ON
// and 1 for OFF, the latter with 2 for ON VARIABLE, while the extrapolated heads store 1 for ON
// and 0 for OFF.
const Case kModelCheckCases[] = {
    {"InsideGridWarning", "Check Inside Grid == WARNING\n",
     [](const ControlSettings& s) {
       // Two flags hold three states: WARNING is true and false, OFF is false and false, ERROR is
       // true and true.
       EXPECT_TRUE(ifs(s).check_inside_grid);
       EXPECT_FALSE(ifs(s).check_inside_grid_error);
     }},
    {"InsideGridOff", "Check Inside Grid == off\n",
     [](const ControlSettings& s) {
       EXPECT_FALSE(ifs(s).check_inside_grid);
       EXPECT_FALSE(ifs(s).check_inside_grid_error);
     }},
    {"InsideGridErrorAgain", "Check Inside Grid == OFF\nCheck Inside Grid == Error\n",
     [](const ControlSettings& s) {
       // ERROR is also the default, so the case switches the check off first; otherwise it would
       // pass even if the command did nothing.
       EXPECT_TRUE(ifs(s).check_inside_grid);
       EXPECT_TRUE(ifs(s).check_inside_grid_error);
     }},
    {"RevealNodesAndWaterLevelChecks", "Reveal 1D Nodes == ON\nWater Level Checks == OFF\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(ifs(s).reveal_1d_nodes);
       EXPECT_EQ(ifs(s).water_level_checks_code, 1);
     }},
    {"WaterLevelChecksBackOn", "Water Level Checks == OFF\nWater Level Checks == On\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).water_level_checks_code, 0); }},
    {"InstabilityLevelOfTheOnlyDomain", "Instability Water Level == 12.5\n",
     [](const ControlSettings& s) {
       // With no domain block in the file the command applies to domain 1, and the other entries
       // keep the -99999.0 marker.
       EXPECT_NEAR(level_of(s, 1), 12.5, kTol);
       EXPECT_DOUBLE_EQ(level_of(s, 2), -99999.0);
     }},
    {"InstabilityLevelOfTheSecondDomainOnly",
     "Start 2D Domain == A\nEnd 2D Domain\nStart 2D Domain == B\n  Instability Water Level == -7.25\n"
     "End 2D Domain\n",
     [](const ControlSettings& s) {
       // The level goes to the domain whose block encloses the command. Domain 1 must stay unset,
       // which would fail if the value were written to the first domain or to both.
       EXPECT_DOUBLE_EQ(level_of(s, 1), -99999.0);
       EXPECT_NEAR(level_of(s, 2), -7.25, kTol);
     }},
    {"HxAndConnectionSwitches",
     "HX Dry 1D Node Test == ON\nDistribute HX Flows == ON\nUnused HX and SX Connections == Warning\n"
     "Null Cell Checks == ON\nExtrapolate Heads at Flow Boundaries == ON\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(ifs(s).hx_dry_1d_node_test);
       EXPECT_TRUE(ifs(s).distribute_hx_flows);
       // WARNING clears the error flag that the defaults set, so this one switch is expected to be
       // false although the word given is not OFF.
       EXPECT_FALSE(ifs(s).unused_hx_sx_connection_error);
       EXPECT_TRUE(ifs(s).null_cell_checks);
       EXPECT_EQ(ifs(s).extrapolate_heads_code, 1);
     }},
    {"HxAndConnectionSwitchesBack",
     "HX Dry 1D Node Test == ON\nHX Dry 1D Node Test == OFF\nDistribute HX Flows == OFF\n"
     "Unused HX and SX Connections == WARNING\nUnused HX and SX Connections == ERROR\n"
     "Null Cell Checks == OFF\nExtrapolate Heads at Flow Boundaries == ON\nExtrapolate Heads at Flow Boundaries == OFF\n",
     [](const ControlSettings& s) {
       // Where ON comes first, OFF has something to undo. The same holds for WARNING before ERROR,
       // since the error flag is already set by default.
       EXPECT_FALSE(ifs(s).hx_dry_1d_node_test);
       EXPECT_FALSE(ifs(s).distribute_hx_flows);
       EXPECT_TRUE(ifs(s).unused_hx_sx_connection_error);
       EXPECT_FALSE(ifs(s).null_cell_checks);
       EXPECT_EQ(ifs(s).extrapolate_heads_code, 0);
     }},
    {"JoldaHeadOnVariable", "Adjust Head at Jolda Interface == ON VARIABLE\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).jolda_interface_head_code, 2); }},
    {"JoldaHeadOn", "Adjust Head at Jolda Interface == ON VARIABLE\nAdjust Head at Jolda Interface == on\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).jolda_interface_head_code, 0); }},
    {"JoldaHeadOffLowerCase", "Adjust Head at Jolda Interface == off\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).jolda_interface_head_code, 1); }},
};
// Bool() supplies false and true, so each case of the table runs twice. The ModelChecks prefix is
// used again for InterfaceErrors below, which works because the prefix only has to be unique
// within one test suite.
INSTANTIATE_TEST_SUITE_P(ModelChecks, InterfaceValues,
                         ::testing::Combine(::testing::ValuesIn(kModelCheckCases), ::testing::Bool()), case_name);

// Many of these settings are pairs of flags, and the pairs do not combine alike. Boundary Method C
// sets only its c flag, Line Method D sets both c and d, and the default HQ approach has both b
// and c set. Check the pair concerned before adding a method.
const Case kBoundaryCases[] = {
    {"ObliqueOnMethod2Legacy", "Oblique Boundary Method == ON METHOD 2 PRE 2005-10-AH\n",
     [](const ControlSettings& s) {
       // One line sets three things: the method number, the legacy flag from the PRE words, and
       // the mark that a method was given. The default code is 1, so a result of 2 can only come
       // from the command.
       EXPECT_EQ(ifs(s).oblique_boundary_code, 2);
       EXPECT_TRUE(ifs(s).oblique_boundary_pre_2005_10_ah);
       EXPECT_TRUE(ifs(s).oblique_boundary_method_given);
     }},
    {"ObliqueOffKeepsTheLegacyFlag", "Oblique Boundary Method == ON PRE 2005-10-AH\nOblique Boundary Method == OFF\n",
     [](const ControlSettings& s) {
       // OFF changes the code to 0 but leaves the legacy flag of the earlier line as it was,
       // unlike a plain ON, which clears it in the next case.
       EXPECT_EQ(ifs(s).oblique_boundary_code, 0);
       EXPECT_TRUE(ifs(s).oblique_boundary_pre_2005_10_ah);
     }},
    {"ObliqueOnClearsTheLegacyFlag", "Oblique Boundary Method == ON PRE 2005-10-AH\nOblique Boundary Method == on\n",
     [](const ControlSettings& s) {
       // The code is 1 both before and after the second line, so the cleared legacy flag is what
       // shows that the lower case "on" was taken.
       EXPECT_EQ(ifs(s).oblique_boundary_code, 1);
       EXPECT_FALSE(ifs(s).oblique_boundary_pre_2005_10_ah);
       EXPECT_TRUE(ifs(s).oblique_boundary_method_given);
     }},
    {"AlignmentCentreToCentre", "Oblique Boundary Alignment == CC\n",
     [](const ControlSettings& s) { EXPECT_TRUE(ifs(s).oblique_boundary_centre_to_centre); }},
    {"AlignmentNearestToLine", "Oblique Boundary Alignment == Centre to Centre\nOblique Boundary Alignment == NC\n",
     [](const ControlSettings& s) { EXPECT_FALSE(ifs(s).oblique_boundary_centre_to_centre); }},
    {"TreatmentAndCellSelectionB", "Boundary Treatment == Method B\nBoundary Cell Selection == Method B\n",
     [](const ControlSettings& s) {
       // For the cell selection, Method B must also clear the c flag, which the defaults leave
       // set; the two flags would otherwise name two methods at once.
       EXPECT_TRUE(ifs(s).boundary_treatment_method_b);
       EXPECT_TRUE(ifs(s).boundary_cell_selection_b);
       EXPECT_FALSE(ifs(s).boundary_cell_selection_c);
     }},
    {"CellSelectionA", "Boundary Cell Selection == METHOD A\n",
     [](const ControlSettings& s) {
       EXPECT_FALSE(ifs(s).boundary_cell_selection_b);
       EXPECT_FALSE(ifs(s).boundary_cell_selection_c);
     }},
    {"ViscosityFactorBelowOneSwitchesOff", "Boundary Viscosity Factor == 0.5\n",
     [](const ControlSettings& s) {
       // A factor below 1 is stored as 0, not as given: 0.5 becomes 0.0 and the switch stays off.
       // The given flag is still true, so a line that turned the factor off can be told from no
       // line at all.
       EXPECT_DOUBLE_EQ(ifs(s).boundary_viscosity_factor, 0.0);
       EXPECT_FALSE(ifs(s).boundary_viscosity_factor_on);
       EXPECT_TRUE(ifs(s).boundary_viscosity_factor_given);
     }},
    {"ViscosityFactorTwo", "Boundary Viscosity Factor == 2\n",
     [](const ControlSettings& s) {
       EXPECT_DOUBLE_EQ(ifs(s).boundary_viscosity_factor, 2.0);
       EXPECT_TRUE(ifs(s).boundary_viscosity_factor_on);
       EXPECT_TRUE(ifs(s).boundary_viscosity_factor_given);
     }},
    {"HqApproachA", "HQ Boundary Approach == Method A\n",
     [](const ControlSettings& s) {
       // Both flags are true by default. Method A therefore has to clear the two of them, while
       // Method B in the next case clears only the c flag.
       EXPECT_FALSE(ifs(s).hq_boundary_approach_b);
       EXPECT_FALSE(ifs(s).hq_boundary_approach_c);
     }},
    {"HqApproachB", "HQ Boundary Approach == Method B\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(ifs(s).hq_boundary_approach_b);
       EXPECT_FALSE(ifs(s).hq_boundary_approach_c);
     }},
    {"HqWeightingRaisedTo01", "HQ Weighting Factor == 0.05\n",
     [](const ControlSettings& s) { EXPECT_NEAR(ifs(s).hq_weighting_factor, 0.1, kTol); }},
    {"HqWeightingLoweredTo1", "HQ Weighting Factor == 3\n",
     [](const ControlSettings& s) { EXPECT_DOUBLE_EQ(ifs(s).hq_weighting_factor, 1.0); }},
    {"HqWeightingInRange", "HQ Weighting Factor == 0.35\n",
     [](const ControlSettings& s) { EXPECT_NEAR(ifs(s).hq_weighting_factor, 0.35, kTol); }},
    {"RainfallBoundaryFactorIsNotTheMethod", "Rainfall Boundary Factor == 2.5\n",
     [](const ControlSettings& s) {
       // The text "Rainfall Boundary" also matches the keyword of the stepped or smoothed command.
       // If that rule took the line, 2.5 would be read as a method, so the case also checks that
       // the stepped default is untouched.
       EXPECT_NEAR(ifs(s).rainfall_boundary_factor, 2.5, kTol);
       EXPECT_TRUE(ifs(s).rainfall_boundaries_stepped);
     }},
    {"RainfallBoundariesSmoothed", "Rainfall Boundaries == SMOOTHED\n",
     [](const ControlSettings& s) {
       EXPECT_FALSE(ifs(s).rainfall_boundaries_stepped);
       EXPECT_FALSE(ifs(s).rainfall_boundaries_time_centred);
     }},
    {"RainfallBoundarySmoothedTimeCentred", "Rainfall Boundary == Smoothed Time Centred\n",
     [](const ControlSettings& s) {
       // The time-centred words set a second flag on top of smoothed, and the singular "Boundary"
       // must reach the same command as "Boundaries".
       EXPECT_FALSE(ifs(s).rainfall_boundaries_stepped);
       EXPECT_TRUE(ifs(s).rainfall_boundaries_time_centred);
     }},
    {"RainfallBoundariesSteppedKeepsTimeCentring", "Rainfall Boundaries == SMOOTHED\nRainfall Boundary == stepped\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(ifs(s).rainfall_boundaries_stepped);
       EXPECT_FALSE(ifs(s).rainfall_boundaries_time_centred);
     }},
    {"RainfallGauges", "Rainfall Gauges == One per Cell\n",
     [](const ControlSettings& s) { EXPECT_TRUE(ifs(s).rainfall_gauges_one_per_cell); }},
    {"RainfallGaugesUnlimited", "Rainfall Gauges == One per Cell\nRainfall Gauge == Unlimited per Cell\n",
     [](const ControlSettings& s) { EXPECT_FALSE(ifs(s).rainfall_gauges_one_per_cell); }},
    {"LineCellSelectionDResetsBoundaryCells", "Boundary Cell Selection == Method B\nLine Cell Selection == Method D\n",
     [](const ControlSettings& s) {
       // Method D also acts on another command's setting: the earlier boundary Method B is
       // replaced by Method C, so b goes from true to false and c from false to true. The order of
       // the two commands in a control file therefore matters.
       EXPECT_TRUE(ifs(s).line_cell_selection_c);
       EXPECT_TRUE(ifs(s).line_cell_selection_d);
       EXPECT_FALSE(ifs(s).boundary_cell_selection_b);
       EXPECT_TRUE(ifs(s).boundary_cell_selection_c);
     }},
    {"LineCellSelectionC", "Boundary Cell Selection == Method A\nLine Cell Selection == Method C\n",
     [](const ControlSettings& s) {
       // Method C, in contrast, leaves the boundary cells alone. Method A had cleared their c
       // flag, and it must still be false after the line command.
       EXPECT_TRUE(ifs(s).line_cell_selection_c);
       EXPECT_FALSE(ifs(s).line_cell_selection_d);
       EXPECT_FALSE(ifs(s).boundary_cell_selection_c);
     }},
    {"LineCellSelectionA", "Line Cell Selection == Method A\n",
     [](const ControlSettings& s) {
       // Both flags start as true by default, so Method A is visible only as the clearing of both.
       EXPECT_FALSE(ifs(s).line_cell_selection_c);
       EXPECT_FALSE(ifs(s).line_cell_selection_d);
     }},
    {"InsideRegionAndWetDry", "Inside Region == Method A\nBC Wet/Dry Method == PRE 2005-11-AF\n",
     [](const ControlSettings& s) {
       // Both expected values are the opposite of the defaults at the current defaults level, so
       // neither command can pass by doing nothing.
       EXPECT_FALSE(ifs(s).inside_region_method_b);
       EXPECT_TRUE(ifs(s).bc_wet_dry_pre_2005_11_af);
     }},
    {"SaInflows", "SA Minimum Depth == 0.05\nSA Proportion to Depth == OFF\n",
     [](const ControlSettings& s) {
       EXPECT_NEAR(ifs(s).sa_minimum_depth, 0.05, kTol);
       EXPECT_FALSE(ifs(s).sa_proportion_to_depth);
     }},
};
INSTANTIATE_TEST_SUITE_P(BoundaryOptions, InterfaceValues,
                         ::testing::Combine(::testing::ValuesIn(kBoundaryCases), ::testing::Bool()), case_name);

// Called from inside the checks, because the control folder is known only while a test runs. The
// case tables are built before that and could not hold the joined path.
std::string in_model_folder(const std::string& name) {
  return core::path_join(control_passes::control_file_run().control_folder, name);
}

// The 1D restart name is not given by the user but derived from the 2D one, so the name cases
// check both. The write cases check which commands ask for a restart file to be written and which
// only store an option.
const Case kRestartCases[] = {
    {"RelativeNameJoinedToTheControlFolder", "Read Restart File == restart\\run_001.krf\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(ifs(s).read_restart);
       // The joined path keeps the given extension for the 2D file, and the 1D name replaces it:
       // run_001.krf gives run_001.jrf in the same folder.
       EXPECT_EQ(ifs(s).restart_file_2d, in_model_folder("restart\\run_001.krf"));
       EXPECT_EQ(ifs(s).restart_file_1d, in_model_folder("restart\\run_001.jrf"));
     }},
    {"NameWithoutExtension", "Read Restart File == restart\\run.v2\\run_001\n",
     [](const ControlSettings& s) {
       // The only dot is in the folder name run.v2, which must not be taken for the start of an
       // extension. The 2D name stays without one, and the 1D name gets .jrf added after run_001
       // instead of being cut at "run".
       EXPECT_EQ(ifs(s).restart_file_2d, in_model_folder("restart\\run.v2\\run_001"));
       EXPECT_EQ(ifs(s).restart_file_1d, in_model_folder("restart\\run.v2\\run_001.jrf"));
     }},
    {"AbsoluteNameKept", "Read Restart File == C:\\models\\run.krf\n",
     [](const ControlSettings& s) {
       // A name with a drive letter is not joined to the control folder. The stored text has
       // forward slashes although the command was written with backslashes.
       EXPECT_EQ(ifs(s).restart_file_2d, "C:/models/run.krf");
       EXPECT_EQ(ifs(s).restart_file_1d, "C:/models/run.jrf");
     }},
    {"VersionOne", "Write Restart File Version == 1\n",
     [](const ControlSettings& s) {
       // Choosing a version does not by itself ask for a restart file; the next two cases show
       // that an interval alone or a start time alone does.
       EXPECT_EQ(ifs(s).write_restart_file_version, 1);
       EXPECT_FALSE(ifs(s).write_restart_requested);
     }},
    {"IntervalOnly", "Write Restart File Interval (h) == 0.5\n",
     [](const ControlSettings& s) {
       EXPECT_NEAR(ifs(s).write_restart_interval, 0.5, kTol);
       // The start time that was not given keeps its marker of -99999.0, while an interval that
       // was not given is 0.0, so the two "not set" values differ.
       EXPECT_DOUBLE_EQ(ifs(s).write_restart_start_time, -99999.0);
       EXPECT_TRUE(ifs(s).write_restart_requested);
     }},
    {"StartTimeOnly", "Write Restart File at Time (h) == 2.25\n",
     [](const ControlSettings& s) {
       EXPECT_NEAR(ifs(s).write_restart_start_time, 2.25, kTol);
       EXPECT_DOUBLE_EQ(ifs(s).write_restart_interval, 0.0);
       EXPECT_TRUE(ifs(s).write_restart_requested);
     }},
    {"FilenameIncludeTimeLowerCase", "Write Restart Filename == OVERWRITE\nWrite Restart Filename == include time\n",
     [](const ControlSettings& s) { EXPECT_TRUE(ifs(s).write_restart_include_time); }},
    {"FilenameOverwrite", "Write Restart Filename == Overwrite\n",
     [](const ControlSettings& s) { EXPECT_FALSE(ifs(s).write_restart_include_time); }},
};
INSTANTIATE_TEST_SUITE_P(Restart, InterfaceValues,
                         ::testing::Combine(::testing::ValuesIn(kRestartCases), ::testing::Bool()), case_name);

// No layer reader is installed here: the options need none, nor do WLL points.
const Case kExternal1dCases[] = {
    {"LinkApproachB", "ULMA Link Approach == Method B\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).ulma_link_approach, 2); }},
    {"LinkApproachA", "ULMA Link Approach == Method B\nULMA Link Approach == method a\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).ulma_link_approach, 1); }},
    {"AssignFlowOffLowerCase", "Assign Flow to Upstream 1D Node == off\n",
     [](const ControlSettings& s) { EXPECT_FALSE(ifs(s).assign_flow_to_upstream_1d_node); }},
    {"WllPointsLeftToALaterPass", "Read MI ZQ WLL Points == gis\\1d_wll_P.mif\nRead GIS X1D WLL Point == gis\\p.shp\n",
     [](const ControlSettings& s) {
       // No error appears although no reader is installed, so this pass never asks for one for
       // point layers. The counts stay at zero and no WLL is recorded as present.
       EXPECT_FALSE(ifs(s).wll_present);
       EXPECT_EQ(ifs(s).wll_line_count, 0);
     }},
};
INSTANTIATE_TEST_SUITE_P(External1d, InterfaceValues,
                         ::testing::Combine(::testing::ValuesIn(kExternal1dCases), ::testing::Bool()), case_name);

// The two wind output commands store into output_timing, while the other commands here store into
// the interface settings.
const Case kWindCases[] = {
    {"GriddedRainfallOnly", "Read Grid RF == rainfall\\rf.nc\n",
     [](const ControlSettings& s) {
       EXPECT_TRUE(ifs(s).gridded_rainfall);
       EXPECT_FALSE(ifs(s).cyclone);
     }},
    {"Densities", "Density of Air == 1.2\nDensity of Water == 1000\n",
     [](const ControlSettings& s) {
       EXPECT_NEAR(ifs(s).density_of_air, 1.2, kTol);
       EXPECT_DOUBLE_EQ(ifs(s).density_of_water, 1000.0);
     }},
    {"ShallowDepthsNegativeLower", "Wind/Wave Shallow Depths == -1 2\n",
     [](const ControlSettings& s) {
       // A negative lower depth is raised to 0 before the range is taken, so the range is 2 - 0 =
       // 2 and not 2 - (-1) = 3.
       EXPECT_DOUBLE_EQ(ifs(s).wind_wave_shallow_depth_lower, 0.0);
       EXPECT_DOUBLE_EQ(ifs(s).wind_wave_shallow_depth_upper, 2.0);
       EXPECT_DOUBLE_EQ(ifs(s).wind_wave_shallow_depth_range, 2.0);
     }},
    {"ShallowDepthsEqual", "Wind/Wave Shallow Depths == 1, 1\n",
     [](const ControlSettings& s) {
       // Equal depths would give a range of 0, which is replaced by 0.001. The tolerance is
       // tightened to 1e-9 because the usual one is only a thousand times smaller than the value.
       EXPECT_DOUBLE_EQ(ifs(s).wind_wave_shallow_depth_lower, 1.0);
       EXPECT_NEAR(ifs(s).wind_wave_shallow_depth_range, 0.001, 1e-9);
     }},
    {"ShallowDepthsUpperBelowLower", "Wind/Wave Shallow Depths == 0.5 0.25\n",
     [](const ControlSettings& s) {
       // The upper depth is stored as given even when it lies below the lower one. Only the range
       // is corrected: 0.25 - 0.5 = -0.25 becomes 0.001, so it stays positive.
       EXPECT_DOUBLE_EQ(ifs(s).wind_wave_shallow_depth_upper, 0.25);
       EXPECT_NEAR(ifs(s).wind_wave_shallow_depth_range, 0.001, 1e-9);
     }},
    {"ShallowDepths", "Wind/Wave Shallow Depths == 0.3 1.5\n",
     [](const ControlSettings& s) {
       // The plain case, with no limit applied: 1.5 - 0.3 = 1.2.
       EXPECT_NEAR(ifs(s).wind_wave_shallow_depth_lower, 0.3, kTol);
       EXPECT_NEAR(ifs(s).wind_wave_shallow_depth_range, 1.2, kTol);
     }},
    {"WindOutputTimes", "Start Wind Output at Time == 1.5\nWind Output Interval == 300\n",
     [](const ControlSettings& s) {
       EXPECT_DOUBLE_EQ(s.output_timing.wind_output_start, 1.5);
       EXPECT_DOUBLE_EQ(s.output_timing.wind_output_interval, 300.0);
     }},
    {"WaveRadiation", "Apply Wave Radiation Stresses == ON\nWave Period == 8.5\n",
     [](const ControlSettings& s) {
       EXPECT_EQ(ifs(s).wave_radiation_stresses_code, 1);
       EXPECT_DOUBLE_EQ(ifs(s).wave_period, 8.5);
     }},
    {"WaveRadiationOff", "Apply Wave Radiation Stresses == ON\nApply Wave Radiation Stresses == Off\n",
     [](const ControlSettings& s) { EXPECT_EQ(ifs(s).wave_radiation_stresses_code, 0); }},
};
INSTANTIATE_TEST_SUITE_P(Wind, InterfaceValues,
                         ::testing::Combine(::testing::ValuesIn(kWindCases), ::testing::Bool()), case_name);

// ---- defaults ------------------------------------------------------------------------------

struct DefaultsCase {
  const char* name;
  // Compared with years by the reset: the cases below expect the old boundary variants at 2005 and
  // no longer at 2006.
  std::int32_t level;
  bool us;
  bool old_boundaries;  // the boundary variants of the oldest defaults levels
  // Expected densities and depths after the reset, in the units of the run. The US figures are the
  // metric ones times one factor per quantity: 1.25 and 1025 by about 0.0624283, and 0.2 and 1.0
  // by 3.280833333.
  double air, water, lower, upper;
};
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }

class InterfaceDefaults : public InterpreterTest, public ::testing::WithParamInterface<DefaultsCase> {};

// The reset follows the defaults level and the unit system, starts the end stage's codes
// again, and keeps what has its own start (the restart names, the build's restart version).
TEST_P(InterfaceDefaults, FollowTheDefaultsLevelAndUnits) {
  const DefaultsCase& c = GetParam();
  // The level, the unit system and the build's restart version are inputs of the reset, so they
  // are set before interpret starts it.
  settings().defaults_level = c.level;
  control_passes::unit_constants().us_customary = c.us;
  control_passes::run_defaults().restart_file_version = 1;
  // The fields are given values that differ from the defaults, so a field the reset forgot would
  // show. The restart name is the exception: it has to survive.
  InterfaceSettings& before = cs().interface;
  before.restart_file_2d = "earlier.krf";
  before.water_level_checks_code = 1;
  before.oblique_boundary_code = 0;
  before.read_restart = true;
  before.cyclone = true;
  cs().output_timing.wind_output_interval = 60;
  // A command that touches none of the interface settings, so what is checked afterwards comes
  // from the reset alone.
  interpret("Timestep == 1\n");

  const InterfaceSettings& s = cs().interface;
  // The two legacy flags and the Method B flag move together but in opposite senses: at level 2005
  // the first two are true and the last is false, and from 2006 on it is the other way round.
  EXPECT_EQ(s.oblique_boundary_pre_2005_10_ah, c.old_boundaries);
  EXPECT_EQ(s.bc_wet_dry_pre_2005_11_af, c.old_boundaries);
  EXPECT_EQ(s.inside_region_method_b, !c.old_boundaries);
  EXPECT_NEAR(s.density_of_air, c.air, 1e-7);
  EXPECT_NEAR(s.density_of_water, c.water, 1e-4);
  EXPECT_NEAR(s.wind_wave_shallow_depth_lower, c.lower, 1e-7);
  EXPECT_NEAR(s.wind_wave_shallow_depth_upper, c.upper, 1e-6);
  // The range is a stored value of its own, so the reset has to set it together with the two
  // depths: 1.0 - 0.2 = 0.8 in metric units.
  EXPECT_NEAR(s.wind_wave_shallow_depth_range, c.upper - c.lower, 1e-6);

  EXPECT_EQ(s.restart_file_2d, "earlier.krf");
  // This 1 comes from the run defaults set above, which shows that the reset takes the version
  // from there and not from a constant.
  EXPECT_EQ(s.write_restart_file_version, 1);
  EXPECT_FALSE(s.read_restart);
  EXPECT_FALSE(s.cyclone);
  // The codes go back to their starting values from the opposite ones set above: the water level
  // checks from 1 to 0, the oblique method from 0 to 1.
  EXPECT_EQ(s.water_level_checks_code, 0);
  EXPECT_EQ(s.oblique_boundary_code, 1);
  // Grouped with && to stay short; a failure here does not tell which of the flags was wrong.
  EXPECT_TRUE(s.check_inside_grid && s.check_inside_grid_error && s.unused_hx_sx_connection_error);
  EXPECT_TRUE(s.boundary_cell_selection_c && !s.boundary_cell_selection_b);
  EXPECT_TRUE(s.line_cell_selection_c && s.line_cell_selection_d);
  EXPECT_TRUE(s.hq_boundary_approach_b && s.hq_boundary_approach_c);
  EXPECT_TRUE(s.sa_proportion_to_depth && s.write_restart_include_time && s.assign_flow_to_upstream_1d_node);
  EXPECT_DOUBLE_EQ(s.sa_minimum_depth, -99999.0);
  EXPECT_DOUBLE_EQ(s.write_restart_start_time, -99999.0);
  // Samples the first domain, one in the middle and number 100, so a reset that cleared only the
  // domains in use would be caught. The domain number is printed when one fails.
  for (int d : {1, 50, 100}) EXPECT_DOUBLE_EQ(level_of(cs(), d), -99999.0) << d;
  EXPECT_DOUBLE_EQ(cs().output_timing.wind_output_start, -99999.0);
  EXPECT_DOUBLE_EQ(cs().output_timing.wind_output_interval, 0.0);
}

// The build level is tried in both unit systems, then 2006 and 2005 to mark the step between new
// and old boundary variants. The densities and depths are the same at all three levels and depend
// on the units only.
INSTANTIATE_TEST_SUITE_P(
    Levels, InterfaceDefaults,
    ::testing::Values(DefaultsCase{"BuildMetric", commands::kDefaultsLevelBuild, false, false, 1.25, 1025.0, 0.2, 1.0},
                      DefaultsCase{"BuildUs", commands::kDefaultsLevelBuild, true, false, 0.07803541894575525,
                                   63.9890435355193, 0.6561666666, 3.280833333},
                      DefaultsCase{"Pre2007Metric", 2006, false, false, 1.25, 1025.0, 0.2, 1.0},
                      DefaultsCase{"Pre2006Us", 2005, true, true, 0.07803541894575525, 63.9890435355193,
                                   0.6561666666, 3.280833333}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- echoes ----------------------------------------------------------------------------------

TEST_F(InterpreterTest, InterfaceCommandsEchoWhatTheyStored) {
  // One control file holds the commands, so some of them appear twice with different values to
  // show a second form of their echo.
  interpret(
      "Check Inside Grid == WARNING\nReveal 1D Nodes == OFF\nWater Level Checks == OFF\n"
      "Instability Water Level == 12.5\nNull Cell Checks == ON\nUnused HX and SX Connections == ERROR\n"
      "Adjust Head at Jolda Interface == ON VARIABLE\nAdjust Head at Jolda Interface == ON\n"
      "Oblique Boundary Method == ON METHOD 2\nOblique Boundary Method == ON\nOblique Boundary Alignment == NC\n"
      "Boundary Cell Selection == Method C\nBoundary Viscosity Factor == 0.5\nBoundary Viscosity Factor == 2\n"
      "HQ Weighting Factor == 0.05\nRainfall Boundary Factor == 2.5\nRainfall Boundaries == Smoothed\n"
      "Rainfall Gauges == Unlimited per Cell\nLine Cell Selection == Method D\nSA Minimum Depth == 0.05\n"
      "BC Wet/Dry Method == PRE 2005-11-AF\nRead Restart File == run.krf\nWrite Restart File Version == 1\n"
      "Write Restart File at Time (h) == 2\nWrite Restart File Interval (h) == 0.5\n"
      "Write Restart Filename == include time\nULMA Link Approach == Method B\n"
      "Start Wind Output at Time == 1.5\nWind Output Interval == 300\nApply Wave Radiation Stresses == OFF\n"
      "Wave Period == 8.5\nTimestep == 2\n");
  const std::string o = out();
  // Each text is searched for on its own, so the order of the echoes is not tested. Echoes show
  // what was stored, not what was typed: a viscosity factor of 0.5 gives "0.", a weighting of 0.05
  // gives "0.1", and SMOOTHED gives "Curved". Levels, times and periods are padded to ten
  // characters with three decimals, and factors are not. For the wet/dry method the text runs on
  // to the next prompt, which leaves no room for an echo between them.
  for (const std::string& line : std::vector<std::string>{
           "   << Check Inside Grid...set to WARNING\n",
           "   << Reveal 1D Nodes...set to OFF\n",
           "   << Water Level Checks...switched off\n",
           "   << Instability Water Level...set to    12.500 meters elevation\n",
           "   << Null Cell Checks...switched on\n",
           "   << Unused HX and SX Connections...set to ERROR\n",
           "   << Adjust Head at Jolda Interface...switched on with dynamic head adjustment varied cell by cell\n",
           "   << Adjust Head at Jolda Interface...switched on with average dynamic head adjustment\n",
           "   << Oblique Boundary Method...switched on and uses Method 2 in manual\n",
           "   << Oblique Boundary Method...switched on and uses Method 1 in manual\n",
           "   << Oblique Boundary Alignment...set to nearest cells to line\n",
           "   << Boundary Cell Selection...set to Method C\n",
           "   << Boundary Viscosity Factor...set to 0.\n",
           "   << Boundary Viscosity Factor...set to 2.\n",
           "   << HQ Weighting Factor...set to 0.1\n",
           "   << Rainfall Boundary Factor...set to 2.5\n",
           "   << Rainfall Boundaries...set to Curved\n",
           "   << Rainfall Gauges...set to Unlimited per Cell\n",
           "   << Line Cell Selection...set to Method D\n",
           "   << SA Minimum Depth...set to 0.05\n",
           "   << BC Wet/Dry Method...\nkcf>> Read Restart File == run.krf\n",  // no echo of its own
           "   << Read Restart File...set to " + core::path_join(run().control_folder, "run.krf") + "\n",
           "   << Write Restart File Version...set to 1\n",
           "   << Write Restart File at Time (h)...starting at     2.000 hours\n",
           "   << Write Restart File Interval (h)...every     0.500 hours\n",
           "   << Write Restart Filename...set to INCLUDE TIME\n",
           "   << ULMA Link Approach...METHOD B\n",
           "   << Start Wind Output at Time...set to     1.500 hours\n",
           "   << Wind Output Interval...set to   300.000 seconds\n",
           "   << Apply Wave Radiation Stresses...switched off\n",
           "   << Wave Period...set to     8.500 seconds\n",
       })
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
}

// ---- numbered errors -------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  // Must end with a newline, because the test cuts the last character off to get the quoted line.
  // The command that fails has to be the last one when the message is the option error.
  const char* kcf;
  // Any part of the output that must appear, usually the error itself. It is searched for as plain
  // text, so spacing and line breaks have to match.
  const char* message;
  const char* detail = "";  // a further line of the message
};
// Prints the control file text and not the name, since the text is what one needs to reproduce a
// failed case.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.kcf; }

class InterfaceErrors : public InterpreterTest, public ::testing::WithParamInterface<ErrorCase> {};

// fatal_interpret returns the output of a run that ends with an error. Message and detail are
// searched for separately, so they may stand apart in it.
TEST_P(InterfaceErrors, EndTheRunWithTheirMessage) {
  const ErrorCase& c = GetParam();
  const std::string text = fatal_interpret(c.kcf);
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  // The line quoted is the one that failed.
  if (std::string_view(c.message) == kOptionError) {
    std::string last = c.kcf;
    // The search starts at the last character but one, to skip the closing newline, and finds the
    // break before the last line. With a single line such as "Wave Period ==\n" nothing is found,
    // and npos + 1 wraps to 0, so the whole text is kept.
    last = last.substr(last.rfind('\n', last.size() - 2) + 1);
    last.pop_back();
    // pop_back has removed the newline, so "Wave Period ==\n" is looked for as "Line = Wave Period
    // ==".
    EXPECT_NE(text.find("Line = " + last), std::string::npos) << text;
  }
}

std::string error_name(const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; }

// The instability level outside a domain block is an error here only because the file has a block;
// without any block the same command applies to the only domain. OFF is refused for the unused
// connections, which know WARNING and ERROR only.
const ErrorCase kModelCheckErrors[] = {
    {"DoublePrecisionWhateverItsValue", "Double Precision == OFF\n",
     "SORRY - The kcf command \"Double Precision ==\" is no longer supported.",
     "Please use the fully double precision (DP) version of KIVRAN instead.\n"
     "Also see \"Model Precision == [ SINGLE | DOUBLE ]\"."},
    {"InsideGridWord", "Check Inside Grid == sometimes\n", kOptionError},
    {"RevealWord", "Reveal 1D Nodes == yes\n", kOptionError},
    {"InstabilityNotANumber", "Instability Water Level == high\n", kOptionError},
    {"InstabilityBlank", "Instability Water Level ==\n", kOptionError},
    {"InstabilityOutsideTheDomains", "Start 2D Domain == A\nEnd 2D Domain\nInstability Water Level == 3\n",
     "ERROR 2107 - Command below must occur within a Start/End 2D Domain block.", "Instability Water Level == 3"},
    {"UnusedConnectionOff", "Unused HX and SX Connections == OFF\n", kOptionError},
    {"JoldaWord", "Adjust Head at Jolda Interface == variable\n", kOptionError},
};
INSTANTIATE_TEST_SUITE_P(ModelChecks, InterfaceErrors, ::testing::ValuesIn(kModelCheckErrors), error_name);

// Several of these words are valid for a neighbouring command but not for this one: Method C
// exists for the cell selection but not for the treatment, and Method D for lines but not for
// boundary cells. "Curved" is refused as input although the echo of SMOOTHED uses it.
const ErrorCase kBoundaryErrors[] = {
    {"ObliqueWord", "Oblique Boundary Method == METHOD 2\n", kOptionError},
    {"AlignmentWord", "Oblique Boundary Alignment == corners\n", kOptionError},
    {"TreatmentMethodC", "Boundary Treatment == Method C\n", kOptionError},
    {"CellSelectionMethodD", "Boundary Cell Selection == Method D\n", kOptionError},
    {"ViscosityFactorWord", "Boundary Viscosity Factor == full\n", kOptionError},
    {"HqWeightingBlank", "HQ Weighting Factor ==\n", kOptionError},
    {"RainfallBoundariesCurved", "Rainfall Boundaries == Curved\n", kOptionError},
    {"RainfallGaugesTwo", "Rainfall Gauges == two per cell\n", kOptionError},
    {"LineCellSelectionMethodB", "Line Cell Selection == Method B\n", kOptionError},
    {"InsideRegionMethodC", "Inside Region == Method C\n", kOptionError},
    {"WetDryOn", "BC Wet/Dry Method == ON\n", kOptionError},
    {"SaDepthWord", "SA Minimum Depth == shallow\n", kOptionError},
    {"SaProportionWord", "SA Proportion to Depth == yes\n", kOptionError},
};
INSTANTIATE_TEST_SUITE_P(BoundaryOptions, InterfaceErrors, ::testing::ValuesIn(kBoundaryErrors), error_name);

// For version 3 the message is the normal echo and the detail is the error, which shows that the
// value is echoed before it is checked. A fraction such as 1.5 fails earlier, as a value that
// cannot be read, and so gets the option error and not 2501.
const ErrorCase kRestartErrors[] = {
    {"VersionThree", "Write Restart File Version == 3\n",
     "   << Write Restart File Version...set to 3\n", "ERROR 2501 - Invalid Write Restart File Version specified.\n"
                                                     "Specified = 3"},
    {"VersionZero", "Write Restart File Version == 0\n", "ERROR 2501 - Invalid Write Restart File Version specified.",
     "Specified = 0"},
    {"VersionFraction", "Write Restart File Version == 1.5\n", kOptionError},
    {"StartTimeWord", "Write Restart File at Time (h) == later\n", kOptionError},
    {"IntervalBlank", "Write Restart File Interval (h) ==\n", kOptionError},
    {"FilenameWord", "Write Restart Filename == append\n", kOptionError},
};
INSTANTIATE_TEST_SUITE_P(Restart, InterfaceErrors, ::testing::ValuesIn(kRestartErrors), error_name);

// Without the 1D readers installed a model that names such layers stops; it never runs
// without them.
const ErrorCase kExternal1dErrors[] = {
    {"LinkApproachMethodC", "ULMA Link Approach == Method C\n", kOptionError},
    {"AssignFlowWord", "Assign Flow to Upstream 1D Node == upstream\n", kOptionError},
    {"NetworkReaderMissing", "Read MI ZQ Network == gis\\1d_nwk_L.mif\n",
     "ERROR 0090 - External 1D scheme node and channel layers are not available in this build.",
     "Line = Read MI ZQ Network == gis\\1d_nwk_L.mif"},
    {"WllReaderMissing", "Read GIS PX3 WLL == gis\\1d_wll_L.shp\n",
     "ERROR 0090 - External 1D WLL layers are not available in this build.", "Line = Read GIS PX3 WLL"},
};
INSTANTIATE_TEST_SUITE_P(External1d, InterfaceErrors, ::testing::ValuesIn(kExternal1dErrors), error_name);

// The shallow depths need two numbers, so one number alone, or a word in second place, is an
// error. Apply Wind Stresses stops the run whatever follows it, even the plausible ON.
const ErrorCase kWindErrors[] = {
    {"ShallowDepthsSingle", "Wind/Wave Shallow Depths == 0.5\n", kOptionError},
    {"ShallowDepthsWord", "Wind/Wave Shallow Depths == 0.5 deep\n", kOptionError},
    {"DensityWord", "Density of Water == salt\n", kOptionError},
    {"ApplyWindStressesWhateverItsValue", "Apply Wind Stresses == ON\n",
     "ERROR 2377 - Apply Wind Stresses command is redundant as of Build 2009-05-AL.  Please refer to manual."},
    {"WindIntervalWord", "Wind Output Interval == hourly\n", kOptionError},
    {"WaveRadiationWord", "Apply Wave Radiation Stresses == yes\n", kOptionError},
    {"WavePeriodBlank", "Wave Period ==\n", kOptionError},
    {"CycloneReaderMissing", "Read GIS Cyclone == gis\\track_L.shp\n",
     "ERROR 0090 - Cyclone track layers are not available in this build.", "Line = Read GIS Cyclone"},
};
INSTANTIATE_TEST_SUITE_P(Wind, InterfaceErrors, ::testing::ValuesIn(kWindErrors), error_name);

// ---- the readers of the layer commands ---------------------------------------------------------

// What the installed readers were given, one line per call.
struct ReaderCalls {
  // Kept in call order, so one comparison of the whole list checks the order, the arguments and
  // that no further call was made.
  std::vector<std::string> calls;
  // The folder and the log unit hold the values of the last call only; earlier ones are
  // overwritten.
  std::string folder;
  int log_unit = -1;
};
// The hooks are set to plain functions, which cannot carry a test object with them, so the record
// has to be global. SetUp replaces it before each test.
ReaderCalls g_calls;

// Each reader counts by the digit in the layer's file name and fails on a name with "bad".
std::int32_t count_in(const std::string& layer) {
  // Only the file name is searched and the first digit wins, so digits in folder names do no harm:
  // gis\nodes_2_P.shp gives 2, and a name without a digit gives 0. A test layer can stand for at
  // most 9 items.
  for (char c : core::file_name_part(layer))
    if (c >= '0' && c <= '9') return c - '0';
  return 0;
}
void note(std::string call, const std::string& folder, int log_unit) {
  g_calls.calls.push_back(std::move(call));
  g_calls.folder = folder;
  g_calls.log_unit = log_unit;
}
// The count is noted before it is raised, so "from" shows what the caller passed in. The error
// flag is only ever set, never cleared, so an earlier error is not lost.
void stub_nodes(int log, const std::string& layer, const std::string& folder, std::int32_t& count, bool& error) {
  note("nodes " + layer + " from " + std::to_string(count), folder, log);
  count += count_in(layer);
  if (core::file_name_part(layer).find("bad") != std::string::npos) error = true;
}
// Counts ten per digit where the node reader counts one, so the total shows which reader added
// what: a layer with 2 adds 2 nodes and then 20 channels. It never reports an error, which leaves
// that to the node reader.
void stub_channels(int log, const std::string& layer, const std::string& folder, std::int32_t& count, bool& error) {
  note("channels " + layer + " from " + std::to_string(count), folder, log);
  count += 10 * count_in(layer);
  (void)error;
}
// The three counters grow by different rules, so a mix-up of the arguments shows in the result:
// lines are added up, points keep a maximum, and regions rise by one per call, even for a layer
// without lines.
void stub_wll(int log, const std::string& value, const std::string& folder, std::int32_t& lines,
              std::int32_t& points, std::int32_t& regions, bool& error) {
  note("wll " + value + " from " + std::to_string(lines) + "," + std::to_string(points) + "," +
           std::to_string(regions),
       folder, log);
  lines += count_in(value);
  // Keeps the larger of the old value and twice the digit. From 3, a layer with 2 gives max(3, 4)
  // = 4, and a following layer with 1 leaves it at max(4, 2) = 4.
  points = std::max(points, 2 * count_in(value));
  regions += 1;
  if (core::file_name_part(value).find("bad") != std::string::npos) error = true;
}
// Adds to the running point count like the node reader, and likewise notes the count it was given
// before changing it.
void stub_track(int log, const std::string& layer, const std::string& folder, std::int32_t& points, bool& error) {
  note("track " + layer + " from " + std::to_string(points), folder, log);
  points += count_in(layer);
  if (core::file_name_part(layer).find("bad") != std::string::npos) error = true;
}

class InterfaceReaders : public InterpreterTest {
 protected:
  // The base class is set up first and the stubs are installed after it, so nothing in the base
  // set-up can replace them.
  void SetUp() override {
    InterpreterTest::SetUp();
    g_calls = ReaderCalls{};
    commands::InterfaceHooks& h = commands::interface_hooks();
    h.read_x1d_nodes = &stub_nodes;
    h.read_x1d_channels = &stub_channels;
    h.read_wll_layer = &stub_wll;
    h.read_cyclone_track = &stub_track;
  }
  void TearDown() override {
    // The hooks outlive the test, so they are put back here. If the stubs stayed installed, the
    // cases that expect error 0090 for a missing reader would find one and fail, depending on the
    // order of the tests.
    commands::reset_interface_hooks();
    InterpreterTest::TearDown();
  }

  // Reads the control file with a simulation log open; returns the log's text.
  std::string interpret_with_log(const std::string& main_text) {
    // Writes the text to a file and calls kdsetup directly, because the test needs to know the log
    // unit and to read the log afterwards.
    file("model.kcf", main_text);
    run().control_file = path("model.kcf");
    run().control_folder = core::path_folder(path("model.kcf"));
    int control = 0;
    int log = 0;
    core::open_unit(control, "I ", path("model.kcf"), 0);
    core::open_unit(log, "O ", path("model.klf"), 1);
    // Kept so that a test can compare it with the unit the readers were handed.
    log_unit_ = log;
    std::int32_t n1 = -1;
    std::int32_t n2 = -1;
    real start = 0, end = 0, step = 0;
    commands::kdsetup(control, log, n1, n2, start, end, step);
    // Closed before the file is read back, so that text still held in the buffer has reached it.
    core::close_unit(log);
    core::close_unit(control);
    return read_text(dir_ / "model.klf");
  }
  static std::string joined(const std::string& name) { return core::path_join(run().control_folder, name); }
  int log_unit_ = 0;
};

// Nodes and then channels of each layer, with the path joined to the control folder and the
// one running count; the eight names reach the same readers.
TEST_F(InterfaceReaders, NetworkLayersAreCountedNodesFirst) {
  const std::string log = interpret_with_log(
      "Read GIS ZQ Node == gis\\nodes_2_P.shp\nRead MI ZQ Network == gis\\nwk_3_L.mif\n"
      "Read GIS X1D Nodes == a1.shp\nRead GIS ULMA Network == a1.shp\nRead GIS PX3 Node == a1.shp\n"
      "Timestep == 1\n");
  // The one count runs on through both readers and all five layers: 0 + 2 nodes + 20 channels =
  // 22, then + 3 + 30 = 55, then 1 + 10 for each of the three a1 layers, giving 66, 77 and finally
  // 88.
  const std::vector<std::string> expected = {
      "nodes " + joined("gis\\nodes_2_P.shp") + " from 0",
      "channels " + joined("gis\\nodes_2_P.shp") + " from 2",
      "nodes " + joined("gis\\nwk_3_L.mif") + " from 22",
      "channels " + joined("gis\\nwk_3_L.mif") + " from 25",
      "nodes " + joined("a1.shp") + " from 55",
      "channels " + joined("a1.shp") + " from 56",
      "nodes " + joined("a1.shp") + " from 66",
      "channels " + joined("a1.shp") + " from 67",
      "nodes " + joined("a1.shp") + " from 77",
      "channels " + joined("a1.shp") + " from 78",
  };
  EXPECT_EQ(g_calls.calls, expected);
  EXPECT_EQ(g_calls.folder, run().control_folder);
  EXPECT_EQ(g_calls.log_unit, log_unit_);
  // The total after the last channel reader, which began from 78 and added 10.
  EXPECT_EQ(cs().interface.x1d_count, 88);

  // The command's console line is ended first; the log gets an empty line before the text.
  const std::string counting = "Counting number of external 1D nodes and/or channels for allocating memory...\n";
  EXPECT_NE(out().find("   << Read GIS ZQ Node...\n" + counting), std::string::npos) << out();
  EXPECT_NE(out().find("   << Read MI ZQ Network...\n" + counting), std::string::npos) << out();
  EXPECT_NE(log.find("\n\n" + counting), std::string::npos) << log;
}

// Both readers run before the error is acted on, so each has reported its own messages.
TEST_F(InterfaceReaders, NetworkReaderErrorsStopTheRun) {
  const std::string text = fatal_interpret("Read GIS X1D Network == gis\\bad_1_L.shp\nTimestep == 1\n");
  EXPECT_NE(text.find("ERRORS were found.  Search .klf file or view _messages layer."), std::string::npos) << text;
  // An ASSERT, since the next line reads the second entry and must not run if there is none.
  ASSERT_EQ(g_calls.calls.size(), 2u);
  // rfind with position 0 can match only at the start, so this tests for a prefix. The channel
  // reader was thus called although the node reader had already set the error.
  EXPECT_EQ(g_calls.calls[1].rfind("channels ", 0), 0u);
}

// The WLL counts start again with the command pass (0 lines, 3 points, 0 regions); the
// reader resolves the value itself; point layers are not its business.
TEST_F(InterfaceReaders, WllLayersAreCountedFromTheStartOfThePass) {
  // Left-over counts that must not reach the readers; the first call below has to start from 0,3,0
  // and not from 7,9,4.
  cs().interface.wll_line_count = 7;
  cs().interface.max_wll_points = 9;
  cs().interface.wll_region_count = 4;
  interpret(
      "Read GIS X1D WLL == gis\\wll_2_L.shp\nRead GIS ZQ WLL Points == gis\\wll_5_P.shp\n"
      "Read MI ULMA WLL == gis\\wll_1_L.mif\nTimestep == 1\n");
  // The value arrives as typed, without the control folder in front, unlike the network and
  // cyclone layers. The point layer between the two is absent from the calls, and the second call
  // starts from the results of the first.
  const std::vector<std::string> expected = {"wll gis\\wll_2_L.shp from 0,3,0", "wll gis\\wll_1_L.mif from 2,4,1"};
  EXPECT_EQ(g_calls.calls, expected);
  EXPECT_EQ(g_calls.folder, run().control_folder);
  const InterfaceSettings& s = cs().interface;
  // Lines are 2 + 1 = 3, the point maximum stays at 4 from the first layer, and there is one
  // region per layer read.
  EXPECT_EQ(s.wll_line_count, 3);
  EXPECT_EQ(s.max_wll_points, 4);
  EXPECT_EQ(s.wll_region_count, 2);
  EXPECT_TRUE(s.wll_present);
}

// The file name has no digit, so the stub counts 0 lines. The reader has still been called once:
// presence depends on the lines found and not on the command being there.
TEST_F(InterfaceReaders, WllLayerWithoutLinesLeavesNoWll) {
  interpret("Read GIS PX3 WLL == gis\\wll_empty_L.shp\n");
  EXPECT_EQ(g_calls.calls.size(), 1u);
  EXPECT_FALSE(cs().interface.wll_present);
}

// The layer counts 4 lines and sets the error as well, so it is the error and not an empty layer
// that ends the run.
TEST_F(InterfaceReaders, WllReaderErrorsStopTheRun) {
  const std::string text = fatal_interpret("Read GIS X1D WLL == bad_4.shp\n");
  EXPECT_NE(text.find("ERRORS were found.  Search .klf file or view _messages layer."), std::string::npos) << text;
}

// The words after Cyclone set their own flag and must not affect the other one. The stub reads the
// 6 in the file name as the number of track points, starting from 0.
TEST_F(InterfaceReaders, CycloneTrackSetsTheCycloneAndItsWords) {
  interpret("Read GIS Cyclone No Wind == gis\\track_6_L.shp\nTimestep == 1\n");
  ASSERT_EQ(g_calls.calls.size(), 1u);
  EXPECT_EQ(g_calls.calls[0], "track " + joined("gis\\track_6_L.shp") + " from 0");
  const InterfaceSettings& s = cs().interface;
  EXPECT_TRUE(s.cyclone);
  EXPECT_TRUE(s.cyclone_no_wind);
  EXPECT_FALSE(s.cyclone_no_pressure);
  EXPECT_EQ(s.cyclone_track_point_count, 6);
  EXPECT_NE(out().find("   << Read GIS Cyclone No Wind...counting number of cyclone track points for allocating memory\n"),
            std::string::npos)
      << out();
}

// Hurricane is accepted as another word for Cyclone, and sets the same cyclone flag. Together with
// the test above this covers both of the No words.
TEST_F(InterfaceReaders, HurricaneWithoutPressure) {
  interpret("Read MI Hurricane No Pressure == track_2.mif\n");
  EXPECT_TRUE(cs().interface.cyclone);
  EXPECT_TRUE(cs().interface.cyclone_no_pressure);
  EXPECT_FALSE(cs().interface.cyclone_no_wind);
}

TEST_F(InterfaceReaders, CycloneReaderErrorsStopTheRun) {
  const std::string text = fatal_interpret("Read GIS Cyclone == bad_track.shp\n");
  EXPECT_NE(text.find("ERRORS were found.  Search .klf file or view _messages layer."), std::string::npos) << text;
  // The run ended in the reader, and the cyclone must not have been marked as present by then.
  EXPECT_FALSE(cs().interface.cyclone);
}

// ---- the chain -------------------------------------------------------------------------------

struct Taken {
  const char* command;
  // Compared with the keyword stored in the rule, so it is written as the rule has it: in capitals
  // and sometimes cut short, as in RAINFALL BOUNDAR, which fits both Boundary and Boundaries.
  const char* keyword;  // the keyword of the rule that takes it
};
// Needs no interpreter, because it only asks the chain which rule takes a command and never runs
// the rule.
class InterfaceChain : public ::testing::TestWithParam<Taken> {};

// Keywords that contain one another, and the READ GRID test that needs RF as well.
TEST_P(InterfaceChain, FirstMatchWins) {
  const commands::CommandRule* rule = commands::find_rule(GetParam().command);
  // A case without a keyword states what must not happen: the READ GRID rule may not take the
  // command. Another rule may, or none at all.
  if (std::string_view(GetParam().keyword).empty()) {
    EXPECT_TRUE(rule == nullptr || rule->keyword != "READ GRID") << rule->keyword;
    return;
  }
  // Stops the test here if no rule was found, before the pointer is used on the next line.
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->keyword, GetParam().keyword);
}

// The first two entries are a pair: the longer factor command contains the shorter keyword, so its
// rule has to be found first. The WLL Points command is taken by the general X1D WLL rule, which
// means that points and lines are told apart inside that rule and not by the chain.
INSTANTIATE_TEST_SUITE_P(Keywords, InterfaceChain,
                         ::testing::Values(Taken{"Rainfall Boundary Factor", "RAINFALL BOUNDARY FACTOR"},
                                           Taken{"Rainfall Boundary", "RAINFALL BOUNDAR"},
                                           Taken{"Oblique Boundary Alignment", "OBLIQUE BOUNDARY ALIGNMENT"},
                                           Taken{"Read GIS X1D WLL Points", "X1D WLL"},
                                           Taken{"Read MI ULMA Nodes", "ULMA NODE"},
                                           Taken{"Apply Wave Radiation Stresses", "APPLY WAVE RADIATION STRESSES"},
                                           Taken{"Start Wind Output at Time", "START WIND OUTPUT AT TIME"},
                                           Taken{"Read GRID RF", "READ GRID"},
                                           Taken{"Read GRID Zpt", ""}));

}  // namespace
}  // namespace kivran::testing
