// The quadtree run's engine side against a recording stand-in of the library: what is pulled
// and derived at an output time, the corner levels where wet and dry cells meet, the restart
// load, the instability report, the virtual pipes handed over, the pit results and the
// rainfall grids on the mesh.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../../quadtree_results/tests/qt_test_mesh.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "gis/geom_mod.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "quadtree_coupling/ortis_link_step.h"
#include "quadtree_coupling/ortis_rain_grid.h"
#include "quadtree_coupling/ortis_results_pull.h"
#include "quadtree_coupling/ortis_run_end.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "quadtree_coupling/ortis_stepping.h"
#include "quadtree_coupling/ortis_virtual_pipes.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/qt_link_exchange.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "time_step/rainfall_grid.h"

namespace kivran::testing {
namespace {

namespace qc = quadtree_coupling;
using cell_selection::qt_model;

// What the stand-in was asked and what it hands back.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<real> z, h, u, v;
  std::vector<std::int32_t> nan_counts;
  std::int32_t restart_cells = 0, restart_error = 0;
  std::vector<std::vector<double>> curves;
  std::vector<std::int32_t> pit_network, pit_channel, pit_cell, pit_curve;
  std::vector<double> pit_values;
  std::vector<real> rainfall;
  int rainfall_sends = 0;
  std::int32_t pits = 0, times = 0;
  std::vector<real> pit_levels, pit_flows;
};
Recorder g_rec;

qc::OrtisRunLibrary recording_library() {
  qc::OrtisRunLibrary x;
  x.pull_cell_zhuv = [](real* z, real* h, real* u, real* v) {
    g_rec.calls.push_back("zhuv");
    for (std::size_t k = 0; k < g_rec.z.size(); ++k) z[k] = g_rec.z[k], h[k] = g_rec.h[k], u[k] = g_rec.u[k], v[k] = g_rec.v[k];
  };
  x.pull_uface_zu = [](real*, real*) { g_rec.calls.push_back("zu"); };
  x.pull_vface_zv = [](real*, real*) { g_rec.calls.push_back("zv"); };
  x.pull_cell_nut = [](real*) { g_rec.calls.push_back("nut"); };
  x.pull_ciscir = [](real*, real*, real*) { g_rec.calls.push_back("ciscir"); };
  x.pull_rf = [](real*) { g_rec.calls.push_back("rf"); };
  x.pull_cr = [](real*) { g_rec.calls.push_back("cr"); };
  x.pull_cml = [](real*) { g_rec.calls.push_back("cml"); };
  x.pull_dt_min = [](real*) { g_rec.calls.push_back("dtmin"); };
  x.pull_mannings_n = [](real*, real*, real*) { g_rec.calls.push_back("n"); };
  x.pull_cell_h_ave = [](real*) { g_rec.calls.push_back("have"); };
  x.pull_nan_count = [](std::int32_t* c) {
    for (std::size_t k = 0; k < g_rec.nan_counts.size(); ++k) c[k] = g_rec.nan_counts[k];
  };
  x.load_restart = [](const char*, std::int32_t* nc, std::int32_t*, std::int32_t*, real*, real* dt, std::int32_t*,
                      std::int32_t* err, std::int32_t) {
    if (g_rec.restart_cells > 0) *nc = g_rec.restart_cells;
    *dt = real(0.5);
    *err = g_rec.restart_error;
  };
  x.add_pit_discharge_curve = [](std::int32_t* n, double* d, double* q, double*, std::int32_t* err) {
    std::vector<double> c;
    for (int k = 0; k < *n; ++k) c.push_back(d[k]), c.push_back(q[k]);
    g_rec.curves.push_back(c);
    *err = 0;
  };
  x.add_pipe_networks_type1 = [](std::int32_t* n, std::int32_t* net, std::int32_t* ch, std::int32_t* cell,
                                 std::int32_t* curve, double* eff, double*, double*, double*, std::int32_t* err) {
    for (int k = 0; k < *n; ++k) {
      g_rec.pit_network.push_back(net[k]), g_rec.pit_channel.push_back(ch[k]);
      g_rec.pit_cell.push_back(cell[k]), g_rec.pit_curve.push_back(curve[k]);
      g_rec.pit_values.push_back(eff[k]);
    }
    *err = 0;
  };
  x.set_gridded_rainfall = [](real* r, std::int32_t* err) {
    ++g_rec.rainfall_sends;
    g_rec.rainfall.assign(r, r + qt_model().cells.size());
    *err = 0;
  };
  x.pipe_flow_data_size = [](std::int32_t* p, std::int32_t* t) { *p = g_rec.pits, *t = g_rec.times; };
  x.pull_pipe_flow_data = [](std::int32_t* net, std::int32_t* ch, real* qmin, real* tmin, real* qmax, real* tmax,
                             real* level, real* flow) {
    for (int p = 0; p < g_rec.pits; ++p) {
      net[p] = 1, ch[p] = p + 1;
      qmin[p] = real(-0.5), tmin[p] = real(60), qmax[p] = real(2), tmax[p] = real(120);
    }
    for (std::size_t k = 0; k < g_rec.pit_levels.size(); ++k) level[k] = g_rec.pit_levels[k], flow[k] = g_rec.pit_flows[k];
  };
  x.finalise = [] { g_rec.calls.push_back("finalise"); };
  x.free_mesh = [] { g_rec.calls.push_back("free"); };
  return x;
}

class OrtisRun : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    g_rec = Recorder{};
    qc::ortis_run_library() = recording_library();
    quadtree_results::qt_results().reset();
    quadtree_results::qt_corner_state().reset();
    quadtree_setup::qt_mesh_data().reset();
  }
  void TearDown() override {
    qc::ortis_run_library() = qc::ortis_run_exports();
    QtMeshTest::TearDown();
  }
  // The recorder's cell state: every cell of bed z0 and depth h0, at rest.
  static void cells_at(double z0, double h0) {
    const std::size_t n = qt_model().cells.size();
    g_rec.z.assign(n, static_cast<real>(z0));
    g_rec.h.assign(n, static_cast<real>(h0));
    g_rec.u.assign(n, real(0));
    g_rec.v.assign(n, real(0));
  }
};

