// Culvert flows of the legacy and the newer 1D scheme against hand-worked barrel formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include "core/exit_state.h"
#include "structure_test.h"
#include "fatal_capture.h"
#include "kivran/real.h"
#include "structure_hydraulics/culvert_flow.h"
#include "structure_hydraulics/culvert_legacy.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
constexpr double kG = 9.81;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-4;

// One legacy call on a 1 x 1 box (or a pipe of diameter 1) of length 10.
struct Legacy {
  real level1 = 0, level2 = 0, invert = 0, length = 10, obvert = 1, width = 1, slope = real(0.01), n = real(0.015);
  real area = 0, prev = 0, velocity = 0;
  std::array<real, 4> coef{real(0.8), real(0.9), real(0.5), real(0)};
  std::array<real, 2> ratios{1, 1};
  bool one_way = false;
  std::string type = "R ", regime = "  ";
  std::int32_t barrels = 1;
  void run() {
    sh::CULVET(level1, level2, invert, length, obvert, width, slope, n, area, std::span<const real, 4>(coef), prev,
               velocity, real(kG), std::span<real, 2>(ratios), one_way, type, regime, barrels);
  }
  double q() const { return double(velocity) * double(area); }
};

using Culverts = StructureTest;

TEST_F(Culverts, LegacyInletControlRegimes) {
  // Regime A at H 0.6: the entrance velocity of the last call puts the entrance below critical.
  Legacy a;
  a.level1 = real(0.65);  // end 1 invert 0.05
  a.level2 = real(0.05);
  a.prev = 2;
  a.run();
  EXPECT_EQ(a.regime[1], 'A');
  EXPECT_NEAR(a.q(), 0.6666 * 0.9 * 0.6 * std::sqrt(2 * kG * 0.2), 1e-4);
  EXPECT_EQ(a.ratios[0], 1);
  // Regime B at H 1.5, c0 0.8, and c0 1.3 used as 1.
  for (real c0 : {real(0.8), real(1.3)}) {
    SCOPED_TRACE(c0);
    Legacy b;
    b.coef[0] = c0;
    b.level1 = real(1.55);
    b.level2 = real(0.05);
    b.prev = 3;
    b.run();
    const double c = std::min(1.0, double(c0));
    EXPECT_EQ(b.regime[1], 'B');
    EXPECT_NEAR(b.velocity, std::sqrt(2 * kG * (1.5 - c)), 1e-4);
    EXPECT_NEAR(b.area, c, kTol);
  }
}

TEST_F(Culverts, LegacyOutletControlAndNoFlow) {
  {
    SCOPED_TRACE("first call starts in outlet control");
    Legacy l;
    l.level1 = real(0.65);
    l.level2 = real(0.05);
    l.run();
    EXPECT_TRUE(l.regime[1] == 'C' || l.regime[1] == 'D') << l.regime;
    EXPECT_GT(l.velocity, 0);
  }
  {
    SCOPED_TRACE("tailwater above the obvert: regime F");
    Legacy l;
    l.level1 = real(2.05);
    l.level2 = real(1.45);  // TW 1.5
    l.run();
    const double ht = 0.1 + 2.0, fl = 10 * 0.015 * 0.015, r = 0.25;
    const double v = std::sqrt((ht - 1.5) / ((1 + 0.5 - 0) * 0.5 / kG + fl / std::pow(r, 1.333)));
    EXPECT_EQ(l.regime[1], 'F');
    EXPECT_NEAR(l.velocity, v, 1e-4);
    // Three barrels: the area of three, the velocity of one.
    Legacy t = l;
    t.barrels = 3;
    t.run();
    EXPECT_NEAR(t.area, 3 * l.area, kTol);
    EXPECT_NEAR(t.velocity, l.velocity, kTol);
    // Reversed levels give a negative velocity, and none with the one-way switch.
    Legacy rev = l;
    std::swap(rev.level1, rev.level2);
    rev.slope = real(-0.01);
    rev.run();
    EXPECT_LT(rev.velocity, 0);
    rev.one_way = true;
    rev.run();
    EXPECT_EQ(rev.regime[1], 'G');
    EXPECT_EQ(rev.velocity, 0);
  }
  {
    SCOPED_TRACE("levels within 0.001 of the higher invert");
    Legacy l;
    l.level1 = real(0.0505);
    l.level2 = real(0.0505);
    l.prev = 1;
    l.run();
    EXPECT_EQ(l.regime[1], 'G');
    EXPECT_EQ(l.velocity, 0);
    EXPECT_EQ(l.ratios[0], 0);
  }
}

