// Whole networks stepped for long runs through the 1D step with the phases the build installs,
// for every variant whose pair is installed: a closed chain keeps its volume over 10,000 steps,
// boundary inflows ramp in from the run start, a steady chain restarted from its .jrf stays
// where it was, and a branching tree of steep channels passes a flood wave from its heads and
// settles back to its base flow with its volume account closed.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_fixture.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/node_storage.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace ts = kivran::time_step;

constexpr bool kSingle = sizeof(real) == 4;

class NetworkCases : public NetworkReaderTest {
 protected:
  void TearDown() override {
    nh::jolda_phases().reset();
    NetworkReaderTest::TearDown();
  }
  template <class F>
  void each_installed(F&& fn) {
    bool any = false;
    for (std::size_t k = 0; k < 3; ++k) {
      nh::jolda_phases().reset();
      if (nh::jolda_phases().channel_pass[k] == nullptr || nh::jolda_phases().level_update[k] == nullptr) continue;
      any = true;
      SCOPED_TRACE("variant " + std::to_string(k));
      fn(static_cast<nh::JoldaVariant>(k));
    }
    if (!any) GTEST_SKIP() << "No variant's channel pass and level update are installed";
  }
  // The run-start call at `start_hours`.
  bool start(double start_hours = 0.0) {
    nh::JoldaCall call;
    call.run_start = true;
    call.run_start_time = start_hours;
    std::int32_t warnings = 0;
    if (nh::jolda_step(nh::jolda_state(), call, warnings) == 0) return true;
    ADD_FAILURE() << "run start unstable";
    return false;
  }
  // `steps` predictor and full step calls, the last full step as `last` asks; `each` after
  // every full step. False (with a failure) when a call reports the network unstable.
  template <class F>
  bool steps(std::int64_t steps, F&& each, const nh::JoldaCall* last = nullptr) {
    nh::JoldaState& s = nh::jolda_state();
    std::int32_t warnings = 0;
    nh::JoldaCall pred, full;
    pred.predictor = true;
    for (std::int64_t k = 1; k <= steps; ++k) {
      if (nh::jolda_step(s, pred, warnings) != 0 || nh::jolda_step(s, k == steps && last ? *last : full, warnings) != 0) {
        ADD_FAILURE() << "unstable at step " << k;
        return false;
      }
      each();
    }
    return true;
  }
  template <class F>
  bool run(std::int64_t n, F&& each, double start_hours = 0.0) {
    return start(start_hours) && steps(n, each);
  }
  // sum of A h over the nodes, A each node's (constant) plan area.
  static double stored_volume() {
    const nh::JoldaState& s = nh::jolda_state();
    double v = 0.0;
    for (std::int32_t n = 1; n <= s.node_count(); ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      v += static_cast<double>(nh::head_solve_data().storage[i].area.front()) * s.node_level[i];
    }
    return v;
  }
  void expect_no_warnings() {
    EXPECT_EQ(nh::jolda_state().clock.negative_depth_total, 0);
    for (const std::string& text : {out(), err_.str()}) {
      EXPECT_EQ(text.find("WARNING 1991"), std::string::npos) << text.substr(0, 2000);
      EXPECT_EQ(text.find("UNSTABLE"), std::string::npos) << text.substr(0, 2000);
    }
  }
};

// Ten channels, closed at both ends, their surface tilted 5 cm along the chain: the water
// sloshes between constant-area nodes and no step may make or lose any. The levels are held
// in 8-byte reals in both builds and every channel's flow leaves one node as it enters the
// other, so the sum is kept to the rounding of its terms (~1e-12 of it); the single build's
// 4-byte tables change the flows, not that balance, and get the same bound.
TEST_F(NetworkCases, ClosedChainKeepsItsVolumeOver10000Steps) {
  each_installed([&](nh::JoldaVariant v) {
    ChainLayout layout;
    layout.closed = true;
    layout.channel.slope = 0.00005;
    build_chain_network(layout);
    nh::jolda_state().variant = v;
    const double start = stored_volume();
    double worst = 0.0, moved = 0.0;
    const nh::JoldaState& s = nh::jolda_state();
    run(10000, [&] {
      worst = std::max(worst, std::fabs(stored_volume() - start));
      moved = std::max(moved, std::fabs(s.channel_velocity[4]));
    });
    EXPECT_GT(moved, 1e-3) << "the water must move for the case to mean anything";
    EXPECT_LE(worst, 1e-12 * start) << "largest change of sum A h, start " << start;
    for (const double h : s.node_level) EXPECT_TRUE(std::isfinite(h));
    expect_no_warnings();
  });
}

