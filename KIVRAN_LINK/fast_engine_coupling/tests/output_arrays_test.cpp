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
constexpr double kWetDry = 0.0625;  // exact in either precision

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
  EXPECT_NEAR(out.speed[kGrid.at(2, 2)], 22 * std::sqrt(2.0), 1e-4);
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
      if (i != 3 || j != 2) {
        EXPECT_DOUBLE_EQ(at(h, i, j), real(11)) << i << "," << j;
      }
  EXPECT_NE(console().find("WL Check: Cells = 1  Average = -0.5  Max = 0.  Min = -0.5"), std::string::npos)
      << console();
  EXPECT_NE(console().find("WL Check: Cells = 1  Average = -0.25  Max = 0.  Min = -0.25"), std::string::npos);

  // A cell on a step whose mean with its low neighbours would leave it at or below its
  // wet/dry depth is left alone, and the pass still reports, with no cell.
  at(zc, 2, 2) = at(zc, 4, 2) = real(-9);
  at(h, 2, 2) = at(h, 4, 2) = real(9.5);
  at(h, 3, 2) = real(10.1);
  clear_console();
  fec::smooth_levels(kGrid, 1, zc, h, kWetDry, out);
  EXPECT_DOUBLE_EQ(at(h, 3, 2), real(10.1));
  EXPECT_NE(console().find("WL Check: Cells = 0  Average = 0.  Max = 0.  Min = 0."), std::string::npos) << console();
}

// The library's series of a flow line's parts made into the line's values: flows from its
// faces' series with their weights, structure levels from the depths of its level cells
// over the bed at the cell each depth was sampled, -99999 where no such cell is wet and
// for the flow area of a line with faces.
TEST_F(FastEngineOutputArrays, FlowLinesTakeTheirPartsSeries) {
  // Locations: a level point at (2, 2); line 1's flow, upstream level and flow area; its
  // parts: a u face, a v face and a level cell at (4, 3).
  std::vector<commands::PoEntry> objects(7);
  objects[0].type = 10, objects[0].i1 = 2, objects[0].j1 = 2;
  for (int p : {1, 2, 3}) objects[static_cast<std::size_t>(p)].i1 = -1;
  objects[1].type = 30, objects[2].type = 12, objects[3].type = 36;
  objects[4].type = 31, objects[4].i1 = 3, objects[4].j1 = 2;
  objects[5].type = 32, objects[5].i1 = 3, objects[5].j1 = 3;
  objects[6].type = 10, objects[6].i1 = 4, objects[6].j1 = 3;
  std::vector<commands::FlowlineRecord> lines(1);
  lines[0].n_elements = 4;
  lines[0].elements.resize(4);
  lines[0].elements[0].kind = commands::kElementUFace, lines[0].elements[0].entry = 5, lines[0].elements[0].u_flow = 2;
  lines[0].elements[1].kind = commands::kElementVFace, lines[0].elements[1].entry = 6, lines[0].elements[1].v_flow = -1;
  lines[0].elements[2].kind = commands::kElementUCompanion, lines[0].elements[2].entry = 5;
  lines[0].elements[3].kind = commands::kElementCell, lines[0].elements[3].entry = 7;
  at(zc, 2, 2) = real(-9), at(zc, 4, 3) = real(-8);  // beds at 9 m and 8 m
  // Two times each: depth 0.5 then 0; face flows 1.5 and 0.5 then 1 and 1; cell depth 0.4
  // then dry.
  std::vector<real> series{0.5, 0, 0, 0, 0, 0, 0, 0, 1.5, 1, 0.5, 1, 0.4, 0.005};
  fec::convert_plot_output(series, 2, 2, objects, lines, kGrid, zc, kWetDry);
  EXPECT_DOUBLE_EQ(series[0], real(9.5));
  EXPECT_DOUBLE_EQ(series[1], real(9.0));
  EXPECT_DOUBLE_EQ(series[2], real(2 * 1.5 - 0.5));
  EXPECT_DOUBLE_EQ(series[3], real(2 * 1 - 1));
  EXPECT_NEAR(series[4], 8.4, 1e-6);  // the level cell's own bed, not the line's
  EXPECT_DOUBLE_EQ(series[5], real(-99999));
  EXPECT_DOUBLE_EQ(series[6], real(-99999));
  EXPECT_DOUBLE_EQ(series[7], real(-99999));
  // The cell's own series becomes its level.
  EXPECT_NEAR(series[12], 8.4, 1e-6);
}

TEST(FastEnginePlotOutputTimes, CountedWholeBeforeTheFirst) {
  // 0 to 1 h every 10 minutes: 7 times, at most the 8 the run allows.
  EXPECT_EQ(fec::plot_output_times_recorded(1.0, 0.0, 600, 8), 7);
  EXPECT_EQ(fec::plot_output_times_recorded(1.0, 0.0, 600, 5), 5);
  // A start later than the end by less than an interval records one time, by one or more none.
  EXPECT_EQ(fec::plot_output_times_recorded(1.0, 1.1, 600, 8), 1);
  EXPECT_LE(fec::plot_output_times_recorded(1.0, 1.2, 600, 8), 0);
}

}  // namespace
}  // namespace kivran::testing
