// The channel passes and level updates of the 2013 structure routines through the 1D step:
// a chain of rectangular channels carried to normal depth under both passes, and a sluice
// under operating control following its rule through a run.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/channel_pass_2013.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/level_update_2013.h"
#include "network_hydraulics/oc_reader.h"
#include "network_reader/operating_controls.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

// A rectangular section from bed z: width w, depth 0 to `height`.
nh::SectionTable rectangle(double z, double w, double n, double height = 5.0) {
  nh::SectionTable t;
  t.set_linear({real(z), real(z + height)},
               {{{real(w), real(w)}, {real(w), real(w)}, {real(0), real(w * height)}, {real(w), real(w + 2 * height)},
                 {real(n), real(n)}}});
  return t;
}

// A chain of `channels` open channels between `channels + 1` nodes of plan area `plan`: node
// 1 takes `inflow`, the last node is held at `held` above its bed.
class ChainNetwork : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nh::JoldaPhases& ph = nh::jolda_phases();
    ph.reset();
    ph.connection_setup = [](nh::JoldaState&, bool) {};
    ph.start_results = [](nh::JoldaState&) {};
    ph.results_pass = [](nh::JoldaState&) {};
    ph.hx_level = [](std::int32_t, std::int32_t, double, double) {};
    ph.sx_flow = [](std::int32_t, std::int32_t, double, double, double) {};
    nh::install_head_solve();
    nh::install_channel_passes_2013();
  }
  void TearDown() override {
    nh::jolda_phases().reset();
    nh::jolda_state().reset();
    nh::head_solve_data().reset();
    nh::channel_pass_data().reset();
    NetworkReaderTest::TearDown();
  }

  void build(int channels, double width, double length, double n, double slope, double inflow, double held,
             double plan = 500.0, double start_depth = 0.5) {
    const int nodes = channels + 1;
    nh::JoldaState& s = nh::jolda_state();
    nh::HeadSolveData& h = nh::head_solve_data();
    nh::ChannelPassData& p = nh::channel_pass_data();
    s.reset();
    s.allocate(nodes, channels, 2);
    h.reset();
    h.allocate(nodes, channels, 0);
    p.reset();
    p.allocate(nodes, channels, 2);
    s.time_series_output = false;
    s.empty_depth = 0.001;
    const auto bed = [&](int k) { return (nodes - k) * slope * length; };
    for (int k = 1; k <= nodes; ++k) {
      const auto i = static_cast<std::size_t>(k - 1);
      s.node_bottom[i] = bed(k);
      s.node_level[i] = s.node_level_predictor[i] = bed(k) + start_depth;
      s.node_channel_list[2 * i] = k > 1 ? k - 1 : 0;
      s.node_channel_list[2 * i + 1] = k <= channels ? k : 0;
      nh::NodeStorage& st = h.storage[i];
      st.level = {real(bed(k)), real(bed(k) + 10)};
      st.area = {real(plan), real(plan)};
      st.area_b = st.area_c = st.area_d = {real(0), real(0)};
      st.volume = {real(0), real(10 * plan)};
      p.node_id[i] = "N" + std::to_string(k);
    }
    h.bc_type.front() = 2;
    h.bc_entries.front()[0] = 1;
    h.boundaries.constant_flow = {{inflow, 0.0}};
    h.bc_type.back() = 1;
    h.bc_entries.back()[0] = 1;
    h.boundaries.harmonic = {{bed(nodes) + held, 0, 0, 0, 0, 0, 0}};
    for (int c = 1; c <= channels; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      s.channel_us_node[i] = c;
      s.channel_ds_node[i] = c + 1;
      h.channel_type_code[i] = -1;
      p.channel_id[i] = "C" + std::to_string(c);
      p.type_code[i] = -1;
      p.length[i] = length;
      p.slope[i] = slope;
      p.invert1[i] = bed(c);
      p.invert2[i] = bed(c + 1);
      p.section[i] = rectangle((bed(c) + bed(c + 1)) / 2, width, n);
    }
  }

  // Run start, then `steps` predictor and full step calls of `dt` seconds.
  void run(nh::JoldaVariant v, double dt, int steps) {
    nh::JoldaState& s = nh::jolda_state();
    s.variant = v;
    s.clock.dt = dt;
    s.clock.end_time = 1e9;
    std::int32_t warnings = 0;
    nh::JoldaCall start;
    start.run_start = true;
    ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
    nh::JoldaCall pred, full;
    pred.predictor = true;
    for (int k = 0; k < steps; ++k) {
      ASSERT_EQ(nh::jolda_step(s, pred, warnings), 0) << "predictor " << k;
      ASSERT_EQ(nh::jolda_step(s, full, warnings), 0) << "step " << k;
    }
  }
};

class ChainToNormalDepth : public ChainNetwork, public ::testing::WithParamInterface<nh::JoldaVariant> {};