// A pipe that neither runs inlet-controlled nor full on its first pass keeps the velocity and
// the area it was given: the area is already that of all barrels.
TEST_F(Culverts, LegacyUnsettledPipeKeepsTheAreaItWasGiven) {
  Legacy l;
  l.type = "C ";
  l.slope = real(-0.01);  // end 1 invert -0.05, end 2 0.05
  l.level1 = real(1.25);
  l.level2 = real(0.5);
  l.prev = 3;
  l.area = real(2.5);
  l.barrels = 2;
  l.run();
  EXPECT_EQ(l.velocity, 3);
  EXPECT_EQ(l.area, real(2.5));
}

TEST_F(Culverts, LegacyZeroSizesEndTheRun) {
  Legacy l;
  l.width = 0;
  EXPECT_NE(fatal_console_text(out_, [&] { l.run(); }).find("Zero-width culvert !"), std::string::npos);
  Legacy m;
  m.length = 0;
  EXPECT_NE(fatal_console_text(out_, [&] { m.run(); }).find("Zero-length culvert !"), std::string::npos);
}

// The newer scheme on a 1 x 1 box of length 20, n 0.015, Ke 0.5, no exit recovery.
sh::CulvertInput box(real level1, real level2, real slope = 0) {
  sh::CulvertInput in;
  in.level1 = level1;
  in.level2 = level2;
  in.mid_invert = 0;
  in.length = 20;
  in.mid_obvert = 1;
  in.width = 1;
  in.slope = slope;
  in.manning_n = real(0.015);
  in.coef = {real(0.6), real(1), real(0.5), real(0)};
  in.prev_velocity = 0;
  return in;
}
double full_velocity(double head, double k) {
  const double fl = 20 * 0.015 * 0.015;
  return std::sqrt(head / (k * 0.5 / kG + fl / std::pow(0.25, 1.333)));
}

TEST_F(Culverts, NewerSchemeFullAndOrificeBarrels) {
  {
    SCOPED_TRACE("full barrel, outlet submerged");
    sh::CulvertCarry carry;
    const sh::CulvertResult r = sh::culvert_flow_c(box(2, real(1.285)), carry);
    EXPECT_EQ(r.regime, " F");
    EXPECT_NEAR(r.velocity * r.area, full_velocity(0.715, 1.5), 1e-4);
    EXPECT_NEAR(r.velocity * r.area, 2.61, 0.01);
    EXPECT_NEAR(r.area, 1, kTol);
  }
  {
    SCOPED_TRACE("submerged inlet with a free outlet: the orifice governs when the head ratio allows it");
    sh::structure_settings().culvert_depth_ratio = {99999, 99999, 99999};
    sh::CulvertCarry carry;
    const sh::CulvertResult r = sh::culvert_flow_c(box(real(4.21), real(-2), real(0.001)), carry);
    const double h = 4.2;
    EXPECT_EQ(r.regime, " B");
    EXPECT_NEAR(r.velocity * r.area, 0.6 * std::sqrt(2 * kG * (h - 0.6)), 1e-3);
    EXPECT_NEAR(r.velocity * r.area, 5.04, 0.01);
    // Under the default ratio the full barrel stands at that head.
    sh::structure_settings().culvert_depth_ratio = {real(1.2), real(1.2), real(1.2)};
    const sh::CulvertResult e = sh::culvert_flow_c(box(real(4.21), real(-2), real(0.001)), carry);
    EXPECT_EQ(e.regime, " E");
    EXPECT_NEAR(e.velocity, full_velocity(4.22 - 1.0, 1.5), 1e-4);
  }
  {
    SCOPED_TRACE("three barrels");
    sh::CulvertCarry c1, c3;
    sh::CulvertInput in = box(2, real(1.285));
    const sh::CulvertResult one = sh::culvert_flow_c(in, c1);
    in.barrels = 3;
    const sh::CulvertResult three = sh::culvert_flow_c(in, c3);
    EXPECT_NEAR(three.area, 3 * one.area, kTol);
    EXPECT_NEAR(three.velocity, one.velocity, kTol);
  }
}

