// The original structure routine's channel pass and level update through the 1D step on
// networks built as the set-up leaves them: a chain of rectangular channels settling to normal
// depth, a plain weir passing its free capacity; then the level update alone: range messages
// counted to the tenth, the predictor pass checking nothing, the downstream-control level,
// fixed-property structures and a breaching weir's clock.

#include "network_hydraulics/legacy_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_fixture.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class LegacyVariant : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::jolda_options().routines_2013 = false;  // STRUCTURE ROUTINE == ORIGINAL
    nr::structure_tables().reset();
    nh::legacy_variant_data().reset();
    nh::JoldaPhases& p = nh::jolda_phases();
    p.reset();
    // A network without 2D domains: no links to set up, nothing to receive its flows.
    p.connection_setup = [](nh::JoldaState&, bool) {};
    p.start_results = [](nh::JoldaState&) {};
    p.sx_flow = [](std::int32_t, std::int32_t, double, double, double) {};
  }
  void TearDown() override {
    nh::jolda_phases().reset();
    nh::legacy_variant_data().reset();
    nr::structure_tables().reset();
    NetworkReaderTest::TearDown();
  }
  // The run-start call, then predictor and full step calls for `seconds`.
  void run(double seconds) {
    nh::JoldaState& s = nh::jolda_state();
    ASSERT_EQ(s.variant, nh::JoldaVariant::legacy);
    s.time_series_output = false;
    std::int32_t warnings = 0;
    nh::JoldaCall start;
    start.run_start = true;
    ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
    const auto steps = std::llround(seconds / s.clock.dt);
    nh::JoldaCall predictor;
    predictor.predictor = true;
    for (long long i = 0; i < steps; ++i) {
      ASSERT_EQ(nh::jolda_step(s, predictor, warnings), 0) << "step " << i;
      ASSERT_EQ(nh::jolda_step(s, nh::JoldaCall{}, warnings), 0) << "step " << i;
    }
  }
  static double flow(std::int32_t k) {
    const nh::JoldaState& s = nh::jolda_state();
    return s.channel_velocity[static_cast<std::size_t>(k - 1)] *
           s.channel_area[static_cast<std::size_t>(k - 1)];
  }
  static double depth(std::int32_t n) {
    const nh::JoldaState& s = nh::jolda_state();
    return s.node_level[static_cast<std::size_t>(n - 1)] - s.node_bottom[static_cast<std::size_t>(n - 1)];
  }
};

// 10 m wide, n 0.03, S 0.001: 10 m3/s runs at 1.045 m (Manning). The chain starts shallow and
// at rest; the held level below is the normal depth, so the whole chain must settle to it.
TEST_F(LegacyVariant, ChainSettlesToNormalDepth) {
  ChainLayout layout;
  layout.channels = 5;
  layout.initial_depth = 0.6;
  layout.dt = 5.0;
  build_chain_network(layout);
  run(3.0 * 3600.0);
  for (std::int32_t n = 1; n <= layout.channels; ++n)
    EXPECT_NEAR(depth(n), 1.045, 0.01 * 1.045) << "node " << n;
  for (std::int32_t k = 1; k <= layout.channels; ++k)
    EXPECT_NEAR(flow(k), 10.0, 0.01 * 10.0) << "channel " << k;
  // Manning's friction at the normal depth: F = g n^2 (P / A)^(4/3), and V^2 F = g S.
  const nh::LegacyVariantData& d = nh::legacy_variant_data();
  const double y = 1.045, f = 9.81 * 0.03 * 0.03 * std::pow((10.0 + 2 * y) / (10.0 * y), 4.0 / 3.0);
  EXPECT_NEAR(d.friction_factor[2], f, 0.02 * f);
  EXPECT_EQ(d.structure[2].regime, "  ");
}

// The same chain at S 0.02 as S channels, held low below: the flow is supercritical (Froude
// about 1.2), so each channel runs at its normal velocity over the depth at its upstream end,
// in the upstream-control state, and every node but the held one stands at the normal depth.
TEST_F(LegacyVariant, SteepSChannelsRunUnderUpstreamControl) {
  ChainLayout layout;
  layout.channels = 4;
  layout.channel.slope = 0.02;
  layout.held_depth = 0.2;
  layout.initial_depth = 0.3;
  layout.dt = 2.0;
  build_chain_network(layout);
  for (std::int32_t k = 1; k <= layout.channels; ++k) nr::network_1d().channel(k).sloping_mode = 1;
  run(3600.0);
  // Manning's normal depth of 10 m3/s, by bisection.
  const auto manning = [](double y) {
    return 10.0 * y * std::pow(10.0 * y / (10.0 + 2 * y), 2.0 / 3.0) * std::sqrt(0.02) / 0.03;
  };
  double lo = 0.1, hi = 1.0;
  while (hi - lo > 1e-7) (manning(0.5 * (lo + hi)) < 10.0 ? lo : hi) = 0.5 * (lo + hi);
  const nh::LegacyVariantData& d = nh::legacy_variant_data();
  for (std::int32_t k = 1; k <= layout.channels; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(depth(k), lo, 0.01 * lo);
    EXPECT_NEAR(flow(k), 10.0, 0.01 * 10.0);
    const auto i = static_cast<std::size_t>(k - 1);
    EXPECT_EQ(d.s_state[i], 2);
    // Uniform flow: the control iteration ends at the upstream depth over the downstream bed,
    // and the downstream level, raised to it or not, leaves a supercritical mark.
    EXPECT_NEAR(d.min_ds_level[i], nh::jolda_state().node_bottom[i + 1] + depth(k), 1e-3);
    EXPECT_NE(std::string("DS").find(d.structure[i].regime[1]), std::string::npos) << d.structure[i].regime;
  }
}

