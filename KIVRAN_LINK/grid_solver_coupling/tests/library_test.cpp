// The hand-over into the grid solver library itself: what it pulls back after the pre-run
// is what the engine holds (elevations with the library's sign, start depths, face n), and
// after a step its plot-output values are the levels at their cells.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control_passes/run_logs.h"
#include "core_services_test.h"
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

TEST_F(LibraryHandOver, PulledFieldsAndPlotOutputAreTheEngines) {
  std::vector<real> zc(kCells), zu(kCells), zv(kCells), zh(kCells), h(kCells, real(10.6)), d(kCells), u(kCells),
      v(kCells), fr(kCells, real(1.0 / (0.03 * 0.03))), wu(kCells), wv(kCells);
  std::vector<std::int32_t> code(kCells, 1);
  // A bed rising along both indices, held as depths below datum: wet low, dry high.
  for (int j = 1; j <= kNj; ++j)
    for (int i = 1; i <= kNi; ++i) {
      const real bed = real(10) + real(0.1) * real(i) + real(0.05) * real(j);
      zc[at(i, j)] = zu[at(i, j)] = zv[at(i, j)] = zh[at(i, j)] = -bed;
    }
  gsc::VelixModel m;
  gsc::VelixSettings& s = m.settings;
  s.cell_size[0] = s.cell_size[1] = 10;
  s.cpu_threads = 1;
  // The library writes its log and time-step history beside this base name.
  s.log_base = (scratch_dir() / "m01").string();
  s.plot_output_times = 2;
  s.plot_output_interval = 60;
  gsc::VelixDomain& dm = m.domain;
  dm.ni = kNi, dm.nj = kNj, dm.i1 = 3, dm.i2 = kNi - 2, dm.j1 = 3, dm.j2 = kNj - 2;
  dm.dx = dm.dy = 10;
  dm.zc = zc, dm.zu = zu, dm.zv = zv, dm.zh = zh, dm.h = h, dm.d = d, dm.u = u, dm.v = v;
  dm.code = code;
  dm.face_resistance_u = fr, dm.face_resistance_v = fr, dm.face_work_u = wu, dm.face_work_v = wv;
  // A wet cell and a dry one, off the diagonal.
  dm.po_i = {3, 9}, dm.po_j = {4, 7}, dm.po_kind = {10, 10};
  gsc::velix_initialise_model(m);
  gsc::SolverExchange& x = gsc::solver_exchange();
  std::vector<real> elevations(zc);
  for (real& z : elevations) z = -z;
  int err = -1;
  x.pre_run(elevations.data(), &err);
  ASSERT_EQ(err, 0);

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
  const int times = s.plot_output_times + 5;
  std::vector<double> po(static_cast<std::size_t>(2 * times), 0.0);
  double t_end = 1.0, t_max = 0.0, dt_run = -1.0;
  x.run_model(&t_end, po.data(), &t_max, &dt_run, &err);
  ASSERT_EQ(err, 0);
  x.pull_huv(ph.data(), pu.data(), pv.data());
  for (int p = 0; p < 2; ++p) {
    const std::size_t e = at(dm.po_i[static_cast<std::size_t>(p)], dm.po_j[static_cast<std::size_t>(p)]);
    EXPECT_NEAR(po[static_cast<std::size_t>(p * times)], static_cast<double>(pzc[e] + ph[e]), 2e-4) << p;
  }
  EXPECT_NEAR(po[0], 10.6, 2e-3);
  EXPECT_NEAR(po[static_cast<std::size_t>(times)], 10 + 0.9 + 0.35 + 0.0019, 2e-4);
}

}  // namespace
}  // namespace kivran::testing
