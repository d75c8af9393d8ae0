// The fast engine's hand-over of a small non-square domain, read back from the recording
// stand-in of the GPU library: the cell-status layer, the option arrays, the source maps
// and the refusals.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control_passes/run_logs.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "fast_engine_coupling/handover.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "recording_gpu.h"

namespace kivran::testing {
namespace {

namespace fec = fast_engine_coupling;
namespace gsc = grid_solver_coupling;

// 9 cells along i by 7 along j, padded; the window is 3..7 by 3..5.
constexpr int kNi = 9, kNj = 7;
constexpr std::size_t kCells = kNi * kNj;
std::size_t at(int i, int j) { return static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1); }

class FastEngineHandOver : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gis::reset_gis_exits_guard();
    m = gsc::VelixModel{};
    gpu_recorder() = GpuRecorder{};
    gpu_recorder().cells = kCells;
    fec::gpu_exchange() = recording_gpu();
    control_passes::run_logs().reset();
    for (auto* g : {&zc, &h, &u, &v, &fru, &srf, &cap}) g->assign(kCells, real(0));
    for (auto* g : {&code, &mc, &soil, &stream}) g->assign(kCells, 0);
    std::fill(code.begin(), code.end(), 1);
    std::fill(zc.begin(), zc.end(), real(-10));  // a bed at 10
    std::fill(h.begin(), h.end(), real(10));     // dry
    gsc::VelixDomain& d = m.domain;
    d.ni = kNi, d.nj = kNj, d.i1 = 3, d.i2 = 7, d.j1 = 3, d.j2 = 5;
    d.zc = zc, d.h = h, d.u = u, d.v = v, d.code = code, d.material_cell = mc, d.face_resistance_u = fru;
    d.srf = srf, d.soil_capacity = cap, d.soil_id = soil, d.stream_order = stream;
    m.settings.cell_size[0] = m.settings.cell_size[1] = 10;
    m.settings.materials_file = true;
    d.materials.push_back({});
    d.materials.back().id = 1;
  }
  void TearDown() override {
    fec::gpu_exchange() = fec::gpu_library_exchange();
    CoreServicesTest::TearDown();
  }

 public:
  void hand_over() { fec::fast_engine_initialise_model(m); }
  std::string fatal(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }
  std::string console() const { return out_.str(); }

  int series(std::vector<gsc::VelixSeries>& table, std::vector<real> x, std::vector<real> y) {
    gsc::VelixSeries s;
    s.n = static_cast<int>(x.size());
    s.x = std::move(x), s.y = std::move(y);
    table.push_back(s);
    return static_cast<int>(table.size());
  }
  int region(std::vector<std::pair<int, int>> cells) {
    gsc::VelixRegion r;
    for (auto [i, j] : cells) r.i.push_back(i), r.j.push_back(j);
    m.domain.regions.push_back(r);
    return static_cast<int>(m.domain.regions.size());
  }
  void entry(int kind, int k, int i, int j) { m.domain.entries.push_back({kind, k, i, j, 0}); }
  const GpuCall& only(const std::string& name) {
    auto v = gpu_recorder().all(name);
    EXPECT_EQ(v.size(), 1u) << name;
    static GpuCall none;
    return v.empty() ? none : *v.front();
  }

  gsc::VelixModel m;
  std::vector<real> zc, h, u, v, fru, srf, cap;
  std::vector<std::int32_t> code, mc, soil, stream;
};