// ---- result pulls ----------------------------------------------------------------------

TEST_F(OrtisRun, PullsFollowTheirSwitches) {
  two_levels();
  cells_at(1.0, 0.5);
  struct Case {
    qc::OrtisPullSwitches s;
    std::vector<std::string> calls;
  };
  qc::OrtisPullSwitches linked;
  linked.linked_values = true;
  qc::OrtisPullSwitches one_sgs;
  one_sgs.qt_sgs = true;
  qc::OrtisPullSwitches both_sgs = one_sgs;
  both_sgs.engine_sgs = true;
  qc::OrtisPullSwitches all;
  all.eddy_viscosity = all.infiltration = all.rainfall = all.material_loss = all.dt_minimum = all.mannings_n = true;
  const std::vector<Case> cases = {
      {{}, {"zhuv"}},
      {linked, {"zhuv", "zu", "zv"}},
      {one_sgs, {"zhuv"}},
      {both_sgs, {"zhuv", "have"}},
      {all, {"zhuv", "nut", "ciscir", "rf", "cr", "cml", "dtmin", "n"}},
  };
  for (const Case& c : cases) {
    g_rec.calls.clear();
    const std::size_t before = out_.str().size();
    qc::ortis_pull_results(0, false, c.s);
    EXPECT_EQ(g_rec.calls, c.calls);
    EXPECT_EQ(out_.str().size(), before) << "no progress line without Verbose";
  }
  // The pulled state lands in the mesh's cells.
  EXPECT_DOUBLE_EQ(qt_model().cells[5].zc, 1.0);
  EXPECT_DOUBLE_EQ(qt_model().cells[5].depth, 0.5);
  qc::ortis_pull_results(0, true, {});
  EXPECT_NE(out_.str().find("Pulling ZUVH data from Quadtree...\n...Finished pulling ZUVH data from Quadtree..."),
            std::string::npos);
}

// ---- map values --------------------------------------------------------------------------

// A corner of four equal cells in ring order, each (bed, level or dry).
qc::CornerRing ring_of(std::array<double, 4> bed, std::array<double, 4> level, std::array<bool, 4> exists = {true, true, true, true}) {
  qc::CornerRing r;
  for (int i = 0; i < 4; ++i) {
    r.exists[i] = exists[i];
    r.weight[i] = 1;
    r.bed[i] = bed[i];
    r.wet[i] = level[i] > bed[i];
    r.level[i] = level[i];
  }
  return r;
}

