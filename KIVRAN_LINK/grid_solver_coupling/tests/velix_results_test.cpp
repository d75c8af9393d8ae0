// What the library returns at the end of a run: its instability counts located at their
// cells; and its plot-output series copied into the run's table: the dry-point rules of the
// level points, depths from levels at each point's own cell, and the extremes of the stored
// times only.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core_services_test.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_results.h"
#include "scripted_library.h"

namespace kivran::testing {
namespace {

namespace gsc = grid_solver_coupling;

commands::PoEntry entry(int type, int i, int j) {
  commands::PoEntry e;
  e.type = type, e.i1 = i, e.j1 = j;
  return e;
}

struct DryCase {
  int type, null_mode;
  real expected;  // for the level 5.001 over a bed at 5 (dry at a wet/dry depth of 0.002)
};

class PoCopyDry : public ::testing::TestWithParam<DryCase> {};

TEST_P(PoCopyDry, ADryLevelPointFollowsTheNullValueRule) {
  const DryCase c = GetParam();
  time_step::PoValueTable t;
  t.resize(4, 1);
  t.start(0.0);
  const std::vector<commands::PoEntry> objects{entry(c.type, 2, 3)};
  // The library reports a depth point's depth (0.001 m), the other points' level.
  const double v = c.type == 16 ? 0.001 : 5.001;
  const std::vector<double> lib{v, v, 0, 0};
  gsc::PoCopySettings s;
  s.row_length = 4, s.n_times = 2, s.interval_s = 60, s.null_mode = c.null_mode;
  gsc::velix_copy_plot_output(lib, s, objects, [](int, int) { return real(5); }, t);
  EXPECT_NEAR(t.at(1, 1), c.expected, 1e-4);
  EXPECT_NEAR(t.at(2, 1), c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Types, PoCopyDry,
                         ::testing::Values(DryCase{16, 0, 0}, DryCase{10, 0, real(5)}, DryCase{15, 0, real(5)},
                                           DryCase{11, 0, real(5)}, DryCase{18, 0, real(5)}, DryCase{10, 1, real(-99999)},
                                           DryCase{12, 0, real(-99999)}, DryCase{13, 0, real(-99999)},
                                           DryCase{11, 1, real(-99999)}, DryCase{16, 1, real(-99999)},
                                           DryCase{26, 0, real(5.001)}));  // a speed is not a level

TEST(PoCopy, DepthsAtEachPointsOwnCellAndExtremesOfTheStoredTimesOnly) {
  // Two points on a grid of 4 by 3 cells, off the diagonal, with beds that tell the cells
  // apart: the depth point's series is the library's depth at each time (its bed may move
  // during the run), the level point's its level.
  auto bed = [](int p, int) { return real(p == 1 ? 13 : 21); };  // (3, 1) -> 13, (1, 2) -> 21
  time_step::PoValueTable t;
  t.resize(6, 2);
  t.start(0.0);
  const std::vector<commands::PoEntry> objects{entry(16, 3, 1), entry(11, 1, 2)};
  // Row length 8: four stored times, then slots the library has not reached.
  const std::vector<double> lib{0.5, 1.0, 0.5, 1.0, 0, 0, 0, 0,  //
                                21.2, 21.05, 21.4, 21.1, 0, 0, 0, 0};
  gsc::PoCopySettings s;
  s.row_length = 8, s.n_times = 4, s.start_h = 1.0, s.interval_s = 1800;
  gsc::velix_copy_plot_output(lib, s, objects, bed, t);
  EXPECT_NEAR(t.at(1, 0), 1.0, 1e-9);
  EXPECT_NEAR(t.at(4, 0), 2.5, 1e-6);
  EXPECT_NEAR(t.at(1, 1), 0.5, 1e-5);
  EXPECT_NEAR(t.at(2, 1), 1.0, 1e-5);
  EXPECT_NEAR(t.at(2, 2), 21.05, 1e-5);
  // Depth: two equal minima and maxima, the first of each timed; nothing from the unreached slots.
  EXPECT_NEAR(t.at(t.minimum_slot(), 1), 0.5, 1e-5);
  EXPECT_NEAR(t.at(t.minimum_time_slot(), 1), 1.0, 1e-6);
  EXPECT_NEAR(t.at(t.maximum_slot(), 1), 1.0, 1e-5);
  EXPECT_NEAR(t.at(t.maximum_time_slot(), 1), 1.5, 1e-6);
  // Level: its minimum at the second time and maximum at the third.
  EXPECT_NEAR(t.at(t.minimum_slot(), 2), 21.05, 1e-5);
  EXPECT_NEAR(t.at(t.minimum_time_slot(), 2), 1.5, 1e-6);
  EXPECT_NEAR(t.at(t.maximum_slot(), 2), 21.4, 1e-5);
  EXPECT_NEAR(t.at(t.maximum_time_slot(), 2), 2.0, 1e-6);
}

// A level point that reports the null value when dry, over a bed that moves: each time is
// wet or dry over the bed of that time (5.299, 5.0, then 5.3 again), not over one bed.
TEST(PoCopy, ALevelIsWetOrDryOverTheBedOfItsOwnTime) {
  time_step::PoValueTable t;
  t.resize(4, 1);
  t.start(0.0);
  const std::vector<commands::PoEntry> objects{entry(12, 2, 3)};
  const std::vector<double> lib{5.3, 5.3, 5.3, 0};
  gsc::PoCopySettings s;
  s.row_length = 4, s.n_times = 3, s.interval_s = 60;
  std::vector<std::pair<int, int>> asked;
  const auto bed = [&asked](int p, int k) {
    asked.emplace_back(p, k);
    return real(k == 1 ? 5.299 : k == 2 ? 5.0 : 5.3);
  };
  gsc::velix_copy_plot_output(lib, s, objects, bed, t);
  EXPECT_NEAR(t.at(1, 1), -99999, 1e-3);
  EXPECT_NEAR(t.at(2, 1), 5.3, 1e-5);
  EXPECT_NEAR(t.at(3, 1), -99999, 1e-3);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}}));
}