// Level graphs are numbered in entry order; an HT line without points shares the number
// of the graph before it; a cell outside the window keeps its level graph number.
TEST_F(FastEngineHandOver, BoundaryCellsCarryTheirLevelGraphNumbers) {
  const int ht = series(m.domain.ht, {0, 1}, {11, 11});
  const int empty = series(m.domain.ht, {}, {});
  gsc::VelixSeries hq;
  hq.n = 1, hq.slope = real(0.001);
  m.domain.hq.push_back(hq);
  entry(1, empty, 3, 4);  // before any graph: 0
  entry(1, ht, 4, 3), entry(1, ht, 5, 3), entry(1, ht, 6, 3);
  entry(3, 1, 7, 4);
  entry(1, empty, 8, 5);  // outside the window, after the HQ: 4
  code[at(5, 5)] = 0;
  hand_over();
  const std::vector<int> s = only("set_active_layer").ints;
  EXPECT_EQ(s[at(3, 4)], 0);
  EXPECT_EQ(s[at(4, 3)], 1);
  EXPECT_EQ(s[at(5, 3)], 2);
  EXPECT_EQ(s[at(6, 3)], 3);
  EXPECT_EQ(s[at(7, 4)], 4);
  EXPECT_EQ(s[at(8, 5)], 4);
  EXPECT_EQ(s[at(5, 5)], 255);
  EXPECT_EQ(s[at(2, 4)], 255);
  EXPECT_EQ(s[at(4, 6)], 255);
  EXPECT_EQ(s[at(6, 4)], 0);
  // Four level graphs went over, the HQ one with its slope over the run's times in seconds.
  const auto graphs = gpu_recorder().all("add_boundary_levelgraph");
  ASSERT_EQ(graphs.size(), 4u);
  EXPECT_EQ(graphs[0]->ints, (std::vector<int>{1, 2, 2}));
  EXPECT_DOUBLE_EQ(graphs[0]->reals[1], 3600.0);
  EXPECT_EQ(graphs[3]->ints[0], 2);
  EXPECT_NEAR(graphs[3]->reals[2], 0.001, 1e-7);
  // The engine's table keeps its hours.
  EXPECT_EQ(m.domain.ht[0].x[1], real(1));
}

// The library's grid is the engine's transposed: its first count is the engine's first index.
TEST_F(FastEngineHandOver, OptionsCarryTheGridAndTheStepControl) {
  m.settings.timestep = 2;
  m.settings.control_number_factor = 0;
  m.settings.cell_size[0] = 10, m.settings.cell_size[1] = 5;
  hand_over();
  const GpuCall& c = only("initialise_model");
  EXPECT_EQ(c.ints[2], kNi);
  EXPECT_EQ(c.ints[3], kNj);
  EXPECT_EQ(c.ints[10], 0);
  EXPECT_DOUBLE_EQ(c.reals[6], 2.0);
  EXPECT_DOUBLE_EQ(c.reals[3], 5.0);
  EXPECT_DOUBLE_EQ(c.reals[4], 10.0);
  EXPECT_DOUBLE_EQ(c.reals[8], 15.0);
  gpu_recorder() = GpuRecorder{};
  gpu_recorder().cells = kCells;
  m.settings.control_number_factor = 0.9;
  m.settings.us_units = true;
  hand_over();
  const GpuCall& c2 = only("initialise_model");
  EXPECT_EQ(c2.ints[10], 1);
  EXPECT_NEAR(c2.reals[6], 0.2, 1e-6);
  EXPECT_NEAR(c2.reals[8], 49.212499995, 1e-4);
}

// Initial depths: at least the wet/dry depth less 0.0001 inside the window, the wet/dry depth outside.
TEST_F(FastEngineHandOver, InitialDepthsAreClippedToTheWetDryDepth) {
  m.settings.wet_dry_depth = 0.002;
  h[at(4, 4)] = real(10.5);
  hand_over();
  const GpuCall& c = only("set_zhuv");
  EXPECT_DOUBLE_EQ(c.reals[at(4, 4)], 10.0);                    // bed elevation
  EXPECT_NEAR(c.reals[kCells + at(4, 4)], 0.5, 1e-6);           // depth
  EXPECT_NEAR(c.reals[kCells + at(5, 4)], 0.0019, 1e-7);        // dry, inside
  EXPECT_NEAR(c.reals[kCells + at(1, 1)], 0.002, 1e-7);         // outside
}

// Every material goes in list order, so that cell material numbers keep their meaning even
// past a material without a positive ID.
TEST_F(FastEngineHandOver, MaterialsKeepTheirListPositions) {
  m.domain.materials.push_back({});
  m.domain.materials.back().id = 0;
  m.domain.materials.push_back({});
  m.domain.materials.back().id = 3;
  m.domain.materials.back().n = 0.05;
  m.domain.materials.back().curve_depths = {0.0, 1.0};
  m.domain.materials.back().curve_values = {25.0, 50.0};  // 1/n
  hand_over();
  const auto mats = gpu_recorder().all("add_material_type");
  ASSERT_EQ(mats.size(), 3u);
  EXPECT_DOUBLE_EQ(mats[2]->reals[1], -1.0);
  EXPECT_NEAR(mats[2]->reals[4 + 8], 0.04, 1e-7);
  EXPECT_NEAR(mats[2]->reals[4 + 9], 0.02, 1e-7);
}

