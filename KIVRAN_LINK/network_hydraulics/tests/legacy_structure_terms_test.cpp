// Structure terms of the legacy channel pass: a weir, a flow-table channel, a normal-flow
// channel and a culvert by the methods of the run, with the velocity-change limit.

#include "network_hydraulics/legacy_structure_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control_passes/first_pass_settings.h"
#include "core/exit_state.h"
#include "core_services_test.h"
#include "kivran/real.h"
#include "network_reader/jolda_options.h"
#include "structure_hydraulics/culvert_methods.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace sh = kivran::structure_hydraulics;
constexpr double kG = 9.81;

class LegacyStructureTerms : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    sh::structure_settings().reset();
    set_.full_step = 10;
    carry_.limit = 100;
  }
  // A weir crest (or bed) at 10 m, 5 m wide.
  nh::LegacyStructureChannel channel(std::string_view type, double h1, double h2) {
    nh::LegacyStructureChannel c;
    c.type = type;
    c.h1 = real(h1);
    c.h2 = real(h2);
    c.section.level = level_;
    c.section.rows = 2;
    c.width = 5;
    c.dt = 10;
    c.weir_coefficient = real(1.7);
    c.plan_area_1 = c.plan_area_2 = real(1e12);
    return c;
  }
  std::vector<real> level_{10, 11};
  nh::LegacyStructureSettings set_;
  nh::LegacyStructureCarry carry_;
};

TEST_F(LegacyStructureTerms, FreeWeirPassesItsCapacity) {
  const double b = 5, h = 0.5, c = 1.7, q = std::sqrt(0.288 * kG * c) * b * std::pow(h, 1.5);
  for (bool method_b : {true, false}) {
    SCOPED_TRACE(method_b ? "method B" : "method A");
    set_.weir_method_b = method_b;
    carry_.area = real(b * h);
    const real v = nh::legacy_structure_terms(channel("W ", 10.5, 10.1), carry_, set_);
    EXPECT_NEAR(double(v) * double(carry_.area), q, 1e-5 * q);
    EXPECT_NEAR(carry_.dh, 0.4, 1e-5);
    // Reversed levels give the reversed flow; equal levels none under method B.
    EXPECT_NEAR(nh::legacy_structure_terms(channel("W ", 10.1, 10.5), carry_, set_), -v, 1e-5);
  }
  set_.weir_method_b = true;
  EXPECT_EQ(nh::legacy_structure_terms(channel("W ", 10.5, 10.5), carry_, set_), 0);
  // A drowned weir passes less: 1 - cos^2 of the head ratio.
  const real v = nh::legacy_structure_terms(channel("W ", 10.5, 10.45), carry_, set_);
  const double f = 1 - std::pow(std::cos(0.05 / 0.15 * 1.570796327), 2);
  EXPECT_NEAR(v, std::sqrt(0.288 * kG * 1.7 * 0.5 * f), 1e-5);
  // Dry below the crest.
  carry_.regime = "  ";
  EXPECT_EQ(nh::legacy_structure_terms(channel("W ", 9.5, 9.9), carry_, set_), 0);
  EXPECT_EQ(carry_.regime, " E");
}

// The weirs' form without a storage term (switch 5) and the normal-flow channels' storage term
// (switch 6) belong to the defaults generations that clear the newer behaviours of the same
// number: off under the newest defaults, on once a DEFAULTS value clears them.
TEST_F(LegacyStructureTerms, OlderWeirAndNormalFlowFormsFollowTheDefaults) {
  struct Case {
    bool l5, l6;
    std::int32_t switch5, switch6;
  } cases[] = {{true, true, 0, 0}, {false, true, 1, 0}, {false, false, 1, 1}};
  auto& legacy = control_passes::first_pass_settings().legacy;
  const auto kept = legacy;
  for (const Case& c : cases) {
    legacy[4] = c.l5;
    legacy[5] = c.l6;
    const nh::LegacyStructureSettings s = nh::legacy_structure_settings(network_reader::JoldaOptions{}, real(kG), 10);
    EXPECT_EQ(s.switch5, c.switch5) << c.l5 << c.l6;
    EXPECT_EQ(s.switch6, c.switch6) << c.l5 << c.l6;
  }
  legacy = kept;
}

