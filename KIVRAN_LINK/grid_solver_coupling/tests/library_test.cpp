// The hand-over into the grid solver library itself: what it pulls back after the pre-run
// is what the engine holds (elevations with the library's sign, start depths, face n), and
// after a step its plot-output values are the levels at their cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control_passes/run_logs.h"
#include "core_services_test.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "kivran_testing.h"

namespace kivran::testing {
namespace {

namespace gsc = grid_solver_coupling;

constexpr int kNi = 12, kNj = 9;  // padded; more cells along i than along j
constexpr std::size_t kCells = kNi * kNj;
std::size_t at(int i, int j) { return static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1); }

class LibraryHandOver : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gsc::solver_exchange() = gsc::velix_library_exchange();
    gsc::solver_exchange().finalise();
    gsc::coupling_services() = gsc::CouplingServices{};
    control_passes::run_logs().reset();
  }
  void TearDown() override {
    gsc::solver_exchange().finalise();
    CoreServicesTest::TearDown();
  }
};

// A model of the library tests: a bed rising along both indices, held as depths below
// datum, water at one level over the whole domain, groups and inflows added by the test.
class LibraryModel : public LibraryHandOver {
 protected:
  void SetUp() override {
    LibraryHandOver::SetUp();
    for (auto* g : {&zc, &zu, &zv, &zh, &d, &u, &v, &wu, &wv, &b}) g->assign(kCells, real(0));
    h.assign(kCells, real(11.5));
    fr.assign(kCells, real(1.0 / (0.03 * 0.03)));
    code.assign(kCells, 1);
    for (int j = 1; j <= kNj; ++j)
      for (int i = 1; i <= kNi; ++i) {
        const real bed = real(10) + real(0.1) * real(i) + real(0.05) * real(j);
        zc[at(i, j)] = zu[at(i, j)] = zv[at(i, j)] = zh[at(i, j)] = -bed;
      }
    gsc::VelixSettings& s = m.settings;
    s.cell_size[0] = s.cell_size[1] = 10;
    s.cpu_threads = 1;
    s.log_base = (scratch_dir() / "m02").string();
    s.plot_output_times = 2;
    s.plot_output_interval = 60;
    gsc::VelixDomain& dm = m.domain;
    dm.ni = kNi, dm.nj = kNj, dm.i1 = 3, dm.i2 = kNi - 2, dm.j1 = 3, dm.j2 = kNj - 2;
    dm.dx = dm.dy = 10;
    dm.zc = zc, dm.zu = zu, dm.zv = zv, dm.zh = zh, dm.h = h, dm.d = d, dm.u = u, dm.v = v;
    dm.code = code;
    dm.face_resistance_u = fr, dm.face_resistance_v = fr, dm.face_work_u = wu, dm.face_work_v = wv;
    dm.ad_start = b;
    gsc::coupling_services().gather_ad_boundaries = [](gsc::VelixModel&) {};
    gsc::coupling_services().kdad_start = [](gsc::VelixModel&) {};
  }
  int region(std::vector<std::pair<int, int>> cells) {
    gsc::VelixRegion r;
    for (auto [i, j] : cells) r.i.push_back(i), r.j.push_back(j);
    m.domain.regions.push_back(r);
    return static_cast<int>(m.domain.regions.size());
  }
  // A flow reached 0.36 s after its start (an inflow waiting for its trigger holds its first
  // value, none).
  int source(real flow) {
    m.domain.sources.push_back({3, {0, real(0.0001), 1}, {0, flow, flow}});
    return static_cast<int>(m.domain.sources.size());
  }
  void start() {
    gsc::velix_initialise_model(m);
    std::vector<real> elevations(zc);
    for (real& z : elevations) z = -z;
    int err = -1;
    gsc::solver_exchange().pre_run(elevations.data(), &err);
    ASSERT_EQ(err, 0);
  }
  void run_to(double t_end) {
    // The library fills every plot-output row it was given (the hand-over sized them).
    std::vector<double> po(std::max<std::size_t>(gsc::coupling_run().po_values.size(), 64), 0.0);
    double t_max = 0.0, dt_run = 0.0;
    int err = -1;
    gsc::solver_exchange().run_model(&t_end, po.data(), &t_max, &dt_run, &err);
    ASSERT_EQ(err, 0);
  }
  // The water over the computed cells, pulled from the library.
  double volume() {
    std::vector<real> ph(kCells), pu(kCells), pv(kCells);
    gsc::solver_exchange().pull_huv(ph.data(), pu.data(), pv.data());
    double sum = 0;
    for (int j = 3; j <= kNj - 2; ++j)
      for (int i = 3; i <= kNi - 2; ++i) sum += 100.0 * static_cast<double>(ph[at(i, j)]);
    return sum;
  }
  gsc::VelixModel m;
  std::vector<real> zc, zu, zv, zh, h, d, u, v, fr, wu, wv, b;
  std::vector<std::int32_t> code;
};

