// Erodible sections: a 10 m rectangular channel, rows every metre from its bed to 5 m, two
// unused rows behind, eroded at the level 2.5 m.

#include "network_hydraulics/variable_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core_services_test.h"
#include "kivran/real.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 2e-5;

struct Section {
  std::vector<real> level{0, 1, 2, 3, 4, 5, 0, 0};
  std::vector<real> width{10, 10, 10, 10, 10, 10, 0, 0};
  std::vector<real> area{0, 10, 20, 30, 40, 50, 0, 0};
  std::vector<real> perimeter{10, 12, 14, 16, 18, 20, 0, 0};
  // DLM, WLM, VID, VIW, RSD, RSW, ID, IW
  std::array<real, 8> record{real(-0.5), 11, 1, 1, real(0.01), real(0.1), 1, 1};
  real a = 25, b = 10, p = 15, u = real(1.5), h = real(2.5), dt = 10;
  void run() {
    nh::vargeo(a, b, p, u, level, width, area, perimeter, std::span<const real, 8>(record), h, 8, dt);
  }
};

using VariableGeometry = CoreServicesTest;

TEST_F(VariableGeometry, ErodesWithinItsLimitsAndKeepsTheFlow) {
  Section s;
  s.run();
  // Widening 0.1 x 10 x 0.5 = 0.5, deepening 0.01 x 10 x 0.5 = 0.05; the perimeter stops at
  // the top level plus the greatest width (16).
  EXPECT_NEAR(s.level[0], -0.05, kTol);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(s.width[k], 10.5, kTol) << k;
  EXPECT_NEAR(s.perimeter[3], 16, kTol);
  EXPECT_EQ(s.width[6], 0);
  EXPECT_NEAR(s.area[1], 10.5 * 1.05, 1e-5);
  EXPECT_NEAR(s.a, 10.5 * 2.05 + 0.5 * 10.5, 1e-5);
  EXPECT_NEAR(s.b, 10.5, kTol);
  EXPECT_NEAR(s.p, 15.25, 1e-5);
  EXPECT_NEAR(double(s.u) * double(s.a), 1.5 * 25, 1e-4);

  // A deep scour stops at the lowest bed, a wide one at the greatest width.
  Section deep;
  deep.record[4] = 10;
  deep.record[5] = 10;
  deep.run();
  EXPECT_EQ(deep.level[0], real(-0.5));
  for (std::size_t k = 0; k < 6; ++k) EXPECT_LE(deep.width[k], 11) << k;
  EXPECT_NEAR(double(deep.u) * double(deep.a), 1.5 * 25, 1e-4);
}

TEST_F(VariableGeometry, NothingChangesAtOrBelowTheCriticalVelocityOrOutsideTheSection) {
  Section at;
  at.u = 1;
  Section above;
  above.h = 5;
  Section dry;
  dry.h = 0;
  for (Section* s : {&at, &above, &dry}) {
    const Section before = *s;
    s->run();
    EXPECT_EQ(s->level, before.level);
    EXPECT_EQ(s->width, before.width);
    EXPECT_EQ(s->a, before.a);
    EXPECT_EQ(s->u, before.u);
  }
}

// With exponent 0 the step's erosion is fixed by the rates and the bottom width.
TEST_F(VariableGeometry, ZeroExponentErodesByTheBottomWidthOnly) {
  Section slow, fast;
  slow.record[6] = fast.record[6] = 0;
  fast.u = 4;
  fast.dt = 60;
  slow.run();
  fast.run();
  EXPECT_EQ(slow.width, fast.width);
  EXPECT_EQ(slow.level, fast.level);
  EXPECT_NEAR(slow.level[0], -0.1, kTol);  // 0.01 x 10
  EXPECT_NEAR(slow.width[0], 11, kTol);    // 0.1 x 10, up to 11
}

// An over-eroded step is taken back in part until the velocity can sustain it; rows already at
// the greatest width gained nothing and give nothing back.
TEST_F(VariableGeometry, TakeBackUndoesOnlyWhatTheStepAdded) {
  Section s;
  s.level = {0, 1, 2, 3};
  s.width = {10, 10, 12, 12};
  s.area = {0, 10, 21, 33};
  s.perimeter = {10, 12, 15, 17};
  s.record = {0, 12, 1, 1, 0, 100, 1, 1};
  s.u = real(1.05);
  s.h = real(1.5);
  s.a = real(15.25);
  nh::vargeo(s.a, s.b, s.p, s.u, s.level, s.width, s.area, s.perimeter, std::span<const real, 8>(s.record),
             s.h, 4, s.dt);
  EXPECT_EQ(s.width[2], 12);
  EXPECT_EQ(s.width[3], 12);
  EXPECT_EQ(s.perimeter[2], 15);
  EXPECT_GT(s.width[0], 10);
  EXPECT_LT(s.width[0], 12);
  EXPECT_EQ(s.width[0], s.width[1]);
  EXPECT_EQ(s.level[0], 0);
  EXPECT_LE(s.a, 1.05 * 15.25 * (1 + 1e-6));
  EXPECT_NEAR(double(s.u) * double(s.a), 1.05 * 15.25, 1e-4);
}

TEST_F(VariableGeometry, ZeroHeightSegmentAtTheLevelWarnsAndKeepsTheFlowArea) {
  Section s;
  s.level = {0, 1, real(1.000001), 2, 3, 4, 5, 0};
  s.area = {0, 10, 10, 20, 30, 40, 50, 0};
  s.h = real(1.0000005);
  s.a = 10;
  s.run();
  EXPECT_NE(out().find("WARNING 1078 - vargeo, hr()     1.000     1.000"), std::string::npos) << out();
  EXPECT_EQ(s.a, 10);
  EXPECT_EQ(s.u, real(1.5));
  EXPECT_NEAR(s.width[0], 10.5, kTol);
}

}  // namespace
}  // namespace kivran::testing