// A plain W weir 10 m wide with C 1.7, fed 10 m3/s, the level below it held low: its head
// settles where sqrt(0.288 g C) B H^1.5 carries the inflow.
TEST_F(LegacyVariant, WeirPassesItsFreeCapacity) {
  ChainLayout layout;
  layout.channels = 1;
  layout.channel.slope = 0.0;
  layout.held_depth = 0.05;
  layout.initial_depth = 0.2;
  build_chain_network(layout);
  nr::Channel1d& weir = nr::network_1d().channel(1);
  weir.kind = 11;  // W
  nr::WeirParameterRow row;
  row.at(1) = real(1.7);
  nr::structure_tables().weirs.push_back(row);
  weir.weir_row = 1;
  run(1200.0);
  const double crest = 10.0, head = nh::jolda_state().node_level[0] - crest;
  const double q = std::sqrt(0.288 * 9.81 * 1.7) * 10.0 * std::pow(head, 1.5);
  EXPECT_NEAR(q, 10.0, 0.005 * 10.0);
  EXPECT_NEAR(flow(1), 10.0, 0.005 * 10.0);
  EXPECT_NEAR(head, std::pow(10.0 / (std::sqrt(0.288 * 9.81 * 1.7) * 10.0), 2.0 / 3.0), 0.005);
}

// A 1.5 x 1.0 m box culvert, 20 m, n 0.015, Ke 0.5, no exit recovery, between levels held at
// 12.0 and 11.7 over inverts at 10: full and submerged, 2.61 m3/s by every method.
class LegacyCulvert : public LegacyVariant {
 protected:
  void build_box(char method) {
    ChainLayout layout;
    layout.channels = 1;
    layout.channel = {1.5, 20.0, 0.015, 0.0, 1.0};
    layout.held_depth = 1.7;
    layout.initial_depth = 1.7;
    build_chain_network(layout);
    nh::HeadSolveData& h = nh::head_solve_data();
    h.boundaries.harmonic.push_back({12.0, 0, 0, 0, 0, 0, 0.0});
    h.bc_type[0] = 1;
    h.bc_entries[0] = {2};
    nr::Channel1d& box = nr::network_1d().channel(1);
    box.kind = 7;  // R
    box.us_invert = box.ds_invert = 10;
    nr::structure_tables().reset();
    nr::structure_tables().culverts.push_back({1, 1, real(0.8), real(1), real(0.5), real(0)});
    box.culvert_row = 1;
    nh::LegacyVariantData& d = nh::legacy_variant_data();
    d.set = nh::legacy_variant_settings(nr::jolda_options(), 9.81, 1.0);
    d.set.structures.culvert_method = method;
    d.allocate(2, 1);
  }
  // Q = A sqrt(dH / ((Ke + 1) / 2g + L n^2 / R^1.333)), R = 0.3.
  static double outlet_control(double ke) {
    return 1.5 * std::sqrt(0.3 / ((ke + 1.0) / (2 * 9.81) + 20 * 0.015 * 0.015 / std::pow(0.3, 1.333)));
  }
};

TEST_F(LegacyCulvert, HeldLevelsDriveTheBoxByTheRunsMethod) {
  EXPECT_NEAR(outlet_control(0.5), 2.61, 0.005);
  for (const char method : {'A', 'B', 'C', 'D', 'E'}) {
    SCOPED_TRACE(method);
    build_box(method);
    run(300.0);
    EXPECT_NEAR(flow(1), 2.61, 0.005 * 2.61);
    EXPECT_EQ(nh::legacy_variant_data().structure[0].regime[1], 'F');
  }
}

