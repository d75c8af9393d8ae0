// Look-ups of level tables: the search with its cached row (clamped, walking either way),
// the first-row and last-row rules below and above the table, the linear, cubic and step
// forms, derivatives and integrals, the section properties with the flow-area trapezoid and
// the area extension, and time curves in hours looked up in seconds.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "structure_hydraulics/table_lookups.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

constexpr double kTol = 1e-5;

// Levels 1, 2, 4; values 10, 14, 10: slopes 4, -2.
struct Column {
  std::vector<real> v, b, c, d;
  sh::TableColumn view() const { return {v, b, c, d}; }
};
const std::vector<real> kH{1, 2, 4};
Column linear(std::vector<real> v, const std::vector<real>& h = kH) {
  Column col{v, std::vector<real>(v.size(), 0), std::vector<real>(v.size(), 0), std::vector<real>(v.size(), 0)};
  for (std::size_t i = 0; i + 1 < v.size(); ++i) col.b[i] = (v[i + 1] - v[i]) / (h[i + 1] - h[i]);
  return col;
}

TEST(TableLookups, SearchValuesAndCachedRow) {
  const Column col = linear({10, 14, 10});
  struct Case {
    double x;
    std::int32_t row_in;
    double value;
    std::int32_t row_out, above;
    const char* what;
  } cases[] = {
      {1.0, 1, 10.0, 1, 0, "at the first level: inside segment 1"},
      {1.5, 2, 12.0, 1, 0, "walks down from row 2"},
      {3.0, 1, 12.0, 2, 0, "walks up from row 1"},
      {2.0, 1, 14.0, 2, 0, "a level at a row belongs to the segment above it"},
      {4.0, 1, 10.0, 2, -1, "at the top: above the table"},
      {9.0, 0, 10.0, 2, -1, "a cached row of 0 is clamped"},
      {0.5, 7, 10.0, 1, 0, "below: first value, row 1 (row 7 clamped)"},
      {3.0, -4, 12.0, 2, 0, "a negative cached row is clamped"},
      {std::numeric_limits<double>::quiet_NaN(), 2, 10.0, 1, 0, "not a number: below"},
  };
  for (const Case& c : cases) {
    std::int32_t row = c.row_in, above = 7;
    EXPECT_NEAR(sh::table_values_at_level(c.x, row, kH, col.view(), 3, above, false, false), c.value, kTol) << c.what;
    EXPECT_EQ(row, c.row_out) << c.what;
    EXPECT_EQ(above, c.above) << c.what;
    std::int32_t below = 7, above2 = 7, row2 = c.row_in;
    sh::table_bracket(c.x, row2, kH, 3, below, above2);
    EXPECT_EQ(row2, c.row_out) << c.what;
    EXPECT_EQ(above2, c.above) << c.what;
    EXPECT_EQ(below, (c.x < 1.0 || std::isnan(c.x)) ? -1 : 0) << c.what;
  }
  // The step form takes the segment's upper row, also at its lower level; below, the first.
  std::int32_t row = 1, above = 0;
  EXPECT_EQ(sh::table_values_at_level(2.0, row, kH, col.view(), 3, above, false, true), 10.0);
  EXPECT_EQ(sh::table_values_at_level(1.0, row, kH, col.view(), 3, above, false, true), 14.0);
  EXPECT_EQ(sh::table_values_at_level(0.0, row, kH, col.view(), 3, above, false, true), 10.0);
}

TEST(TableLookups, CubicFormDerivativeAndIntegral) {
  Column col = linear({10, 14, 10});
  col.c = {1, 0.5, 0};
  col.d = {-1, 0.25, 0};
  std::int32_t row = 1, above = 0;
  // Segment 1 at dx 0.5: 10 + 4(0.5) + 1(0.25) - 1(0.125).
  EXPECT_NEAR(sh::table_values_at_level(1.5, row, kH, col.view(), 3, above, true, false), 12.125, kTol);
  // Linear derivatives: b of the row found, b(1) below, b(n-1) above.
  EXPECT_NEAR(sh::table_derivative_at_level(0.0, row, kH, col.view(), 3, false), 4.0, kTol);
  EXPECT_NEAR(sh::table_derivative_at_level(9.0, row, kH, col.view(), 3, false), -2.0, kTol);
  // Cubic: below at dx 0; above at the top of segment 2 (dx 2): -2 + 2(0.5)(2) + 3(0.25)(4).
  EXPECT_NEAR(sh::table_derivative_at_level(0.0, row, kH, col.view(), 3, true), 4.0, kTol);
  EXPECT_NEAR(sh::table_derivative_at_level(9.0, row, kH, col.view(), 3, true), 3.0, kTol);
  EXPECT_NEAR(sh::table_derivative_at_level(1.5, row, kH, col.view(), 3, true), 4.0 + 1.0 - 0.75, kTol);

  // Linear integrals: 0 below, the trapezoids inside, continued at the last value above.
  const Column lin = linear({10, 14, 10});
  EXPECT_EQ(sh::table_integral_at_level(0.5, row, kH, lin.view(), 3, false), 0.0);
  EXPECT_NEAR(sh::table_integral_at_level(3.0, row, kH, lin.view(), 3, false), 12.0 + 13.0, kTol);
  EXPECT_NEAR(sh::table_integral_at_level(4.0, row, kH, lin.view(), 3, false), 12.0 + 24.0, kTol);
  EXPECT_NEAR(sh::table_integral_at_level(6.0, row, kH, lin.view(), 3, false), 36.0 + 2.0 * 10.0, kTol);
}