// Sources: a cell inside a global ST and an SA region, with a global rainfall, holds three
// hydrograph numbers; an SA on stream cells is shared among them.
TEST_F(FastEngineHandOver, SourcesFillTheCellSlots) {
  const int st = series(m.domain.sources, {0, 1}, {1, 1});
  const int sa = series(m.domain.sources, {0, 1}, {10, 10});
  const int rf = series(m.domain.sources, {0, 1}, {0.001f, 0.001f});
  const int r = region({{4, 4}, {5, 4}, {6, 4}, {7, 4}, {3, 3}});
  for (int i = 4; i <= 7; ++i) stream[at(i, 4)] = 1;
  m.domain.stream = true;
  entry(8, st, -1, 0);
  entry(8, sa, -17, r);
  entry(8, rf, -2, 0);
  hand_over();
  const auto hyd = gpu_recorder().all("add_hydrograph");
  ASSERT_EQ(hyd.size(), 3u);
  EXPECT_EQ(hyd[0]->ints[0], 21);
  EXPECT_EQ(hyd[1]->ints[0], 32);
  EXPECT_NEAR(hyd[1]->reals[2], 2.5, 1e-6);
  EXPECT_EQ(hyd[2]->ints[0], 11);
  const auto maps = gpu_recorder().all("add_hydrograph_map");
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0]->ints[at(5, 4)], 1);
  EXPECT_EQ(maps[1]->ints[at(5, 4)], 2);
  EXPECT_EQ(maps[2]->ints[at(5, 4)], 3);
  EXPECT_EQ(maps[1]->ints[at(3, 3)], 3);  // off the stream: its rainfall in its second slot
  EXPECT_TRUE(gpu_recorder().all("add_hydrograph_weights").empty());
}

// Plot-output points go to the library counted from 0. The library records a depth only
// under its own code for a level: a gauge level, a depth and a reporting-location level ask
// for it under that code (the levels are made from it at the end); other kinds go as they are.
TEST_F(FastEngineHandOver, PlotOutputPointsAskForTheQuantitiesTheLibraryRecords) {
  gsc::VelixDomain& d = m.domain;
  d.po_i = {3, 4, 5, 6, 7, 0};
  d.po_j = {5, 3, 4, 5, 3, 0};
  d.po_kind = {10, 11, 16, 18, 20, 0};
  hand_over();
  EXPECT_EQ(only("add_plot_output").ints,
            (std::vector<int>{2, 4, 10, 3, 2, 10, 4, 3, 10, 5, 4, 10, 6, 2, 20, -1, -1, 0}));
  // The engine's table keeps its kinds and cells.
  EXPECT_EQ(d.po_kind, (std::vector<int>{10, 11, 16, 18, 20, 0}));
  EXPECT_EQ(d.po_i[1], 4);
}

// An SH curve stored with levels is sent as depths over its cell; flows per cell, not per area.
TEST_F(FastEngineHandOver, ShCurvesGoAsDepthsAndFlows) {
  gsc::VelixSeries sh;
  sh.n = 2, sh.x = {10.5, 11}, sh.y = {0, 0.01};
  sh.source_i = 6, sh.source_j = 5;
  m.domain.sh.push_back(sh);
  entry(10, 1, 4, 4);
  hand_over();
  const GpuCall& c = only("add_pit_discharge_curve");
  EXPECT_NEAR(c.reals[0], 0.5, 1e-6);
  EXPECT_NEAR(c.reals[3], 1.0, 1e-6);
  EXPECT_EQ(only("add_pipe_networks_type0").ints, (std::vector<int>{4, 4, 1, 6, 5}));
}

struct Refusal {
  const char* what;
  std::function<void(FastEngineHandOver&)> set;
  const char* text;
};