// A flow boundary ramps in as Q R(t), R = (1 - cos(pi (t - t0) / T)) / 2 over T hours from the
// run start t0, then holds Q: the tanks gain Q (t - t0) / 2 - Q T sin(pi (t - t0) / T) / (2 pi)
// during the ramp and Q (t - t0 - T / 2) after it. A run that starts at 1.5 h ramps from 1.5 h.
TEST_F(NetworkCases, FlowBoundariesRampInFromTheRunStart) {
  struct Case {
    bool series;  // a flow time series (held at Q) or a constant flow
    double start_hours;
  };
  const double q = 2.0, ramp = 0.25, dt = 2.0;
  for (const Case c : {Case{false, 0.0}, Case{true, 0.0}, Case{false, 1.5}, Case{true, 1.5}}) {
    SCOPED_TRACE(std::string(c.series ? "series" : "constant") + " from " + std::to_string(c.start_hours) + " h");
    each_installed([&](nh::JoldaVariant v) {
      nr::jolda_options().start_time = c.start_hours;
      TwoTankLayout layout;
      layout.dt = dt;
      build_two_tank_network(layout);
      nh::jolda_state().variant = v;
      nh::HeadSolveData& h = nh::head_solve_data();
      h.bc_type[0] = 2;
      h.bc_entries[0] = {1};
      if (c.series)
        h.boundaries.flow_series = {{{0, 100}, {static_cast<real>(q), static_cast<real>(q)}, {0, 0}, {0, 0}, {0, 0},
                                     false, 1, ramp}};
      else
        h.boundaries.constant_flow = {{q, ramp}};
      const double start = stored_volume();
      const double pi = 3.14159265358979323846;
      std::int64_t step = 0;
      run(static_cast<std::int64_t>(2.0 * ramp * 3600.0 / dt), [&] {
        ++step;
        const double t = static_cast<double>(step) * dt, big_t = ramp * 3600.0;
        const double gained = t < big_t ? q * t / 2.0 - q * big_t * std::sin(pi * t / big_t) / (2.0 * pi)
                                        : q * (t - big_t / 2.0);
        if (step % 90 == 0) ASSERT_NEAR(stored_volume() - start, gained, q * dt) << "at " << t << " s";
      }, c.start_hours);
      EXPECT_NEAR(nh::jolda_state().clock.time_hours, c.start_hours + 2.0 * ramp, 1e-9);
      nr::jolda_options().start_time = 0.0;
    });
  }
}

// The chain at its normal depth writes its .jrf at the end of a step; a fresh network read
// from that file steps on from the same levels and velocities. Version 2 carries sixteen
// decimals, version 1 eight; either way the restarted run stays within 1e-6 m and 1e-6 m/s of
// the steady state it was written from (1e-4 in the single build, whose tables and steady
// state are 4-byte) and of the run that went on without the restart.
TEST_F(NetworkCases, SteadyChainRestartedFromItsFileStaysSteady) {
  const double tol = kSingle ? 1e-4 : 1e-6;
  for (const std::int32_t version : {2, 1}) {
    SCOPED_TRACE("version " + std::to_string(version));
    each_installed([&](nh::JoldaVariant v) {
      const std::string file = path("steady_" + std::to_string(version) + ".jrf");
      ChainLayout layout;
      layout.initial_velocity = 10.0 / (10.0 * 1.045);
      build_chain_network(layout);
      nh::JoldaState& s = nh::jolda_state();
      s.variant = v;
      s.restart_version = version;
      nh::JoldaCall write;
      write.write_restart = true;
      write.restart_file = file;
      write.restart_time = 1.0;
      ASSERT_TRUE(start());
      ASSERT_TRUE(steps(3600, [] {}, &write));
      const std::vector<double> level = s.node_level, velocity = s.channel_velocity;
      ASSERT_TRUE(steps(600, [] {}));  // the same network stepped on without a restart
      const std::vector<double> on_level = s.node_level, on_velocity = s.channel_velocity;

      layout.initial_velocity = 0.0;
      layout.initial_depth = 0.5;
      layout.restart_file = file;
      layout.restart_version = version;
      build_chain_network(layout);
      s.variant = v;
      for (std::size_t i = 0; i < level.size(); ++i) EXPECT_NEAR(s.node_level[i], level[i], 1e-7) << "node " << i + 1;
      ASSERT_TRUE(run(600, [] {}));
      for (std::size_t i = 0; i < level.size(); ++i) {
        EXPECT_NEAR(s.node_level[i], level[i], tol) << "node " << i + 1;
        EXPECT_NEAR(s.node_level[i], on_level[i], tol) << "node " << i + 1;
      }
      for (std::size_t i = 0; i < velocity.size(); ++i) {
        EXPECT_NEAR(s.channel_velocity[i], velocity[i], tol) << "channel " << i + 1;
        EXPECT_NEAR(s.channel_velocity[i], on_velocity[i], tol) << "channel " << i + 1;
      }
    });
  }
}

