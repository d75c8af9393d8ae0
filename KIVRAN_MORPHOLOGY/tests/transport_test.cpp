// The transport formulae against figures worked by hand, and their edges.

#include <gtest/gtest.h>

#include <cmath>

#include "mor_transport.h"

namespace kivran::morphology {
namespace {

// The bed both transport tests start from: the formulae in mor_transport are pure functions of
// these inputs, so each test copies the sand, changes what it needs and checks the returned rates.
// Mixing layer thickness, mixing coefficient and densities stay at their defaults. The deposition
// and AUTO tests pass their numbers directly, without this sand.
SedimentInputs hand_sand() {
  SedimentInputs s;
  s.d50 = real(0.0003);
  s.d90 = real(0.0005);
  s.ks = real(0.05);
  s.a = real(0.025);
  s.ws = real(0.0439);
  return s;
}

struct HandRate {
  double speed, rs, rb;
};

class HandRates : public ::testing::TestWithParam<HandRate> {};

// Depth 2 m, D50 0.3 mm, D90 0.5 mm, ks 0.05 m, a 0.025 m, ws 0.0439 m/s, by hand.
TEST_P(HandRates, SuspendedAndBedLoadAtTwoMetres) {
  const HandRate c = GetParam();
  const TransportRates r = mor_transport_rates(real(2), static_cast<real>(c.speed), hand_sand());
  EXPECT_NEAR(r.rs, c.rs, 0.00006) << c.speed;
  EXPECT_NEAR(r.rb, c.rb, 0.00006) << c.speed;
}
INSTANTIATE_TEST_SUITE_P(Sand, HandRates, ::testing::Values(HandRate{1.0, 0.1301, 0.1034}, HandRate{0.8, 0.0283, 0.0380}));

TEST(Transport, SlowShallowOrLowFacesCarryNothing) {
  SedimentInputs s = hand_sand();
  // Rows sit on the cut-offs, which are inclusive: in the last, 1.25 x 0.8 equals the depth of
  // 1.0.
  for (const auto& [h, u, a, delta] : {std::tuple{2.0, 0.001, 0.025, 0.0}, {0.05, 1.0, 0.025, 0.0},
                                       {0.03125, 1.0, 0.025, 0.0}, {1.0, 1.0, 0.025, 0.8}}) {
    s.a = static_cast<real>(a);
    s.delta = static_cast<real>(delta);
    const TransportRates r = mor_transport_rates(static_cast<real>(h), static_cast<real>(u), s);
    EXPECT_EQ(r.rs, 0) << h << " " << u;
    EXPECT_EQ(r.rb, 0);
    EXPECT_EQ(r.ca, 0);
  }
}

TEST(Transport, ShieldsBandsAreClosedAbove) {
  // A size on a band's edge takes the lower band: 0.24 / 4 = 0.06, where the next one would give
  // about 0.0577.
  EXPECT_NEAR(critical_shields(real(4)), 0.06, 1e-6);
  EXPECT_NEAR(critical_shields(real(10)), 0.14 * std::pow(10.0, -0.64), 1e-6);
  EXPECT_NEAR(critical_shields(real(20)), 0.04 * std::pow(20.0, -0.1), 1e-6);
  EXPECT_NEAR(critical_shields(real(150)), 0.013 * std::pow(150.0, 0.29), 1e-5);
  EXPECT_NEAR(critical_shields(real(151)), 0.055, 1e-7);
}

TEST(Transport, BelowCriticalStillMovesALittle) {
  // The relative excess shear has a floor of 0.0001, so the rates stay just above zero instead of
  // turning negative.
  const TransportRates r = mor_transport_rates(real(2), real(0.05), hand_sand());
  EXPECT_GT(r.ca, 0);
  EXPECT_GT(r.rb, 0);
  EXPECT_LT(r.rb, 1e-6);
}

TEST(Transport, ProfileFactorTakesItsLimitAtZOnePointTwo) {
  const real r = real(0.0125);
  const real at = suspension_factor(r, real(1.2));
  EXPECT_TRUE(std::isfinite(at));
  EXPECT_NEAR(at, suspension_factor(r, real(1.2001)), 2e-3 * std::abs(at));
  EXPECT_NEAR(at, suspension_factor(r, real(1.1999)), 2e-3 * std::abs(at));
}

TEST(Transport, RatesAreCappedAtOneHundred) {
  // The reference concentration comes out near 11; above 1 the profile walk runs, blows up and
  // sets both rates to the cap.
  SedimentInputs s = hand_sand();
  s.d50 = s.d90 = real(0.002);
  s.ws = real(0.0001);
  const TransportRates r = mor_transport_rates(real(20), real(30), s);
  EXPECT_EQ(r.rb, kMaxRate);
  EXPECT_LE(r.rs, kMaxRate);
}

TEST(Deposition, NoOutflowSettlesTheExponentialShare) {
  const real qin = real(0.13), dx = real(10), ws = real(0.0439);
  const Deposition d = mor_deposition_rate(qin, real(0), real(1), real(0.8), real(2), real(2), dx, ws, real(1), real(2650));
  // Mean discharge is 0.5 x (1 x 2 + 0.8 x 2) = 1.8; with qout zero the power term vanishes,
  // leaving alpha = 0.0439 / 1.8, about 0.0244, and x about 0.028.
  const double cin = 0.13 / 1.8;
  EXPECT_NEAR(d.c_in, cin, 1e-6);
  EXPECT_NEAR(d.alpha, cin * 0.0439 / 0.13, 1e-6);
  EXPECT_NEAR(d.x, 0.13 * (1 - std::exp(-d.alpha * 10)), 1e-6);
}

// Two rates a rounding apart reach the formula as equal once their difference is flushed to
// zero: nothing settles and the coefficient is its limit 0.2 cin f ws / qin, not 0 / 0.
TEST(Deposition, EqualRatesSettleNothingAndKeepTheLimitCoefficient) {
  const real q = real(2.23559e-33), dx = real(5), ws = real(0.0439);
  const Deposition d = mor_deposition_rate(q, q, real(1e-23), real(1e-23), real(2), real(2), dx, ws, real(1), real(2650));
  EXPECT_EQ(d.x, real(0));
  // cin = q / 0.000001 (the least mean discharge), so alpha = 0.2 ws / 0.000001.
  EXPECT_NEAR(d.alpha, 0.2 * 0.0439 / 1e-6, 1e-4 * d.alpha);
  // Near equality the formula tends to the same limit.
  const Deposition n = mor_deposition_rate(real(0.13), real(0.1299), real(1), real(1), real(2), real(2), dx, ws,
                                           real(1), real(2650));
  // For a small surplus, 1 - (qout / qin)^0.2 is nearly 0.2 x surplus / qin, so the surplus
  // cancels.
  EXPECT_NEAR(n.alpha, 0.2 * (0.13 / 2) * 0.0439 / 0.13, 2e-3 * n.alpha);
}

TEST(AutoValues, FromGrainsAndDepth) {
  // The three sizes fall in the three ranges, split at 0.1 mm and 1 mm.
  EXPECT_NEAR(settling_velocity(real(0.0003), real(2650), real(1000)), 0.0439, 0.0001);
  EXPECT_NEAR(settling_velocity(real(0.00005), real(2650), real(1000)), 1.65 * 9.81 * 2.5e-9 / 18e-6, 1e-6);
  EXPECT_GT(settling_velocity(real(0.002), real(2650), real(1000)), real(0.1));
  EXPECT_NEAR(auto_roughness(real(0.0005)), 0.0015, 1e-9);
  // One hundredth of the depth wins here (0.02 over 0.00075); below, half the roughness does (0.05
  // over 0.02).
  EXPECT_NEAR(auto_reference_level(real(0.0015), real(2)), 0.02, 1e-9);
  EXPECT_NEAR(auto_reference_level(real(0.1), real(2)), 0.05, 1e-9);
}

}  // namespace
}  // namespace kivran::morphology
