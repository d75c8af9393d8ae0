// A 1D node of 1 m2 (a nodal-area table of 1 m2 at every level, bed 9.0 m) fed by an inflow
// rising to a peak over 12 minutes and then stopped at once, through the program: drained
// by a 0.6 x 0.6 m box culvert or a 0.6 m pipe (inverts 10.0 to 9.0 over 20 m, an outfall
// held below them) at 0.5 m3/s peak and 5 s steps, or by an HX link to two 2D cells on its
// bed level at 0.12 m3/s and 1 s steps. The HX link's outflow at the node's last levels takes
// it past its bed, where its level is held: what holding it there adds to its storage is
// booked with the imposed levels ("H V In"), so the 1D account closes. The structures' flows
// are taken against what they do to the node's level over each step, so they drain it by
// steps that only now and then (and by precision) carry it past its bed; their account
// closes whether or not they do.
//
// By hand, the inflow is the ramp's volume, peak x 720 s / 2: 180 m3, or 43.2 m3.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct SmallNodeCase {
  const char* name;  // <drain>_<scheme>
  double inflow;     // m3, by hand
  bool reaches_bed;  // the drain takes the node past its bed
};

class SmallNodes : public ::testing::TestWithParam<SmallNodeCase> {};

TEST_P(SmallNodes, TheOneDAccountClosesWhenANodeIsDrainedPastItsBed) {
  const SmallNodeCase& c = GetParam();
  const ModelRun r = run_model("small_nodes", std::string(c.name) + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto mb = csv_columns(r.lines(std::string("results/") + c.name + "_MB1D.csv"));
  for (const char* col : {"H V In", "Q V In", "Vol Err", "Cum ME (%)", "Total Vol"}) ASSERT_EQ(mb.count(col), 1u) << col;
  // The inflow reaches the account once (the steps sample the ramp: within 1 %).
  EXPECT_NEAR(sum_of(mb.at("Q V In")), c.inflow, 0.01 * c.inflow);
  // The node was held at its bed, and what that added is in the account: more than 1 % of
  // the inflow (before, it was the account's error, 6 to 30 % of its ins and outs).
  if (c.reaches_bed) EXPECT_GT(sum_of(mb.at("H V In")), 0.01 * c.inflow);
  // Every report closes, and so does the whole run.
  for (const double e : mb.at("Vol Err")) EXPECT_LT(std::fabs(e), 1e-3 * c.inflow);
  EXPECT_LT(std::fabs(mb.at("Cum ME (%)").back()), 1.0);
  // The network ends nearly empty.
  EXPECT_LT(mb.at("Total Vol").back(), 0.01 * c.inflow);
}

INSTANTIATE_TEST_SUITE_P(Drains, SmallNodes,
                         ::testing::Values(SmallNodeCase{"culvert_classic", 180.0, false},
                                           SmallNodeCase{"culvert_grid", 180.0, false},
                                           SmallNodeCase{"pipe_classic", 180.0, false},
                                           SmallNodeCase{"pipe_grid", 180.0, false}, SmallNodeCase{"hx_classic", 43.2, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
