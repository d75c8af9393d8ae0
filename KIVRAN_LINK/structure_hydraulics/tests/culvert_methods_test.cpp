// The legacy culvert methods B, C and D and the 2013 scheme's routine, on two nodes with held
// levels: each culvert evaluated again with its last velocity until it settles, as the channel
// pass does step after step, against hand-worked barrel formulas.

#include "structure_hydraulics/culvert_methods.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "fatal_capture.h"
#include "kivran/real.h"
#include "structure_hydraulics/culvert_flow.h"
#include "structure_hydraulics/culvert_legacy.h"
#include "structure_hydraulics/structure_settings.h"
#include "structure_test.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
constexpr double kG = 9.81;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

enum class Method { B, C, D, E };
const char* name(Method m) {
  return m == Method::B ? "B" : m == Method::C ? "C" : m == Method::D ? "D" : "E";
}

sh::CulvertResult evaluate(Method m, const sh::CulvertInput& in, sh::CulvertCarry& carry) {
  sh::structure_settings().culvert_method_c = m == Method::C;
  if (m == Method::D) return sh::culvert_method_d(in, carry);
  if (m == Method::E) return sh::culvert_flow_a(in, carry);
  return sh::culvert_method_bc(in, carry);
}

// The culvert between two held levels, evaluated until its velocity no longer changes.
sh::CulvertResult steady(Method m, sh::CulvertInput in, sh::CulvertCarry* carry_out = nullptr) {
  sh::CulvertCarry carry;
  sh::CulvertResult r = evaluate(m, in, carry);
  for (int i = 0; i < 40; ++i) {
    in.prev_velocity = r.velocity;
    r = evaluate(m, in, carry);
  }
  if (carry_out != nullptr) *carry_out = carry;
  return r;
}
double flow(const sh::CulvertResult& r) { return double(r.velocity) * double(r.area); }

// A box of width w and height d, inverts z_up at node 1 and z_up - slope * length at node 2,
// Ke 0.5, no exit recovery, Ch 0.8, Cw 1; levels given as heads over the upstream invert and
// over the downstream invert.
sh::CulvertInput box(double w, double d, double length, double slope, double head_1, double head_2) {
  sh::CulvertInput in;
  in.mid_invert = 10;
  in.length = real(length);
  in.slope = real(slope);
  in.mid_obvert = real(10 + d);
  in.width = real(w);
  in.manning_n = real(0.015);
  in.coef = {real(0.8), real(1), real(0.5), real(0)};
  in.level1 = real(10 + slope * length / 2 + head_1);
  in.level2 = real(10 - slope * length / 2 + head_2);
  in.type = "R";
  return in;
}
// The inlet-control boxes: 2.0 m wide, 30 m at slope 0.02, the outfall 3 m below the outlet,
// a bevelled entrance (Ke 0.2).
sh::CulvertInput steep_box(double d, double head) {
  sh::CulvertInput in = box(2, d, 30, 0.02, head, -3);
  in.coef[2] = real(0.2);
  return in;
}

class CulvertMethods : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    sh::culvert_state().reset();
    // The critical ratio in force under the defaults that select these methods.
    sh::structure_settings().culvert_depth_ratio = {real(1.5), real(1.5), real(1.5)};
  }
};

struct MustShow {
  const char* label;
  sh::CulvertInput in;
  char regime;
  double q;
};
const std::vector<MustShow>& must_show() {
  static const std::vector<MustShow> cases = {
      // Full and submerged: V = sqrt(dH / ((Ke + 1 - cx)/2g + L n^2 / R^1.333)), R = 0.3.
      {"outlet control F", box(1.5, 1.0, 20, 0, 2.0, 1.7), 'F', 2.61},
      // Weir: Cw W sqrt(g) (2H/3)^1.5.
      {"inlet control A", steep_box(1.5, 0.7), 'A', 1 * 2 * std::sqrt(kG) * std::pow(2 * 0.7 / 3, 1.5)},
      // Orifice: Ch D W sqrt(2g (H - Ch D)).
      {"inlet control B", steep_box(1.0, 1.3), 'B', 0.8 * 1.0 * 2 * std::sqrt(2 * kG * (1.3 - 0.8))},
  };
  return cases;
}