TEST(CornerLevels, DryCellsTakeTheirLevelFromTheirNeighbours) {
  struct Case {
    const char* what;
    qc::CornerRing ring;
    double level;
  };
  const std::vector<Case> cases = {
      // A dry cell (bed 10.2) between wet cells at 10.0 and 10.4 stands at its bed.
      {"bed between", ring_of({10.2, 9.0, 0, 9.0}, {0, 10.0, 0, 10.4}, {true, true, false, true}), (10.2 + 10.0 + 10.4) / 3},
      // With its bed above both, it stands at the higher of them.
      {"bed above", ring_of({10.6, 9.0, 0, 9.0}, {0, 10.0, 0, 10.4}, {true, true, false, true}), (10.4 + 10.0 + 10.4) / 3},
      // Both sides dry (beds 4.5 and 7.0), the diagonal wet at 5.0: the lowest of its bed,
      // its sides' beds and the diagonal's level, 4.5; the sides take min(bed, 5.0).
      {"diagonal", ring_of({6.0, 4.5, 4.0, 7.0}, {0, 0, 5.0, 0}), (4.5 + 4.5 + 5.0 + 5.0) / 4},
  };
  for (const Case& c : cases) {
    double level = 0;
    ASSERT_TRUE(qc::corner_water_level(c.ring, false, level)) << c.what;
    EXPECT_NEAR(level, c.level, 1e-12) << c.what;
  }
  double level = 0;
  EXPECT_FALSE(qc::corner_water_level(ring_of({1, 1, 1, 1}, {0, 0, 0, 0}), false, level));
}

TEST(CornerLevels, FinerCellsWeighMoreAndFacesHoldDryCellsUp) {
  // The 5 m cells weigh 2 against the 10 m cell's 1.
  qc::CornerRing r = ring_of({0, 0, 0, 0}, {1.0, 2.0, 2.0, 0}, {true, true, true, false});
  r.weight = {1, 2, 2, 0};
  double level = 0;
  ASSERT_TRUE(qc::corner_water_level(r, false, level));
  EXPECT_NEAR(level, (1.0 + 4.0 + 4.0) / 5.0, 1e-12);
  // Sub-grid: a dry cell beside a cell wet at 3.0 across a face of bed 3.5 rises to 3.5,
  // and then stands at min(3.5, 3.0).
  qc::CornerRing s = ring_of({2.0, 1.0, 0, 0}, {0, 3.0, 0, 0}, {true, true, false, false});
  s.face_bed[0] = 3.5;
  ASSERT_TRUE(qc::corner_water_level(s, true, level));
  EXPECT_NEAR(level, 3.0, 1e-12);
  // Breakline face with both cells wet at 2.0 and 1.2 over a bed of 1.0: 1 + 2/3.
  EXPECT_NEAR(qc::breakline_face_level(2.0, 1.2, 1.0), 1.0 + 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(qc::breakline_face_level(2.0, 1.9, 1.0), 1.95, 1e-12);
  EXPECT_NEAR(qc::breakline_face_level(0.5, 0.2, 1.0), 0.5, 1e-12);
}

TEST_F(OrtisRun, MapValuesOnATwoLevelMesh) {
  two_levels();
  quadtree_results::ortis_corner_values_from_cells();
  cell_selection::QtModel& q = qt_model();
  const std::size_t n = q.cells.size();
  cells_at(1.0, 0.0);
  // Cell 1 wet by 0.3, cell 2 exactly at the wet/dry depth (dry), cell 3 moving (0, -1),
  // cell 4 with a velocity below the cut-off.
  g_rec.h[0] = real(0.3);
  g_rec.h[1] = real(0.002);
  g_rec.h[2] = real(0.5), g_rec.v[2] = real(-1);
  g_rec.h[3] = real(0.5), g_rec.v[3] = real(5.0e-7);
  qc::ortis_pull_results(0, false, {});
  q.zh.assign(q.corners.size(), 0.25);
  qc::ortis_map_output_values(0, 0.002, {});
  const quadtree_results::QtResultFields& f = quadtree_results::qt_results().fields;
  EXPECT_TRUE(q.cells[0].wet);
  EXPECT_FALSE(q.cells[1].wet);
  EXPECT_NEAR(quadtree_results::cell_speed(f, 2), 1.0, 1e-6);
  EXPECT_NEAR(quadtree_results::cell_direction(f, 2), -std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(quadtree_results::cell_speed(f, 3), 0.0);
  EXPECT_EQ(quadtree_results::cell_direction(f, 3), 0.0);
  // Every corner with no wet cell stands at its own elevation with depth 0; the others lie
  // between their cells' levels.
  int dry_corners = 0;
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    bool any = false;
    for (int c : q.corners[k].cells) any = any || (c >= 1 && q.cell(c).wet);
    if (!any) {
      ++dry_corners;
      EXPECT_DOUBLE_EQ(static_cast<double>(f.corner_level[k]), 0.25);
      EXPECT_EQ(static_cast<double>(f.corner_depth[k]), 0.0);
    } else {
      EXPECT_GE(static_cast<double>(f.corner_level[k]), 1.0 - 1e-6);
      EXPECT_LE(static_cast<double>(f.corner_level[k]), 1.5 + 1e-6);
    }
  }
  EXPECT_GT(dry_corners, 0);
  (void)n;
}

// ---- restart, instabilities, finalise ------------------------------------------------------

TEST_F(OrtisRun, RestartLoadRefusesAnotherMesh) {
  two_levels();
  const int cells = static_cast<int>(qt_model().cells.size());
  qc::ortis_load_restart("run.krf", 1.0, 0);
  EXPECT_NE(out().find("Quadtree Restart file read: run.krf"), std::string::npos);
  EXPECT_DOUBLE_EQ(qc::ortis_restart_state().time_step, 0.5);
  // A file of another mesh: the library's counts do not reach the mesh.
  g_rec.restart_cells = cells + 4;
  std::string text = fatal([] { qc::ortis_load_restart("other.krf", 1.0, 0); });
  EXPECT_NE(text.find("ERROR 2671 - Failed to initialise Quadtree restart file: other.krf"), std::string::npos);
  EXPECT_EQ(static_cast<int>(qt_model().cells.size()), cells);
  g_rec.restart_cells = 0;
  g_rec.restart_error = 3999;
  text = fatal([] { qc::ortis_load_restart("bad.krf", 1.0, 0); });
  EXPECT_NE(text.find("Quadtree ERROR Code (see velix.klf) = 3999"), std::string::npos);
}

TEST_F(OrtisRun, InstabilityReportNamesEachCell) {
  two_levels();
  const std::size_t n = qt_model().cells.size();
  ASSERT_GE(n, 17u);
  ASSERT_LT(n, 250u);
  g_rec.nan_counts.assign(n, 0);
  EXPECT_EQ(qc::ortis_instability_report(0), 0);
  EXPECT_NE(out().find("Allocating 0Kb memory for temporary VELIX array containing any NaN locations..."), std::string::npos);
  EXPECT_NE(out().find("causing a timestep correction was 0."), std::string::npos);
  EXPECT_EQ(out().find("search for WARNING 2550"), std::string::npos);
  g_rec.nan_counts[16] = 3;
  g_rec.nan_counts[1] = 1;
  EXPECT_EQ(qc::ortis_instability_report(0), 4);
  const std::string o = out();
  const std::size_t a = o.find("WARNING 2550 - 1 instability timestep corrections recorded at cell 2.");
  const std::size_t b = o.find("WARNING 2550 - 3 instability timestep corrections recorded at cell 17.");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_NE(o.find("To see locations search for WARNING 2550 in .klf file or view _messages layer."), std::string::npos);
  qc::ortis_finalise();
  EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"finalise", "free"}));
}

