// A grated pit draining a pond through the program: the pond (30 x 30 m, bed 10.0) stands at
// 10.6 m over a Q pit on the upstream end of a 0.6 m pipe that runs free to an outfall held
// below its invert. The pit's curve ("Grate") rises to 0.2 m3/s at 0.3 m; past that depth the
// pit flows as an orifice of the curve's entry width, 0.9 m.
//
// By hand, with the pond's depth y over the pit and the outlet pipe's width and depth a = b =
// 0.6 (half their product c = 0.18): the head on the pit is x = y + c for y >= c, else
// sqrt(2 y a b); within the curve's last depth (0.3 m) the flow is the curve's at x, beyond it
// 0.9 x 0.4 x 0.3 x sqrt(2 g (x - 0.12)). So the pond's first 0.475 m drain as an orifice
// (0.389 m3/s at the start), the last 0.125 m on the curve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kivran_testing.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

double pit_flow_by_hand(double y) {
  constexpr double a = 0.6, b = 0.6, c = a * b / 2, last = 0.3, width = 0.9, g = 9.81;
  if (y <= 0.0) return 0.0;
  const double x = y >= c ? y + c : std::sqrt(2 * y * a * b);
  if (x > last) return width * 0.4 * last * std::sqrt(2 * g * (x - 0.4 * last));
  // The curve: (0, 0), (0.1, 0.05), (0.3, 0.2).
  return x <= 0.1 ? 0.5 * x : 0.05 + (x - 0.1) * 0.75;
}

TEST(OneDPitOrifice, ThePitLeavesItsCurveForOrificeFlowAboveItsLastDepth) {
  const ModelRun r = run_model("one_d_pit_orifice", "model/pond.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto h = csv_columns(r.lines("model/results/plot/csv/pond_1d_H.csv"));
  const auto q = csv_columns(r.lines("model/results/plot/csv/pond_1d_Q.csv"));
  ASSERT_EQ(h.count("H PIT1.1 [pond]"), 1u);
  ASSERT_EQ(q.count("Q PIT1 [pond]"), 1u);
  const std::vector<double>& pond = h.at("H PIT1.1 [pond]");
  const std::vector<double>& flow = q.at("Q PIT1 [pond]");
  ASSERT_EQ(pond.size(), flow.size());
  ASSERT_EQ(pond.size(), 361u);  // every 10 s of the hour
  int orifice = 0, curve = 0;
  for (std::size_t k = 1; k < pond.size(); ++k) {
    const double y = pond[k] - 10.0;
    if (y < 0.01) continue;
    EXPECT_NEAR(flow[k], pit_flow_by_hand(y), 0.02 * pit_flow_by_hand(y) + 0.005) << "depth " << y;
    (y > 0.125 ? orifice : curve) += 1;
  }
  // Both regimes are crossed: most of the pond drains as an orifice.
  EXPECT_GT(orifice, 50);
  EXPECT_GT(curve, 10);
  // Its largest flow is the orifice's under the full pond, 0.6 m deep.
  EXPECT_NEAR(*std::max_element(flow.begin(), flow.end()), pit_flow_by_hand(0.6), 0.005);

  // The 1D output file lists the pit with the width its orifice flow takes (the curve's entry
  // width), beside its ground (the cell's 10.0 and its 0.002 wet/dry depth), the bed of the
  // node below it, its own width and area, its width multiplier and its curve.
  const std::vector<std::string> jof = r.lines("model/results/pond.jof");
  const auto heading = std::find(jof.begin(), jof.end(), "          Q PIT DATA");
  ASSERT_NE(heading, jof.end()) << r.text("model/results/pond.jof");
  ASSERT_GT(jof.end() - heading, 5);
  EXPECT_EQ(heading[5], "             PIT1   Channel    1    10.002     8.999     1.003     1.000      0.25       0.900"
                        "       1.000    Grate");
}

}  // namespace
}  // namespace kivran::testing
