// A channel 400 m long and 60 m wide, falling 1 in 100, fed 60 m3/s (1 m2/s) at its head, on a
// bed whose Manning's n falls with depth as a three-point table of its materials file gives:
// n = 0.06 - 0.04 h between 0 and 1.2 m (the table's n is linear between its points, so the
// law holds exactly). Manning's normal depth at q = 1 m2/s by hand is 0.557 m (a constant n
// of 0.03 gives 0.486 m); the same table with every n doubled gives 0.741 m. Run on the
// classic scheme, the grid solver and the quadtree for an hour from dry, the channel's
// middle stands at the table's depth on each of them, each table at its own depth. (On the
// classic scheme a table read from a file once left the material at its constant n.)

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <tuple>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// Manning's normal depth of q (m2/s) on slope S under n(h) = n0 - k h, by bisection.
double normal_depth(double n0, double k, double q = 1.0, double slope = 0.01) {
  double lo = 0.01, hi = 1.2;
  for (int i = 0; i < 100; ++i) {
    const double h = (lo + hi) / 2;
    (std::pow(h, 5.0 / 3.0) * std::sqrt(slope) / (n0 - k * h) > q ? hi : lo) = h;
  }
  return (lo + hi) / 2;
}

using Case = std::tuple<const char*, bool>;  // the scheme's control file, the doubled table

class NDepthChannel : public ::testing::TestWithParam<Case> {};

TEST_P(NDepthChannel, TheChannelStandsAtTheNormalDepthOfItsTable) {
  const auto [scheme, doubled] = GetParam();
  const std::string name = std::string(scheme) + (doubled ? "_doubled" : "");
  const fs::path dir = scratch_dir() / ("n_depth_channel_" + name);
  fs::copy(data_dir() / "n_depth_channel", dir, fs::copy_options::recursive);
  if (doubled) fs::copy_file(dir / "materials_double.csv", dir / "materials.csv", fs::copy_options::overwrite_existing);
  const ModelRun r = run_model_in(dir, std::string(scheme) + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find(std::string("Read n vs depth table in ") + (dir / (doubled ? "n_table_double.csv" : "n_table.csv")).string()),
            std::string::npos);
  const double expected = doubled ? normal_depth(0.12, 0.08) : normal_depth(0.06, 0.04);
  ASSERT_NEAR(expected, doubled ? 0.741 : 0.557, 0.0005);
  // The channel from 100 to 235 m across its middle 20 m (the quadtree's finer levels): clear
  // of the inflow at its head, of the foot's line and of the standing ripple (some 8 %) that
  // this fast flow (Froude number 0.77) shows on the quadtree just upstream of the downstream
  // edge of its 5 m level at 260 m.
  const AscGrid d = read_asc(r.file(std::string("grids/") + scheme + "_d_001_00.asc"));
  double sum = 0, worst = 0;
  int n = 0;
  for (double x = 102.5; x < 235; x += 10)
    for (double y : {22.5, 27.5, 32.5, 37.5}) {
      const double v = d.at(x, y);
      ASSERT_GT(v, 0) << x << "," << y;
      sum += v, ++n;
      worst = std::max(worst, std::fabs(v / expected - 1));
    }
  EXPECT_NEAR(sum / n, expected, 0.01 * expected);
  EXPECT_LT(worst, 0.03);
  // Far from the constant n's depth: the table is what the bed resists with.
  EXPECT_GT(std::fabs(sum / n - std::pow(0.03 / std::sqrt(0.01), 0.6)), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NDepthChannel,
                         ::testing::Combine(::testing::Values("classic", "grid", "qt"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(std::get<0>(i.param)) + (std::get<1>(i.param) ? "Doubled" : "");
                         });

}  // namespace
}  // namespace kivran::testing