class CulvertMustShow : public CulvertMethods,
                        public ::testing::WithParamInterface<std::tuple<Method, int>> {};

TEST_P(CulvertMustShow, SteadyFlowWithinHalfAPercent) {
  const auto [m, k] = GetParam();
  const MustShow& c = must_show()[static_cast<std::size_t>(k)];
  SCOPED_TRACE(std::string(name(m)) + ": " + c.label);
  const sh::CulvertResult r = steady(m, c.in);
  EXPECT_EQ(r.regime[1], c.regime);
  EXPECT_NEAR(flow(r), c.q, 0.005 * c.q);
}
INSTANTIATE_TEST_SUITE_P(Methods, CulvertMustShow,
                         ::testing::Combine(::testing::Values(Method::B, Method::C, Method::D, Method::E),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           return std::string(name(std::get<0>(info.param))) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(CulvertMethods, FlowRisesWithHeadFollowsItsSignAndScalesWithBarrels) {
  for (Method m : {Method::B, Method::C, Method::D, Method::E}) {
    SCOPED_TRACE(name(m));
    double last = 0;
    for (double h = 0.1; h < 3.0; h += 0.1) {
      const double q = flow(steady(m, steep_box(1.5, h)));
      EXPECT_GE(q, last * (1 - 1e-3)) << "head " << h;
      last = q;
    }
    // The same culvert seen from its other end.
    sh::CulvertInput fwd = box(1.5, 1.0, 20, 0.01, 1.6, 1.3);
    sh::CulvertInput rev = fwd;
    std::swap(rev.level1, rev.level2);
    rev.slope = -fwd.slope;
    const double qf = flow(steady(m, fwd)), qr = flow(steady(m, rev));
    EXPECT_GT(qf, 0);
    EXPECT_NEAR(qr, -qf, 1e-4 * qf);
    sh::CulvertInput three = fwd;
    three.barrels = 3;
    EXPECT_NEAR(flow(steady(m, three)), 3 * qf, 1e-4 * qf);
  }
}

// Regime letters of the cases each method must tell apart.
struct RegimeCase {
  const char* label;
  sh::CulvertInput in;
  std::string letters;  // B/C, D, E
};
sh::CulvertInput with(sh::CulvertInput in, void (*f)(sh::CulvertInput&)) {
  f(in);
  return in;
}
TEST_F(CulvertMethods, RegimeCases) {
  const std::vector<RegimeCase> cases = {
      // Inlet control over a full barrel whose outlet is drowned: a weir entrance (narrower
      // than its orifice), then the orifice.
      {"K", with(box(2, 1, 30, 0.02, 1.3, 1.05), [](sh::CulvertInput& i) { i.coef[1] = real(0.9); }), "KKK"},
      {"L", box(2, 1, 30, 0.02, 1.3, 1.05), "LLL"},
      // Adverse slope, part full with the tailwater at the outlet.
      {"J", box(1.5, 1, 30, -0.002, 0.5, 0.3), "DJJ"},
      // Adverse slope with the inlet drowned and the outlet free.
      {"H", box(1.5, 1, 30, -0.002, 1.3, 0.5), "HHH"},
      {"dry", box(1.5, 1, 30, 0.01, 0.0005, -1), "GGG"},
      {"one-way reverse",
       with(box(1.5, 1, 30, 0.01, 0.4, 1.2), [](sh::CulvertInput& i) { i.one_way = true; }), "GGG"},
  };
  for (const RegimeCase& c : cases) {
    for (Method m : {Method::B, Method::D, Method::E}) {
      SCOPED_TRACE(std::string(c.label) + " method " + name(m));
      const std::size_t k = m == Method::B ? 0 : m == Method::D ? 1 : 2;
      const sh::CulvertResult r = steady(m, c.in);
      EXPECT_EQ(r.regime[1], c.letters[k]);
      if (c.letters[k] == 'G') {
        EXPECT_EQ(r.velocity, 0);
        EXPECT_EQ(r.area, m == Method::B ? real(0) : real(0.001));
      }
    }
  }
  // The one-way culvert passes the same head the other way round without the switch.
  const sh::CulvertInput rev = box(1.5, 1, 30, 0.01, 0.4, 1.2);
  for (Method m : {Method::B, Method::D, Method::E}) EXPECT_LT(steady(m, rev).velocity, 0) << name(m);
}

// The critical ratio bounds the head below which inlet control may take over a full barrel:
// methods D and E read it, B and C keep 1.5.
TEST_F(CulvertMethods, CriticalRatioBoundsTheInletOverride) {
  const sh::CulvertInput l = box(2, 1, 30, 0.02, 1.3, 1.05);
  sh::structure_settings().culvert_depth_ratio = {real(1.2), real(1.2), real(1.2)};
  EXPECT_EQ(steady(Method::D, l).regime[1], 'F');
  EXPECT_EQ(steady(Method::E, l).regime[1], 'F');
  EXPECT_EQ(steady(Method::B, l).regime[1], 'L');
  // The 2013 scheme takes the ratio of the upstream node's kind: 2, 11, then the others.
  sh::structure_settings().culvert_depth_ratio = {real(1.5), real(1.2), real(1.2)};
  sh::CulvertInput k2 = l;
  k2.inlet_code1 = 2;
  EXPECT_EQ(steady(Method::E, k2).regime[1], 'L');
  k2.inlet_code1 = 11;
  EXPECT_EQ(steady(Method::E, k2).regime[1], 'F');
}

// With the dynamic head on, methods D and E limit the approach velocities to the barrel's last
// velocity and keep them; B and C read them only, the first node's always feeding the
// upstream head.
TEST_F(CulvertMethods, DynamicHeadApproachVelocities) {
  sh::structure_settings().culvert_add_dynamic_head = true;
  sh::CulvertInput in = box(1.5, 1.0, 20, 0, 2.0, 1.7);
  in.prev_velocity = 1;
  for (Method m : {Method::B, Method::D, Method::E}) {
    SCOPED_TRACE(name(m));
    sh::CulvertCarry carry;
    carry.approach1 = 3;
    carry.approach2 = -2;
    evaluate(m, in, carry);
    if (m == Method::B) {
      EXPECT_EQ(carry.approach1, 3);
      EXPECT_EQ(carry.approach2, -2);
    } else {
      EXPECT_EQ(carry.approach1, 1);
      EXPECT_EQ(carry.approach2, 1);
    }
  }
  // Reverse flow: B adds node 1's approach velocity head (limited to the inlet estimate) to
  // the upstream head at node 2, so it drives more reverse flow.
  sh::CulvertInput rev = in;
  std::swap(rev.level1, rev.level2);
  rev.prev_velocity = -1;
  sh::CulvertCarry a{{1, 1, 1, 1}, 0, 0}, b{{1, 1, 1, 1}, 1, 0};
  const double q0 = flow(evaluate(Method::B, rev, a)), q1 = flow(evaluate(Method::B, rev, b));
  EXPECT_LT(q0, 0);
  EXPECT_LT(q1, q0);
}

TEST_F(CulvertMethods, ControlCodeOneKeepsOutletControl) {
  for (Method m : {Method::B, Method::C, Method::D, Method::E}) {
    SCOPED_TRACE(name(m));
    for (const MustShow& c : must_show()) {
      sh::CulvertInput in = c.in;
      in.control_mode = 1;
      sh::CulvertCarry carry;
      const sh::CulvertResult r = steady(m, in, &carry);
      EXPECT_EQ(std::string("ABKL").find(r.regime[1]), std::string::npos) << c.label << " " << r.regime;
      if (m != Method::B && m != Method::C) {
        EXPECT_EQ(carry.ratios[3], 0);
      }
    }
  }
}

// A culvert shorter than 0.01 has no slope; where its barrel would need the critical outlet it
// takes the inlet capacity, and with outlet control only its part-full tailwater solution for
// each barrel, never the area it had before.
TEST_F(CulvertMethods, ZeroLengthCulvert) {
  sh::CulvertInput in = steep_box(1.5, 0.7);
  in.length = real(0.005);
  in.level1 = real(10.7);
  in.level2 = real(9);
  for (Method m : {Method::B, Method::D, Method::E}) {
    SCOPED_TRACE(name(m));
    const sh::CulvertResult r = steady(m, in);
    EXPECT_EQ(r.regime[1], 'A');
    EXPECT_NEAR(flow(r), 1 * 2 * std::sqrt(kG) * std::pow(2 * 0.7 / 3, 1.5), 2e-3);
  }
  in.control_mode = 1;
  in.barrels = 2;
  for (Method m : {Method::D, Method::E}) {
    SCOPED_TRACE(name(m));
    sh::CulvertCarry carry;
    const sh::CulvertResult r = evaluate(m, in, carry);
    // Inlet depth 0.69995, outlet depth 0.001: the mid depth of a 2 m box, twice.
    EXPECT_EQ(r.regime[1], 'D');
    EXPECT_NEAR(r.area, 2 * 2 * (0.69995 + 0.001) / 2, 2e-5);
    EXPECT_GT(r.velocity, 0);
  }
  // Method B and C take the inlet result even then.
  EXPECT_EQ(steady(Method::B, in).regime[1], 'A');
}

// Method B adds the barrel's fall to its first outlet critical-depth estimate, C does not; on a
// level barrel the two agree.
TEST_F(CulvertMethods, MethodsBAndCDifferOnlyInTheCriticalOutletOnAFall) {
  sh::CulvertInput fall = steep_box(1.5, 0.7);
  fall.control_mode = 1;
  sh::CulvertCarry cb, cc;
  cb.ratios = cc.ratios = {1, 1, 1, 1};
  fall.prev_velocity = 2;
  const sh::CulvertResult b = evaluate(Method::B, fall, cb), c = evaluate(Method::C, fall, cc);
  EXPECT_EQ(b.regime[1], 'C');
  EXPECT_EQ(c.regime[1], 'C');
  EXPECT_NE(b.velocity, c.velocity);
  sh::CulvertInput level = box(1.5, 1, 30, 0, 0.7, -3);
  level.control_mode = 1;
  EXPECT_EQ(steady(Method::B, level).velocity, steady(Method::C, level).velocity);
}

TEST_F(CulvertMethods, SmallHeadDifferenceFadesTheFlow) {
  // Full submerged barrel of the first case at a head difference of 0.005.
  const double r = 0.3, fl = 20 * 0.015 * 0.015;
  const double v = std::sqrt(0.005 / (1.5 / (2 * kG) + fl / std::pow(r, 1.333)));
  for (Method m : {Method::B, Method::D, Method::E}) {
    SCOPED_TRACE(name(m));
    const sh::CulvertResult s = steady(m, box(1.5, 1.0, 20, 0, 2.0, 1.995));
    EXPECT_EQ(s.regime[1], 'F');
    EXPECT_NEAR(s.velocity, v * (0.005 - 0.0005) / 0.0095, 1e-4);
    EXPECT_EQ(steady(m, box(1.5, 1.0, 20, 0, 2.0, 1.9996)).velocity, 0);
  }
}

// A table barrel describing the same box: the part-full lookups and the full barrel agree with
// the rectangular relations.
TEST_F(CulvertMethods, TableBarrelMatchesTheBox) {
  const std::vector<real> level{10, real(10.5), 11}, width{real(1.5), real(1.5), real(1.5)},
      area{0, real(0.75), real(1.5)}, perimeter{real(1.5), real(2.5), real(3.5)};
  // The coefficient block of the same table: 15 columns of 3 rows, slopes only.
  std::vector<real> block(45, 0);
  for (std::size_t k = 0; k < 2; ++k) {
    block[3 * 3 + k] = real(1.5);  // area
    block[6 * 3 + k] = 2;          // perimeter
  }
  std::int32_t row = 1;
  for (const sh::CulvertInput& base :
       {box(1.5, 1.0, 20, 0, 2.0, 1.7), box(1.5, 1, 30, -0.002, 0.5, 0.3), box(1.5, 1, 30, 0.02, 0.7, -3)}) {
    // The columns as the section look-up holds them, each with its slopes (and no cubic
    // terms), read in the linear and in the spline form.
    const std::vector<real> zero(3, 0), width_b(3, 0), area_b{real(1.5), real(1.5), 0}, per_b{2, 2, 0};
    std::array<sh::TableColumn, 5> fitted;
    fitted[sh::kStorageWidth] = fitted[sh::kFlowWidth] = {width, width_b, zero, zero};
    fitted[sh::kFlowArea] = {area, area_b, zero, zero};
    fitted[sh::kPerimeter] = fitted[sh::kManningN] = {perimeter, per_b, zero, zero};
    for (int form = 0; form < 4; ++form) {
      const bool with_block = form == 1;
      SCOPED_TRACE(form == 0 ? "slopes from the columns" : form == 1 ? "with its coefficient block"
                                                         : "fitted columns" + std::string(form == 3 ? ", spline" : ""));
      sh::CulvertInput t = base;
      if (with_block) {
        t.table.coef = block;
        t.table.stride = 3;
      }
      if (form >= 2) {
        t.table.fitted = fitted;
        t.table.has_fitted = true;
        t.table.spline = form == 3;
      }
      t.type = "I";
      t.table.level = level;
      t.table.width = width;
      t.table.area = area;
      t.table.perimeter = perimeter;
      t.table.rows = 3;
      t.table.row = &row;
      const sh::CulvertResult r = steady(Method::E, base), ti = steady(Method::E, t);
      EXPECT_EQ(ti.regime, r.regime);
      EXPECT_NEAR(ti.velocity, r.velocity, 1e-4);
      EXPECT_NEAR(ti.area, r.area, 1e-4);
    }
  }
}

TEST_F(CulvertMethods, BlockedInlet) {
  const double weir = 2 * std::sqrt(kG) * std::pow(2 * 0.7 / 3, 1.5);
  sh::CulvertInput in = steep_box(1.5, 0.7);
  in.shape_modifier = real(-0.5);
  // The routine without blockage reads no open fraction.
  EXPECT_NEAR(flow(steady(Method::E, in)), weir, 0.005 * weir);
  sh::CulvertCarry carry;
  const sh::CulvertResult half = sh::culvert_flow_b(in, carry);
  EXPECT_EQ(half.regime[1], 'A');
  EXPECT_NEAR(double(half.velocity) * double(half.area), weir / 2, 0.005 * weir);
  EXPECT_NEAR(sh::culvert_state().width, 1, kTol);
  // A pipe's inlet formulas see the diameter sqrt(0.5), its barrel the whole of it.
  sh::CulvertInput pipe = box(1, 1, 30, 0.02, 0.6, -3);
  pipe.type = "C";
  pipe.shape_modifier = real(-0.5);
  sh::CulvertCarry pc;
  sh::culvert_flow_b(pipe, pc);
  EXPECT_NEAR(sh::culvert_state().height, 1, kTol);
  const sh::CulvertResult pb = sh::culvert_flow_b(pipe, pc), pa = sh::culvert_flow_a(pipe, pc);
  EXPECT_EQ(pb.regime[1], 'A');
  EXPECT_LT(double(pb.velocity) * double(pb.area), 0.9 * double(pa.velocity) * double(pa.area));
}

TEST_F(CulvertMethods, InletPieceEdges) {
  sh::CulvertState& s = sh::culvert_state();
  s.gravity = real(kG);
  s.height = 1;
  s.is_circular = true;
  s.submergence_ratio = real(0.5);  // not read by the pipe's regime test
  s.head_us = s.depth_us = real(1.04);
  s.slope = real(0.01);
  real a = 0, v = 0, q = 0;
  sh::culvert_inlet_control(real(0.8), 1, a, v, q, false);
  EXPECT_EQ(s.regime[0], 'A');
  // Drowned: the orifice, capped by the unsubmerged capacity.
  s.head_us = s.depth_us = 3;
  sh::culvert_inlet_control(real(0.8), 1, a, v, q, false);
  const double k0 = std::sqrt(kG), qu = 0.44 * k0 * std::pow(0.5, 0.05) * std::pow(3.0, 1.5);
  EXPECT_EQ(s.regime[0], 'B');
  EXPECT_NEAR(q, std::min(qu, 0.674 * std::sqrt(3.0) * std::sqrt(kG)), 1e-4);
  EXPECT_NEAR(q, v * a, 1e-4);
  // A box with Ch above 1 takes the whole Ch D as its orifice.
  s.is_circular = false;
  s.is_rectangular = true;
  s.width = 2;
  s.submergence_ratio = real(1.2);
  sh::culvert_inlet_control(real(1.1), 1, a, v, q, false);
  EXPECT_EQ(s.regime[0], 'B');
  EXPECT_NEAR(a, 2 * 1.1, kTol);
  EXPECT_NEAR(v, std::sqrt(2 * kG * (3 - 1.1)), 1e-4);
}

TEST_F(CulvertMethods, OutletPieceZeroLengthLeavesAreaAndVelocity) {
  sh::CulvertState& s = sh::culvert_state();
  s.gravity = real(kG);
  s.height = real(1.5);
  s.width = 2;
  s.is_rectangular = true;
  s.head_us = s.depth_us = real(0.7);
  s.head_us_total = real(0.7);
  s.crit_depth_us = real(0.7 * 2 / 3);
  s.head_ds = 0;
  real vi = 0, vo = 0, vb = 0, depth = 0, area = 7, velocity = 9, q = 0;
  std::int32_t nc = 0;
  sh::culvert_outlet_control(vi, vo, vb, real(0.5), 0, depth, area, velocity, q, 0, real(0.005), true, nc);
  EXPECT_EQ(nc, -1);
  EXPECT_EQ(area, 7);
  EXPECT_EQ(velocity, 9);
  EXPECT_NEAR(q, 2 * 0.3505 * vb, 1e-6);
  // The same barrel 30 m long at slope 0.02 finds its critical outlet.
  s.slope = real(0.02);
  s.head_us_total = real(0.7 + 0.6);
  s.friction_factor = real(30 * 0.015 * 0.015);
  vi = vo = vb = 0;
  sh::culvert_outlet_control(vi, vo, vb, real(0.5), 0, depth, area, velocity, q, 0, 30, false, nc);
  EXPECT_EQ(nc, 0);
  EXPECT_EQ(s.regime, "C ");
  EXPECT_NEAR(q, area * velocity, 1e-5);
  // Drowned inlet on an adverse slope.
  s.slope = real(-0.002);
  s.head_us_total = real(0.7 - 0.06);
  sh::culvert_outlet_control(vi, vo, vb, real(0.5), 0, depth, area, velocity, q, 2, 30, false, nc);
  EXPECT_EQ(s.regime, "H ");
}

TEST_F(CulvertMethods, BadBarrelsEndTheRun) {
  sh::CulvertInput in = box(0, 1, 20, 0, 2.0, 1.7);
  for (Method m : {Method::B, Method::D}) {
    sh::CulvertCarry carry;
    for (const char* type : {"R", "C"}) {
      in.type = type;
      EXPECT_NE(fatal_console_text(out_, [&] { evaluate(m, in, carry); }).find("Zero-width culvert !"),
                std::string::npos)
          << name(m) << type;
    }
  }
  sh::CulvertInput x = box(1, 1, 20, 0, 2.0, 1.7);
  x.type = "X";
  sh::CulvertCarry carry;
  EXPECT_NE(fatal_console_text(out_, [&] { sh::culvert_flow_a(x, carry); })
                .find("Should not be here!!! - culvet_4"),
            std::string::npos);
}

// The steep inlet-control box through every culvert routine: methods B to E limit the entrance
// to its weir capacity, the newer scheme's routine also weighs a normal-depth estimate.
TEST_F(CulvertMethods, SteepBoxAcrossAllMethods) {
  const sh::CulvertInput in = steep_box(1.5, 0.7);
  const double weir = 2 * std::sqrt(kG) * std::pow(2 * 0.7 / 3, 1.5);
  std::string report = "steep 2 m box, H 0.7, S 0.02:";
  for (Method m : {Method::B, Method::C, Method::D, Method::E}) {
    const sh::CulvertResult r = steady(m, in);
    report += std::string(" ") + name(m) + " " + std::to_string(flow(r)) + " (" + r.regime[1] + ")";
    EXPECT_NEAR(flow(r), weir, 0.005 * weir) << name(m);
  }
  // A square entrance (Ke 0.5): methods D and E find the critical outlet passing less than
  // the weir, and that governs; B and C keep the weir.
  sh::CulvertInput square = in;
  square.coef[2] = real(0.5);
  for (Method m : {Method::B, Method::C, Method::D, Method::E}) {
    const sh::CulvertResult r = steady(m, square);
    report += std::string(m == Method::B ? "; Ke 0.5:" : "") + " " + name(m) + " " + std::to_string(flow(r)) +
              " (" + r.regime[1] + ")";
    const bool outlet = m == Method::D || m == Method::E;
    EXPECT_EQ(r.regime[1], outlet ? 'C' : 'A') << name(m);
    if (outlet) {
      EXPECT_LT(flow(r), 0.95 * weir) << name(m);
    }
  }
  sh::CulvertInput fin = in;
  sh::CulvertCarry carry;
  sh::CulvertResult f = sh::culvert_flow_c(fin, carry);
  for (int i = 0; i < 40; ++i) {
    fin.prev_velocity = f.velocity;
    f = sh::culvert_flow_c(fin, carry);
  }
  real area = 0, velocity = 0, prev = 0;
  std::array<real, 2> ratios{};
  std::string regime = "  ";
  for (int i = 0; i < 40; ++i) {
    sh::CULVET(in.level1, in.level2, in.mid_invert, in.length, in.mid_obvert, in.width, in.slope,
               in.manning_n, area, std::span<const real, 4>(in.coef), prev, velocity, real(kG),
               std::span<real, 2>(ratios), false, "R ", regime, 1);
    prev = velocity;
  }
  report += " A " + std::to_string(double(area) * double(velocity)) + " (" + regime[1] + ")";
  report += " F " + std::to_string(flow(f)) + " (" + f.regime[1] + ")";
  std::cout << report << "\n";
  RecordProperty("steep_box", report);
  // Normal depth at the inlet depth: sqrt(2 drop / L n^2) R^(2/3) A, about 7.3.
  const double rh = 1.4 / 3.4, qn = std::sqrt(0.6 / (30 * 0.015 * 0.015)) * std::pow(rh, 2.0 / 3) * 1.4;
  EXPECT_EQ(f.regime[1], 'M');
  EXPECT_NEAR(flow(f), qn, 0.01 * qn);
}

}  // namespace
}  // namespace kivran::testing
