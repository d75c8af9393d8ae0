// The pair of stress grids around the time, at the start and as time passes; and the 1D
// instability report of the solver couplings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_solver/half_step.h"
#include "classic_solver/stress_grids.h"
#include "core_services_test.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

struct Pair {
  std::vector<real> px = std::vector<real>(4), py = std::vector<real>(4), nx = std::vector<real>(4),
                    ny = std::vector<real>(4);
  cs::StressGridPair grids() { return {px, py, nx, ny}; }
};

// Grid k holds k in x and 10 k in y; its time is the k-th of the list.
struct Loader {
  std::vector<double> times{0.0, 1.0, 2.0};
  std::vector<int> loaded;
  cs::StressGridLoader fn() {
    return [this](int k, double& t, std::span<real> x, std::span<real> y) {
      loaded.push_back(k);
      ASSERT_GE(k, 1);
      ASSERT_LE(k, static_cast<int>(times.size())) << "a grid the file does not have";
      t = times[static_cast<std::size_t>(k - 1)];
      std::fill(x.begin(), x.end(), real(k));
      std::fill(y.begin(), y.end(), real(10 * k));
    };
  }
};

struct StartCase {
  double t;
  int behind, ahead;
};

// A start between two grid times pairs the grids around it; after the last time the last
// grid is held, never a grid past the list.
TEST(StressGrids, TheStartPairsTheGridsAroundIt) {
  const StartCase cases[] = {{0.0, 1, 2}, {-1.0, 1, 2}, {1.0, 2, 3}, {0.5, 1, 2}, {1.5, 2, 3}, {2.0, 3, 3}, {2.5, 3, 3}};
  for (const StartCase& c : cases) {
    Loader l;
    Pair p;
    cs::StressClock clock;
    cs::update_tau_grids(c.t, true, l.times, clock, p.grids(), l.fn());
    EXPECT_EQ(l.loaded, (std::vector<int>{c.behind, c.ahead})) << c.t;
    EXPECT_EQ(clock.index, c.ahead) << c.t;
    EXPECT_TRUE(clock.new_grid);
    EXPECT_EQ(p.px[0], real(c.behind));
    EXPECT_EQ(p.ny[3], real(10 * c.ahead));
    EXPECT_DOUBLE_EQ(clock.previous_time, l.times[static_cast<std::size_t>(c.behind - 1)]);
    EXPECT_DOUBLE_EQ(clock.next_time, l.times[static_cast<std::size_t>(c.ahead - 1)]);
  }
}

TEST(StressGrids, TimePassingTheGridAheadMovesThePairOn) {
  Loader l;
  Pair p;
  cs::StressClock clock;
  cs::update_tau_grids(0.0, true, l.times, clock, p.grids(), l.fn());
  clock.new_grid = false;
  cs::update_tau_grids(0.9, false, l.times, clock, p.grids(), l.fn());
  EXPECT_FALSE(clock.new_grid);
  EXPECT_EQ(l.loaded.size(), 2u) << "nothing loaded before the grid ahead is passed";
  cs::update_tau_grids(1.5, false, l.times, clock, p.grids(), l.fn());
  EXPECT_TRUE(clock.new_grid);
  EXPECT_EQ(clock.index, 3);
  EXPECT_EQ(p.px[1], real(2)) << "the old grid ahead is behind now";
  EXPECT_EQ(p.nx[1], real(3));
  EXPECT_DOUBLE_EQ(clock.previous_time, 1.0);
  EXPECT_DOUBLE_EQ(clock.next_time, 2.0);
  // A flag the caller left set shifts again: both grids are then the same.
  cs::update_tau_grids(1.6, false, l.times, clock, p.grids(), l.fn());
  EXPECT_EQ(p.px[2], real(3));
  EXPECT_EQ(p.nx[2], real(3));
}

class OneDStatus : public CoreServicesTest {};

TEST_F(OneDStatus, OnlyAnUnstableStepIsReported) {
  std::int32_t stop = 0;
  EXPECT_FALSE(cs::report_1d_unstable(0, stop));
  EXPECT_FALSE(cs::report_1d_unstable(2, stop));
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(out(), "");
  EXPECT_TRUE(cs::report_1d_unstable(1, stop));
  EXPECT_TRUE(cs::flag_set(stop));
  EXPECT_NE(out().find("\n\nERROR 2203 - 1D KIVRAN (JOLDA) domain unstable."), std::string::npos) << out();
}

}  // namespace
}  // namespace kivran::testing
