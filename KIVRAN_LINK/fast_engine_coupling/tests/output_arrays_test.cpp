// The fast engine's output arrays on a small grid: wet cells and centre velocities in both
// forms of the defaults (the earlier form is refused by the control file's checks for this
// solver, so only a fixture reaches it), and the level smoothing pass by pass.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control_passes/run_logs.h"
#include "core_services_test.h"
#include "fast_engine_coupling/finalise.h"

namespace kivran::testing {
namespace {

namespace fec = fast_engine_coupling;

// Five cells along the first index, four along the second; the window is 2..4 by 2..3.
constexpr int kNi = 5, kNj = 4;
const fec::FastGrid kGrid{kNi, kNj, 2, 4, 2, 3};
constexpr double kWetDry = 0.01;

class FastEngineOutputArrays : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    control_passes::run_logs().reset();
    zc.assign(kGrid.cells(), real(-10));  // bed at 10 m
    h.assign(kGrid.cells(), real(11));
    u.assign(kGrid.cells(), real(0));
    v.assign(kGrid.cells(), real(0));
    for (int j = 1; j <= kNj; ++j)
      for (int i = 1; i <= kNi; ++i) {
        u[kGrid.at(i, j)] = static_cast<real>(i + 10 * j);
        v[kGrid.at(i, j)] = static_cast<real>(-(i + 10 * j));
      }
  }
  real& at(std::vector<real>& f, int i, int j) { return f[kGrid.at(i, j)]; }
  std::string console() const { return out_.str(); }
  void clear_console() { out_.str(""); }
  std::vector<real> zc, h, u, v;
};

TEST_F(FastEngineOutputArrays, CentreVelocitiesInBothForms) {
  // A cell exactly at the wet/dry depth is dry; a wet cell at rest has no speed or direction.
  at(h, 3, 2) = real(10 + kWetDry);
  at(u, 4, 3) = real(1e-7), at(v, 4, 3) = real(-1e-7);
  fec::OutputArrays out;
  std::int64_t wet = 0;
  fec::pre_write(kGrid, zc, h, u, v, kWetDry, true, out, wet);
  EXPECT_EQ(wet, 5);
  EXPECT_EQ(out.wet[kGrid.at(3, 2)], 0);
  EXPECT_EQ(out.wet[kGrid.at(1, 1)], 0);  // outside the window
  EXPECT_EQ(out.speed[kGrid.at(4, 3)], real(0));
  EXPECT_EQ(out.direction[kGrid.at(4, 3)], real(0));
  EXPECT_NEAR(out.speed[kGrid.at(2, 2)], 22 * std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(out.direction[kGrid.at(2, 2)], std::atan2(-22.0, 22.0), 1e-6);
  // A wet cell's components are the means over its faces; the dry cell takes its far faces'.
  EXPECT_DOUBLE_EQ(out.up[kGrid.at(2, 2)], (u[kGrid.at(2, 2)] + u[kGrid.at(2, 3)]) / 2);
  EXPECT_DOUBLE_EQ(out.vp[kGrid.at(2, 2)], (v[kGrid.at(2, 2)] + v[kGrid.at(3, 2)]) / 2);
  EXPECT_DOUBLE_EQ(out.up[kGrid.at(3, 2)], u[kGrid.at(3, 3)]);
  EXPECT_DOUBLE_EQ(out.vp[kGrid.at(3, 2)], v[kGrid.at(4, 2)]);

  // The earlier form: the window's last cells along each index keep their own face value,
  // and what it does not write keeps the value it had.
  fec::OutputArrays old;
  old.up.assign(kGrid.cells(), real(-5));
  old.vp.assign(kGrid.cells(), real(-5));
  wet = 0;
  fec::pre_write(kGrid, zc, h, u, v, kWetDry, false, old, wet);
  EXPECT_EQ(wet, 5);
  EXPECT_DOUBLE_EQ(old.up[kGrid.at(3, 2)], (u[kGrid.at(3, 2)] + u[kGrid.at(3, 3)]) / 2);  // dry cells too
  EXPECT_DOUBLE_EQ(old.vp[kGrid.at(3, 2)], (v[kGrid.at(3, 2)] + v[kGrid.at(4, 2)]) / 2);
  EXPECT_DOUBLE_EQ(old.up[kGrid.at(3, 3)], u[kGrid.at(3, 3)]);  // last along the second index
  EXPECT_DOUBLE_EQ(old.vp[kGrid.at(4, 2)], v[kGrid.at(4, 2)]);  // last along the first
  EXPECT_DOUBLE_EQ(old.up[kGrid.at(4, 2)], real(-5));
  EXPECT_DOUBLE_EQ(old.vp[kGrid.at(2, 3)], real(-5));
  EXPECT_DOUBLE_EQ(old.up[kGrid.at(4, 3)], u[kGrid.at(4, 3)]);
  EXPECT_DOUBLE_EQ(old.vp[kGrid.at(4, 3)], v[kGrid.at(4, 3)]);
  EXPECT_DOUBLE_EQ(old.up[kGrid.at(1, 1)], real(-5));
}

TEST_F(FastEngineOutputArrays, SmoothingPullsOutstandingLevelsPassByPass) {
  // A spike at (3, 2) stands above its neighbours along the first index only (the second
  // index's neighbour (3, 1) is outside the window).
  at(h, 3, 2) = real(12);
  fec::OutputArrays out;
  fec::smooth_levels(kGrid, 2, zc, h, kWetDry, out);
  // First pass: (11 + 11 + 2 * 12) / 4 = 11.5; the second starts from it: 11.25.
  EXPECT_DOUBLE_EQ(at(h, 3, 2), real(11.25));
  for (int j = 2; j <= 3; ++j)
    for (int i = 2; i <= 4; ++i)
      if (i != 3 || j != 2) EXPECT_DOUBLE_EQ(at(h, i, j), real(11)) << i << "," << j;
  EXPECT_NE(console().find("WL Check: Cells = 1  Average = -0.5  Max = 0.  Min = -0.5"), std::string::npos)
      << console();
  EXPECT_NE(console().find("WL Check: Cells = 1  Average = -0.25  Max = 0.  Min = -0.25"), std::string::npos);

  // A cell on a step whose mean with its low neighbours would leave it at or below its
  // wet/dry depth is left alone, and the pass still reports, with no cell.
  at(zc, 2, 2) = at(zc, 4, 2) = real(-9);
  at(h, 2, 2) = at(h, 4, 2) = real(9.5);
  at(h, 3, 2) = real(10.02);
  clear_console();
  fec::smooth_levels(kGrid, 1, zc, h, kWetDry, out);
  EXPECT_DOUBLE_EQ(at(h, 3, 2), real(10.02));
  EXPECT_NE(console().find("WL Check: Cells = 0  Average = 0.  Max = 0.  Min = 0."), std::string::npos) << console();
}

}  // namespace
}  // namespace kivran::testing