TEST_F(LibraryModel, PulledFieldsAndPlotOutputAreTheEngines) {
  // Wet low, dry high.
  std::fill(h.begin(), h.end(), real(10.6));
  gsc::VelixDomain& dm = m.domain;
  // A wet cell and a dry one, off the diagonal.
  dm.po_i = {3, 9}, dm.po_j = {4, 7}, dm.po_kind = {10, 10};
  start();
  gsc::SolverExchange& x = gsc::solver_exchange();
  std::vector<real> pzc(kCells), pzu(kCells), pzv(kCells), pzh(kCells), ph(kCells), pu(kCells), pv(kCells),
      nu(kCells), nv(kCells);
  x.pull_z(pzc.data(), pzu.data(), pzv.data(), pzh.data());
  x.pull_huv(ph.data(), pu.data(), pv.data());
  x.pull_manning_n(nu.data(), nv.data());
  for (int j = 3; j <= kNj - 2; ++j)
    for (int i = 3; i <= kNi - 2; ++i) {
      const std::size_t e = at(i, j);
      EXPECT_EQ(pzc[e], -zc[e]) << i << "," << j;
      EXPECT_NEAR(ph[e], d[e], 1e-6) << i << "," << j;
      EXPECT_NEAR(nu[e], 0.03, 1e-6) << i << "," << j;
    }
  EXPECT_NEAR(d[at(3, 4)], 0.1, 1e-5);     // 10.6 over a bed of 10.5
  EXPECT_NEAR(d[at(9, 7)], 0.0019, 1e-6);  // dry: just below the wet/dry depth

  // One step; the plot output of its first time against the levels pulled after it.
  const int times = m.settings.plot_output_times + 5;
  // The two points' rows, then their depth rows.
  ASSERT_EQ(gsc::coupling_run().po_rows, 4);
  std::vector<double> po(static_cast<std::size_t>(4 * times), 0.0);
  double t_end = 1.0, t_max = 0.0, dt_run = -1.0;
  int err = -1;
  x.run_model(&t_end, po.data(), &t_max, &dt_run, &err);
  ASSERT_EQ(err, 0);
  x.pull_huv(ph.data(), pu.data(), pv.data());
  for (int p = 0; p < 2; ++p) {
    const std::size_t e = at(dm.po_i[static_cast<std::size_t>(p)], dm.po_j[static_cast<std::size_t>(p)]);
    EXPECT_NEAR(po[static_cast<std::size_t>(p * times)], static_cast<double>(pzc[e] + ph[e]), 2e-4) << p;
    EXPECT_NEAR(po[static_cast<std::size_t>((2 + p) * times)], static_cast<double>(ph[e]), 2e-4) << p;
  }
  EXPECT_NEAR(po[0], 10.6, 2e-3);
  EXPECT_NEAR(po[static_cast<std::size_t>(times)], 10 + 0.9 + 0.35 + 0.0019, 2e-4);
}

TEST_F(LibraryModel, LevelAndVolumeGroupsAreThePulledGrids) {
  gsc::VelixDomain& dm = m.domain;
  using E = gsc::VelixCellEntry;
  dm.cell_locations = {{E{4, 5, 14}, E{8, 6, 14}, E{9, 7, 14}}, {E{5, 3, 11}, E{7, 6, 11}}};
  dm.po_objects = {{18, 3, 6, 1}, {56, -1, 0, 2}, {18, 10, 4, 3}};
  start();
  ASSERT_EQ(dm.n_groups, 3);
  std::vector<real> values(3), pzc(kCells), pzu(kCells), pzv(kCells), pzh(kCells), ph(kCells), pu(kCells),
      pv(kCells);
  std::vector<int> index(3);
  gsc::SolverExchange& x = gsc::solver_exchange();
  x.pull_evaluation_groups(values.data(), index.data());
  x.pull_z(pzc.data(), pzu.data(), pzv.data(), pzh.data());
  x.pull_huv(ph.data(), pu.data(), pv.data());
  auto level = [&](int i, int j) { return static_cast<double>(pzc[at(i, j)] + ph[at(i, j)]); };
  EXPECT_NEAR(values[0], level(3, 6), 1e-4);
  EXPECT_NEAR(values[2], level(10, 4), 1e-4);
  EXPECT_NEAR(values[1], 100.0 * static_cast<double>(ph[at(4, 5)] + ph[at(8, 6)] + ph[at(9, 7)]), 1e-2);
  EXPECT_NEAR(values[0], 11.5, 1e-4);
  EXPECT_EQ(dm.rl_groups, (std::vector<int>{1, 2, 3}));
}