// ---- virtual pipes --------------------------------------------------------------------------

TEST_F(OrtisRun, VirtualPipePitsAndTheOrdinarySxCells) {
  qc::VpInputs in;
  in.tables = {{{0.1, 0.2}, {0.5, 1.0}, 0}, {{0.3}, {2.0}, 0}, {{0.1}, {9.0}, 0}};
  // Channels: two inlets on table 1, an outlet (table 3 set but unused), a type-25 channel
  // outside the pipes on table 2.
  in.channels = {{25, true, 1, 1, 1}, {25, true, 2, 1, 2}, {26, true, 3, 3, 3}, {25, false, 4, 2, 0}};
  in.node_values = {0, 0, 0, 0};
  in.records = {{7, 1, 0, 0, 1.0}, {7, 1, 0, 0, 0.5}, {7, 2, 0, 0, 1.0}};
  // SX cells: node 1 on three cells, node 2, node 3, node 4 (not a pipe), one on node 9.
  in.sx = {{1, 11}, {1, 12}, {1, 13}, {2, 20}, {3, 30}, {4, 40}, {9, 90}};
  std::vector<int> non_vp{99};
  int curves = 0;
  qc::ortis_send_virtual_pipes(0, curves, in, non_vp);
  ASSERT_EQ(g_rec.curves.size(), 1u) << "one curve for the shared table, none for the outlet or the plain channel";
  EXPECT_EQ(g_rec.curves[0], (std::vector<double>{0.1, 0.5, 0.2, 1.0}));
  EXPECT_EQ(curves, 1);
  EXPECT_EQ(g_rec.pit_channel, (std::vector<std::int32_t>{1, 1, 1, 2, 3}));
  EXPECT_EQ(g_rec.pit_cell, (std::vector<std::int32_t>{11, 12, 13, 20, 30}));
  EXPECT_EQ(g_rec.pit_curve, (std::vector<std::int32_t>{1, 1, 1, 1, -1}));
  EXPECT_EQ(g_rec.pit_values, (std::vector<double>{1.0, 1.0, 1.0, 0.5, 1.0}));
  EXPECT_EQ(non_vp, (std::vector<int>{6, 7}));
  EXPECT_NE(out().find("Indexed 2 non-VP SX cells from a total of 7 SX cells."), std::string::npos);
  // No SX cell: the list stays as it was; curves go on from the counter.
  in.sx.clear();
  g_rec = Recorder{};
  qc::ortis_send_virtual_pipes(0, curves, in, non_vp);
  EXPECT_EQ(curves, 2);
  EXPECT_EQ(non_vp, (std::vector<int>{6, 7}));
  EXPECT_TRUE(g_rec.pit_channel.empty());
  EXPECT_NE(out().find("No VELIX virtual pipe pits to send."), std::string::npos);
}

