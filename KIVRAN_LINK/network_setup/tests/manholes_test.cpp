// Manholes at a junction M of an inlet pipe from U and an outlet pipe to D under the current
// defaults (CJR, Method C, side clearance 0.3, minimum dimension 1.05): the type chosen by
// size and parallels, the flow width and plan area worked by hand, an open channel at a given
// manhole, the exit coefficient's warning, inlets above the outlet and the deflection angles.

#include "network_setup/manholes.h"

#include <gtest/gtest.h>

#include "network_reader/jolda_options.h"
#include "../../network_reader/tests/small_network.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

class Manholes : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    nr::jolda_options().reset();
  }
  // P1 U->M (inlet), P2 M->D (outlet); `parallel` adds a second inlet beside P1; `open`
  // makes the outlet an open channel.
  nr::Network1d& junction(double diameter, bool parallel = false, bool open = false) {
    std::vector<ChannelSpec> specs = {{"P1", 1, 2, 2, 10}, {"P2", 2, 3, open ? -1 : 2, 10}};
    if (parallel) specs.push_back({"P1b", 1, 2, 2, 10});
    nr::Network1d& net = small_network({"U", "M", "D"}, specs);
    const double x[] = {0, 10, 20}, y[] = {0, 0, 10};
    for (std::int32_t n = 1; n <= 3; ++n) {
      net.node(n).x = x[n - 1];
      net.node(n).y = y[n - 1];
      net.node(n).manhole.ints = {nr::jolda_options().manhole_type, ns::kLossUndecided};
      net.node(n).manhole.reals = {0, -1, 0, 0, 0, 99999, 0, 0};
    }
    for (std::int32_t c = 1; c <= net.channel_count; ++c) {
      nr::Channel1d& ch = net.channel(c);
      const bool in = ch.ds_node == 2;
      ch.us_invert = static_cast<real>(in ? 10.5 : 9.95);
      ch.ds_invert = static_cast<real>(in ? 10.0 : 9.5);
      ch.hw_level = {ch.ds_invert, static_cast<real>(ch.ds_invert + diameter)};
      ch.hw_width = {static_cast<real>(diameter), static_cast<real>(diameter)};
      ch.structure_switches[2] = ch.kind == 2;
      ch.barrels = 1;
      ch.vertex_x = {x[ch.us_node - 1], x[ch.ds_node - 1]};
      ch.vertex_y = {y[ch.us_node - 1], y[ch.ds_node - 1]};
    }
    return net;
  }
  bool run(nr::Network1d& net) {
    bool error = false;
    ns::setup_manholes(0, net, error);
    return error;
  }
};

TEST_F(Manholes, TypeWidthAndAreaByPipeSize) {
  struct Case {
    double diameter;
    bool parallel;
    std::int32_t type;
    double width, area;
  } cases[] = {
      {0.9, false, ns::kManholeC, 1.5, 0.7853975 * 1.5 * 1.5},  // 0.9 + 2 x 0.3
      {2.0, false, ns::kManholeJ, 0.0, 0.0},                    // large pipes: no chamber
      {0.9, true, ns::kManholeR, 3.0, 1.05 * 3.0},              // two inlets: 2 x 0.6 + 1.8
  };
  for (const Case& c : cases) {
    nr::Network1d& net = junction(c.diameter, c.parallel);
    EXPECT_FALSE(run(net));
    const nr::ManholeRecord& m = net.node(2).manhole;
    EXPECT_EQ(m.ints[0], c.type) << c.diameter << c.parallel;
    EXPECT_EQ(m.ints[1], 2);  // Engelund
    EXPECT_NEAR(m.reals[3], c.width, 1e-5) << c.diameter << c.parallel;
    EXPECT_NEAR(m.reals[6], c.area, 1e-5) << c.diameter << c.parallel;
    // The pipes' ends at U and D are not manholes.
    EXPECT_EQ(net.node(1).manhole.ints[1], ns::kNotManhole);
    EXPECT_EQ(net.node(3).manhole.reals[6], 0.0);
    EXPECT_TRUE(net.channel(1).mh_link[1]);
    EXPECT_TRUE(net.channel(2).mh_link[0]);
  }
  // The C manhole's coefficients and level: the inlet's obvert 10.0 + 0.9, half the minimum
  // dimension above it.
  nr::Network1d& net = junction(0.9);
  run(net);
  const nr::ManholeRecord& m = net.node(2).manhole;
  EXPECT_NEAR(m.reals[1], 0.25, 1e-12);
  EXPECT_NEAR(m.reals[2], 4.0, 1e-12);
  EXPECT_NEAR(m.reals[5], 10.9 + 0.525, 1e-5);
  EXPECT_EQ(m.reals[4], 0.0);
  // The inlet runs east into M, the outlet leaves north-east: 45 degrees.
  EXPECT_NEAR(net.channel(1).manhole_angles[1][1], 45.0, 1e-3);
  EXPECT_NEAR(net.channel(2).manhole_angles[0][0], 45.0, 1e-3);
}