TEST_F(LibraryModel, ATriggeredInflowStartsOnceItsLevelIsPassed) {
  gsc::VelixDomain& dm = m.domain;
  // Both inflows watch the level of one cell (11.5): the first from 11.0, the second from 12.
  dm.po_objects = {{10, 6, 5, 0}};
  const int passed = region({{5, 4}, {6, 4}});
  const int above = region({{8, 6}});
  dm.regions[0].trigger_object = 1, dm.regions[0].trigger_type = 10, dm.regions[0].trigger_level = 11;
  dm.regions[1].trigger_object = 1, dm.regions[1].trigger_type = 10, dm.regions[1].trigger_level = 12;
  // Inflows per unit plan area, as the boundary reader keeps them: 0.01 over cells of 100 m2
  // is 1 m3/s.
  dm.entries = {{8, source(real(0.01)), -94, passed}, {8, source(real(0.02)), -94, above}};
  start();
  const double before = volume();
  run_to(20.0);
  EXPECT_NEAR(volume() - before, 19.82, 0.2);  // 1 m3/s from 0.18 s on, and nothing of the other
}

TEST_F(LibraryModel, ASourceAreaBringsItsConcentrationAndAPointInflowNone) {
  gsc::VelixDomain& dm = m.domain;
  m.settings.ad_on = true;
  dm.entries = {{8, source(1), 9, 7}};  // an ST point far from the source area
  const int r = region({{4, 4}});
  dm.entries.push_back({8, source(1), -11, r});
  dm.ad_boundaries = {{5, 1}};
  dm.ad_rows = {{2, {0, 1}, {5, 5}}};  // hours
  start();
  run_to(20.0);
  std::vector<real> c(kCells);
  gsc::solver_exchange().pull_b(c.data());
  EXPECT_GT(c[at(4, 4)], real(0.1));
  EXPECT_EQ(c[at(9, 7)], real(0));
  EXPECT_EQ(dm.ad_rows[0].x[1], real(1));
}

TEST_F(LibraryModel, LinksReachTheLibraryInTheEnginesOrder) {
  gsc::VelixDomain& dm = m.domain;
  m.settings.linked_1d = true;
  m.settings.n_1d_nodes = 15;
  gsc::coupling_services().gather_1d_links = [](gsc::VelixModel&) {};
  // Three pits and drains first; virtual pipe inlets on the nodes of SX cells 2 and 4.
  dm.sh = {{-2, {0, 1}, {0, real(0.001)}}, {-2, {0, 1}, {0, real(0.001)}}, {-2, {0, 1}, {0, real(0.001)}}};
  dm.entries = {{10, 1, 4, 4}, {10, 2, 5, 4}, {10, 3, 6, 4}};
  dm.sx = {{11, 3, 3}, {12, 4, 6}, {13, 5, 5}, {14, 8, 6}, {15, 10, 7}};
  dm.pit_curve_table = {{{0, 1}, {0, 2}, 0}, {{0, real(0.5), 1}, {0, 1, 3}, 0}};
  dm.channels = {{25, true, 12, 1, 2, 1}, {25, true, 14, 1, 2, 1}};
  dm.vp_records = {{1, 1, 0, 1, 1}};
  dm.inlet_grade.assign(15, 0);
  dm.hx = {{7, 9, 3, 0, 7}, {8, 6, 7, 1, 9}};
  start();
  // The library's log: the inlets' one curve after the three pits, three SX cells, two HX.
  std::ifstream log(m.settings.log_base + ".velix.klf");
  const std::string o((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(o.find("Adding pit discharge curve number   4"), std::string::npos) << o;
  EXPECT_EQ(o.find("Adding pit discharge curve number   5"), std::string::npos);
  EXPECT_NE(o.find("Adding 3 sx connections"), std::string::npos);
  EXPECT_NE(o.find("Adding 2 Hx connections"), std::string::npos);
  // Every link cell lies inside the grid.
  EXPECT_EQ(o.find("WARNING: Sx cell"), std::string::npos) << o;
  EXPECT_EQ(o.find("WARNING: Hx cell"), std::string::npos) << o;
  EXPECT_EQ(dm.non_vp_sx, (std::vector<int>{1, 3, 5}));
}

}  // namespace
}  // namespace kivran::testing