// The link cells at an exchange: SX flows go only to the cells the coupling step keeps, HX
// cells take the level between their two nodes' (never below their bed and the wet/dry
// depth, less 0.0001); back come the SX cells' levels (dry below the wet depth, a negative
// depth counted and reported at its cell), their flow and head weights by the cut-offs,
// their side flows, and the HX inflows.
TEST_F(OrtisRun, LinkCellsExchangeFlowsLevelsAndDepths) {
  two_levels();
  auto& q = qt_model();
  ASSERT_GE(q.cells.size(), 3u);
  for (std::size_t k = 0; k < q.cells.size(); ++k) q.cells[k].zc = 10.0 + 0.1 * static_cast<double>(k);
  q.sx.resize(3);
  for (int k = 0; k < 3; ++k) q.sx[static_cast<std::size_t>(k)].cell = k + 1, q.sx[static_cast<std::size_t>(k)].node = 1;
  q.hx.resize(2);
  q.hx[0] = {2, 1, 2, 0.25, 0.0, false, 1};
  q.hx[1] = {3, 1, 2, 0.5, 0.0, false, 1};
  quadtree_results::size_link_state();
  quadtree_results::QtLinkState& st = quadtree_results::qt_link_state();
  for (int k = 0; k < 3; ++k) st.sx[static_cast<std::size_t>(k)].inflow = 1.0 + k;
  for (auto& h : st.hx) h.level_a = 10.0, h.level_b = 11.0;
  static std::vector<double> flows, levels;
  static const std::vector<double> depths{0.5, 0.002, -0.05};
  static const std::vector<double> faces{1, 2, 0, 0, -1, -1, 3, -4, 0, 0, 0, 0};
  qc::OrtisRunLibrary& x = qc::ortis_run_library();
  x.push_sx_sources = [](double* f, double*) { flows.assign(f, f + 3); };
  x.push_hx_levels = [](double* l) { levels.assign(l, l + 2); };
  x.pull_sx_depths = [](double* h, double* side, double*) {
    std::copy(depths.begin(), depths.end(), h);
    std::copy(faces.begin(), faces.end(), side);
  };
  x.pull_hx_sources = [](double* f) { f[0] = 0.75, f[1] = -0.25; };

  // Cell 3's bed at 11.7 holds its HX level up, just dry.
  q.cells[2].zc = 11.7;
  qc::ortis_push_links({1, 3}, 0.002);
  EXPECT_EQ(flows, (std::vector<double>{1, 0, 3}));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_DOUBLE_EQ(levels[0], 10.25);
  EXPECT_DOUBLE_EQ(levels[1], 11.7 + 0.002 - 0.0001);

  qc::OrtisLinkSettings s;
  s.wet_dry_depth = 0.002, s.negative_depth = -0.01, s.flow_cutoff = 0.1, s.head_cutoff = 0.2;
  s.head_cutoff_on = true, s.face_flows = true, s.t = 1.5;
  EXPECT_EQ(qc::ortis_pull_links(s), 1);
  EXPECT_NEAR(st.sx[0].level, q.cells[0].zc + 0.5, 1e-12);
  EXPECT_EQ(st.sx[1].level, -99999.0);
  EXPECT_EQ(st.sx[2].level, -99999.0);
  EXPECT_EQ(st.sx[0].weight, 0.5);
  EXPECT_EQ(st.sx[0].depth, 0.5);
  EXPECT_EQ(st.sx[1].weight, 0.0);
  EXPECT_EQ(st.sx[1].depth, 0.0);
  // Across a cell only where both sides agree: east 1 and 2 along x, none along y.
  EXPECT_EQ(st.sx[0].exchange[2], 1.0);
  EXPECT_EQ(st.sx[0].exchange[3], 0.0);
  EXPECT_EQ(st.sx[1].exchange[2], -1.0);
  EXPECT_EQ(st.sx[1].exchange[3], 0.0);
  EXPECT_EQ((std::vector<double>(st.sx[1].exchange.begin() + 4, st.sx[1].exchange.begin() + 8)),
            (std::vector<double>{-1, -1, 3, -4}));
  EXPECT_NE(out().find("WARNING 3991 - Negative depth at 3."), std::string::npos) << out();
  EXPECT_EQ(st.hx[0].q, 0.75);
  EXPECT_EQ(st.hx[1].q, -0.25);
  // Without the head cut-off every wet cell carries the same head weight.
  s.head_cutoff_on = false;
  qc::ortis_pull_links(s);
  EXPECT_EQ(st.sx[1].depth, 1.0);
}

