// The method F structure terms: culverts through the barrel routine, operated weirs, gates,
// spillways and pumps read from their controls' settings, sign, dry end and the limiter.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "network_hydraulics/structure_terms_f.h"
#include "network_reader/operating_controls.h"
#include "output_formats/weir_defaults.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;
constexpr double kG = 9.81;
constexpr double kRel = sizeof(real) == 8 ? 1e-9 : 3e-5;
const double kRootG = std::sqrt(kG);

class StructureTermsF : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::reset_gis_exits_guard();
    output_formats::init_weir_defaults();
  }
  void TearDown() override {
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }
  // Invert 0, obvert 1, weir row C 0.6, Ex 1.5, Sa 1.5, Sb 0.385; an open limit on a full step.
  nh::MethodFCall call(std::int32_t code, double H1, double H2, double B = 5) {
    nh::MethodFCall c;
    c.set = &set_;
    c.type_code = code;
    c.H1 = real(H1);
    c.H2 = real(H2);
    c.B = real(B);
    c.zo = 1;
    c.weir.word(1) = real(0.6);
    c.weir.word(2) = 1;
    c.weir.word(4) = real(1.5);
    c.weir.word(7) = real(1.5);
    c.weir.word(8) = real(0.385);
    c.limit = 100;
    c.time_step = 10;
    c.time_step_1d = 10;
    return c;
  }
  nr::OperatingControl oc_;
  sh::RuleSettings set_;
};

TEST_F(StructureTermsF, WeirsFlagsAndSign) {
  nh::MethodFCall c = call(12, 0.5, 0);
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(double(c.V) * double(c.A), 3.1320918145340086, 3.13 * kRel * 10);
  EXPECT_EQ(c.regime, "  ");
  EXPECT_NEAR(c.losses_used[0], 0.6, 1e-6);
  EXPECT_NEAR(c.losses_used[1], 1, 1e-6);
  for (auto [H2, flag] : {std::pair{0.95, 'S'}, std::pair{0.8, 'T'}, std::pair{0.5, ' '}}) {
    c = call(12, 0, 1);  // reversed: node 2 is upstream
    c.H1 = real(H2);
    nh::conchn_2_method_f(c);
    EXPECT_EQ(c.regime[1], flag) << H2;
    EXPECT_LT(c.V, 0);
    EXPECT_NEAR(c.dH, H2 - 1, 1e-6);
  }
  // Dry: no flow and the limiter untouched.
  c = call(12, 0.00005, -3);
  c.prev_velocity = 4;
  c.limit = real(0.1);
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.V, 0);
  EXPECT_EQ(c.regime, " E");
  EXPECT_EQ(c.limit, real(0.1));
}

TEST_F(StructureTermsF, CulvertThroughTheBarrelRoutine) {
  // The full, outlet-submerged 1 x 1 box of length 20: 2.61 m3/s.
  nh::MethodFCall c = call(7, 2, 1.285, 1);
  c.culvert.mid_invert = 0;
  c.culvert.length = 20;
  c.culvert.mid_obvert = 1;
  c.culvert.width = 1;
  c.culvert.manning_n = real(0.015);
  c.culvert.coef = {real(0.6), real(1), real(0.5), real(0)};
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.regime, " F");
  EXPECT_NEAR(double(c.V) * double(c.A), 2.61, 0.01);
  // A controlled C culvert has no rule.
  c = call(2, 2, 1);
  c.control = &oc_;
  EXPECT_NE(fatal_console_text(out_, [&] { nh::conchn_2_method_f(c); }).find("[conchn_2_culverts_iOC]"),
            std::string::npos);
}

TEST_F(StructureTermsF, OperatedStructuresReadTheirControls) {
  // A weir raised 0.2 and 4 m wide by its control.
  oc_.actual_value_1() = 0.2;
  oc_.actual_value_2() = 4;
  nh::MethodFCall c = call(12, 0.7, 0);
  c.control = &oc_;
  oc_.status = 9;
  nh::conchn_2_method_f(c);
  EXPECT_EQ(oc_.status, 0);
  EXPECT_EQ(c.B, 4);
  EXPECT_NEAR(double(c.V) * double(c.A), 0.942809 * 0.6 * kRootG * 4 * std::pow(0.5, 1.5), 1e-4);
  // Raised above both levels: shut.
  oc_.actual_value_1() = 0.8;
  c = call(12, 0.7, 0);
  c.control = &oc_;
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.V, 0);
  EXPECT_EQ(c.A, real(0.0001));
  EXPECT_EQ(c.regime, " E");
  // A sluice gate opened 0.3 with Cd Gate 0.6: free orifice flow sqrt(2 g E1) Ag Cg.
  nr::OperatingControl gate;
  gate.current_settings.mode(1) = 1;
  gate.current_settings.parameter(6) = 0.6;
  gate.current_settings.parameter(7) = 0.8;
  gate.actual_value_1() = 0.3;
  c = call(9, 1, 0.2, 2);
  c.control = &gate;
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(c.V, std::sqrt(2 * kG) * 0.6 * 0.6 / 2, 1e-5);
  // An SG gate without control at E2/E1 0.7 is transitional.
  c = call(9, 1, 0.7, 2);
  c.zo = real(0.3);
  c.n = real(0.6);
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.regime, " T");
  EXPECT_NEAR(c.V, 0.6 * 0.6 * std::sqrt(6 * kG * 0.3) / 2, 1e-5);
}

