// The sloping channel as a quadtree model through the program: 60 m3/s into its head,
// 60 m wide, falling 1 in 1000 with Manning's n 0.030. After an hour its middle third flows
// at Manning's normal depth, 0.969 m from (n q / sqrt(S))^(3/5) with q = 1 m2/s, on every
// level: 20 m base cells at the banks, 10 m cells along the middle, 5 m cells over the middle
// third's middle.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

int level_at(double x, double y) {
  if (x > 140 && x < 260 && y > 22 && y < 38) return 3;
  if (x > 10 && x < 390 && y > 20 && y < 40) return 2;
  return 1;
}

struct Sampled {
  double sum = 0, worst = 0;
  int n = 0;
};

// The grid's points in the channel's middle third, by level: their mean and their largest
// relative departure from `expected`.
std::vector<Sampled> middle_third(const AscGrid& g, double cell, double expected) {
  std::vector<Sampled> s(4);
  for (int row = 0; row < g.rows; ++row)
    for (int col = 0; col < g.cols; ++col) {
      const double x = (col + 0.5) * cell, y = (g.rows - row - 0.5) * cell;
      if (x < 400.0 / 3 || x > 800.0 / 3 || y > 60) continue;
      const double v = g.v[static_cast<std::size_t>(row * g.cols + col)];
      Sampled& l = s[static_cast<std::size_t>(level_at(x, y))];
      l.sum += v;
      ++l.n;
      l.worst = std::max(l.worst, std::fabs(v / expected - 1));
    }
  return s;
}

TEST(QtNormalDepth, TheMiddleThirdFlowsAtManningsNormalDepth) {
  const ModelRun r = run_model("qt_normal_depth", "channel.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const double normal = std::pow(0.030 * 1.0 / std::sqrt(0.001), 0.6);
  ASSERT_NEAR(normal, 0.969, 0.0005);
  const AscGrid d = read_asc(r.file("grids/channel_d_001_00.asc"));
  const AscGrid q = read_asc(r.file("grids/channel_q_001_00.asc"));
  const std::vector<Sampled> sd = middle_third(d, 5, normal), sq = middle_third(q, 5, 1.0);
  for (int level = 1; level <= 3; ++level) {
    const Sampled &a = sd[static_cast<std::size_t>(level)], &b = sq[static_cast<std::size_t>(level)];
    ASSERT_GT(a.n, 0) << "level " << level;
    EXPECT_NEAR(a.sum / a.n, normal, 0.01 * normal) << "level " << level;
    EXPECT_NEAR(b.sum / b.n, 1.0, 0.01) << "level " << level;
    // The finer levels stand at it point by point; the base cells' points between their
    // centres and corners within 5 %.
    EXPECT_LT(a.worst, level == 1 ? 0.05 : 0.01) << "level " << level;
    EXPECT_LT(b.worst, level == 1 ? 0.06 : 0.02) << "level " << level;
  }
  // What comes in goes out: after the hour the channel holds its steady volume.
  const std::vector<std::vector<double>> mb = account_rows(r.lines("channel_MB_VELIX.csv"));
  ASSERT_FALSE(mb.empty());
  EXPECT_NEAR(mb.back()[kAccountTotal], mb[mb.size() - 2][kAccountTotal], 0.001 * mb.back()[kAccountTotal]);
}

}  // namespace
}  // namespace kivran::testing