// A fixed-loss manhole at the entrance (Km 1, no form loss): its loss of 1 splits into an entry
// loss of 0.5 and 0.5 / 2g of added resistance, so the box carries what it would with Ke 1.0.
// A Melbourne Water manhole stops the run once the box flows.
TEST_F(LegacyCulvert, ManholeAtTheEntrance) {
  for (const char method : {'B', 'E'}) {
    SCOPED_TRACE(method);
    build_box(method);
    nr::Channel1d& box = nr::network_1d().channel(1);
    box.form_loss = 0;
    box.mh_link = {true, false, true};
    nr::ManholeRecord& m = nr::network_1d().node(1).manhole;
    m.ints = {-1, 1};
    m.reals[0] = 1.0;
    run(300.0);
    EXPECT_NEAR(flow(1), outlet_control(1.0), 0.005 * outlet_control(1.0));
  }
  build_box('E');
  nr::network_1d().channel(1).mh_link = {true, false, true};
  nr::network_1d().node(1).manhole.ints = {-1, 3};
  const std::string text = ends([&] { run(10.0); });
  EXPECT_NE(text.find("MW manhole losses not yet implemented - please contact "), std::string::npos) << text;
}

class LegacyLevelUpdate : public LegacyVariant {
 protected:
  void SetUp() override {
    LegacyVariant::SetUp();
    ChainLayout layout;
    layout.channels = 2;
    build_chain_network(layout);
    nh::LegacyVariantData& d = nh::legacy_variant_data();
    d.set = nh::legacy_variant_settings(nr::jolda_options(), 9.81, 1.0);
    d.allocate(3, 2);
  }
  std::int32_t update(bool predictor, double time = 0.0) {
    std::int32_t status = predictor ? 1 : 0;
    nh::PhaseForm f;
    f.final = !predictor;
    f.dt = 1.0;
    f.time = time;
    nh::conset_legacy(nh::jolda_state(), nh::legacy_variant_data(), f, status);
    return status;
  }
};

// Range faults are written every time, and only the tenth of one node or channel makes the
// update fail; the predictor pass neither marks nor counts, yet still reports a level that is
// not a number.
TEST_F(LegacyLevelUpdate, RangeFaultsCountToTheTenthAndThePredictorChecksNone) {
  nh::JoldaState& s = nh::jolda_state();
  nh::legacy_variant_data().set.table_range_factor = 0.1;  // 0.5 m over a 5 m table
  // Node 2 (bed 9.9) and both channels 0.6 m deep: beyond range.
  s.node_level = {10.6, 10.5, 10.4};
  s.node_level_predictor = s.node_level;
  EXPECT_EQ(update(true), 0);
  EXPECT_EQ(count_of(out(), "UNSTABLE"), 0u);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(update(false), 0) << k;
  EXPECT_EQ(update(false), 1);
  EXPECT_EQ(count_of(out(), "UNSTABLE 1998 - Water level of 10.5 exceeds range in Node N2 at 0:00:00"), 10u);
  EXPECT_EQ(count_of(out(), "exceeds range in Channel C1 at"), 10u);
  EXPECT_EQ(count_of(out(), "exceeds range in Node N1"), 10u);
  EXPECT_EQ(count_of(out(), "exceeds range in Node N3"), 0u);  // a level boundary
  EXPECT_EQ(nh::head_solve_data().status[1][1], ' ');          // inside its table's levels

  s.node_level_predictor[1] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(update(true, 5400.0), 1);
  EXPECT_NE(out().find("UNSTABLE 1996 - Water level in Node N2 is infinity at 1:30:00"), std::string::npos);
}

// Which end is downstream, the level it is raised to, and the types whose properties are fixed.
TEST_F(LegacyLevelUpdate, DownstreamEndsAndFixedStructures) {
  nh::JoldaState& s = nh::jolda_state();
  nh::LegacyVariantData& d = nh::legacy_variant_data();
  s.node_level = {10.8, 10.8, 10.0};  // channel 1 level, channel 2 falling
  ASSERT_EQ(update(false), 0);
  EXPECT_EQ(d.ds_end[0], 2);  // a tie: node 1 upstream
  // Neither G nor S: (6 z + 7 max(h_u, z)) / 13 over the mid-length bed.
  EXPECT_NEAR(d.min_ds_level[0], (6 * 9.95 + 7 * 10.8) / 13.0, 1e-6);
  EXPECT_NEAR(d.min_ds_level[1], (6 * 9.85 + 7 * 10.8) / 13.0, 1e-6);
  // Channel 2 read at the mean of 10.8 and its raised lower end.
  const double x = (10.8 + d.min_ds_level[1]) / 2.0, y = x - 9.85;
  EXPECT_NEAR(s.channel_area[1], 10.0 * y + 0.001, 1e-4);
  EXPECT_NEAR(d.perimeter[1], 10.0 + 2.0 * y, 1e-4);

  // An S channel whose upstream level is below its upstream bed: the downstream bed.
  d.s_state[1] = 1;
  s.node_level = {10.8, 9.88, 9.0};
  ASSERT_EQ(update(false), 0);
  EXPECT_NEAR(d.min_ds_level[1], 9.85 - 0.05, 1e-6);

  // A rectangular culvert keeps its friction and areas; only its storage width is read.
  nr::network_1d().channel(2).kind = 7;
  d.friction_factor[1] = 3.0;
  s.channel_area[1] = 7.0;
  s.node_level = {10.8, 12.0, 9.0};
  ASSERT_EQ(update(false), 0);
  EXPECT_EQ(d.friction_factor[1], 3.0);
  EXPECT_EQ(s.channel_area[1], 7.0);
  EXPECT_NEAR(d.storage_width[1], 10.0, 1e-6);
}