TEST_P(ChainToNormalDepth, TenRectangularChannelsSettleAtManningsDepth) {
  // Q = A R^(2/3) S^(1/2) / n with A = 10 y, R = A / (10 + 2 y): 10 m3/s at y = 1.045 m.
  build(10, 10.0, 100.0, 0.03, 0.001, 10.0, 1.045);
  run(GetParam(), 5.0, 2 * 720);
  const nh::JoldaState& s = nh::jolda_state();
  for (int k = 1; k <= 11; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    EXPECT_NEAR(s.node_level[i] - s.node_bottom[i], 1.045, 0.01045) << "node " << k;
  }
  for (int c = 1; c <= 10; ++c) {
    const auto i = static_cast<std::size_t>(c - 1);
    EXPECT_NEAR(s.channel_velocity[i] * s.channel_area[i], 10.0, 0.1) << "channel " << c;
    EXPECT_EQ(std::string(nh::channel_pass_data().regime[i].data(), 2), "  ") << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPasses, ChainToNormalDepth,
                         ::testing::Values(nh::JoldaVariant::routines_2013, nh::JoldaVariant::method_f),
                         [](const auto& i) {
                           return i.param == nh::JoldaVariant::method_f ? std::string("MethodF")
                                                                        : std::string("Routines2013");
                         });

// Reads one operating-control file and readies its definitions as the network set-up does.
void read_controls(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
  nh::OcReadContext ctx;
  ctx.folder = file.parent_path().string() + "/";
  bool in_file = false;
  int level = 0;
  nh::read_operating_controls(ctx, file.filename().string(), in_file, level);
  for (nr::OperatingControl& d : nr::operating_controls().definitions) {
    d.live_variables = d.variables;
    d.current_settings = d.default_settings;
  }
}

class ControlledSluice : public ChainNetwork {
 protected:
  // A 5 m wide sluice from a 2000 m2 pond fed 6 m3/s to a node held at 0.3 m: 0.2 m open it
  // passes about 3.3 m3/s at 1.5 m and the pond rises; 1.0 m open about 16 m3/s and it falls.
  void build_sluice() {
    build(1, 5.0, 10.0, 0.6, 0.0, 6.0, 0.3, 2000.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    p.type_code[0] = 9;
    nh::head_solve_data().channel_type_code[0] = 9;
    p.section[0] = rectangle(0.0, 5.0, 0.6, 2.0);
    read_controls(dir_ / "sluice.toc",
                  "Define Sluice Control == Pond Gate\n  Method == HEC-RAS\n  Cd Gate == 0.6\n"
                  "  Cd Gate Submerged == 0.8\n  Gate Speed == 0.01\n  Gate Height Fully Open == 2\n"
                  "  Level == HU\n  Gate Opening == 0.2\n  If Level > 1.5\n    Gate Opening == 1.0\n  End If\n"
                  "End Define\n");
    ASSERT_EQ(nr::operating_controls().count(), 1);
    p.control_index[0] = 1;
    nr::operating_controls().at(1).actual_value_1() = 0.2;
  }
};

TEST_F(ControlledSluice, FollowsItsRuleAtItsSpeedThroughARun) {
  build_sluice();
  nh::JoldaState& s = nh::jolda_state();
  s.variant = nh::JoldaVariant::method_f;
  s.clock.dt = 20.0;
  std::int32_t warnings = 0;
  nh::JoldaCall start, pred, full;
  start.run_start = true;
  pred.predictor = true;
  ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
  nr::OperatingControl& gate = nr::operating_controls().at(1);
  int openings = 0, closings = 0;
  double low = 99.0, high = -99.0;
  double before = gate.actual_value_1();
  for (int k = 0; k < 540; ++k) {
    ASSERT_EQ(nh::jolda_step(s, pred, warnings), 0);
    ASSERT_EQ(nh::jolda_step(s, full, warnings), 0);
    const double pond = s.node_level[0];
    // The rule as the last evaluation saw the pond, and each half step's travel of 0.01 m/s x 10 s.
    const double target = gate.current_settings.parameter(4);
    EXPECT_DOUBLE_EQ(target, pond > 1.5 ? 1.0 : 0.2) << "step " << k << " pond " << pond;
    const double moved = gate.actual_value_1() - before;
    EXPECT_LE(std::fabs(moved), 0.2 + 1e-9) << "step " << k;
    if (moved > 1e-9) ++openings;
    if (moved < -1e-9) ++closings;
    before = gate.actual_value_1();
    EXPECT_GE(before, 0.2 - 1e-9);
    EXPECT_LE(before, 1.0 + 1e-9);
    EXPECT_GT(s.channel_velocity[0], 0.0) << "step " << k;
    if (k > 300) {
      low = std::min(low, pond);
      high = std::max(high, pond);
    }
  }
  // The gate keeps opening and closing about the rule's level once the pond has reached it.
  EXPECT_GT(openings, 4);
  EXPECT_GT(closings, 4);
  EXPECT_GT(low, 1.3);
  EXPECT_LT(high, 1.7);
}

}  // namespace
}  // namespace kivran::testing
