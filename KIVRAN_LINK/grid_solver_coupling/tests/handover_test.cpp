// The grid solver hand-over on a small non-square domain through the recording stand-in:
// what reaches the library and in which order, the conversions, and every refusal.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/exit_state.h"
#include "grid_solver_coupling/coupling_step.h"
#include "handover_fixture.h"

namespace kivran::testing {
namespace {

TEST_F(HandOverTest, CallsFollowTheHandOverOrder) {
  gsc::VelixDomain& dm = m.domain;
  dm.po_i = {3, 10 - 3}, dm.po_j = {5, 4}, dm.po_kind = {10, 13};
  dm.soils = true;
  dm.soil_table.push_back({});
  dm.srf_present = true;
  dm.variable_z.push_back({});
  dm.scalar_maxima = {103};
  dm.ht.push_back({2, {0, 1}, {11, 12}});
  // An entry holds a kind, a 1-based table number and then i and j: here HT table 1 on cell (3,
  // 3).
  dm.entries.push_back({1, 1, 3, 3});
  const int k = source({0, 1}, {0, 5});
  // A negative number in place of i selects a way of spreading the source instead of a cell. With
  // -2 no region is named; the codes -4, -11, -12 and -13 used further down take a region number
  // in the last place.
  dm.entries.push_back({8, k, -2, 0});
  dm.wind = true, dm.wind_kind = 1, dm.wind_t = {0, 2}, dm.wind_x = {1, 1}, dm.wind_y = {0, 0};
  // A test run ends the process with status 0 after the pre-run and its message, so the call has
  // to go through exit_status_of to get back here.
  m.settings.test_run = true;
  EXPECT_EQ(exit_status_of([&] { hand_over(); }), 0);
  const std::vector<std::string> expected = {
      "velixSetLogFilename:.velix.klf", "velixDLLVersion", "velixSetTimestepHistoryFilename:.velix.dt.csv",
      "velixSetHardware", "velixInitialiseModel", "velixSetzhuv", "velixAddPlotOutput", "velixAddMaterialType",
      "velixSetMaterialIdLayer", "velixSetStorageReductionFactor", "velixSetSoilCapacity", "velixAddSoilType",
      "velixSetSoilIdLayer", "velixAddVarZ", "velixAddScalarMaximum", "velixAddBoundaryLevelgraph",
      "velixAddHydrograph", "velixSetActiveLayer", "velixAddHydrographMap",
      "velixSetUniformShearStressVectorgraph", "velixPreRun", "end_test_run_message"};
  EXPECT_EQ(recorder().names(), expected);
  // Plot output 0-based with structure levels sent as levels, then a depth row at each level
  // cell (rows 2 and 3); the engine's lists unchanged.
  EXPECT_EQ(recorder().first("velixAddPlotOutput")->ints, (std::vector<int>{2, 4, 10, 6, 3, 10, 2, 4, 16, 6, 3, 16}));
  // Two locations make four rows of three numbers. Cell (3, 5) goes out as 2, 4 and cell (7, 4) as
  // 6, 3, both with kind 10 although the second was entered as 13; then both come again with kind
  // 16. The depth rows are therefore 2 and 3, counted from 0.
  EXPECT_EQ(gsc::coupling_run().po_depth_rows, (std::vector<int>{2, 3}));
  EXPECT_EQ(gsc::coupling_run().po_rows, 4);
  EXPECT_EQ(dm.po_i, (std::vector<int>{3, 7}));
  // Elevations as elevations, start depths: the window's dry cells just below the wet/dry
  // depth, the rest at it; the engine keeps its depths below datum.
  const RecordedCall& z = *recorder().first("velixSetzhuv");
  EXPECT_DOUBLE_EQ(z.reals[at(4, 4)], 10.0);
  // The recorded reals hold whole layers one after the other: 63 elevations, then 63 depths. Cell
  // (4, 4) has index 30, so its depth is at 63 + 30 = 93.
  EXPECT_NEAR(z.reals[kCells + at(4, 4)], 0.0019, 1e-6);
  EXPECT_NEAR(z.reals[kCells + at(1, 1)], 0.002, 1e-6);
  EXPECT_EQ(zc[at(4, 4)], real(-10));
  // HT times in seconds, in the engine's table afterwards too.
  EXPECT_EQ(recorder().first("velixAddBoundaryLevelgraph")->reals, (std::vector<double>{0, 3600, 11, 12, 0}));
  // The hand-over rewrites the HT table in place, from 1 h to 3600 s, so code that reads it later
  // must expect seconds.
  EXPECT_EQ(dm.ht[0].x[1], real(3600));
  // The global rainfall on every computed cell of the window, the HT cell left out.
  const RecordedCall& map = *recorder().first("velixAddHydrographMap");
  EXPECT_EQ(map.ints[at(4, 4)], 1);
  // Cell (3, 3) already has its level set by the HT table and takes no rain. Cell (2, 4) lies left
  // of the window, which starts at i = 3.
  EXPECT_EQ(map.ints[at(3, 3)], 0);
  EXPECT_EQ(map.ints[at(2, 4)], 0);
}

TEST_F(HandOverTest, TwoDomainsStopBeforeTheLibrary) {
  m.settings.n_domains = 2;
  EXPECT_NE(fatal([&] { hand_over(); }).find("SORRY - Multiple 2D domains not yet supported for VELIX Solver."),
            std::string::npos);
  // Not even the log file name, the first call of the normal order, may have gone out before the
  // domain count is checked.
  EXPECT_TRUE(recorder().calls.empty());
}

// Options: time-step defaults, the control number factor, one output over the run.
using O = gsc::GridSolverOptions;
// One row of the options table: set changes the fixture's default settings, field picks a single
// option as a double whatever its own type, and name becomes the end of the test's name.
struct OptionCase {
  const char* name;
  std::function<void(gsc::VelixSettings&)> set;
  std::function<double(const O&)> field;
  double expected;
};

class Options : public HandOverTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, AreHandedOver) {
  const OptionCase& c = GetParam();
  c.set(m.settings);
  // The options are built without a library call, so no hand-over is run. The tolerance absorbs
  // rounding in the step lengths, yet flags and codes must match exactly, since whole numbers
  // differ by at least 1.
  EXPECT_NEAR(c.field(gsc::velix_options(m, {})), c.expected, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    ::testing::Values(
        OptionCase{"MinimumCell5", [](auto& s) { s.cell_size[0] = s.cell_size[1] = 5; },
                   [](const O& o) -> double { return o.timestep_minimum; }, 0.025},
        OptionCase{"MinimumCell50", [](auto& s) { s.cell_size[0] = s.cell_size[1] = 50; },
                   [](const O& o) -> double { return o.timestep_minimum; }, 0.1},
        OptionCase{"MinimumUs",
                   [](auto& s) {
                     // 32.808 ft is 10 m, and the expected 0.05 s is 0.005 times the cell size in
                     // metres. The cases above fit the same rule: 5 m gives 0.025, while 50 m
                     // would give 0.25 and is held at 0.1. Without the conversion from feet this
                     // case would also come out at 0.1.
                     s.us_units = true;
                     s.cell_size[0] = s.cell_size[1] = 32.80833333;
                   },
                   [](const O& o) -> double { return o.timestep_minimum; }, 0.05},
        OptionCase{"Maximum",
                   [](auto& s) {
                     // The longest step is the time a shallow-water wave needs to cross one 10 m
                     // cell at the wet/dry depth: 10 / sqrt(9.81 * 0.0002) = 225.76 s.
                     s.defaults_version = 202010;
                     s.wet_dry_depth = 0.0002;
                   },
                   [](const O& o) -> double { return o.timestep_maximum; }, 225.76},
        OptionCase{"MaximumOldDefaults",
                   [](auto& s) {
                     // With these older defaults the wave rule does not apply and the limit is the
                     // length of the run, 2 h = 7200 s.
                     s.defaults_version = 201700;
                     s.end_time = 2;
                   },
                   [](const O& o) -> double { return o.timestep_maximum; }, 7200},
        OptionCase{"OneOutput",
                   [](auto& s) {
                     // An interval of 0 means no repeated output, so the interval becomes the
                     // whole run of 7200 s and gives one output at its end.
                     s.plot_output_interval = 0;
                     s.end_time = 2;
                   },
                   [](const O& o) -> double { return o.plot_output_interval; }, 7200},
        OptionCase{"NoAdaptive", [](auto& s) { s.control_number_factor = 0; },
                   [](const O& o) -> double { return o.adaptive; }, 0},
        OptionCase{"StepAsGiven",
                   [](auto& s) {
                     // A control number factor of 0 turns adaptive stepping off, and the step of 2
                     // s is then used unchanged.
                     s.control_number_factor = 0;
                     s.timestep = 2;
                   },
                   [](const O& o) -> double { return o.timestep; }, 2},
        OptionCase{"Adaptive", [](auto& s) { s.control_number_factor = 0.8; },
                   [](const O& o) -> double { return o.adaptive; }, 1},
        OptionCase{"TenthStep",
                   [](auto& s) {
                     // A factor as small as 0.0001 still leaves the adaptive flag at 0, as the
                     // next case shows, but here the given step is cut to a tenth, 2 to 0.2. Only
                     // the factor differs from the case before last.
                     s.control_number_factor = 0.0001;
                     s.timestep = 2;
                   },
                   [](const O& o) -> double { return o.timestep; }, 0.2},
        OptionCase{"EdgeNotAdaptive", [](auto& s) { s.control_number_factor = 0.0001; },
                   [](const O& o) -> double { return o.adaptive; }, 0},
        OptionCase{"InitialStep",
                   [](auto& s) {
                     // A step marked as the initial one is not cut to a tenth, even though the
                     // factor keeps its default here.
                     s.timestep = 2;
                     s.timestep_is_initial = true;
                   },
                   [](const O& o) -> double { return o.timestep; }, 2},
        OptionCase{"PlotTimes", [](auto& s) { s.plot_output_times = 7; },
                   [](const O& o) -> double { return o.plot_output_times; }, 12},
        OptionCase{"Wu", [](auto& s) { s.viscosity_formulation = 5; },
                   [](const O& o) -> double { return o.viscosity_formulation; }, 1},
        OptionCase{"SgsExact",
                   [](auto& s) {
                     s.sgs = true;
                     s.sgs_depth_output = 2;
                   },
                   [](const O& o) -> double { return o.sgs_hazard_depth_approach; }, 22},
        // A CONSTANT viscosity goes as no Smagorinsky part and its constant.
        OptionCase{"ConstantViscosityFirst", [](auto& s) { s.viscosity_formulation = 0; },
                   [](const O& o) { return o.viscosity_1; }, 0.0},
        OptionCase{"ConstantViscositySecond", [](auto& s) { s.viscosity_formulation = 0; },
                   [](const O& o) { return o.viscosity_2; }, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandOverTest, GroundIsConverted) {
  gsc::VelixDomain& dm = m.domain;
  dm.materials.clear();
  gsc::VelixMaterial skipped;  // id 0: not sent
  gsc::VelixMaterial curve;
  // The curve values are the inverse of Manning's n: 25 goes out as 1 / 25 = 0.04 and 50 as 1 / 50
  // = 0.02.
  curve.id = 2, curve.curve_depths = {0, 1}, curve.curve_values = {25, 50}, curve.initial_loss = -1;
  dm.materials = {skipped, curve};
  dm.soils = true;
  gsc::VelixSoil horton;
  // Horton's rates and decay go from per hour to per second, a division by 3600: 36 becomes 0.01,
  // 3.6 becomes 0.001 and 7.2 becomes 0.002.
  horton.method = 3, horton.horton_initial = 36, horton.horton_final = 3.6, horton.horton_decay = 7.2;
  gsc::VelixSoil ga;
  ga.method = 2, ga.initial_loss = 5, ga.conductivity = 1;
  dm.soil_table = {horton, ga};
  gsc::send_ground(m);
  ASSERT_EQ(recorder().all("velixAddMaterialType").size(), 1u);
  const std::vector<double>& r = recorder().first("velixAddMaterialType")->reals;
  EXPECT_EQ(r[1], -1.0);
  EXPECT_EQ(r[4], 0.0);  // the negative initial loss sent as 0
  // The curve travels in fixed slots: eight places for depths from index 6, then the n values from
  // index 14. Places past the curve's two points stay 0, as index 16 shows.
  EXPECT_EQ(std::vector<double>(r.begin() + 6, r.begin() + 8), (std::vector<double>{0, 1}));
  EXPECT_NEAR(r[14], 0.04, 1e-6);
  EXPECT_NEAR(r[15], 0.02, 1e-6);
  EXPECT_EQ(r[16], 0.0);
  const auto soils = recorder().all("velixAddSoilType");
  ASSERT_EQ(soils.size(), 2u);
  // The library numbers the methods differently: the engine's 3 (Horton) goes out as 2, and its 2
  // as 3 below.
  EXPECT_EQ(soils[0]->ints[0], 2);
  EXPECT_NEAR(soils[0]->reals[1], 0.01, 1e-7);
  EXPECT_NEAR(soils[0]->reals[2], 0.001, 1e-7);
  EXPECT_NEAR(soils[0]->reals[3], 0.002, 1e-7);
  EXPECT_EQ(soils[1]->ints[0], 3);
  EXPECT_EQ(soils[1]->reals[0], 0.0);
  // Without a materials file: n from the faces' resistance values.
  recorder().calls.clear();
  m.settings.materials_file = false;
  dm.soils = false;
  fru[at(4, 4)] = 400;
  gsc::send_ground(m);
  const RecordedCall& n = *recorder().first("velixSetManningsNLayer");
  // A face resistance of 400 gives n = 1 / sqrt(400) = 0.05. Where the resistance is still 0 there
  // is nothing to invert, and the cell gets 0.99999.
  EXPECT_NEAR(n.reals[at(4, 4)], 0.05, 1e-6);
  EXPECT_NEAR(n.reals[at(5, 4)], 0.99999, 1e-6);
}

TEST_F(HandOverTest, LevelGraphsNumberTheActiveLayer) {
  gsc::VelixDomain& dm = m.domain;
  code[at(3, 5)] = 0;  // an HT cell that is not computed keeps its graph number
  // HT tables 2 and 3 have no points of their own. Their cells share number 1 with the first
  // table's cell, so the numbers follow the graphs and not the tables, and the HQ table gets 2.
  dm.ht = {{2, {0, 1}, {1, 2}}, {0, {}, {}}, {0, {}, {}}};
  dm.hq = {{2, {0, 5}, {1, 2}}};
  dm.entries = {{1, 1, 3, 3}, {1, 2, 3, 4}, {1, 3, 3, 5}, {3, 1, 7, 4}};
  std::vector<std::int32_t> active;
  const gsc::BcFlags f = gsc::velix_check_bc(m, active);
  EXPECT_FALSE(f.indexing);
  EXPECT_EQ(active[at(3, 3)], 1);
  EXPECT_EQ(active[at(3, 4)], 1);
  EXPECT_EQ(active[at(3, 5)], 1);
  EXPECT_EQ(active[at(7, 4)], 2);
  // 0 marks a cell in the window without a level graph and 255 a cell outside it. The window is
  // 3..7 by 3..5, so (2, 4) fails on i and (4, 6) on j.
  EXPECT_EQ(active[at(4, 4)], 0);
  EXPECT_EQ(active[at(2, 4)], 255);
  EXPECT_EQ(active[at(4, 6)], 255);
}

TEST_F(HandOverTest, SourcesAndWind) {
  gsc::VelixDomain& dm = m.domain;
  // The version matters for code -11 below: with defaults from before 2016 the same entry is
  // shared out equally, as StageDischargePitsAndOldDefaults expects.
  m.settings.defaults_version = 202011;
  const int all = region({{4, 3}, {4, 4}, {5, 3}, {5, 4}});
  dm.entries.push_back({8, source({0, 1}, {8, 12}), -12, all});
  const int one = region({{6, 4}, {1, 1}});
  dm.entries.push_back({8, source({0, 1}, {8, 12}), -11, one});
  // A quarter turn, pi / 2. Wind along x, (1, 0), becomes (0, -1) on the grid's own axes, which is
  // what w[1] and w[2] check.
  dm.angle = std::acos(-1.0) / 2;
  dm.wind = true, dm.wind_kind = 1, dm.wind_t = {0, 2}, dm.wind_x = {1, 1}, dm.wind_y = {0, 0};
  std::vector<std::int32_t> active;
  const gsc::BcFlags f = gsc::velix_check_bc(m, active);
  gsc::velix_send_bc(m, f, active);
  const auto hydro = recorder().all("velixAddHydrograph");
  ASSERT_EQ(hydro.size(), 2u);
  EXPECT_EQ(hydro[0]->ints[0], 32);
  // Code -12 divides the flow equally over the region's four cells before sending: 8 / 4 = 2 and
  // 12 / 4 = 3.
  EXPECT_EQ(hydro[0]->reals, (std::vector<double>{0, 3600, 2, 3, 0}));
  EXPECT_EQ(hydro[1]->ints[0], 31);  // shared by the library: values as given
  EXPECT_EQ(hydro[1]->reals, (std::vector<double>{0, 3600, 8, 12, 0}));
  const RecordedCall& map = *recorder().first("velixAddHydrographMap");
  EXPECT_EQ(map.ints[at(4, 4)], 1);
  EXPECT_EQ(map.ints[at(6, 4)], 2);
  // The region of the second source lists (1, 1) as well, but that cell is padding and stays
  // unmapped.
  EXPECT_EQ(map.ints[at(1, 1)], 0);
  const std::vector<double>& w = recorder().first("velixSetUniformShearStressVectorgraph")->reals;
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[3], 7200.0);
  EXPECT_NEAR(w[1], 0.0, 1e-6);
  EXPECT_NEAR(w[2], -1.0, 1e-6);
  // The wind times are converted on the way out only: the library gets 7200 s and the model keeps
  // 2 h, unlike the HT table, which is changed in place.
  EXPECT_EQ(dm.wind_t[1], 2.0);
}

// Two weighted rainfall regions over one cell: the shared cell's second source goes on the
// second layer with its own weight, and every cell the second layer leaves alone weighs 1.
TEST_F(HandOverTest, OverlappingWeightedRainfallFillsASecondLayer) {
  gsc::VelixDomain& dm = m.domain;
  dm.rf_weights = {std::vector<real>(kNi * kNj, real(0.5)), std::vector<real>(kNi * kNj, real(0.25))};
  const int west = region({{4, 3}, {4, 4}}), east = region({{4, 4}, {5, 4}});
  // Region numbers count from 1, hence the - 1 for the vector. The weight layers count from 1 too:
  // west takes the 0.5 layer and east the 0.25 one.
  dm.regions[west - 1].weight_layer = 1, dm.regions[east - 1].weight_layer = 2;
  dm.entries.push_back({8, source({0, 1}, {2, 2}), -4, west});
  dm.entries.push_back({8, source({0, 1}, {3, 3}), -4, east});
  std::vector<std::int32_t> active;
  const gsc::BcFlags f = gsc::velix_check_bc(m, active);
  gsc::velix_send_bc(m, f, active);
  const auto maps = recorder().all("velixAddHydrographMap");
  const auto weights = recorder().all("velixAddHydrographWeights");
  ASSERT_EQ(maps.size(), 2u);
  ASSERT_EQ(weights.size(), 2u);
  struct Cell {
    int i, j, first, second;
    double first_weight, second_weight;
  };
  // Layers fill up cell by cell, not source by source. At (4, 4) source 2 finds the first layer
  // taken and moves to the second; at (5, 4) it is alone and goes on the first. Cells without a
  // source have map number 0 and weight 1.
  for (const Cell& c : {Cell{4, 3, 1, 0, 0.5, 1}, Cell{4, 4, 1, 2, 0.5, 0.25}, Cell{5, 4, 2, 0, 0.25, 1},
                        Cell{6, 4, 0, 0, 1, 1}, Cell{1, 1, 0, 0, 1, 1}}) {
    SCOPED_TRACE(::testing::Message() << "cell " << c.i << "," << c.j);
    EXPECT_EQ(maps[0]->ints[at(c.i, c.j)], c.first);
    EXPECT_EQ(maps[1]->ints[at(c.i, c.j)], c.second);
    EXPECT_DOUBLE_EQ(weights[0]->reals[at(c.i, c.j)], c.first_weight);
    EXPECT_DOUBLE_EQ(weights[1]->reals[at(c.i, c.j)], c.second_weight);
  }
}

// A QT line's flow reaches its computed cells as one rate of depth shared evenly: a cell on
// the padding takes no share, so the volume stays the table's.
TEST_F(HandOverTest, QtLineSharesItsFlowAmongItsComputedCells) {
  gsc::VelixDomain& dm = m.domain;
  // Only the domain's dy changes and settings.cell_size stays at 10 by 10, so the area of 50 used
  // below has to come from dx and dy.
  dm.dy = 5;  // cells of 10 m by 5 m
  const int line = region({{3, 4}, {3, 5}, {2, 4}});
  dm.entries.push_back({gsc::kBcQtLine, source({0, 1}, {6, 12}), 0, line});
  std::vector<std::int32_t> active;
  const gsc::BcFlags f = gsc::velix_check_bc(m, active);
  EXPECT_TRUE(f.indexing);
  EXPECT_FALSE(f.weighting);
  gsc::velix_send_bc(m, f, active);
  const auto hydro = recorder().all("velixAddHydrograph");
  ASSERT_EQ(hydro.size(), 1u);
  EXPECT_EQ(hydro[0]->ints[0], 32);
  EXPECT_EQ(hydro[0]->ints[1], 2);
  const std::vector<double>& r = hydro[0]->reals;
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 3600.0);
  // Two of the three listed cells are computed, so 6 becomes 6 / (2 * 50) = 0.06 and 12 becomes
  // 0.12. Counting the padding cell would give 0.04 and lose a third of the volume.
  EXPECT_NEAR(r[2], 6.0 / (2 * 50), 1e-6);
  EXPECT_NEAR(r[3], 12.0 / (2 * 50), 1e-6);
  const RecordedCall& map = *recorder().first("velixAddHydrographMap");
  EXPECT_EQ(map.ints[at(3, 4)], 1);
  EXPECT_EQ(map.ints[at(3, 5)], 1);
  EXPECT_EQ(map.ints[at(2, 4)], 0);
  EXPECT_EQ(map.ints[at(4, 4)], 0);
}

TEST_F(HandOverTest, TimedVariableZShapesEndAtTriggerPlusDuration) {
  gsc::VelixVariableZ timed;
  // With 0 here the trigger is a time: 1.5 h is sent as 5400 s, followed by the end time, (1.5 +
  // 0.25) * 3600 = 6300 s.
  timed.ints5[1] = 0, timed.trigger = real(1.5), timed.duration = real(0.25);
  gsc::VelixVariableZ level;
  // With -1 the trigger is a water level and goes out unconverted. No end time is known in
  // advance, so the second value is the duration itself, 0.25 h = 900 s. Each shape takes four
  // values, so this one starts at index 4.
  level.ints5[1] = -1, level.trigger = real(12.3), level.duration = real(0.25);
  level.recovery_duration = 2, level.ints5[4] = 1;
  const gsc::PackedVarZ p = gsc::pack_variable_z({timed, level});
  EXPECT_NEAR(p.values[0], 5400, 0.01);
  EXPECT_NEAR(p.values[1], 6300, 0.01);  // 1.75 h
  EXPECT_NEAR(p.values[4], 12.3, 1e-5);
  EXPECT_NEAR(p.values[5], 900, 0.01);
  EXPECT_NEAR(p.values[7], 7200, 0.01);
  EXPECT_EQ(p.kinds[1], 1);
  EXPECT_EQ(p.kinds[4], 99999);
}

// Refusals and library errors end the run with their numbered messages.
struct RefusalCase {
  // One way to spoil a model that would otherwise be accepted, with the text it must bring up. The
  // setters are free lambdas and not members of the fixture, so region, source and m have to be
  // public there.
  const char* name;
  std::function<void(HandOverTest&, gsc::VelixModel&)> set;
  std::string message;
};

class RefusalTest : public HandOverTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, EndsTheRun) {
  GetParam().set(*this, m);
  const std::string text = fatal([&] { hand_over(); });
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

// The entry names table 1 on cell (3, 3), but the model holds no such table, so the refusal has to
// rest on the kind alone.
std::function<void(HandOverTest&, gsc::VelixModel&)> entry(int kind) {
  return [kind](HandOverTest&, gsc::VelixModel& m) { m.domain.entries.push_back({kind, 1, 3, 3}); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"HS", entry(2), "ERROR 2441 - 2D HS boundaries not yet supported for VELIX Solver."},
        RefusalCase{"QC", entry(4), "ERROR 2441 - 2D QC boundaries not yet supported for VELIX Solver."},
        RefusalCase{"VT", entry(5), "ERROR 2441 - 2D VT boundaries not yet supported for VELIX Solver."},
        RefusalCase{"VC", entry(6), "ERROR 2441 - 2D VC boundaries not yet supported for VELIX Solver."},
        RefusalCase{"VG", entry(9), "ERROR 2441 - 2D VG boundaries not yet supported for VELIX Solver."},
        RefusalCase{"Link2d", entry(gsc::kBcLink2d), "ERROR 2441 - 2D/2D link boundaries not yet supported for VELIX Solver."},
        RefusalCase{"QtLineOnPadding",
                    [](auto&, auto& m) {
                      gsc::VelixRegion r;
                      // The flow is divided by the number of computed cells. Here that number is
                      // 0, so the run has to end before the share is worked out.
                      r.i = {1, 2}, r.j = {1, 1};  // the padding ring: never computed
                      m.domain.regions.push_back(r);
                      m.domain.sources.push_back({2, {0, 1}, {6, 6}});
                      m.domain.entries.push_back({gsc::kBcQtLine, static_cast<int>(m.domain.sources.size()), 0,
                                                  static_cast<int>(m.domain.regions.size())});
                    },
                    "ERROR 2442 - No active cells found along QT boundary line."},
        RefusalCase{"CellSides", [](auto&, auto& m) { m.settings.cell_sides_interrogate = false; },
                    "ERROR 2320 - VELIX Solver only compatible with \"Bed Resistance Cell Sides == Interrogate\"."},
        RefusalCase{"NoMaterials", [](auto&, auto& m) { m.domain.materials.clear(); },
                    "ERROR 2322 - No materials found."},
        RefusalCase{"LongCurves",
                    [](auto&, auto& m) {
                      gsc::VelixMaterial a;
                      // Nine points are one more than the library's eight slots. Both materials
                      // are at fault and the message must name both, so the check goes through the
                      // whole list before it ends the run.
                      a.id = 7, a.curve_depths.assign(9, 0.0), a.curve_values.assign(9, 1.0);
                      gsc::VelixMaterial b = a;
                      b.id = 8;
                      m.domain.materials = {a, b};
                    },
                    "Material 7\n\nERROR 2322 - Limit of 8 entries for Manning n vs depth curve exceeded for "
                    "Material 8"},
        RefusalCase{"SoilMethod",
                    [](auto&, auto& m) {
                      m.domain.soils = true;
                      m.domain.soil_table.push_back({});
                      m.domain.soil_table.back().method = 4;
                    },
                    "ERROR 2324 - Soil infiltration method not supported.\nInfiltration Method ID = 4"},
        RefusalCase{"FifthSource",
                    [](HandOverTest& t, auto& m) {
                      // Each pass adds a new source on the same cell (4, 4), this time with a
                      // plain i and j. The fifth goes over the limit;
                      // FourSourcesOnACellAreAccepted covers the last count allowed.
                      for (int k = 0; k < 5; ++k) m.domain.entries.push_back({8, t.source({0, 1}, {1, 1}), 4, 4});
                    },
                    "ERROR 2443 - Exceeded limit of more than 4 different source inflows on a single cell for "
                    "VELIX Solver."},
        RefusalCase{"NoGpu",
                    [](auto&, auto& m) {
                      // The recorder reports no devices unless a test sets its gpus, so asking for
                      // device 0 finds none.
                      m.settings.hardware_gpu = true;
                      m.settings.gpu_devices = {0};
                    },
                    "ERROR 2785 - No GPU devices found, enabled or compatible."},
        RefusalCase{"SgsTables",
                    [](auto&, auto& m) {
                      m.settings.sgs = true;
                      m.settings.sgs_approach = 1;
                    },
                    "ERROR 0090 - The sub-grid tables are not available in this build."},
        RefusalCase{"SgsFaceCheck",
                    [](auto&, auto& m) {
                      m.settings.sgs = true;
                      m.settings.sgs_approach = 2;
                      // An empty service takes the run past the refusal tested in SgsTables and on
                      // to the face check. SetUp replaces the services before each test, so the
                      // stub does not reach the next case.
                      gsc::coupling_services().gather_sgs_tables = [](gsc::VelixModel&) {};
                    },
                    "ERROR 0090 - The sub-grid face check is not available in this build."},
        RefusalCase{"LinksWithoutNetwork", [](auto&, auto& m) { m.settings.linked_1d = true; },
                    "ERROR 0090 - The 1D network's links are not available in this build."},
        RefusalCase{"TracerWithoutModule", [](auto&, auto& m) { m.settings.ad_on = true; },
                    "ERROR 0090 - The advection-dispersion module's boundary tables are not available in this build."},
        RefusalCase{"SxStorage",
                    [](auto&, auto& m) {
                      m.settings.linked_1d = true;
                      m.settings.sx_count = 1;
                      m.settings.sx_storage_approach = 1;
                      // As with the sub-grid tables, the stub gets past the missing-links refusal,
                      // and the run ends later on the storage approach.
                      gsc::coupling_services().gather_1d_links = [](gsc::VelixModel&) {};
                    },
                    "Should not be here [velix_send_SX - SXS_1D_NA]."},
        RefusalCase{"SaWithoutCells",
                    [](HandOverTest& t, auto& m) {
                      // Code -13 feeds pit cells only, and the one cell of this region is padding.
                      const int r = t.region({{1, 1}});
                      m.domain.entries.push_back({8, t.source({0, 1}, {1, 1}), -13, r});
                    },
                    "ERROR 2442 - No pit cells found within SA region."},
        RefusalCase{"LibraryCode", [](auto&, auto&) { recorder().codes["velixAddMaterialType"] = 3023; },
                    "ERROR 2323 - Problem with sending Material Parameters for Material ID 1.\nVELIX\tERROR Code (see "
                    "velix.klf) = 3023"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandOverTest, HardwareAndDevelopmentParameters) {
  // Two devices asked for where one is usable: one handed over, with a warning.
  m.settings.hardware_gpu = true;
  m.settings.gpu_devices = {0, 1};
  recorder().gpus = 1;
  // Three split weights for that one device: a warning, the weights as given.
  m.settings.device_split = {0.2, 0.3, 0.5};
  m.settings.dev_params_on = true;
  m.settings.int_param_set[4] = true;
  // The array counts from 0 and the message from 1, so index 4 is reported as iParams(5). The
  // value replaces the spatial scheme, which the last check decodes from the arrays sent to
  // velixInitialiseModel.
  m.settings.int_param[4] = 2;
  hand_over();
  const std::string o = out();
  EXPECT_NE(o.find("Found 1 usable GPU devices."), std::string::npos) << o;
  EXPECT_NE(o.find("WARNING 2784 - Reducing requested number of GPU devices (2) down to available number of devices "
                   "(1)."),
            std::string::npos);
  EXPECT_NE(o.find("WARNING 2480 - Number of devices in \"VELIX Device Split ==\" command does not match number of "
                   "devices / threads.\nNumber of devices used: 1 Number of devices in device split: 3"),
            std::string::npos)
      << o;
  const RecordedCall& hw = *recorder().first("velixSetHardware");
  EXPECT_EQ(hw.ints, (std::vector<int>{2, 1, 0, 0}));
  // Only the first of the three weights is sent, one for each device in use, and it is not scaled
  // up to 1.
  EXPECT_EQ(hw.reals, (std::vector<double>{0.2}));
  EXPECT_NE(o.find("GPU memory initialised and graphics card is compatible with VELIX solver."), std::string::npos);
  EXPECT_NE(o.find("Replacing iParams(5) with a value of 2"), std::string::npos);
  const RecordedCall& start = *recorder().first("velixInitialiseModel");
  EXPECT_EQ(solver_options::decode<O>(start.ints.data(), start.reals.data()).spatial_scheme, 2);
}

TEST(LibraryFileNames, TakeTheOutputDrive) {
  gsc::VelixSettings s;
  s.log_base = "C:\\runs\\m01";
  EXPECT_EQ(gsc::library_file_name(s, ".velix.klf"), "C:\\runs\\m01.velix.klf");
  s.output_drive = 'E';
  EXPECT_EQ(gsc::library_file_name(s, ".velix.dt.csv"), "E:\\runs\\m01.velix.dt.csv");
  // The output drive is still 'E', but it only replaces an existing drive letter, so a path
  // without one is left as it is.
  s.log_base = "/runs/m01";
  EXPECT_EQ(gsc::library_file_name(s, ".velix.klf"), "/runs/m01.velix.klf");
}

TEST_F(HandOverTest, StageDischargePitsAndOldDefaults) {
  gsc::VelixDomain& dm = m.domain;
  m.settings.end_time = 6;
  m.settings.defaults_version = 2013;
  dm.hq = {{3, {1, 2, 3}, {4, 5, 6}, real(0.001)}};
  dm.entries = {{3, 1, 7, 4}};
  // Pits: a depth table sent as it is, a level table less the bed of its cell (10).
  dm.sh = {{-3, {0, 1, 2}, {0, 1, 2}}, {3, {10.5, 11.5, 12.5}, {0, 1, 2}}};
  // The sign of the point count tells the two pit tables apart: -3 marks depths and 3 marks
  // levels. The second table's 12.5 therefore goes out as 12.5 - 10 = 2.5.
  dm.entries.push_back({10, 1, 4, 4});
  dm.entries.push_back({10, 2, 5, 4});
  const int r = region({{4, 3}, {5, 3}});
  dm.entries.push_back({8, source({0, 1}, {8, 12}), -11, r});
  std::vector<std::int32_t> active;
  const gsc::BcFlags f = gsc::velix_check_bc(m, active);
  gsc::velix_send_bc(m, f, active);
  // The CELL approach: the slope over the run.
  EXPECT_EQ(recorder().first("velixAddBoundaryLevelgraph")->ints, (std::vector<int>{3, 2, 2, 0, 0}));
  const std::vector<double> slope = recorder().first("velixAddBoundaryLevelgraph")->reals;
  EXPECT_EQ(slope[0], 0.0);
  // The slope graph has two points with the same 0.001, at 0 and at the end of the run, 6 h =
  // 21600 s, so it holds throughout.
  EXPECT_EQ(slope[1], 21600.0);
  EXPECT_NEAR(slope[2], 0.001, 1e-9);
  EXPECT_NEAR(slope[3], 0.001, 1e-9);
  const auto pits = recorder().all("velixAddPitDischargeCurve");
  ASSERT_EQ(pits.size(), 2u);
  EXPECT_EQ(pits[0]->reals, (std::vector<double>{0, 1, 2, 0, 100, 200}));  // per unit area times 10 x 10
  EXPECT_NEAR(pits[1]->reals[2], 2.5, 1e-5);
  EXPECT_EQ(recorder().first("velixAddPipeNetworksType0")->ints, (std::vector<int>{1, 2}));
  EXPECT_EQ(dm.pit_curves, 2);
  // Defaults before 2016: the source area shared equally, with the warning.
  EXPECT_EQ(recorder().first("velixAddHydrograph")->ints[0], 32);
  EXPECT_NE(out().find("WARNING 2787 - SA boundary applied as SA ALL due to use of \"Defaults\" command"),
            std::string::npos);
  // The TOTAL approach: the table itself, flows first.
  recorder().calls.clear();
  m.settings.hq_approach = 2;
  dm.entries = {{3, 1, 7, 4}};
  // The flags and the active layer from the first check are used again. They still fit, because
  // the HQ entry is the same one on the same cell.
  gsc::velix_send_bc(m, f, active);
  EXPECT_EQ(recorder().first("velixAddBoundaryLevelgraph")->reals, (std::vector<double>{1, 2, 3, 4, 5, 6, 0}));
}

TEST_F(HandOverTest, FourSourcesOnACellAreAccepted) {
  for (int k = 0; k < 4; ++k) m.domain.entries.push_back({8, source({0, 1}, {1, 1}), 4, 4});
  hand_over();
  // Sources that share a cell each need a layer of their own, so four sources make four maps.
  EXPECT_EQ(recorder().all("velixAddHydrographMap").size(), 4u);
}

TEST_F(HandOverTest, ARefusedPreRunIsNoTestPassed) {
  m.settings.test_run = true;
  recorder().codes["velixPreRun"] = 3042;
  // The exit state is shared and may hold a value from an earlier test. Starting from 0 shows that
  // the failed pre-run itself raises it to 1.
  core::exit_state().exit_code = 0;
  const std::string text = fatal([&] { hand_over(); });
  EXPECT_NE(text.find("ERROR 2440 - Problem with the VELIX pre-run.\nVELIX\tERROR Code (see velix.klf) = 3042"),
            std::string::npos)
      << text;
  EXPECT_EQ(core::exit_state().exit_code, 1);
  // first gives a null pointer for a call that was never recorded: the test-run message must not
  // appear once the pre-run has been refused.
  EXPECT_EQ(recorder().first("end_test_run_message"), nullptr);
}

}  // namespace
}  // namespace kivran::testing
