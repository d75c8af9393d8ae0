// A QT line without its "A" flag in a model with a 1D network of its own: the pond of the
// grated pit (30 x 30 m, bed 10.0, filled to 10.6 m, drained by its pit into a pipe to a low
// outfall) also takes 0.5 m3/s through a QT line on its west side, whose cells take the flow.
// The line's node is generated after the network's three and stepped with them, carrying none
// of it; it stays out of the 1D results, since the model does not reveal generated nodes.
//
// By hand: over the hour the line brings 0.5 x 3600 = 1800 m3, 5 m3 in each 10 s interval
// of the account.

#include <gtest/gtest.h>

#include <cmath>

#include "kivran_testing.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr double kFlow = 0.5, kInterval = 10.0;

TEST(NodeQtLinked, TheLinesFlowReachesThePondBesideThePitsNetwork) {
  const ModelRun r = run_model("node_qt_linked", "model/pond.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("model/results/pond_MB.csv"));
  ASSERT_EQ(mb.at("Time (h)").size(), 361u);
  const std::vector<double>& in = mb.at("Q Vol In");
  for (std::size_t k = 1; k < in.size(); ++k) EXPECT_NEAR(in[k], kFlow * kInterval, 0.01 * kFlow * kInterval) << k;
  EXPECT_NEAR(sum_of(mb.at("Tot Vol In")), kFlow * 3600.0, 0.01 * kFlow * 3600.0);
  // Nothing crosses a level boundary.
  EXPECT_LT(sum_of(mb.at("H Vol In")), 1.0);
  EXPECT_LT(std::fabs(mb.at("Cum ME (%)").back()), 0.5);

  // The network's results show its own nodes, the pit still draining the pond.
  std::map<std::string, std::vector<double>> h = csv_columns(r.lines("model/results/plot/csv/pond_1d_H.csv"));
  EXPECT_EQ(h.count("H ZZ00000001 [pond]"), 0u);
  ASSERT_EQ(h.count("H PIT1.1 [pond]"), 1u);
  EXPECT_GT(h.at("H PIT1.1 [pond]")[1], 10.3);
}

}  // namespace
}  // namespace kivran::testing