TEST_F(Manholes, OpenChannelAtAManhole) {
  nr::Network1d& net = junction(0.9, false, true);
  EXPECT_FALSE(run(net));
  EXPECT_EQ(net.node(2).manhole.ints[1], ns::kNotManhole);  // undecided: silently none
  EXPECT_FALSE(has(out(), "ERROR 1315"));

  nr::Network1d& given = junction(0.9, false, true);
  given.node(2).manhole.ints = {ns::kManholeR, 1};
  EXPECT_TRUE(run(given));
  const std::string msg =
      "ERROR 1315 - Open channel is connected to Manhole \"M\".  Only culverts and pits can be connected.";
  EXPECT_TRUE(has(out(), msg)) << out();
  const std::string layer = messages_layer();
  if (!layer.empty()) EXPECT_TRUE(has(layer, msg)) << layer;
}

TEST_F(Manholes, ExitCoefficientAndInletsAboveTheOutlet) {
  nr::Network1d& net = junction(0.9);
  net.node(2).manhole.reals[1] = 1.5;
  run(net);
  EXPECT_TRUE(has(out(), "WARNING 1382 - Manhole Exit Coefficient (Km) is greater than 1.")) << out();
  EXPECT_TRUE(has(out(), "Km = 1.50")) << out();

  // The inlet arrives above the outlet's obvert: it takes no part, no manhole is made.
  nr::Network1d& high = junction(0.9);
  high.channel(1).ds_invert = 11.0;
  high.channel(1).adjust_flag = true;
  run(high);
  EXPECT_FALSE(high.channel(1).mh_link[1]);
  EXPECT_FALSE(high.channel(1).adjust_flag);
  EXPECT_EQ(high.node(2).manhole.ints[1], ns::kNotManhole);
  EXPECT_TRUE(has(out(), "CHECK 1402 - More than one culvert connected but could not create manhole at Node \"M\"."))
      << out();
}

TEST_F(Manholes, GivenWidthAndClearance) {
  // A given clearance of 0.5 each side: 0.9 + 1.0. A C manhole too narrow for its pipe.
  nr::Network1d& net = junction(0.9);
  net.node(2).manhole.reals[3] = -0.5;
  EXPECT_FALSE(run(net));
  EXPECT_NEAR(net.node(2).manhole.reals[3], 1.9, 1e-5);
  nr::Network1d& narrow = junction(0.9);
  narrow.node(2).manhole.ints = {ns::kManholeC, 2};
  narrow.node(2).manhole.reals[3] = 0.5;
  EXPECT_TRUE(run(narrow));
  EXPECT_TRUE(has(out(), "ERROR 1314 - Maximum flow width of one or more culverts exceeds manhole flow width."));
  EXPECT_TRUE(has(out(), "Maximum Culvert Width = 0.90")) << out();
}

}  // namespace
}  // namespace kivran::testing