TEST(PoCopy, AMinimumAtTheLastStoredTimeIsFoundAndTimed) {
  time_step::PoValueTable t;
  t.resize(3, 1);
  t.start(0.0);
  const std::vector<commands::PoEntry> objects{entry(26, 1, 1)};
  const std::vector<double> lib{0.4, 0.3, 0.1, 0, 0};
  gsc::PoCopySettings s;
  s.row_length = 5, s.n_times = 3, s.interval_s = 3600;
  gsc::velix_copy_plot_output(lib, s, objects, [](int, int) { return real(0); }, t);
  EXPECT_NEAR(t.at(t.minimum_slot(), 1), 0.1, 1e-6);
  EXPECT_NEAR(t.at(t.minimum_time_slot(), 1), 2.0, 1e-6);
}

class NanCountTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    scripted() = ScriptedLibrary{};
    gsc::solver_exchange() = scripted_exchange();
    // A grid of 5 by 4 (first index fastest): counts inside the window at (4, 2) and (2, 3),
    // one on the padding at (1, 1) that is not reported.
    gsc::solver_exchange().get_nan_count = [](int* c) {
      for (int k = 0; k < 20; ++k) c[k] = 0;
      c[0] = 9;
      c[3 + 1 * 5] = 2;
      c[1 + 2 * 5] = 5;
    };
  }
  gsc::NanCountGrid grid() const {
    gsc::NanCountGrid g;
    g.ni = 5, g.nj = 4, g.i1 = 2, g.i2 = 4, g.j1 = 2, g.j2 = 3;
    g.cell_text = [](int i, int j) { return "(" + std::to_string(i) + "," + std::to_string(j) + ")"; };
    return g;
  }
};