TEST(TableLookups, SectionPropertiesAndTimeCurves) {
  // A section widening from 2 to 6 m of flow width over 1 m, then to 8 m; areas 0, 4, 18.
  const std::vector<real> h{100, 101, 103};
  const Column sw = linear({3, 7, 9}, h), fw = linear({2, 6, 8}, h), area = linear({0, 4, 18}, h),
               per = linear({2.5, 8, 11}, h), n = linear({0.03, 0.03, 0.04}, h);
  const std::array<sh::TableColumn, 5> cols{sw.view(), fw.view(), area.view(), per.view(), n.view()};
  std::int32_t row = 2, above = 0;
  sh::SectionProps p = sh::table_props_at_level(100.5, row, h, cols, 3, above, false, true);
  EXPECT_EQ(row, 1);
  EXPECT_NEAR(p.flow_width, 4.0, kTol);
  EXPECT_NEAR(p.storage_width, 5.0, kTol);
  EXPECT_NEAR(p.perimeter, 5.25, kTol);
  // The flow-width trapezoid to mid-segment: (2 + 4) / 2 * 0.5 = 1.5 of the segment's 4.
  EXPECT_NEAR(p.area, 4.0 * 0.5 * (2.0 + 4.0) / (2.0 + 6.0), kTol);
  // Above: the top row, the area extended by the top flow width only when asked.
  p = sh::table_props_at_level(104.0, row, h, cols, 3, above, false, true);
  EXPECT_EQ(above, -1);
  EXPECT_NEAR(p.area, 18.0 + 8.0, kTol);
  EXPECT_NEAR(p.n, 0.04, kTol);
  EXPECT_NEAR(sh::table_props_at_level(104.0, row, h, cols, 3, above, false, false).area, 18.0, kTol);
  EXPECT_NEAR(sh::table_props_at_level(103.0, row, h, cols, 3, above, false, true).area, 18.0, kTol);
  // Below: the first row.
  p = sh::table_props_at_level(99.0, row, h, cols, 3, above, false, true);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(p.area, 0.0);
  EXPECT_NEAR(p.flow_width, 2.0, kTol);
  // A segment without flow width at either end still runs between its areas, never 0/0.
  const Column dry = linear({0, 0, 8}, h);
  const std::array<sh::TableColumn, 5> dry_cols{sw.view(), dry.view(), area.view(), per.view(), n.view()};
  EXPECT_NEAR(sh::table_props_at_level(100.25, row, h, dry_cols, 3, above, false, true).area, 1.0, kTol);
  // The cubic form integrates the storage width from the segment's level.
  p = sh::table_props_at_level(101.0 + 1.0, row, h, cols, 3, above, true, true);
  EXPECT_NEAR(p.area, 4.0 + (7.0 + 8.0) / 2.0, kTol);

  // A curve in hours looked up in seconds.
  const std::vector<real> t{0, 1, 3};
  const Column q = linear({0, 10, 4}, t);
  std::int32_t r = 0;
  EXPECT_NEAR(sh::table_value_at_time(1800.0, t, q.view(), 3, r, false), 5.0, kTol);
  EXPECT_EQ(r, 1);
  EXPECT_NEAR(sh::table_value_at_time(7200.0, t, q.view(), 3, r, false), 7.0, kTol);
  EXPECT_EQ(r, 2);
  EXPECT_NEAR(sh::table_value_at_time(99999.0, t, q.view(), 3, r, false), 4.0, kTol);
  EXPECT_NEAR(sh::table_value_at_time(-5.0, t, q.view(), 3, r, false), 0.0, kTol);
}

}  // namespace
}  // namespace kivran::testing
