// The value a face carries: a linear profile along the flow keeps its third-order value while
// the Courant number allows it and is cut back to the upwind side beyond; a uniform field
// gives every face its value; a zero velocity bounds the face by its downwind cell.

#include <gtest/gtest.h>

#include <cmath>

#include "ad_face_k.h"
#include "kivran/real.h"

namespace kivran::ad {
namespace {

struct LimiterCase {
  double courant, expected;
};

class LinearProfile : public ::testing::TestWithParam<LimiterCase> {};

// Far upwind 0, upwind 1, downwind 2; the transverse cells beside each hold the same.
TEST_P(LinearProfile, LimitedFaceValue) {
  const LimiterCase k = GetParam();
  const FaceStencil<double> s{0.0, 1.0, 2.0, 1.0, 1.0, 2.0};
  const FaceTerms<double> t = face_terms_third(s, k.courant, 0.0);
  EXPECT_NEAR(ultimate_limit(s.cuu, s.cu, s.cd, k.courant, t), k.expected, 5e-5) << "c = " << k.courant;
}

// 1.25 is the plain third-order value; 0.7 binds at the reference line, 0.8 at the upwind
// cell (the unlimited values would be 1.15 and 1.1).
INSTANTIATE_TEST_SUITE_P(Cases, LinearProfile,
                         ::testing::Values(LimiterCase{0.5, 1.25}, LimiterCase{0.7, 1.0786},
                                           LimiterCase{0.8, 1.0}, LimiterCase{0.0, 1.5}));

TEST(FaceValue, UniformFieldAndStillWater) {
  const FaceStencil<real> u{real(7), real(7), real(7), real(7), real(7), real(7)};
  for (const real c : {real(0), real(0.3), real(-0.9)}) {
    const FaceTerms<real> t = face_terms_third(u, c, real(0.2));
    EXPECT_EQ(ultimate_limit(u.cuu, u.cu, u.cd, std::abs(c), t), real(7));
  }
  // Rising towards the downwind cell with no flow: the reference is unbounded, the downwind
  // cell bounds the face.
  const FaceStencil<double> s{0.0, 1.0, 1.2, 1.0, 1.0, 1.2};
  const FaceTerms<double> t = face_terms_third(s, 0.0, 0.0);
  const double f = ultimate_limit(s.cuu, s.cu, s.cd, 0.0, t);
  EXPECT_GE(f, 1.0);
  EXPECT_LE(f, 1.2);
}

// The tenth-order terms of a polynomial of degree nine carry the exact average of what
// crosses the face: for cell averages of x^k over [k, k + 1), the region [-c, 0) of the face
// at 0 (upwind cells at negative x).
TEST(FaceValue, TenthOrderIsExactForDegreeNine) {
  auto average = [](double a, double b) {  // of x^9 over [a, b]
    return (std::pow(b, 10) - std::pow(a, 10)) / (10 * (b - a));
  };
  double q[10];
  for (int k = -5; k <= 4; ++k) q[k + 5] = average(k, k + 1);  // Q0 the downwind cell [0, 1)
  for (const double c : {0.25, 0.5, 0.9}) {
    FaceTerms<double> f;
    face_terms_tenth(q, c, f);
    EXPECT_NEAR(f.t1 + f.t2, average(-c, 0.0), 1e-9) << "c = " << c;
  }
}

}  // namespace
}  // namespace kivran::ad