TEST_F(LegacyStructureTerms, FlowTableChannel) {
  const std::vector<real> head{0, 1, 2}, flow{0, 3, 8}, slope{3, 5, 0};
  nh::HeadFlowTable t;
  t.head = head;
  t.flow = flow;
  t.b = slope;
  t.rows = 3;
  t.max_area = 6;
  t.width = 4;
  t.orifice_factor = real(0.6);
  nh::LegacyStructureChannel c = channel("Q ", 11.5, 10);
  c.flow_table = &t;
  c.area_multipliers = {1, 2};
  const real v = nh::legacy_structure_terms(c, carry_, set_);
  EXPECT_EQ(carry_.regime[1], 'N');
  EXPECT_NEAR(v, 5.5 / 6, 1e-5);  // area min(6, 1.5 x 4)
  EXPECT_NEAR(carry_.area, 12, 1e-5);
  // Above the table: the orifice form; reverse flow marked R.
  c.h1 = 13;
  const real vo = nh::legacy_structure_terms(c, carry_, set_);
  const double a = 0.4 * 2;
  EXPECT_EQ(carry_.regime[1], 'O');
  EXPECT_NEAR(vo, 0.6 * a * std::sqrt((3 - a) * 2 * kG) / 6, 1e-4);
  std::swap(c.h1, c.h2);
  EXPECT_LT(nh::legacy_structure_terms(c, carry_, set_), 0);
  EXPECT_EQ(carry_.regime[1], 'R');
}

TEST_F(LegacyStructureTerms, NormalFlowChannelTakesTheHeadItIsGiven) {
  nh::LegacyStructureChannel c = channel("N ", 10.5, 10.4);
  c.length = 100;
  c.friction_factor = real(0.002);
  carry_.dh = real(-0.1);
  EXPECT_NEAR(nh::legacy_structure_terms(c, carry_, set_), std::sqrt(0.1 * kG / (100 * 0.002)), 1e-5);
}

// A full submerged box through the structure terms under each method: the method's routine,
// the obvert from the section's second level (the top level for method E).
TEST_F(LegacyStructureTerms, CulvertsByTheRunsMethod) {
  const std::vector<real> box{10, 11};
  nh::LegacyStructureChannel c = channel("R ", 12.0, 11.7);
  c.section.level = box;
  c.width = real(1.5);
  c.length = 20;
  c.manning_n = real(0.015);
  c.coef = {real(0.8), 1, real(0.5), 0};
  for (char m : {'A', 'B', 'C', 'D', 'E'}) {
    SCOPED_TRACE(m);
    set_.culvert_method = m;
    nh::LegacyStructureCarry carry;
    carry.limit = 100;
    real v = 0;
    for (int i = 0; i < 20; ++i) {
      c.velocity = v;
      c.area_prev = carry.area;
      v = nh::legacy_structure_terms(c, carry, set_);
    }
    EXPECT_EQ(carry.regime[1], 'F');
    EXPECT_NEAR(double(v) * double(carry.area), 2.61, 0.005 * 2.61);
  }
}

TEST_F(LegacyStructureTerms, VelocityChangeLimit) {
  set_.weir_method_b = true;
  carry_.limit = real(0.1);
  carry_.area = real(2.5);
  // Full step: a jump of about 2 m/s is held to 0.1 and marked; the limit grows by the creep
  // factor while the velocity keeps pushing the same way.
  real v = nh::legacy_structure_terms(channel("W ", 10.5, 10.1), carry_, set_);
  EXPECT_NEAR(v, 0.1, 1e-6);
  EXPECT_EQ(carry_.regime[0], 'L');
  EXPECT_EQ(carry_.limit_sign, 1);
  EXPECT_NEAR(carry_.limit, 0.1, 1e-7);
  nh::LegacyStructureChannel c = channel("W ", 10.5, 10.1);
  c.velocity = v;
  v = nh::legacy_structure_terms(c, carry_, set_);
  EXPECT_NEAR(carry_.limit, 0.12, 1e-6);
  EXPECT_NEAR(v, 0.22, 1e-6);
  // A predictor pass applies the limit without adapting it.
  c.dt = 5;
  c.velocity = v;
  v = nh::legacy_structure_terms(c, carry_, set_);
  EXPECT_NEAR(carry_.limit, 0.12, 1e-6);
  EXPECT_NEAR(v, 0.34, 1e-6);
  // A limit of 0 leaves the velocity free in either pass.
  carry_.limit = 0;
  EXPECT_NEAR(nh::legacy_structure_terms(c, carry_, set_), std::sqrt(0.288 * kG * 1.7 * 0.5), 1e-5);
}

