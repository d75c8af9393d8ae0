// The solution-scheme, hardware and device commands, the grid-solver and rainfall-loss
// options and the module control files: the values they store, their defaults, their
// numbered errors, and the solver selection that model files leave in every order.

#include <functional>
#include <ostream>

#include "commands/solver_commands.h"
#include "control_passes/build_identity.h"
#include "interpreter_test_support.h"
#include "core/run_options.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;

// Absolute tolerance for reals read from text. Decimals such as 0.8 have no exact binary form, so
// they are compared within a millionth, while codes, counts and flags are compared exactly.
constexpr double kTol = 1e-6;

// One row: the command text, the check made on the settings it leaves, and an optional setup step.
// Rows are aggregates filled by position, so a new field belongs at the end with a default.
struct SolverValueCase {
  // Also becomes the test's suffix in GoogleTest, which accepts letters, digits and underscores
  // and refuses duplicates within the suite.
  const char* name;
  const char* kcf;
  std::function<void(ControlSettings&)> check;
  // The null default lets most rows leave this out. An empty std::function tests as false, which
  // is what the test body relies on.
  std::function<void()> before = nullptr;  // what the command line or the machine gives
};

class SolverValues : public InterpreterTest, public ::testing::WithParamInterface<SolverValueCase> {};

TEST_P(SolverValues, StoresTheValue) {
  // The setup has to come before interpret, because commands such as MAX/2 work from the thread
  // count found on the machine. Calling an empty std::function would throw, hence the guard.
  if (GetParam().before) GetParam().before();
  interpret(GetParam().kcf);
  GetParam().check(cs());
}

// GoogleTest finds this through the type's namespace. Without it a failing row would be printed as
// the raw bytes of the struct instead of its name.
void PrintTo(const SolverValueCase& c, std::ostream* os) { *os << c.name; }

// Sets the machine's thread count that MAX and MAX/2 are worked out from, so the results don't
// depend on the host. Halving rounds down but not below one: 7 found gives 3, and 1 found gives 1.
void found_threads(int n) { control_passes::build_identity().thread_count = n; }

