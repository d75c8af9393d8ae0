// Table values, time texts and the 1D output hand-over.

#include "geometry_control/support_misc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

struct TimeCase {
  double t;
  const char* text;
};

class TimeTextTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextTest, TenCharacters) {
  const std::string s = gc::seconds_to_hhmmss(GetParam().t);
  EXPECT_EQ(s.size(), 10u);
  EXPECT_EQ(s, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, TimeTextTest,
                         ::testing::Values(TimeCase{3725.0, "   1:02:05"}, TimeCase{-3725.0, "  -1:02:05"},
                                           TimeCase{0.4, "   0:00:00"}, TimeCase{-0.3, "  -0:00:00"},
                                           TimeCase{59.5, "   0:01:00"}, TimeCase{36000.0, "  10:00:00"},
                                           TimeCase{-36000.0, " -10:00:00"}, TimeCase{360000.0, " 100:00:00"},
                                           TimeCase{-360000.0, "-100:00:00"},
                                           TimeCase{36000000.0, "0000:00:00"},    // 10000 hours
                                           TimeCase{-4003200.0, "1112:00:00"}));  // no sign past 999 hours

// Three levels 0, 1, 3 with values 0, 2, 3; the coefficients are chosen by hand.
struct Table {
  std::vector<double> x{0.0, 1.0, 3.0}, y{0.0, 2.0, 3.0}, e{0.0, 0.5, 0.0}, f{0.0, 0.25, 0.0},
      w{1.0, 3.0, 1.0}, c1{2.0, 6.0, 0.0}, c2{3.0, 0.0, 0.0}, c3{4.0, 0.0, 0.0};
  gc::SplineTable view() const { return {x, y, e, f, w, c1, c2, c3}; }
};

TEST(SplineValue, FixedBelowLinearAndCubicForms) {
  const Table t;
  EXPECT_EQ(gc::spline_value(99.0, 2, t.view(), 0.0, 3, true, true), 3.0);  // fixed: y(kf)
  EXPECT_EQ(gc::spline_value(0.5, 2, t.view(), 0.0, 1, false, true), 0.0);  // below x(i): y(1)
  // Linear: y(1) + d (y2 - y1) (p + w1) / (w2 + w1) / (x2 - x1) = 0.5 * 2 * (1 + 1) / 4 / 1.
  EXPECT_DOUBLE_EQ(gc::spline_value(0.5, 1, t.view(), 1.0, 1, false, false), 0.5);
  // Cubic in interval 1 at a = 0.5: a (w + (c1/2 + (c2/3 + c3 a/4) a) a), no correction (e = 0).
  const double a = 0.5, s = a * (1.0 + (1.0 + (1.0 + 4.0 * a / 4.0) * a) * a);
  EXPECT_DOUBLE_EQ(gc::spline_value(0.5, 1, t.view(), 0.0, 1, false, true), s);
  // Interval 2 with a correction: d = 1.5, a = 1.5, s = a (3 + 3 a) ; + d^2 (0.5 + 0.25 d).
  const double d = 1.5;
  EXPECT_DOUBLE_EQ(gc::spline_value(2.5, 2, t.view(), 0.0, 1, false, true),
                   2.0 + d * (3.0 + 3.0 * d) + d * d * (0.5 + 0.25 * d));
  // Beyond the interval the integral stops at x(i+1) while the correction keeps d.
  const double d2 = 2.5;
  EXPECT_DOUBLE_EQ(gc::spline_value(3.5, 2, t.view(), 0.0, 1, false, true),
                   2.0 + 2.0 * (3.0 + 3.0 * 2.0) + d2 * d2 * (0.5 + 0.25 * d2));
}

TEST(OneDHandOver, CountBelowTwoIsOneAndBothWritersRunInOrder) {
  static std::vector<std::string> calls;
  static int count = 0;
  calls.clear();
  gc::one_d_output_hooks().output_count = [] { return count; };
  gc::one_d_output_hooks().wrcsvf = [](int c, std::span<double>, std::span<std::int32_t>) {
    calls.push_back("csv " + std::to_string(c));
  };
  gc::one_d_output_hooks().write_1d_mm_layers = [](int c, std::span<double>, std::span<double>,
                                                   std::span<std::int32_t>) {
    calls.push_back("mm " + std::to_string(c));
  };
  for (int n : {0, 1, 2, 5}) {
    count = n;
    gc::call_write_1d_mm_layers({}, {}, {});
  }
  EXPECT_EQ(calls,
            (std::vector<std::string>{"csv 1", "mm 1", "csv 1", "mm 1", "csv 2", "mm 2", "csv 5", "mm 5"}));
  gc::one_d_output_hooks() = {};
}

}  // namespace
}  // namespace kivran::testing