TEST_F(NanCountTest, EachCellWithCorrectionsIsReportedInColumnOrderWithTheTotal) {
  EXPECT_EQ(gsc::velix_receive_nan_counts(grid()), 7);
  const std::string o = out();
  const std::size_t first = o.find("WARNING 2550 - 2 instability timestep corrections recorded at cell (4,2).");
  const std::size_t second = o.find("WARNING 2550 - 5 instability timestep corrections recorded at cell (2,3).");
  ASSERT_NE(first, std::string::npos) << o;
  ASSERT_NE(second, std::string::npos) << o;
  EXPECT_LT(first, second);
  EXPECT_EQ(o.find("(1,1)"), std::string::npos);
  EXPECT_NE(o.find("Allocating 0Kb memory for temporary VELIX array containing any NaN locations..."),
            std::string::npos);
  EXPECT_NE(o.find("\nTotal number of High Control Numbers or NaNs (instabilities) causing a timestep correction "
                   "was 7.\n"),
            std::string::npos);
  EXPECT_NE(o.find("To see locations search for WARNING 2550 in .klf file or view _messages layer."),
            std::string::npos);
}

TEST_F(NanCountTest, ARunWithoutInstabilitiesShowsAZeroTotalAndNoPointer) {
  gsc::solver_exchange().get_nan_count = [](int* c) {
    for (int k = 0; k < 20; ++k) c[k] = 0;
  };
  EXPECT_EQ(gsc::velix_receive_nan_counts(grid()), 0);
  EXPECT_NE(out().find("causing a timestep correction was 0."), std::string::npos);
  EXPECT_EQ(out().find("To see locations"), std::string::npos);
}

// The maxima at the end: levels and their times of peak in hours; the level layer shows the
// ground where a cell was never wet; corners take the mean of their ever-wet cells only. A
// grid of 5 by 4 (first index fastest) with the window of columns 2-4 and rows 2-3.
TEST_F(NanCountTest, MaximaReachTheirFieldsInHoursAndCornersMeanTheirWetCells) {
  gsc::solver_exchange().get_maximums = [](real* level, real* time) {
    for (int k = 0; k < 20; ++k) level[k] = real(-1e37), time[k] = real(-1e37);
    level[1 + 1 * 5] = real(5.5), time[1 + 1 * 5] = real(1800);  // (2, 2)
    level[2 + 1 * 5] = real(5.25), time[2 + 1 * 5] = real(5400);  // (3, 2)
  };
  std::vector<real> level(20), time(20);
  gsc::velix_receive_maxima(level, time);
  EXPECT_NE(out().find("\nReceiving Maximum Water Levels and Times of Peak Levels from VELIX Solver...\nFinished.\n"),
            std::string::npos)
      << out();
  EXPECT_EQ(time[1 + 1 * 5], real(0.5));
  EXPECT_EQ(time[2 + 1 * 5], real(1.5));

  const std::vector<real> zc(20, real(-5));  // a bed at 5 m, kept positive down
  std::vector<real> u(20, 0), v(20, 0);
  u[1 + 1 * 5] = 3, v[1 + 1 * 5] = 4;       // (2, 2)
  u[2 + 1 * 5] = 1, v[2 + 1 * 5] = 0;       // (3, 2)
  u[3 + 2 * 5] = 9, v[3 + 2 * 5] = 9;       // (4, 3): never wet
  gsc::MaximaGrid g;
  g.ni = 5, g.nj = 4, g.i1 = 2, g.i2 = 4, g.j1 = 2, g.j2 = 3;
  // The grids are the caller's: they start with other values, which every cell and corner
  // takes its own over, except the corners' components where the mean is zero.
  std::vector<logical4> wet(20, 7);
  std::vector<real> out(6 * 20, real(99)), cu(20, real(-3)), cv(20, real(-3));
  const auto part = [&](std::size_t p) { return std::span<real>(out).subspan(p * 20, 20); };
  const gsc::MaximumFields f{wet, part(0), part(1), part(2), part(3), part(4), cu, cv};
  gsc::velix_maximum_fields(g, zc, level, u, v, f);
  EXPECT_EQ(f.wet_ever[1 + 1 * 5], kTrue4);
  EXPECT_EQ(f.wet_ever[3 + 2 * 5], kFalse4);
  EXPECT_EQ(f.level[1 + 1 * 5], real(5.5));
  EXPECT_EQ(f.level[3 + 2 * 5], real(5));  // the ground
  EXPECT_NEAR(f.cell_speed[1 + 1 * 5], 5.0, 1e-6);
  EXPECT_NEAR(f.cell_direction[1 + 1 * 5], std::atan2(4.0, 3.0), 1e-6);
  EXPECT_EQ(f.cell_speed[4 + 3 * 5], real(0));
  // Corner (2, 2) lies between cells (2, 2), (3, 2), (2, 3), (3, 3): the two wet ones count.
  EXPECT_EQ(f.corner_u[1 + 1 * 5], real(2));
  EXPECT_EQ(f.corner_v[1 + 1 * 5], real(2));
  EXPECT_NEAR(f.corner_speed[1 + 1 * 5], std::sqrt(8.0), 1e-6);
  // Corner (1, 1) sees only cell (2, 2) of the window; corner (3, 3) none that was wet.
  EXPECT_EQ(f.corner_u[0], real(3));
  EXPECT_EQ(f.corner_speed[2 + 2 * 5], real(0));
  EXPECT_EQ(f.corner_u[2 + 2 * 5], real(-3));
  EXPECT_EQ(f.cell_direction[0], real(0));
}