// A tree of steep S channels at its base flow takes a flood wave of five times the base flow at
// every head and runs 24 h at a 5 s step: no node goes below its bed, none is unstable, every
// level stays finite, every node ends within 1 mm of where the same tree ends without the wave
// (the base flow's own state, which the normal depths it starts from only approach), and the
// account closes: the change of stored volume against what the heads put in and the outlet
// took out within 0.01 %, as the mass balance reports it, with the heads' inflow the
// hydrograph's volume. 24 h of 1000 channels take about 18 s a variant in a Release build, so
// the test runs a tree of 62 channels (31 heads, five channels from a head to the outlet) and
// the benchmark the full tree.
class DendriticFlood : public NetworkCases {
 protected:
  // Runs the tree for `hours`; false when a step failed.
  bool run_tree(const DendriticLayout& layout, nh::JoldaVariant v, double hours) {
    build_dendritic_network(layout);
    nh::JoldaState& s = nh::jolda_state();
    s.variant = v;
    s.start.mass_balance_output = true;
    nh::head_solve_data().mass_balance_on = true;
    bool finite = true;
    const bool ran = run(std::llround(hours * 3600.0 / layout.dt), [&] {
      for (const double l : s.node_level) finite = finite && std::isfinite(l);
    });
    EXPECT_TRUE(finite) << "a level became NaN or infinite";
    return ran && finite;
  }
  void flood(const DendriticLayout& layout, nh::JoldaVariant v, double hours) {
    DendriticLayout quiet = layout;
    quiet.peak_flow = quiet.base_flow;
    ASSERT_TRUE(run_tree(quiet, v, hours));
    const std::vector<double> base = nh::jolda_state().node_level;
    ASSERT_TRUE(run_tree(layout, v, hours));
    const nh::JoldaState& s = nh::jolda_state();
    const std::vector<double>& after = s.node_level;
    double worst = 0.0;
    std::size_t worst_node = 0;
    for (std::size_t i = 0; i < base.size(); ++i)
      if (std::fabs(after[i] - base[i]) > worst) {
        worst = std::fabs(after[i] - base[i]);
        worst_node = i + 1;
      }
    EXPECT_LE(worst, 0.001) << "node " << worst_node << " ends " << worst << " m from its base-flow level";

    const ts::MassBalanceLedger1D& l = ts::mass_balance_ledger_1d();
    const double heads = static_cast<double>(layout.channels - layout.channels / 2);
    const double wave =
        heads * 3600.0 *
        (layout.base_flow * hours + 0.5 * (layout.peak_flow - layout.base_flow) * (layout.wave_end - layout.wave_start));
    EXPECT_NEAR(l.sets[0].in[ts::k1DFlow], wave, 1e-4 * wave);
    EXPECT_GT(l.sets[0].out[ts::k1DHead], 0.9 * wave) << "the outlet passes nearly all of it";
    const double cum_me = ts::mass_balance_totals(0, s.clock.time_hours, 1);
    EXPECT_LE(std::fabs(l.vol_err), 1e-4 * l.vol_io)
        << "in " << l.vol_in << " out " << l.vol_out << " dVol " << l.results[0].dvol;
    EXPECT_LE(std::fabs(cum_me), 0.01);
    expect_no_warnings();
  }
};

TEST_F(DendriticFlood, TreePassesAFloodWaveAndSettlesBack) {
  DendriticLayout layout;
  layout.channels = 62;
  each_installed([&](nh::JoldaVariant v) { flood(layout, v, 24.0); });
}

}  // namespace
}  // namespace kivran::testing