TEST_F(FastEngineHandOver, RefusalsEndTheRunWithTheirMessages) {
  auto kind = [](int k) { return [k](FastEngineHandOver& t) { t.entry(k, 1, 4, 4); }; };
  const std::vector<Refusal> cases = {
      {"two domains", [](FastEngineHandOver& t) { t.m.settings.n_domains = 2; },
       "SORRY - Multiple 2D domains not yet supported for GPU Solver."},
      {"HS", kind(2), "ERROR 2441 - 2D HS boundaries not yet supported for GPU Solver."},
      {"QC", kind(4), "ERROR 2441 - 2D QC boundaries not yet supported for GPU Solver."},
      {"VT", kind(5), "ERROR 2441 - 2D VT boundaries not yet supported for GPU Solver."},
      {"VC", kind(6), "ERROR 2441 - 2D VC boundaries not yet supported for GPU Solver."},
      {"VG", kind(9), "ERROR 2441 - 2D VG boundaries not yet supported for GPU Solver."},
      {"long SH curve before 2016",
       [](FastEngineHandOver& t) {
         t.m.settings.defaults_version = 2013;
         gsc::VelixSeries sh;
         sh.n = -40, sh.x.assign(40, 0), sh.y.assign(40, 0);
         t.m.domain.sh.push_back(sh);
         t.entry(10, 1, 4, 4);
       },
       "ERROR 2446 - 40 entries in 2D SH boundary curve exceeds GPU SH curve limit of 16."},
      {"no GPU device", [](FastEngineHandOver& t) { t.m.settings.hardware_gpu = true; },
       "ERROR 2785 - No GPU devices found, enabled or compatible."},
      {"library refuses the options", [](FastEngineHandOver&) { gpu_recorder().codes["initialise_model"] = 1; },
       "Return Code = 1"},
      {"long material curve",
       [](FastEngineHandOver& t) {
         t.m.domain.materials[0].curve_depths.assign(9, 0.0);
         t.m.domain.materials[0].curve_values.assign(9, 30.0);
       },
       "ERROR 2322 - Limit of 8 entries for Manning n vs depth curve exceeded for Material 1"},
      {"no materials", [](FastEngineHandOver& t) { t.m.domain.materials.clear(); }, "ERROR 2322 - No materials found."},
      {"soil method",
       [](FastEngineHandOver& t) {
         t.m.domain.soils = true;
         t.m.domain.soil_table.push_back({});
         t.m.domain.soil_table.back().method = 4;
       },
       "Infiltration Method ID = 4"},
      {"five sources on a cell",
       [](FastEngineHandOver& t) {
         const int st = t.series(t.m.domain.sources, {0, 1}, {1, 1});
         for (int k = 0; k < 5; ++k) t.entry(8, st, 4, 4);
       },
       "ERROR 2443 - Exceeded limit of more than 4 different source inflows on a single cell for GPU solver."},
      {"SA on no stream",
       [](FastEngineHandOver& t) {
         const int sa = t.series(t.m.domain.sources, {0, 1}, {1, 1});
         t.entry(8, sa, -17, t.region({{4, 4}}));
       },
       "ERROR 2442 - No active cells that fall on a stream found within SA region."},
  };
  for (const Refusal& c : cases) {
    SetUp();
    c.set(*this);
    const std::string text = fatal([&] { hand_over(); });
    EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ":\n" << text;
    TearDown();
  }
}

// Warnings let the run go on: an RF region without computed cells still sends its hyetograph.
TEST_F(FastEngineHandOver, EmptyRainfallRegionWarnsAndGoesOn) {
  const int rf = series(m.domain.sources, {0, 1}, {1, 1});
  entry(8, rf, -4, region({{1, 1}}));
  hand_over();
  EXPECT_NE(console().find("WARNING 2442 - No active cells found within RF boundary."), std::string::npos);
  EXPECT_EQ(gpu_recorder().all("add_hydrograph").size(), 1u);
  EXPECT_TRUE(gpu_recorder().all("add_hydrograph_map").empty());
}