TEST(PitVelocity, FiniteForADryPitAndNoneWithoutArea) {
  struct Case {
    double flow, level, area, width, multiplier, velocity;
  };
  const std::vector<Case> cases = {
      {2.0, 10.5, 1.0, 2.0, 1.0, 2.0},       // the table's area limits
      {0.01, 9.0, 1.0, 2.0, 1.0, 5.0},       // dry: 1 mm over the entry width
      {0.0, 9.0, 1.0, 2.0, 1.0, 0.0},        // dry and still
      {1.0, 10.5, 0.0, 2.0, 1.0, 0.0},       // no area
      {1.0, 10.5, 1.0, 0.0, 1.0, 0.0},       // no width
      {1.0, 10.5, 1.0, 2.0, 0.0, 0.0},       // no multiplier
  };
  for (const Case& c : cases) EXPECT_NEAR(qc::pit_velocity(c.flow, c.level, 10.0, c.area, c.width, c.multiplier), c.velocity, 1e-9);
}

TEST_F(OrtisRun, PitResultsComeBackIntoTheNetworksResults) {
  // One inlet pit channel (nodes 1 and 2, invert 10 m) on a table of area 1 m2 and entry
  // width 2 m; the library stored three times.
  network_reader::Network1d& net = network_reader::network_1d();
  net = network_reader::Network1d{};
  net.channel_count = 1;
  net.channels.resize(1);
  network_reader::Channel1d& ch = net.channels[0];
  ch.kind = 25, ch.pit_channel = true, ch.vp_index = 1, ch.us_node = 1, ch.ds_node = 2, ch.curve_index = 1;
  ch.us_invert = real(10);
  network_outputs::pit_inlet_curves().assign(1, network_outputs::PitInletCurve{});
  network_outputs::pit_inlet_curves()[0].flow_area = 1.0;
  network_outputs::pit_inlet_curves()[0].entry_width = 2.0;
  network_reader::Results1d& res = network_reader::results_1d();
  res = network_reader::Results1d{};
  res.n_channels = 1, res.n_nodes = 2, res.max_records = 1000;
  res.allocate();
  commands::control_settings().times.start_time = 0;
  commands::control_settings().times.time_series_output_start = 0;
  commands::control_settings().output_timing.time_series_output_interval = 60;
  // Nothing stored: the results stay as they were.
  qc::ortis_pull_pipe_flow_data(0);
  EXPECT_NE(out().find("No pit time-series data available from VELIX Solver."), std::string::npos);
  EXPECT_EQ(network_reader::results_1d().n_records, 0);
  // A wet pit taking 2 m3/s at 10.5 m, a dry pit (level below the invert) and a still one.
  g_rec.pits = 1, g_rec.times = 3;
  g_rec.pit_levels = {real(10.5), real(9.0), real(9.0)};
  g_rec.pit_flows = {real(2.0), real(0.01), real(0.0)};
  qc::ortis_pull_pipe_flow_data(0);
  ASSERT_EQ(res.n_records, 3);
  EXPECT_EQ(static_cast<double>(res.record_times[2]), 120.0);
  EXPECT_EQ(static_cast<double>(res.q_series[0]), -2.0) << "flow into the pipes is negative in the library";
  EXPECT_EQ(static_cast<double>(res.q_max(1)), 2.0) << "the extremes keep the library's sign";
  EXPECT_EQ(static_cast<double>(res.q_min(1)), -0.5);
  EXPECT_EQ(static_cast<double>(res.v_max(1)), 0.0);
  EXPECT_NEAR(static_cast<double>(res.v_series[0]), -2.0, 1e-6);
  EXPECT_NEAR(static_cast<double>(res.v_series[1]), -0.01 / 0.002, 1e-3) << "dry: 1 mm over the entry width";
  EXPECT_EQ(static_cast<double>(res.v_series[2]), 0.0);
  // Both nodes carry the pit's level.
  EXPECT_EQ(static_cast<double>(res.h_series[0]), 10.5);
  EXPECT_EQ(static_cast<double>(res.h_series[1]), 10.5);
  // The memory line of 10 pits and 997 times.
  g_rec.pits = 10, g_rec.times = 997;
  g_rec.pit_levels.assign(9970, real(10));
  g_rec.pit_flows.assign(9970, real(0));
  net.channel_count = 10;
  net.channels.assign(10, ch);
  qc::ortis_pull_pipe_flow_data(0);
  EXPECT_NE(out().find("Allocating 80Kb memory for temporary VELIX arrays containing 1D output..."), std::string::npos);
  net = network_reader::Network1d{};
  res = network_reader::Results1d{};
  network_outputs::pit_inlet_curves().clear();
}

