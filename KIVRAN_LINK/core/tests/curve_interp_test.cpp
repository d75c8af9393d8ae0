// Curve look-up: ends, steps, splines and the remembered segment, in both widths.

#include <gtest/gtest.h>

#include <vector>

#include "core/curve_interp.h"

namespace kivran::testing {
namespace {

template <class T>
class CurveInterp : public ::testing::Test {
 protected:
  // y = 2x on 0..1, then flat at 2 to x = 3, then down to 0 at x = 4.
  std::vector<T> x{0, 1, 3, 4}, y{0, 2, 2, 0}, b{2, 0, -2}, c{0, 0, 0}, d{0, 0, 0};
  core::CurveView<T> cv() const { return {x, y, b, c, d, 4}; }
};
using Widths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CurveInterp, Widths);

TYPED_TEST(CurveInterp, EndsStepsAndSegments) {
  using T = TypeParam;
  struct Case {
    T v;
    int seg_in;
    bool step;
    T y;
    int past_end;
    int seg_out;
  };
  const Case cases[] = {
      {T(-1), 2, false, T(0), 0, 1},    // before the curve: the first value, segment 1
      {T(0), 3, false, T(0), 0, 1},     // at the first point: interpolated, not past
      {T(0.25), 1, false, T(0.5), 0, 1},
      {T(3.5), 1, false, T(1), 0, 3},   // searched up two segments
      {T(0.5), 3, false, T(1), 0, 1},   // searched down
      {T(4), 1, false, T(0), -1, 3},    // the last point counts as past the end
      {T(9), 2, false, T(0), -1, 3},
      {T(0.25), 1, true, T(2), 0, 1},   // steps take the segment's end value
      {T(3.5), 1, true, T(0), 0, 3},
      {T(2), 99, false, T(2), 0, 2},    // a remembered segment beyond n - 1 is clamped
      {T(0.5), -4, false, T(1), 0, 1},  // and so is one below 1
  };
  for (const Case& k : cases) {
    int seg = k.seg_in;
    T y = T(-7);
    std::int32_t past = 5;
    core::interp_curve(k.v, seg, this->cv(), y, past, false, k.step);
    EXPECT_NEAR(y, k.y, 1e-6) << "x " << k.v << " step " << k.step;
    EXPECT_EQ(past, k.past_end) << "x " << k.v;
    EXPECT_EQ(seg, k.seg_out) << "x " << k.v;
  }
}

TYPED_TEST(CurveInterp, SplineUsesTheCubicOfTheSegment) {
  using T = TypeParam;
  // Segment 2 (1..3): y = 2 + dx * (0.5 + dx * (-0.25 + dx * 0.125)).
  this->b = {2, T(0.5), -2};
  this->c = {0, T(-0.25), 0};
  this->d = {0, T(0.125), 0};
  int seg = 1;
  T y = 0;
  std::int32_t past = 0;
  core::interp_curve(T(2), seg, this->cv(), y, past, true, false);
  EXPECT_NEAR(y, T(2 + 0.5 - 0.25 + 0.125), 1e-6);
  EXPECT_EQ(seg, 2);
}

TYPED_TEST(CurveInterp, ShortCurvesAndMissingCoefficients) {
  using T = TypeParam;
  int seg = 3;
  T y = 0;
  std::int32_t past = 0;
  std::vector<T> one{T(5)}, val{T(7)};
  core::interp_curve(T(1), seg, core::CurveView<T>{one, val, {}, {}, {}, 1}, y, past, false, false);
  EXPECT_EQ(y, T(7));
  EXPECT_EQ(past, 0);
  core::interp_curve(T(1), seg, core::CurveView<T>{{}, {}, {}, {}, {}, 0}, y, past, false, false);
  EXPECT_EQ(y, T(0));
  EXPECT_EQ(past, -1);
  // A curve without its slopes: the straight line between the points.
  core::interp_curve(T(2), seg, core::CurveView<T>{this->x, this->y, {}, {}, {}, 4}, y, past, true, false);
  EXPECT_NEAR(y, T(2), 1e-6);
  core::interp_curve(T(0.5), seg, core::CurveView<T>{this->x, this->y, {}, {}, {}, 4}, y, past, false, false);
  EXPECT_NEAR(y, T(1), 1e-6);
}

}  // namespace
}  // namespace kivran::testing