// An erodible channel running at 1.5 m/s against critical velocities of 0.5 m/s erodes its own
// table in the network: the bed drops and the storage widths grow by 0.001 m in a 1 s step (the
// flow widths stay), and the velocity is rescaled to keep the flow.
TEST_F(LegacyLevelUpdate, ErodibleChannelChangesItsTable) {
  nh::JoldaState& s = nh::jolda_state();
  nh::LegacyVariantData& d = nh::legacy_variant_data();
  nr::Channel1d& ch = nr::network_1d().channel(1);
  ch.variable_geometry = true;
  d.vargeo_record[0] = {9.0,         20.0,        0.5, 0.5,
                        real(0.001), real(0.001), 1,   1};  // DLM WLM Vid Viw Rsd Rsw Id Iw
  s.node_level = {10.55, 10.45, 10.35};
  s.channel_velocity[0] = 1.5;
  ASSERT_EQ(update(false), 0);
  const nr::LevelTable1d& t = ch.section;
  EXPECT_NEAR(t.level[0], 9.949, 1e-5);
  EXPECT_NEAR(t.columns[nr::kSectionStorageWidth][0], 10.001, 1e-5);
  EXPECT_NEAR(t.columns[nr::kSectionFlowWidth][0], 10.0, 1e-6);
  const double a0 = 10.0 * 0.55 + 0.001, a1 = 0.001 + (10.5 - 9.949) * 10.001;
  EXPECT_NEAR(s.channel_area[0], a1, 1e-4);
  EXPECT_NEAR(s.channel_velocity[0], 1.5 * a0 / a1, 1e-5);
}

// The breach starts once, from the first time the water passes the trigger, and grows along its
// time table; past its end the last row holds and the channel counts as above its table.
TEST_F(LegacyLevelUpdate, BreachingWeirStartsItsClockOnce) {
  nh::JoldaState& s = nh::jolda_state();
  nh::LegacyVariantData& d = nh::legacy_variant_data();
  nr::Channel1d& ch = nr::network_1d().channel(1);
  ch.kind = 11;
  ch.variable_geometry = true;
  nr::VariableWeir vw;
  vw.trigger_level = real(10.5);
  vw.rows = {{0, 10, 0, 0}, {1, 9, 4, 1}};  // hours, invert, bottom width, side slope
  nr::structure_tables().variable_weirs.push_back(vw);
  ch.variable_weir_number = 1;
  const nr::VariableWeir& w = nr::structure_tables().variable_weirs[0];

  s.node_level = {10.4, 10.0, 9.0};
  ASSERT_EQ(update(false, 0.0), 0);
  EXPECT_GT(w.trigger_time, 1e20);  // not yet
  s.node_level = {10.6, 10.0, 9.0};
  ASSERT_EQ(update(false, 1800.0), 0);
  EXPECT_NEAR(w.trigger_time, 0.5, 1e-9);
  EXPECT_GT(w.trigger_level, real(99998));
  // Half an hour on: invert 9.5, bottom 2, side slope 0.5, depth 1.1.
  ASSERT_EQ(update(false, 3600.0), 0);
  EXPECT_NEAR(w.trigger_time, 0.5, 1e-9);
  EXPECT_NEAR(s.channel_area[0], (0.5 * 1.1 + 2.0) * 1.1, 1e-5);
  EXPECT_NEAR(d.storage_width[0], 2.0 * 1.1 * 0.5 + 2.0, 1e-5);
  EXPECT_NEAR(d.perimeter[0], 2.0 * std::sqrt(0.55 * 0.55 + 1.1 * 1.1) + 2.0, 1e-5);
  EXPECT_NEAR(d.n_or_cd[0], 99.999, 1e-9);
  EXPECT_NEAR(ch.section.level[0], 9.5, 1e-5);
  EXPECT_EQ(d.structure[0].regime[1], ' ');
  ASSERT_EQ(update(false, 3.0 * 3600.0), 0);
  EXPECT_NEAR(s.channel_area[0], (1.0 * 1.6 + 4.0) * 1.6, 1e-5);
  EXPECT_EQ(d.structure[0].regime[1], 'F');
}

}  // namespace
}  // namespace kivran::testing