// ---- rainfall grids ----------------------------------------------------------------------

qc::RainGrid grid_of(int rows, int columns, std::vector<double> by_row) {
  qc::RainGrid g;
  g.rows = rows, g.columns = columns;
  g.dx = g.dy = 10;
  g.values.assign(static_cast<std::size_t>(rows * columns), 0.0);
  // by_row: row 1 (the lowest) first, columns left to right.
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c)
      g.values[static_cast<std::size_t>((c - 1) * rows + (r - 1))] = by_row[static_cast<std::size_t>((r - 1) * columns + (c - 1))];
  return g;
}

TEST(RainAt, CentresEdgesAndNulls) {
  // Three columns, two rows: every centre gives its own value, off the diagonal too.
  const qc::RainGrid g = grid_of(2, 3, {1, 2, 3, 4, 5, 6});
  double v = 0;
  const struct {
    double x, y, value;
  } centres[] = {{0, 0, 1}, {20, 0, 3}, {0, 10, 4}, {20, 10, 6}, {10, 10, 5}};
  for (const auto& c : centres) {
    ASSERT_TRUE(qc::rain_at(g, c.x, c.y, v)) << c.x << "," << c.y;
    // The triangles are enlarged by a ten-thousandth of a cell, so a centre is met closely.
    EXPECT_NEAR(v, c.value, 1e-3) << c.x << "," << c.y;
  }
  // Below or left of the grid: nothing; half a cell beyond the top right: the edge value.
  EXPECT_FALSE(qc::rain_at(g, 0, -6, v));
  EXPECT_FALSE(qc::rain_at(g, -6, 0, v));
  ASSERT_TRUE(qc::rain_at(g, 24, 14, v));
  EXPECT_NEAR(v, 6, 1e-4);
  EXPECT_FALSE(qc::rain_at(g, 40, 10, v));
  // LL valid, the rest null: a bottom-triangle point nearest LL gets LL; nearest LR, nothing.
  qc::RainGrid n = grid_of(2, 2, {7, -9999, -9999, -9999});
  n.null_value = -9999;
  ASSERT_TRUE(qc::rain_at(n, 2, 0.5, v));
  EXPECT_NEAR(v, 7, 1e-4);
  EXPECT_FALSE(qc::rain_at(n, 8, 0.5, v));
}

TEST_F(OrtisRun, RainfallGridsReachTheMeshAsRates) {
  two_levels();
  // Grids of 5 mm at 0 and 1 h, written as ASCII grids over the mesh.
  const std::string a = path("r0.asc"), b = path("r1.asc");
  for (const std::string& p : {a, b}) {
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "ncols 8\nnrows 5\nxllcorner 990\nyllcorner 1990\ncellsize 10\nNODATA_value -9999\n");
    for (int r = 0; r < 5; ++r) std::fprintf(f, "5 5 5 5 5 5 5 5\n");
    std::fclose(f);
  }
  time_step::RainfallGridState& s = time_step::rainfall_grid_state();
  s.reset();
  s.rf_list_times = {0.0, 1.0, 2.0};
  s.rf_list_files = {a, b, b};
  qc::ortis_rain_state().rates.assign(qt_model().cells.size(), real(0));
  qc::ortis_rain_state().on = true;
  qc::ortis_rain_state().next_time = 0;
  EXPECT_EQ(qc::ortis_send_gridded_inputs(0.0, true), 0);
  ASSERT_EQ(g_rec.rainfall_sends, 1);
  for (real r : g_rec.rainfall) EXPECT_NEAR(static_cast<double>(r), 5.0 / 1000.0 / 3600.0, 1e-10);
  EXPECT_NEAR(qc::ortis_rain_state().next_time, 1.0, 1e-12);
  // Not past the current grid's time: nothing read, nothing sent.
  EXPECT_EQ(qc::ortis_send_gridded_inputs(1.0, false), 0);
  EXPECT_EQ(g_rec.rainfall_sends, 1);
  // Past it: the grid of 1 h.
  EXPECT_EQ(qc::ortis_send_gridded_inputs(2.0, false), 0);
  EXPECT_EQ(g_rec.rainfall_sends, 2);
  // A single grid time is refused.
  s.reset();
  s.rf_list_times = {0.0};
  s.rf_list_files = {a};
  const std::string text = fatal([] { qc::ortis_send_gridded_inputs(5.0, false); });
  EXPECT_NE(text.find("ERROR 2249"), std::string::npos);
}