// Lines within a row are read in order. Where a command is repeated, the row checks what the later
// line changes and what it leaves from the earlier one.
const SolverValueCase kSolverValueCases[] = {
    // ---- solution scheme, hardware, threads, devices ----
    {"VelixSecondOrderByDefault", "Solution Scheme == VELIX\n",
     [](ControlSettings& s) {
       // The selection codes are 1 for the classic scheme and 2 for the grid solver. A scheme name
       // with no order after it gives second order.
       EXPECT_EQ(s.solver_select, 2);
       EXPECT_EQ(s.solver.velix_spatial_order, 2);
     }},
    {"VelixFirstOrder", "Solution Scheme == velix 1st\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver_select, 2);
       EXPECT_EQ(s.solver.velix_spatial_order, 1);
     }},
    {"ClassicSynonymAfterVelix", "Solution Scheme == VELIX 1st\nSolution Scheme == Stelling\n",
     [](ControlSettings& s) {
       // The row starts from "VELIX 1st" so that the order is 1 here. Starting from second order,
       // an untouched value could not be told from one reset to 2.
       EXPECT_EQ(s.solver_select, 1);
       EXPECT_EQ(s.solver.velix_spatial_order, 1);  // the classic scheme leaves the order alone
     }},
    {"GridSolverSynonym", "Solution Scheme == Brisel 2nd\n",
     [](ControlSettings& s) {
       // "Brisel" is accepted as another name for the same solver, and takes the same order
       // suffix.
       EXPECT_EQ(s.solver_select, 2);
       EXPECT_EQ(s.solver.velix_spatial_order, 2);
     }},
    {"Switches",
     "RAM Optimisation == OFF\nVirtual Pipes == ON\nHardware == GPU\nSpatial Scheme == 5\nTemporal Scheme == 2\n"
     "GPU Smooth Output Iterations == 3\nVELIX DP Check == OFF\n",
     [](ControlSettings& s) {
       EXPECT_FALSE(s.solver.ram_optimisation);
       EXPECT_TRUE(s.solver.virtual_pipe);
       EXPECT_TRUE(s.solver.hardware_gpu);
       EXPECT_EQ(s.solver.spatial_scheme, 5);
       // One Spatial Scheme line fills both this field and spatial_scheme, and Temporal Scheme
       // does likewise. A change that sets just one of the pair fails here.
       EXPECT_EQ(s.solver.spatial_scheme_2, 5);
       EXPECT_EQ(s.solver.temporal_scheme, 2);
       EXPECT_EQ(s.solver.temporal_scheme_2, 2);
       EXPECT_EQ(s.solver.gpu_smooth_output_iterations, 3);
       EXPECT_FALSE(s.solver.velix_dp_check);
     }},
    {"GpuDpCheckSynonymAndCpuHardware", "Hardware == GPU\nGPU DP Check == Off\nGPU DP Check == Error\nHardware == CPU\n",
     [](ControlSettings& s) {
       // "Error" is the word that turns the check on. It follows an "Off" line under the same
       // synonym, so the later line has to win, as CPU does over GPU in the hardware lines.
       EXPECT_TRUE(s.solver.velix_dp_check);
       EXPECT_FALSE(s.solver.hardware_gpu);
     }},
    {"HalfOfSevenThreads", "CPU Threads == MAX/2\n",
     [](ControlSettings& s) { EXPECT_EQ(s.solver.cpu_threads, 3); }, [] { found_threads(7); }},
    {"HalfOfOneThreadIsOne", "CPU Cores == max/2\n",
     [](ControlSettings& s) { EXPECT_EQ(s.solver.cpu_threads, 1); }, [] { found_threads(1); }},
    {"AllThreads", "CPU Threads == MAX\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver.cpu_threads, 12);
       // The count found is stored beside the count to use, as the two can differ: "MAX/2" with 7
       // found uses 3.
       EXPECT_EQ(s.solver.cpu_threads_found, 12);
     },
     [] { found_threads(12); }},
    {"ThreadCount", "CPU Threads == 6\n", [](ControlSettings& s) { EXPECT_EQ(s.solver.cpu_threads, 6); }},
    {"DeviceIds", "GPU Device IDs == 0 1\n",
     [](ControlSettings& s) {
       // IDs may be split by blanks or by commas. They are stored in the order given, not sorted,
       // so "3, 1" stays 3 then 1.
       EXPECT_EQ(s.solver.gpu_device_count, 2);
       EXPECT_EQ(s.solver.gpu_device_ids[0], 0);
       EXPECT_EQ(s.solver.gpu_device_ids[1], 1);
     }},
    {"DeviceIdsCommaSeparated", "GPU Device IDs == 3, 1\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver.gpu_device_count, 2);
       EXPECT_EQ(s.solver.gpu_device_ids[0], 3);
       EXPECT_EQ(s.solver.gpu_device_ids[1], 1);
     }},
    {"CommandLineDevicesWin", "GPU Device IDs == 4 5 6\n",
     [](ControlSettings& s) {
       // A device count from the command line makes the .kcf list count for nothing. Neither the
       // three IDs listed nor the 2 set in the run options shows here: the settings keep their
       // starting count of 1 and ID 0.
       EXPECT_EQ(s.solver.gpu_device_count, 1);
       EXPECT_EQ(s.solver.gpu_device_ids[0], 0);
     },
     [] { core::run_options().gpu_device_count = 2; }},
    {"PeerAccessEnabled", "GPU Peer to Peer Access == ENABLED\n",
     [](ControlSettings& s) { EXPECT_EQ(s.solver.gpu_peer_to_peer_access, 1); }},
    {"PeerAccessFirstLineOnlyAfterSwitch", "GPU Peer to Peer Access == Enabled\n",
     [](ControlSettings& s) { EXPECT_EQ(s.solver.gpu_peer_to_peer_access, 0); },
     [] { core::run_options().gpu_peer_access = false; }},
    {"DeviceSplit", "VELIX Device Split == 2 1\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver.velix_device_split_count, 2);
       EXPECT_NEAR(s.solver.velix_device_split[0], 2.0, kTol);
       EXPECT_NEAR(s.solver.velix_device_split[1], 1.0, kTol);
       // Devices past the end of the list keep their starting share of 1.0, so two values leave
       // the third entry alone.
       EXPECT_NEAR(s.solver.velix_device_split[2], 1.0, kTol);
     }},
    {"SyncMaximiseWithSteps", "VELIX 1D Sync == MAXIMISE 1D TIMESTEP | 5\n",
     [](ControlSettings& s) {
       // Mode 2 is the maximised 1D timestep and mode 1 is every 2D timestep. The number after the
       // bar is stored as the step count.
       EXPECT_EQ(s.solver.velix_1d_sync, 2);
       EXPECT_EQ(s.solver.velix_1d_sync_steps, 5);
     }},
    {"SyncWithoutBarKeepsSteps",
     "VELIX 1D Sync == Maximise 1D Timestep|5\nVELIX 1D Sync == Every 2D Timestep\nVELIX 1D Sync == MAXIMISE 1D "
     "TIMESTEP\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver.velix_1d_sync, 2);
       // A line without a bar changes the mode but not the steps. The mode goes 2, 1, 2 over the
       // three lines, while the 5 from the first line stays.
       EXPECT_EQ(s.solver.velix_1d_sync_steps, 5);
     }},
    {"SyncEvery2dStep", "VELIX 1D Sync == EVERY 2D TIMESTEP | 7\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver.velix_1d_sync, 1);
       // The bar value belongs to the maximise mode. Here the 7 is not stored, and the steps keep
       // their starting value of 10.
       EXPECT_EQ(s.solver.velix_1d_sync_steps, 10);
     }},
    // ---- grid solver options, rainfall losses, VG adjustment ----
    {"GridSolverApproaches",
     "VELIX Boundary Approach == Method C\nVELIX HQ Boundary Approach == Total\nVELIX Mannings Depth Approach == "
     "Method A\nVELIX Infiltration Drying Approach == METHOD A\nVELIX Restart Geometry == Restart File\nVELIX Dry "
     "Face Inertia Approach == Method A\n",
     [](ControlSettings& s) {
       // The method letters don't share one numbering. Method C is 3 here, while Method A is 0 for
       // the Mannings depth and infiltration drying but 1 for the dry face inertia, so each
       // command needs its own mapping.
       EXPECT_EQ(s.solver.velix_boundary_approach, 3);
       EXPECT_EQ(s.solver.velix_hq_boundary_approach, 2);
       EXPECT_EQ(s.solver.velix_mannings_depth_approach, 0);
       EXPECT_EQ(s.solver.velix_infiltration_drying_approach, 0);
       // Records that the line was given, apart from its value, because a stored code alone cannot
       // show whether it came from the file or from the defaults. The next row expects it to stay
       // false without the line.
       EXPECT_TRUE(s.solver.velix_infiltration_drying_given);
       EXPECT_EQ(s.solver.velix_restart_geometry, 1);
       EXPECT_EQ(s.solver.velix_dry_face_inertia_approach, 1);
     }},
    {"CellBasedHqAndKgcGeometry",
     "VELIX HQ Boundary Approach == cell\nVELIX Restart Geometry == Restart File\nVELIX Restart Geometry == KGC\n",
     [](ControlSettings& s) {
       EXPECT_EQ(s.solver.velix_hq_boundary_approach, 1);
       // The KGC line has to undo the Restart File line before it, taking the code from 1 back to
       // 0.
       EXPECT_EQ(s.solver.velix_restart_geometry, 0);
       EXPECT_FALSE(s.solver.velix_infiltration_drying_given);
     }},
    {"WeirFactors", "VELIX Weir Factor == 0.8, 1.25\n",
     [](ControlSettings& s) {
       EXPECT_NEAR(s.solver.velix_weir_factor[0], 0.8, kTol);
       EXPECT_NEAR(s.solver.velix_weir_factor[1], 1.25, kTol);
     }},
    {"RainfallOptions",
     "Zero Rainfall Check == Warning\nGlobal Rainfall Use Material Losses == ON\nSoil Negative Rainfall Approach == "
     "Factor\nSoil Negative Rainfall Factor == 0.5\n",
     [](ControlSettings& s) {
       EXPECT_TRUE(s.solver.zero_rainfall_check_warning);
       // A three-way value: -1 when no line was given, 0 for OFF and 1 for ON. OFF with the
       // classic scheme is stored without complaint, as the row after this one shows.
       EXPECT_EQ(s.solver.global_rainfall_use_material_loss, 1);
       EXPECT_EQ(s.solver.soil_negative_rainfall_approach, 2);
       EXPECT_NEAR(s.solver.soil_negative_rainfall_factor, 0.5, kTol);
     }},
    {"MaterialLossOffWithClassic", "Global Rainfall Use Material Losses == OFF\nSolution Scheme == CLASSIC\n",
     [](ControlSettings& s) { EXPECT_EQ(s.solver.global_rainfall_use_material_loss, 0); }},
    {"NegativeSoilFactorIsZero", "Soil Negative Rainfall Factor == -0.5\n",
     [](ControlSettings& s) { EXPECT_NEAR(s.solver.soil_negative_rainfall_factor, 0.0, kTol); }},
    {"SoilFactorAboveOneKept", "Soil Negative Rainfall Factor == 1.5\n",
     [](ControlSettings& s) { EXPECT_NEAR(s.solver.soil_negative_rainfall_factor, 1.5, kTol); }},
    {"VgMaximumZc", "VG Z Adjustment == ZH\nVG Z Adjustment == MAX ZC\n",
     [](ControlSettings& s) {
       // Two flags hold three choices: corners set vg_z_adjust_zh, the maximum sets
       // vg_z_adjust_max_zc, and neither flag means interpolated. Each command must therefore
       // clear the flag it does not use, here the one left by the ZH line.
       EXPECT_FALSE(s.solver.vg_z_adjust_zh);
       EXPECT_TRUE(s.solver.vg_z_adjust_max_zc);
     }},
    {"VgInterpolatedZc", "VG Z Adjustment == ZC\n",
     [](ControlSettings& s) {
       EXPECT_FALSE(s.solver.vg_z_adjust_zh);
       // The maximum starts out true from defaults level 2007 up, so choosing interpolation has to
       // clear this flag and not just leave it.
       EXPECT_FALSE(s.solver.vg_z_adjust_max_zc);
     }},
    {"VgCorners", "VG Z Adjustment == zh\n",
     [](ControlSettings& s) {
       EXPECT_TRUE(s.solver.vg_z_adjust_zh);
       EXPECT_FALSE(s.solver.vg_z_adjust_max_zc);
     }},
    // ---- module control files ----
    {"AdFilesPerDomain",
     "Start 2D Domain == A\nEnd 2D Domain\nStart 2D Domain == B\nAD Control File == ad\\b.kadcf\nEnd 2D Domain\n"
     "Start 2D Domain == C\nAD Control File == ad/c.kadcf\nEnd 2D Domain\n",
     [](ControlSettings& s) {
       // Expected paths are built from the control folder with the same join as the stored ones,
       // so the rows hold wherever the tests run.
       const std::string& folder = commands::first_pass_view().control_folder();
       EXPECT_TRUE(s.modules.ad_active);
       // Domains are indexed from zero in the order of their blocks. A has no AD line and keeps a
       // blank file name, yet ad_active is true for the model because B and C have one.
       EXPECT_FALSE(s.modules.ad_domain[0]);
       EXPECT_TRUE(s.modules.ad_domain[1]);
       EXPECT_TRUE(s.modules.ad_domain[2]);
       EXPECT_EQ(s.modules.ad_control_file[0], "");
       EXPECT_EQ(s.modules.ad_control_file[1], core::path_join(folder, "ad\\b.kadcf"));
       EXPECT_EQ(s.modules.ad_control_file[2], core::path_join(folder, "ad/c.kadcf"));
       EXPECT_FALSE(s.modules.morphology_active);
     }},
    {"MorphologyBeforeAnyDomain", "Morphology Control File == morph.kmcf\n",
     [](ControlSettings& s) {
       EXPECT_TRUE(s.modules.morphology_active);
       // With no domain block read yet, the file goes to the first domain. Once a block has been
       // closed, a module file outside a block can be an error instead, as the AD row in the error
       // table shows.
       EXPECT_TRUE(s.modules.morphology_in_domain[0]);
       EXPECT_EQ(s.modules.morphology_control_file[0],
                 core::path_join(commands::first_pass_view().control_folder(), "morph.kmcf"));
       EXPECT_FALSE(s.modules.ad_active);
       // every domain's constriction machinery, with no constriction layer given
       EXPECT_TRUE(s.hydraulics.resistance.fc_present);
       EXPECT_EQ(s.hydraulics.resistance.fc_state[0], 0);
       // An index far past the model's one domain, to check that the state is cleared across the
       // array and not just for the domain in use.
       EXPECT_EQ(s.hydraulics.resistance.fc_state[99], 0);
       EXPECT_FALSE(s.hydraulics.resistance.fc_layers_given[0]);
     }},
    {"QuadtreeSingleLevelAnyCase", "Quadtree Control File == Single Level\n",
     [](ControlSettings& s) { EXPECT_EQ(s.modules.quadtree_control_file, "SINGLE LEVEL"); }},
    {"QuadtreeFileJoined", "Quadtree Control File == model\\qt.qcf\n",
     [](ControlSettings& s) {
       // An ordinary file name is joined to the control folder. The words "Single Level" in the
       // row above are a keyword: they are stored in capitals with no folder in front.
       EXPECT_EQ(s.modules.quadtree_control_file,
                 core::path_join(commands::first_pass_view().control_folder(), "model\\qt.qcf"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Lines, SolverValues, ::testing::ValuesIn(kSolverValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- defaults ------------------------------------------------------------------------------------

struct DefaultsCase {
  // Four-digit and six-digit levels share one scale. Plain integer comparison still orders them,
  // as 2016 < 2017 < 202001 < 202010.
  std::int32_t level;
  // These follow the order of the checks in the test. The rows are filled by position, so two
  // swapped codes still compile and show up just as a failing level.
  std::int32_t boundary, hq_boundary, mannings_depth, infiltration_drying, dry_face_inertia;
  bool zero_rainfall_warning, vg_max_zc;
};

void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.level; }

class SolverDefaults : public InterpreterTest, public ::testing::WithParamInterface<DefaultsCase> {};

// Each older value applies from its own level on down, not one level early or late.
TEST_P(SolverDefaults, FollowTheDefaultsLevel) {
  const DefaultsCase& c = GetParam();
  // The level must be in place before interpret, since the defaults it selects are read back
  // straight afterwards.
  settings().defaults_level = c.level;
  // A line that sets none of the values checked below, so what they hold comes from the defaults
  // alone.
  interpret("Timestep == 1\n");
  const commands::SolverSettings& s = cs().solver;
  EXPECT_EQ(s.velix_boundary_approach, c.boundary);
  EXPECT_EQ(s.velix_hq_boundary_approach, c.hq_boundary);
  EXPECT_EQ(s.velix_mannings_depth_approach, c.mannings_depth);
  EXPECT_EQ(s.velix_infiltration_drying_approach, c.infiltration_drying);
  EXPECT_EQ(s.velix_dry_face_inertia_approach, c.dry_face_inertia);
  EXPECT_EQ(s.zero_rainfall_check_warning, c.zero_rainfall_warning);
  EXPECT_EQ(s.vg_z_adjust_max_zc, c.vg_max_zc);
}

// The rows sit on either side of each change. Going down, dry face inertia drops from 2 to 1 at
// 202010, the HQ boundary from 2 to 1 at 202001, and the boundary, Mannings depth and infiltration
// drying codes fall to 0 at 2017. The rainfall warning turns on at 2013 and the maximum ZC turns
// off at 2006.
INSTANTIATE_TEST_SUITE_P(Levels, SolverDefaults,
                         ::testing::Values(DefaultsCase{commands::kDefaultsLevelBuild, 2, 2, 1, 1, 2, false, true},
                                           DefaultsCase{202010, 2, 2, 1, 1, 1, false, true},  // PRE 2020-10-AB
                                           DefaultsCase{202001, 2, 1, 1, 1, 1, false, true},  // PRE 2020-10
                                           DefaultsCase{2017, 0, 1, 0, 0, 1, false, true},    // PRE 2020-01
                                           DefaultsCase{2016, 0, 1, 0, 0, 1, false, true},    // PRE 2017
                                           DefaultsCase{2013, 0, 1, 0, 0, 1, true, true},     // PRE 2016
                                           DefaultsCase{2007, 0, 1, 0, 0, 1, true, true},     // PRE 2008-08
                                           DefaultsCase{2006, 0, 1, 0, 0, 1, true, false}),   // PRE 2007-07
                         [](const auto& info) { return std::to_string(info.param.level); });

TEST_F(InterpreterTest, SolverSettingsStartFromTheBuildAndTheCommandLine) {
  // The run default (8) and the count found (6) differ on purpose, so that a mix-up between
  // cpu_threads and cpu_threads_found cannot pass.
  control_passes::run_defaults().solver_cpu_threads = 8;
  found_threads(6);
  interpret("Timestep == 1\n");
  const commands::SolverSettings& s = cs().solver;
  EXPECT_EQ(cs().solver_select, 1);
  EXPECT_FALSE(s.gpu_solver);
  EXPECT_EQ(s.cpu_threads, 8);
  EXPECT_EQ(s.cpu_threads_found, 6);
  // -1 means no line was given. That keeps it apart from 1, which ENABLED stores, and from the 0
  // left when the run options have switched peer access off.
  EXPECT_EQ(s.gpu_peer_to_peer_access, -1);
  EXPECT_EQ(s.gpu_device_count, 1);
  EXPECT_EQ(s.global_rainfall_use_material_loss, -1);
  EXPECT_NEAR(s.velix_weir_factor[0], -1.0, kTol);
  // Index 15 is the last entry under the limit of 16 devices, so this checks that the starting
  // share reaches the end of the array.
  EXPECT_NEAR(s.velix_device_split[15], 1.0, kTol);
  EXPECT_EQ(s.velix_1d_sync_steps, 10);
}

// ---- numbered errors -------------------------------------------------------------------------

struct SolverErrorCase {
  const char* name;
  const char* kcf;
  // Looked for anywhere in the output, so the opening of a long message is enough.
  const char* message;  // the numbered message (its start)
  // Must be an empty string and not null when there is nothing to look for, because the test reads
  // its first character.
  const char* detail;   // a further line it must show; blank for none
};

void PrintTo(const SolverErrorCase& c, std::ostream* os) { *os << c.name; }

class SolverErrors : public InterpreterTest, public ::testing::WithParamInterface<SolverErrorCase> {};

TEST_P(SolverErrors, EndTheRunWithTheirMessage) {
  // Each row has to end the run. The text that comes back is searched for the message, then for
  // the detail if the row has one.
  const std::string text = fatal_interpret(GetParam().kcf);
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  if (*GetParam().detail != '\0') {
    EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
  }
}

// Shared by the commands whose value cannot be read or is not an accepted choice. Rows with their
// own number, such as 0240 or 2464, check that the more exact message is given instead.
constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";

// Several rows sit just past a limit: 17 IDs or splits against 16, zero threads, one weir factor
// where two are needed. A list with no numbers at all ("none", "all") gets the message for an
// empty list, while "0 1.5" has numbers but a bad one and gets the option error.
const SolverErrorCase kSolverErrorCases[] = {
    {"QuadtreeScheme", "Solution Scheme == ORTIS\n",
     "ERROR 2844 - \"Solution Scheme == ORTIS\" no longer supported.",
     "Please use \"Solution Scheme == VELIX\" and \"Quadtree Control File == <.qcf>\" or \"Quadtree Control File == "
     "SINGLE LEVEL\""},
    {"UnknownScheme", "Solution Scheme == HPC\n", kOptionError, "Line = Solution Scheme == HPC"},
    {"GpuSolverMaybe", "GPU Solver == maybe\n", kOptionError, ""},
    {"HardwareUnknown", "Hardware == TPU\n", kOptionError, ""},
    {"ThreadsNotANumber", "CPU Threads == some\n", kOptionError, ""},
    {"NoThreads", "CPU Threads == 0\n", kOptionError, "Line = CPU Threads == 0"},
    {"SchemeCodeNotInteger", "Spatial Scheme == 2.5\n", kOptionError, ""},
    {"SeventeenDeviceIds", "GPU Device IDs == 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",
     "ERROR 0240 - Exceeded limit of 16 GPU Device IDs.", "Requested 17 GPU Device IDs"},
    {"NoDeviceIds", "GPU Device IDs == none\n", "ERROR 0241 - No GPU Device IDs specified.",
     "Line: GPU Device IDs == none"},
    {"DeviceIdNotInteger", "GPU Device IDs == 0 1.5\n", kOptionError, ""},
    {"PeerAccessUnknown", "GPU Peer to Peer Access == sometimes\n", kOptionError, ""},
    {"NoSplitValues", "VELIX Device Split == all\n", "ERROR 2464 - No values found after VELIX Device Split command.",
     "Line: VELIX Device Split == all"},
    {"SeventeenSplits", "VELIX Device Split == 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n",
     "ERROR 2464 - Exceeded limit of devices:16 for VELIX Device Split.", "Line: VELIX Device Split =="},
    {"NegativeSplit", "VELIX Device Split == 1 -1\n", kOptionError, ""},
    {"AllSplitsZero", "VELIX Device Split == 0 0\n", kOptionError, ""},
    {"SyncUnknown", "VELIX 1D Sync == sometimes\n", kOptionError, ""},
    {"SyncStepsNotInteger", "VELIX 1D Sync == MAXIMISE 1D TIMESTEP | 2.5\n", kOptionError, ""},
    {"BoundaryMethodD", "VELIX Boundary Approach == Method D\n", kOptionError, ""},
    {"ManningsMethodC", "VELIX Mannings Depth Approach == Method C\n", kOptionError, ""},
    {"OneWeirFactor", "VELIX Weir Factor == 0.8\n", kOptionError, "Line = VELIX Weir Factor == 0.8"},
    {"RestartGeometryUnknown", "VELIX Restart Geometry == TIN\n", kOptionError, ""},
    {"SoilFactorNotANumber", "Soil Negative Rainfall Factor == half\n", kOptionError, ""},
    {"VgNeitherCorner", "VG Z Adjustment == MAX\n", kOptionError, ""},
    {"BlankAdFile", "AD Control File ==\n", kOptionError, ""},
    {"BlankQuadtreeFile", "Quadtree Control File ==   \n", kOptionError, ""},
    {"AdFileOutsideDomains", "Start 2D Domain\nEnd 2D Domain\nAD Control File == a.kadcf\n",
     "ERROR 2107 - Command below must occur within a Start/End 2D Domain block.", "AD Control File == a.kadcf"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SolverErrors, ::testing::ValuesIn(kSolverErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- echo --------------------------------------------------------------------------------------

TEST_F(InterpreterTest, SolverCommandsEchoTheirValues) {
  // With 7 found, the echo for MAX/2 reads "Found 3": it shows the halved count, not the
  // machine's.
  found_threads(7);
  // Timestep comes last because the Quadtree line writes no value of its own, and the check on it
  // needs the start of the line that follows.
  interpret(
      "Solution Scheme == VELIX\nCPU Threads == MAX/2\nGPU Device IDs == 0 12\nVELIX Device Split == 2 0.5\n"
      "Spatial Scheme == 5\nVELIX Weir Factor == 0.8 1.25\nSoil Negative Rainfall Factor == 0.5\n"
      "VELIX Restart Geometry == restart file\nVG Z Adjustment == zc\nAD Control File == ad.kadcf\n"
      "Quadtree Control File == SINGLE LEVEL\nTimestep == 2\n");
  const std::string text = out();
  // These match the output character for character, padding and line breaks included. IDs 0 and 12
  // cover one and two digits, reals show three decimals, and the second weir factor goes on a line
  // of its own.
  for (const char* line :
       {"   << Solution Scheme...VELIX 2\n", "   << CPU Threads...MAX/2 (Found 3)\n",
        "   << GPU Device IDs...set to   0 12\n", "   << VELIX Device Split...set to  2.000 0.500\n",
        "   << Spatial Scheme...set to 5\n", "   << VELIX Weir Factor...set to 0.800\nset to 1.250\n",
        "   << Soil Negative Rainfall Factor...set to  0.500\n", "   << VELIX Restart Geometry...use restart filer\n",
        "   << VG Z Adjustment...set to (interpolate) ZC\n", "   << AD Control File...set to ad.kadcf\n",
        // no echo of its own: the next line's blank ends it
        "   << Quadtree Control File...\nkcf>> Timestep == 2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
}

// Neither value ends the run, but they are treated differently: -0.5 is replaced by 0 with a
// CHECK, while 1.5 is kept and draws a WARNING.
TEST_F(InterpreterTest, SoilFactorOutsideItsRangeIsReported) {
  interpret("Soil Negative Rainfall Factor == -0.5\nSoil Negative Rainfall Factor == 1.5\n");
  const std::string text = out();
  const std::size_t check = text.find("CHECK 2474 - Soil Negative Rainfall Factor < than 0, setting to 0.");
  const std::size_t warning = text.find("WARNING 2474 - Soil Negative Rainfall Factor > 1.0");
  // ASSERT stops the test here because the comparisons below need real positions. A missing
  // message would give npos, the largest value, and a misleading failure about order.
  ASSERT_NE(check, std::string::npos) << text;
  ASSERT_NE(warning, std::string::npos) << text;
  // The message comes before the echo of the value that is kept.
  EXPECT_LT(check, text.find("set to  0.000\n")) << text;
  EXPECT_LT(warning, text.find("set to  1.500\n")) << text;
}

// ---- model files: the solver selection in every order ----------------------------------------

struct SchemeFileCase {
  // A control file in the solver_schemes data folder. The part before the dot also names the test,
  // so it must be unique in the list.
  const char* file;
  std::int32_t solver_select;
  bool fast_engine;  // the legacy GPU solver
  bool hardware_gpu;
  // Not tied to the solver chosen: rows with solver 1 expect 1 or 2 here, depending on the lines
  // read earlier in the file.
  std::int32_t spatial_order;
};

void PrintTo(const SchemeFileCase& c, std::ostream* os) { *os << c.file; }

class SchemeFiles : public InterpreterTest, public ::testing::WithParamInterface<SchemeFileCase> {};

// The last line that names a scheme decides the selection; every SOLUTION SCHEME line leaves
// the fast engine, and only GPU SOLVER lines enter it. The hardware and the spatial order
// keep what the lines left them.
TEST_P(SchemeFiles, LeaveTheSelectionOfTheirLastSchemeLine) {
  const SchemeFileCase& c = GetParam();
  interpret_file((data_dir() / "solver_schemes" / c.file).string());
  EXPECT_EQ(cs().solver_select, c.solver_select);
  EXPECT_EQ(cs().solver.gpu_solver, c.fast_engine);
  EXPECT_EQ(cs().solver.hardware_gpu, c.hardware_gpu);
  EXPECT_EQ(cs().solver.velix_spatial_order, c.spatial_order);
}

// The carried-over values are the ones to watch. gpu_on_then_classic expects solver 1 but still
// has the GPU hardware and first order; gpu_on_then_velix goes back to second order yet keeps the
// hardware; gpu_on_then_off drops the hardware and keeps first order.
INSTANTIATE_TEST_SUITE_P(
    Orders, SchemeFiles,
    ::testing::Values(SchemeFileCase{"classic.kcf", 1, false, false, 2},
                      SchemeFileCase{"velix.kcf", 2, false, false, 2},
                      SchemeFileCase{"gpu_on.kcf", 2, true, true, 1},
                      SchemeFileCase{"gpu_off.kcf", 1, false, false, 2},
                      SchemeFileCase{"gpu_on_then_classic.kcf", 1, false, true, 1},
                      SchemeFileCase{"classic_then_gpu_on.kcf", 2, true, true, 1},
                      SchemeFileCase{"gpu_on_then_velix.kcf", 2, false, true, 2},
                      SchemeFileCase{"velix_then_gpu_on.kcf", 2, true, true, 1},
                      SchemeFileCase{"velix_then_gpu_off.kcf", 1, false, false, 2},
                      SchemeFileCase{"gpu_off_then_velix.kcf", 2, false, false, 2},
                      SchemeFileCase{"gpu_on_then_off.kcf", 1, false, false, 1},
                      SchemeFileCase{"include_after_gpu_on.kcf", 2, false, true, 2}),
    [](const auto& info) {
      // Cuts the name at the first dot, because GoogleTest does not accept a dot in a test name:
      // "gpu_on.kcf" becomes "gpu_on".
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// The grid solver cannot run without the materials' losses on global rainfall, whichever of
// the two lines comes first; a later line may still undo either.
struct LossOrderCase {
  const char* file;
  bool refused;
  // Checked for refused files alone, since the test returns early for the accepted ones.
  bool read_to_the_end;  // the last line was read before the run ended
};

void PrintTo(const LossOrderCase& c, std::ostream* os) { *os << c.file; }

class MaterialLossOrder : public InterpreterTest, public ::testing::WithParamInterface<LossOrderCase> {};

TEST_P(MaterialLossOrder, GridSolverRefusesLossesOff) {
  const LossOrderCase& c = GetParam();
  const std::string file = (data_dir() / "solver_schemes" / c.file).string();
  const std::string message =
      "ERROR 2465 - Unable to run VELIX solver with \"Global Rainfall Use Material Loss == OFF\"";
  // An accepted file is read without expecting the run to end, and the check is that error 2465
  // does not appear.
  if (!c.refused) {
    interpret_file(file);
    EXPECT_EQ(out().find("ERROR 2465"), std::string::npos) << out();
    return;
  }
  const std::string text = fatal([&] { interpret_file(file); });
  EXPECT_NE(text.find(message), std::string::npos) << text;
  // Searches again from one past the first match, so a second report is caught. If there was no
  // first match, npos + 1 wraps to 0 and the search again finds nothing; the check above has
  // already failed by then.
  EXPECT_EQ(text.find("ERROR 2465", text.find("ERROR 2465") + 1), std::string::npos) << "reported twice";
  // The echo of the file's last line shows how far reading got before the error, which tells an
  // immediate refusal from one made at the end.
  EXPECT_EQ(text.find("kcf>> Timestep == 9") != std::string::npos, c.read_to_the_end) << text;
}

// With the grid solver already chosen, the OFF line is refused at once. With OFF first, the
// refusal waits until the file has been read, because a later line may turn the losses back on or
// return to the classic scheme, as the last two rows do.
INSTANTIATE_TEST_SUITE_P(Orders, MaterialLossOrder,
                         ::testing::Values(LossOrderCase{"velix_then_loss_off.kcf", true, false},
                                           LossOrderCase{"loss_off_then_velix.kcf", true, true},
                                           LossOrderCase{"loss_off_then_gpu_on.kcf", true, true},
                                           LossOrderCase{"loss_off_velix_loss_on.kcf", false, true},
                                           LossOrderCase{"loss_off_velix_classic.kcf", false, true}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

TEST_F(InterpreterTest, SolverCombinationIsCheckedBeforeTheEndStage) {
  // Static so that the lambda below can set it without a capture.
  static bool end_stage_ran;
  // A static keeps its value between runs in one process, so it is cleared here in case the test
  // is repeated.
  end_stage_ran = false;
  commands::interpreter_hooks().end_stage = [](int, int, real&, real&, real&) { end_stage_ran = true; };
  // OFF comes first, so the clash is left to the check made after the last line. That check has to
  // end the run before the end stage hook is called.
  fatal_interpret("Global Rainfall Use Material Losses == OFF\nSolution Scheme == VELIX\n");
  EXPECT_FALSE(end_stage_ran);
}

}  // namespace
}  // namespace kivran::testing