TEST_F(Culverts, NewerSchemeSmallHeadsAndNoFlow) {
  {
    SCOPED_TRACE("a head difference of 0.005 fades the flow");
    sh::CulvertCarry carry;
    const sh::CulvertResult r = sh::culvert_flow_c(box(2, real(1.995)), carry);
    EXPECT_EQ(r.regime[1], 'F');
    EXPECT_NEAR(r.velocity, full_velocity(0.005, 1.5) * (0.005 - 0.0005) / 0.0095, 1e-3);
  }
  {
    SCOPED_TRACE("equal levels above the inverts");
    sh::CulvertCarry carry;
    EXPECT_EQ(sh::culvert_flow_c(box(2, 2), carry).velocity, 0);
  }
  {
    SCOPED_TRACE("levels at the inverts");
    sh::CulvertCarry carry{{1, 1, 1, 1}};
    const sh::CulvertResult r = sh::culvert_flow_c(box(real(0.0005), 0), carry);
    EXPECT_EQ(r.regime[1], 'G');
    EXPECT_EQ(r.velocity, 0);
    EXPECT_EQ(carry.ratios[0], 0);
  }
  {
    SCOPED_TRACE("one way against the flow");
    sh::CulvertCarry carry;
    sh::CulvertInput in = box(real(1.5), 2);
    in.one_way = true;
    EXPECT_EQ(sh::culvert_flow_c(in, carry).regime[1], 'G');
    in.one_way = false;
    EXPECT_LT(sh::culvert_flow_c(in, carry).velocity, 0);
  }
  {
    SCOPED_TRACE("a culvert of length 0.005 has no slope and no unsettled mark");
    sh::CulvertCarry carry;
    sh::CulvertInput in = box(real(0.8), real(0.2), real(1));
    in.length = real(0.005);
    const sh::CulvertResult r = sh::culvert_flow_c(in, carry);
    EXPECT_NE(r.regime[0], '#');
    EXPECT_GT(r.velocity, 0);
  }
}

TEST_F(Culverts, NewerSchemeUnknownTypeEndsTheRun) {
  sh::CulvertCarry carry;
  sh::CulvertInput in = box(2, 1);
  in.type = "X";
  EXPECT_NE(fatal_console_text(out_, [&] { sh::culvert_flow_c(in, carry); }).find("Should not be here!!! - culvet_5"),
            std::string::npos);
}

// A 2 m box at slope 0.02 with a free outfall: the newer scheme takes the larger of its weir and
// normal-depth inlet estimates, the legacy one its weir estimate.
TEST_F(Culverts, SteepBoxAcrossSchemes) {
  const real h = 2;
  sh::CulvertInput in = box(h + real(0.2), real(-5), real(0.02));
  in.mid_obvert = 2;
  in.width = 2;
  in.coef = {real(0.6), real(0.9), real(0.5), real(0)};
  sh::CulvertCarry carry;
  sh::CulvertResult newer = sh::culvert_flow_c(in, carry);
  for (int i = 0; i < 5; ++i) {
    in.prev_velocity = newer.velocity;
    newer = sh::culvert_flow_c(in, carry);
  }
  Legacy l;
  l.level1 = h + real(0.2);
  l.level2 = -5;
  l.length = 20;
  l.slope = real(0.02);
  l.obvert = 2;
  l.width = 2;
  l.coef = in.coef;
  l.run();
  for (int i = 0; i < 5; ++i) {
    l.prev = l.velocity;
    l.run();
  }
  const double q_new = double(newer.velocity) * double(newer.area), q_old = l.q();
  RecordProperty("newer_scheme_q", std::to_string(q_new) + " regime " + newer.regime);
  RecordProperty("legacy_q", std::to_string(q_old) + " regime " + l.regime);
  std::cout << "steep 2 m box, H 2: newer " << q_new << " (" << newer.regime << "), legacy " << q_old << " ("
            << l.regime << ")\n";
  // The normal-depth estimate of the full barrel (about 23.8) passes the weir capacity the
  // legacy scheme limits the inlet to (about 9.7).
  EXPECT_EQ(newer.regime[1], 'M');
  EXPECT_GT(q_new, 2 * q_old);
  EXPECT_GT(q_old, 0);
}

}  // namespace
}  // namespace kivran::testing