// ---- the stepping stage ----------------------------------------------------------------------

std::vector<double> g_map_times;
std::vector<grid_solver_coupling::OutputEntry> g_entries;

TEST_F(OrtisRun, SteppingStageWritesOutputsWhenDue) {
  two_levels();
  cells_at(0.0, 0.1);
  grid_solver_coupling::coupling_run().reset();
  grid_solver_coupling::solver_run_stats().reset();
  qc::ortis_step_state().reset();
  qc::ortis_step_state().own_console = false;
  g_map_times.clear();
  grid_solver_coupling::CouplingRun& r = grid_solver_coupling::coupling_run();
  r.start_time = r.t = 0;
  r.end_time = 2;
  r.next_write_time = 0.5;
  qc::ortis_step_state().previous_write_time = 0;
  // One format from 0.5 h every 0.5 h to 0.98 h.
  g_entries = {{true, true, 0.5, 0.98, 0.5, 0.5, 0, false}};
  qc::OrtisStepServices& sv = qc::ortis_step_services();
  sv.read_entries = [](std::vector<grid_solver_coupling::OutputEntry>& e) { e = g_entries; };
  sv.store_entries = [](const std::vector<grid_solver_coupling::OutputEntry>& e) { g_entries = e; };
  sv.map_output = [](double t, bool) { g_map_times.push_back(t); };
  logical4 stop = kFalse4, done = kFalse4;
  qc::ortis_s4b(stop, done);
  EXPECT_EQ(g_map_times, (std::vector<double>{-9.0e29})) << "the first output lies after the start";
  EXPECT_EQ(out().find("Writing Quadtree Output at:"), std::string::npos);
  // A run stopped 10 % of the interval short of the next output (for a record of its own) is
  // no run at the output's time: nothing is written.
  r.t = 0.46;
  qc::ortis_s4b(stop, done);
  EXPECT_EQ(g_map_times.size(), 1u);
  // Reached within a rounding: written now.
  r.t = 0.5 - 1e-9;
  qc::ortis_s4b(stop, done);
  ASSERT_EQ(g_map_times.size(), 2u);
  EXPECT_DOUBLE_EQ(g_map_times[1], 0.5);
  // Its next time (1.0 h) lies past its last (0.98 h): the run's end bounds the next step.
  EXPECT_DOUBLE_EQ(r.next_write_time, 2.0);
  // The output past the slot's last time is stamped with its last time and bounds no more;
  // it is written at its interval's time (not before it), within a tenth of the interval
  // after its last time.
  r.t = 0.96;
  qc::ortis_s4b(stop, done);
  EXPECT_EQ(g_map_times.size(), 2u);
  r.t = 1.0;
  qc::ortis_s4b(stop, done);
  ASSERT_EQ(g_map_times.size(), 3u);
  EXPECT_DOUBLE_EQ(g_map_times.back(), 0.98);
  EXPECT_DOUBLE_EQ(r.next_write_time, 2.0);
  r.t = 1.2;
  qc::ortis_s4b(stop, done);
  EXPECT_EQ(g_map_times.size(), 3u);
  // Stopped early: every active output at the current time.
  r.t = 1.3;
  stop = kTrue4;
  qc::ortis_s4b(stop, done);
  EXPECT_DOUBLE_EQ(g_map_times.back(), 1.3);
  // The final call closes the run; no plot-output line without locations.
  g_rec.nan_counts.assign(qt_model().cells.size(), 0);
  done = kTrue4;
  stop = kFalse4;
  qc::ortis_s4b(stop, done);
  EXPECT_NE(out().find("Finished Quadtree Solution."), std::string::npos);
  EXPECT_EQ(out().find("Processing Quadtree PO."), std::string::npos);
  EXPECT_NE(out().find("Finished processing of Quadtree results."), std::string::npos);
  qc::ortis_step_services() = qc::OrtisStepServices{};
}

}  // namespace
}  // namespace kivran::testing