// A bridge over a section whose area stops growing at 11 m (the soffit), loss coefficients
// constant over the levels.
TEST_F(LegacyStructureTerms, Bridges) {
  const std::vector<real> level{10, 11, 12}, area{0, 5, 5}, loss_levels{9, 13}, slope{0, 0};
  std::vector<real> losses{real(0.5), real(0.5)};
  nh::LossTable t;
  t.level = loss_levels;
  t.loss = losses;
  t.b = slope;
  t.rows = 2;
  const auto bridge = [&](double h1, double h2) {
    nh::LegacyStructureChannel c = channel("B ", h1, h2);
    c.section.level = level;
    c.section.area = area;
    c.section.rows = 3;
    c.loss_table = &t;
    c.loss_k = real(0.2);
    return c;
  };
  {
    SCOPED_TRACE("method B: Kt = 0.2 + 0.3 (1/3 + 2/3) = 0.5");
    const double kt = 0.5;
    EXPECT_NEAR(nh::legacy_structure_terms(bridge(11, 10.9), carry_, set_), std::sqrt(0.1 * 2 * kG / kt), 1e-5);
    EXPECT_NEAR(carry_.losses_used[0], kt, 1e-6);
    // A head above Kt Hu is held there.
    carry_.regime = "  ";
    EXPECT_NEAR(nh::legacy_structure_terms(bridge(11, 9.5), carry_, set_), std::sqrt(0.5 * 2 * kG / kt), 1e-5);
    EXPECT_EQ(carry_.regime[1], 'S');
    EXPECT_NEAR(carry_.dh, 0.5, 1e-6);
    // Below 0.01 Hu the flow fades with the square of the head ratio.
    const real v = nh::legacy_structure_terms(bridge(11, 10.995), carry_, set_);
    EXPECT_EQ(carry_.regime[1], 'F');
    EXPECT_NEAR(carry_.losses_used[1], 0.25, 1e-3);
    EXPECT_NEAR(v, std::sqrt(0.005 * 2 * kG * 0.25 / kt), 1e-4);
  }
  {
    SCOPED_TRACE("method A");
    set_.bridge_method_b = false;
    losses = {1, 1};
    // Below the soffit and the blend level 10.9: 2g / e.
    EXPECT_NEAR(nh::legacy_structure_terms(bridge(10.8, 10.5), carry_, set_), std::sqrt(0.3 * 2 * kG), 1e-5);
    // Above the soffit: min(1.28, 2 / kB) Cs g.
    EXPECT_NEAR(nh::legacy_structure_terms(bridge(11.5, 11.2), carry_, set_), std::sqrt(0.3 * 1.28 * kG), 1e-5);
  }
}

// A matrix of three node-1 levels (columns) by two node-2 levels (rows), read off its diagonal.
TEST_F(LegacyStructureTerms, MatrixChannelByEitherApproach) {
  const std::vector<real> axis1{10, 11, 12}, axis2{10, real(10.5)};
  const std::vector<real> flow{0, 2, 6, -1, 1, 4}, area{1, 3, 5, 2, 4, 6};
  std::int32_t row1 = 1, row2 = 1;
  sh::MatrixTable t{axis1, axis2, 3, 2, &row1, &row2, flow, area};
  struct Case {
    bool method_b;
    double h1, h2, q, a;
  } cases[] = {
      // Method B: the triangle (row 1, col 2), (row 2, col 2), (row 2, col 3) at ru 0.25, rd 0.8.
      {true, 11.25, 10.4, 1.95, 4.3},
      // Method A: the bilinear mean, the same inside a cell of one sign ...
      {false, 11.25, 10.4, 2.0, 4.3},
      // ... with the sign change across the first cell taken out (plain bilinear: -0.2).
      {false, 10.2, 10.3, -0.24, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.method_b ? "B " : "A ") << c.h1 << " " << c.h2);
    set_.matrix_method_b = c.method_b;
    nh::LegacyStructureChannel ch = channel("M ", c.h1, c.h2);
    ch.matrix = &t;
    const real v = nh::legacy_structure_terms(ch, carry_, set_);
    EXPECT_NEAR(carry_.area, c.a, 2e-3);
    EXPECT_NEAR(v, c.q / c.a, 2e-3);
  }
}

}  // namespace
}  // namespace kivran::testing