TEST_F(StructureTermsF, OperatedSpillwayBlendsTowardsTheGate) {
  nr::OperatingControl sp;
  sp.current_settings.mode(1) = 1;
  sp.current_settings.parameter(5) = 0;    // gate seat offset
  sp.current_settings.parameter(7) = 0.7;  // Cd spillway
  sp.current_settings.parameter(8) = 0.6;  // Cd gate
  sp.actual_value_1() = 2;                 // opening clear of the water
  nh::MethodFCall c = call(10, 0.5, -1);
  c.control = &sp;
  nh::conchn_2_method_f(c);
  const double qw = 0.7 * 2.0 / 3.0 * std::sqrt(2 * kG) * 5 * std::pow(0.5, 1.5);
  EXPECT_NEAR(c.V, qw / 10, qw * 1e-5);
  // Opening 0.2 under a head of 0.5: the gate's share in full.
  sp.actual_value_1() = 0.2;
  c = call(10, 0.5, -1);
  c.control = &sp;
  nh::conchn_2_method_f(c);
  const double gamma = std::min(0.6 / 0.7 * (std::pow(0.5, 1.5) - std::pow(0.3, 1.5)) / std::pow(0.5, 1.5) * 1.5, 1.0);
  EXPECT_NEAR(c.V, qw * gamma / 1.0, qw * 1e-4);
  sp.current_settings.mode(1) = 2;
  c = call(10, 0.5, -1);
  c.control = &sp;
  EXPECT_NE(fatal_console_text(out_, [&] { nh::conchn_2_method_f(c); }).find("[conchn_2_SP]"), std::string::npos);
}

TEST_F(StructureTermsF, PumpsOnTheirCurveAndAtConstantFlow) {
  const std::vector<real> head{0, 1, 2}, flow{1, real(0.8), real(0.5)}, flow2{2, real(1.6), 1};
  int s1 = 1, s2 = 1;
  const std::vector<sh::CurveRef> curves{{{head, flow, {}, {}, {}, 3}, &s1, false},
                                          {{head, flow2, {}, {}, {}, 3}, &s2, false}};
  nh::MethodFCall c = call(5, 1, 1.5);
  c.zo = real(0.5);
  c.pump_curves = curves;
  c.pump_area = real(0.5);
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(c.V, 1.8, 1e-5);
  EXPECT_EQ(c.regime, " V");
  nr::OperatingControl p;
  p.current_settings.mode(1) = 1;
  p.current_settings.mode(2) = 1;
  p.current_settings.parameter(2) = 0.1;
  p.current_settings.parameter(5) = 2;  // two pumps
  p.actual_value_1() = 0.3;
  c.control = &p;
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(c.V, 1.5, 1e-5);
  EXPECT_EQ(p.status, 8);
  // On the control's second curve at 80 % speed.
  p.current_settings.mode(2) = 2;
  p.current_settings.mode(3) = 2;
  p.current_settings.parameter(2) = 0.5;
  p.current_settings.parameter(5) = 1;
  p.actual_value_1() = 0.8;
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.structure_index, 2);
  EXPECT_NEAR(c.V, 0.8 * 1.8 / 0.5, 1e-5);
  EXPECT_EQ(p.status, 14);
  // Inlet below the node's bed plus hmin.
  c.H1 = real(0.0005);
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.V, 0);
  EXPECT_EQ(p.status, 10);
}

TEST_F(StructureTermsF, LimiterCreepsOnlyOnFullSteps) {
  // An N channel asking for 2 m/s from rest, limit 0.1.
  nh::MethodFCall c = call(-4, 0.0815494393476045, 0);
  c.L = 100;
  c.F = real(0.002);
  c.limit = real(0.1);
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(c.V, 0.1, 1e-6);
  EXPECT_EQ(c.regime, "L ");
  const real lim = c.limit;
  const std::int32_t dir = c.direction;
  // Predictor pass: applied, not adapted.
  c.prev_velocity = c.V;
  c.time_step = 5;
  nh::conchn_2_method_f(c);
  EXPECT_EQ(c.limit, lim);
  EXPECT_NEAR(c.V, 0.2, 1e-6);
  // Full step: grows by the creep factor.
  c.prev_velocity = c.V;
  c.time_step = 10;
  c.direction = dir;
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(c.limit, 0.12, 1e-6);
  EXPECT_NEAR(c.V, 0.32, 1e-6);
}

TEST_F(StructureTermsF, GatedCulvertOfAnotherMethodKeepsItsVelocity) {
  nr::OperatingControl g;
  g.current_settings.mode(1) = 2;
  nh::MethodFCall c = call(7, 2, 1.5, 2);
  c.control = &g;
  c.prev_velocity = real(0.37);
  c.A = 3;
  nh::conchn_2_method_f(c);
  EXPECT_NEAR(c.V, 0.37, 1e-6);
  EXPECT_EQ(c.A, 3);
  // Method 1: the gate opening times its width over the full box.
  g.current_settings.mode(1) = 1;
  g.current_settings.parameter(2) = 2;
  g.current_settings.parameter(7) = 0.6;
  g.actual_value_1() = 0.5;
  c.n = real(0.015);
  c.L = 20;
  c.prev_velocity = 0;
  nh::conchn_2_method_f(c);
  const double R = 2.0 / 6.0;
  const double v =
      0.6 * std::sqrt(2 * kG * 0.5 / (4 + 2 * 0.36 * (kG * 0.015 * 0.015 * 20 / std::pow(R, 4.0 / 3) + 1 - 2)));
  EXPECT_NEAR(c.V, v, v * kRel * 10);
}

}  // namespace
}  // namespace kivran::testing
