// Whole 1D networks stepped through the 1D step with the phases the build installs: ten
// rectangular channels reach their normal depth under a held level with the inflow through
// every channel and no node error, and two tanks on a frictionless channel swing at
// 2 pi / omega, omega^2 = g A / L (1 / S1 + 1 / S2). Each runs for every variant whose channel
// pass and level update are installed (a variant without them is skipped); the same runs with
// the stand-in pair check the driver, the connection set-up and the head solve together.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_fixture.h"
#include "network_hydraulics/jolda_step.h"
#include "simple_phases.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

constexpr double kNormalDepth = 1.045;  // Manning: 10 m3/s, 10 m wide, n 0.03, S 0.001

class JoldaModel : public NetworkReaderTest {
 protected:
  void TearDown() override {
    nh::jolda_phases().reset();
    NetworkReaderTest::TearDown();
  }
  // The variants whose pair the build installs.
  static std::vector<nh::JoldaVariant> installed() {
    nh::jolda_phases().reset();
    std::vector<nh::JoldaVariant> v;
    for (std::size_t k = 0; k < 3; ++k)
      if (nh::jolda_phases().channel_pass[k] != nullptr && nh::jolda_phases().level_update[k] != nullptr)
        v.push_back(static_cast<nh::JoldaVariant>(k));
    return v;
  }
  // Runs `fn` for each installed variant; skipped while none is.
  template <class F>
  void each_installed(F&& fn) {
    const std::vector<nh::JoldaVariant> variants = installed();
    if (variants.empty())
      GTEST_SKIP() << "No variant's channel pass and level update are installed yet; this runs once they are";
    for (const nh::JoldaVariant v : variants) {
      SCOPED_TRACE("variant " + std::to_string(static_cast<int>(v)));
      fn(v);
    }
  }
  // The run-start call, then predictor and full step calls; `each` after every full step.
  template <class F>
  void run(double hours, F&& each) {
    nh::JoldaState& s = nh::jolda_state();
    std::int32_t warnings = 0;
    nh::JoldaCall start;
    start.run_start = true;
    ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
    const auto steps = static_cast<int>(std::lround(hours * 3600.0 / s.clock.dt));
    nh::JoldaCall pred, full;
    pred.predictor = true;
    for (int k = 0; k < steps; ++k) {
      ASSERT_EQ(nh::jolda_step(s, pred, warnings), 0) << "predictor of step " << k;
      ASSERT_EQ(nh::jolda_step(s, full, warnings), 0) << "step " << k;
      each();
    }
    EXPECT_EQ(s.clock.negative_depth_total, 0);
  }

  void normal_depth(nh::JoldaVariant v) {
    ChainLayout layout;
    layout.initial_velocity = 10.0 / (10.0 * kNormalDepth);
    layout.initial_depth = 0.8;
    build_chain_network(layout);
    nh::JoldaState& s = nh::jolda_state();
    s.variant = v;
    nh::head_solve_data().mass_balance_on = true;
    run(1.0, [] {});
    for (std::int32_t n = 1; n <= s.node_count(); ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      EXPECT_NEAR(s.node_level[i] - s.node_bottom[i], kNormalDepth, 0.01 * kNormalDepth) << "node " << n;
      EXPECT_NEAR(nh::head_solve_data().error_rate[i], 0.0, 1e-9) << "node " << n;
    }
    for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      EXPECT_NEAR(s.channel_velocity[i] * s.channel_area[i], 10.0, 0.01 * 10.0) << "channel " << c;
    }
  }

  // The period of T1's swing from its upward crossings of the equilibrium level.
  void tank_period(nh::JoldaVariant v) {
    const TwoTankLayout layout;
    build_two_tank_network(layout);
    nh::JoldaState& s = nh::jolda_state();
    s.variant = v;
    const double expected = two_tank_period(layout, s.g);
    const double h1 = s.node_level[0], h2 = s.node_level[1];
    const double rest = (layout.area_1 * h1 + layout.area_2 * h2) / (layout.area_1 + layout.area_2);
    std::vector<double> crossings;
    double previous = h1 - rest;
    run(3.5 * expected / 3600.0, [&] {
      const double now = s.node_level[0] - rest;
      if (previous < 0.0 && now >= 0.0)
        crossings.push_back(s.clock.time - s.clock.dt * now / (now - previous));
      previous = now;
    });
    ASSERT_GE(crossings.size(), 3u);
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(period, expected, 0.02 * expected);
  }
};

TEST_F(JoldaModel, TenChannelsReachNormalDepth) {
  each_installed([&](nh::JoldaVariant v) { normal_depth(v); });
}

TEST_F(JoldaModel, TwoTanksSwingAtTheirPeriod) {
  each_installed([&](nh::JoldaVariant v) { tank_period(v); });
}

// The driver, the connection set-up and the head solve stepping the same networks with the
// stand-in pair.
TEST_F(JoldaModel, StandInPhasesReachNormalDepthAndTheTankPeriod) {
  nh::jolda_phases().reset();
  build_chain_network();
  install_simple_phases();
  normal_depth(nh::JoldaVariant::routines_2013);
  build_two_tank_network();
  install_simple_phases();
  tank_period(nh::JoldaVariant::legacy);
}

}  // namespace
}  // namespace kivran::testing