// Variable Z shapes of the cells: a timed shape goes with the end of its change, its start
// plus its period in seconds, and with the bed before the change and the change as its two
// elevations; a triggered shape keeps its trigger level and its period; a shape of another
// element kind is left out. (The geometry reader refuses the shapes on this solver today, so
// only the stand-in shows them.)
TEST_F(FastEngineHandOver, VariableZShapesCarryTheirTimesAndElevations) {
  gsc::VelixVariableZ timed;
  timed.kind = 2;
  timed.ints5[0] = 4, timed.ints3[0] = 5;  // cell (4, 5), a time trigger
  timed.trigger = real(0.2), timed.duration = real(0.1);
  timed.base = real(10.5), timed.change = real(-0.5);
  gsc::VelixVariableZ face = timed;
  face.kind = 1;
  gsc::VelixVariableZ triggered = timed;
  triggered.ints5[1] = -1;  // the cell's own level
  triggered.ints5[4] = 1, triggered.recovery_delay = real(0.5), triggered.recovery_duration = real(0.25);
  triggered.trigger = real(11.0);
  m.domain.variable_z = {timed, face, triggered};
  hand_over();
  const GpuCall& c = only("add_var_z");
  ASSERT_EQ(c.ints.size(), 1u + 2 * (3 + 3 + 2));
  EXPECT_EQ(c.ints[0], 2);
  const std::vector<int> rows(c.ints.begin() + 1, c.ints.begin() + 7), columns(c.ints.begin() + 7, c.ints.begin() + 13),
      kinds(c.ints.begin() + 13, c.ints.end());
  EXPECT_EQ(rows, (std::vector<int>{5, 0, 0, 5, 0, 0}));
  EXPECT_EQ(columns, (std::vector<int>{4, 0, 0, 4, -1, 0}));
  // Repeating with a restore period: the library may fire it again and again.
  EXPECT_EQ(kinds, (std::vector<int>{2, 1, 2, 99999}));
  const std::vector<double> expected{720, 1080, 0, 0, 11.0, 360, 1800, 900, 10.5, -0.5, 10.5, -0.5};
  ASSERT_EQ(c.reals.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(c.reals[k], expected[k], 1e-4) << k;
}

// The 1D network's pits: the curves inlet pits use, each once and numbered on from the SH
// curves; one entry per pit channel and cell of its node, named by the channel; a pit
// without a record of its own takes network 0 and one pit.
TEST_F(FastEngineHandOver, PitsGoAsOneTypeOnePipeNetwork) {
  // One SH curve first.
  const int sh = series(m.domain.sh, {0.0, 1.0}, {0.0, 0.1});
  entry(10, sh, 4, 4);
  gsc::VelixDomain& d = m.domain;
  d.pit_curve_table.resize(3);
  for (gsc::VelixPitCurve& c : d.pit_curve_table) c.depths = {0, 1}, c.flows = {0, 0.2};
  // Channels 1 and 2: inlets sharing curve 2 (node 1 on two cells, node 2 on one); channel
  // 3 an outlet naming curve 3, which no inlet uses; channel 4 no virtual pipe.
  d.channels = {{25, true, 1, 5, 2, 1}, {25, true, 2, 6, 2, 0}, {26, true, 3, 7, 3, 2}, {25, false, 4, 8, 1, 0}};
  d.vp_records = {{7, 1, real(0.5), real(2), real(3)}, {7, 2, real(0.25), real(1), real(1)}};
  d.sx = {{1, 3, 3}, {1, 4, 3}, {2, 5, 4}, {3, 6, 5}, {4, 7, 5}};
  hand_over();
  const auto curves = gpu_recorder().all("add_pit_discharge_curve");
  ASSERT_EQ(curves.size(), 2u);  // the SH curve and curve 2
  const GpuCall& net = only("add_pipe_networks_type1");
  // network, channel, cell, library curve; an outlet record takes no curve (-1).
  EXPECT_EQ(net.ints, (std::vector<int>{7, 1, 3, 3, 2, 7, 1, 4, 3, 2, 0, 2, 5, 4, 2, 7, 3, 6, 5, -1}));
  EXPECT_EQ(net.reals, (std::vector<double>{3, 0.5, 2, 3, 0.5, 2, 1, 0, 0, 1, 0.25, 1}));
  EXPECT_NE(console().find("Initialising 1D data for GPU..."), std::string::npos);
  EXPECT_NE(console().find("Sending 3 1D depth-discharge curves to GPU..."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