TEST_F(NanCountTest, TimeOutputCutoffsArriveInHoursThresholdByThreshold) {
  gsc::solver_exchange().get_hazard_exceedance = [](int* k, real* first, real* duration) {
    for (int c = 0; c < 20; ++c) first[c] = real(900 * *k), duration[c] = real(1800 * *k);
  };
  std::vector<std::pair<real, real>> got;
  gsc::velix_receive_time_cutoffs(2, 20, [&](int, std::span<const real> f, std::span<const real> d) {
    got.emplace_back(f[7], d[7]);
  });
  EXPECT_EQ(got, (std::vector<std::pair<real, real>>{{real(0.25), real(0.5)}, {real(0.5), real(1)}}));
  EXPECT_NE(out().find("\nReceiving Time Output Cutoff Times and Durations from VELIX Solver...\nFinished.\n"),
            std::string::npos);
  // Without thresholds nothing is received or written.
  const std::size_t before = out().size();
  gsc::velix_receive_time_cutoffs(0, 20, nullptr);
  EXPECT_EQ(out().size(), before);
}

TEST(WorkloadBalance, EachWeightScaledByTheMeanLoadOverItsOwn) {
  const std::vector<double> loads{3, 1}, weights{1, 1};
  EXPECT_EQ(gsc::velix_workload_balance_line(loads, weights),
            "VELIX Suggested workload balance VELIX Device Split == 0.6667, 2.");
  // A device without load has no suggestion.
  EXPECT_EQ(gsc::velix_workload_balance_line(std::vector<double>{2, 0}, weights),
            "VELIX Suggested workload balance VELIX Device Split == 0.5");
}

TEST(PoCopy, PlotOutputTimesPassedByATime) {
  EXPECT_EQ(gsc::po_times_until(0.5, 0.0, 60), 31);
  EXPECT_EQ(gsc::po_times_until(0.0, 0.0, 60), 1);
  EXPECT_EQ(gsc::po_times_until(0.4, 0.5, 60), 0);
  EXPECT_EQ(gsc::po_times_until(1.0, 0.0, 0), 0);
}

}  // namespace
}  // namespace kivran::testing
