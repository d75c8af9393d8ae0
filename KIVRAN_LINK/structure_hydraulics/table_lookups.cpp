/*
 * Finds the table segment that holds a level or time and evaluates the columns there. Each look-up
 * first calls table_search, which moves the caller's cached row to that segment and reports below,
 * inside or above; the end cases then take an end row, the inside case the segment's coefficients
 * at dx, the distance above its lower level. The cached row is only a starting guess: a stale one
 * costs a longer walk, not another result. Levels must ascend and n must be at least 2, since row
 * + 1 is read.
 */
#include "structure_hydraulics/table_lookups.h"
// Module data: none (the cached rows belong to the callers).

#include <cmath>

#include "core/numbers.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::structure_hydraulics {

namespace {

double at(std::span<const real> s, std::int32_t i) { return static_cast<double>(core::at1(s, i)); }

// c and d are read only in the cubic form. With v 2, b 3 and dx 0.5 the linear value is 3.5; c 4
// and d 0 add 4 * 0.25 = 1.
double segment_value(const TableColumn& col, std::int32_t i, double dx, bool spline) {
  double v = at(col.v, i) + at(col.b, i) * dx;
  if (spline) v += (at(col.c, i) + at(col.d, i) * dx) * dx * dx;
  return v;
}

}  // namespace

TablePosition table_search(double x, std::int32_t& row, std::span<const real> h, std::int32_t n) {
  std::int32_t i = row;
  if (i > n - 1) i = n - 1;
  if (i < 1) i = 1;
  // A level that is not a number would pass both walks untouched; it counts as below.
  if (std::isnan(x)) {
    row = 1;
    return TablePosition::below;
  }
  while (x < at(h, i)) {
    if (i == 1) {
      row = 1;
      return TablePosition::below;
    }
    --i;
  }
  // A level equal to a tabulated one belongs to the segment above it, and the last level counts as
  // above. With levels 1, 2, 4, level 2 gives row 2 inside and level 4 gives row 2 above. Inside
  // therefore means h(row) <= x < h(row + 1), which skips segments of zero height.
  while (x >= at(h, i + 1)) {
    if (i == n - 1) {
      row = n - 1;
      return TablePosition::above;
    }
    ++i;
  }
  row = i;
  return TablePosition::inside;
}

void table_bracket(double x, std::int32_t& row, std::span<const real> h, std::int32_t n, std::int32_t& below,
                   std::int32_t& above) {
  const TablePosition p = table_search(x, row, h, n);
  below = p == TablePosition::below ? -1 : 0;
  above = p == TablePosition::above ? -1 : 0;
}

double table_values_at_level(double x, std::int32_t& row, std::span<const real> h, const TableColumn& col,
                             std::int32_t n, std::int32_t& above, bool spline, bool step) {
  const TablePosition p = table_search(x, row, h, n);
  above = 0;
  if (p == TablePosition::below) return at(col.v, 1);
  if (p == TablePosition::above) {
    above = -1;
    return at(col.v, n);
  }
  if (step) return at(col.v, row + 1);
  return segment_value(col, row, x - at(h, row), spline);
}

double table_derivative_at_level(double x, std::int32_t& row, std::span<const real> h, const TableColumn& col,
                                 std::int32_t n, bool spline) {
  const TablePosition p = table_search(x, row, h, n);
  const std::int32_t i = row;
  // Outside the table the linear form keeps the end segment's slope, while the cubic form below is
  // held at the slope of the table's first or last level.
  if (!spline) return at(col.b, i);
  double dx = x - at(h, i);
  if (p == TablePosition::below) dx = 0.0;
  if (p == TablePosition::above) dx = at(h, n) - at(h, n - 1);
  return at(col.b, i) + (2.0 * at(col.c, i) + 3.0 * at(col.d, i) * dx) * dx;
}

double table_integral_at_level(double x, std::int32_t& row, std::span<const real> h, const TableColumn& col,
                               std::int32_t n, bool spline) {
  const TablePosition p = table_search(x, row, h, n);
  if (p == TablePosition::below) return 0.0;
  double sum = 0.0;
  // Each segment up to the bracketing one gets the same x, so the sum relies on spline_integral
  // stopping at the segment's upper level. c and d are indexed here even when spline is false, so
  // they must hold rows too.
  for (std::int32_t k = 1; k <= row; ++k)
    sum += static_cast<double>(spline_integral(static_cast<real>(x), h[k - 1], h[k], col.v[k - 1], col.b[k - 1],
                                               col.c[k - 1], col.d[k - 1], spline));
  if (p == TablePosition::above) sum += (x - at(h, n)) * at(col.v, n);
  return sum;
}

SectionProps table_props_at_level(double x, std::int32_t& row, std::span<const real> h,
                                  const std::array<TableColumn, 5>& cols, std::int32_t n, std::int32_t& above,
                                  bool spline, bool area_extension) {
  const TablePosition p = table_search(x, row, h, n);
  SectionProps out;
  above = 0;
  const auto take_row = [&](std::int32_t r) {
    out.storage_width = at(cols[kStorageWidth].v, r);
    out.flow_width = at(cols[kFlowWidth].v, r);
    out.area = at(cols[kFlowArea].v, r);
    out.perimeter = at(cols[kPerimeter].v, r);
    out.n = at(cols[kManningN].v, r);
  };
  if (p == TablePosition::below) {
    take_row(1);
    return out;
  }
  if (p == TablePosition::above) {
    above = -1;
    take_row(n);
    // Needs the flow width take_row(n) has just set; the widths, perimeter and n stay at the last
    // row's values.
    if (area_extension && x > at(h, n)) out.area += (x - at(h, n)) * out.flow_width;
    return out;
  }
  const std::int32_t i = row;
  const double dx = x - at(h, i);
  out.storage_width = segment_value(cols[kStorageWidth], i, dx, spline);
  out.flow_width = segment_value(cols[kFlowWidth], i, dx, spline);
  out.perimeter = segment_value(cols[kPerimeter], i, dx, spline);
  out.n = segment_value(cols[kManningN], i, dx, spline);
  const TableColumn& a = cols[kFlowArea];
  if (spline) {
    const TableColumn& w = cols[kStorageWidth];
    out.area = at(a.v, i) + static_cast<double>(spline_integral(static_cast<real>(x), h[i - 1], h[i], w.v[i - 1],
                                                                  w.b[i - 1], w.c[i - 1], w.d[i - 1], true));
    return out;
  }
  // out.flow_width must already be interpolated. For levels 0 to 2, flow widths 2 to 4 and areas 0
  // to 6, dx 1 gives width 3 and area 6 * 1 * (2 + 3) / (6 * 2) = 2.5.
  const double w_low = at(cols[kFlowWidth].v, i), w_high = at(cols[kFlowWidth].v, i + 1);
  const double da = at(a.v, i + 1) - at(a.v, i), dh = at(h, i + 1) - at(h, i);
  // The trapezoid of the flow width honours both tabulated areas; a segment without flow
  // width has no trapezoid, and its area runs straight between them.
  if (w_low + w_high == 0.0)
    out.area = at(a.v, i) + da * dx / dh;
  else
    out.area = at(a.v, i) + da * dx * (w_low + out.flow_width) / ((w_low + w_high) * dh);
  return out;
}

double table_value_at_time(double t_seconds, std::span<const real> t_hours, const TableColumn& col, std::int32_t n,
                           std::int32_t& row, bool spline) {
  // 5400 s looks up 1.5 h; times outside the curve hold its first or last value.
  const double x = t_seconds / 3600.0;
  if (row <= 0) row = 1;
  const TablePosition p = table_search(x, row, t_hours, n);
  if (p == TablePosition::below) return at(col.v, 1);
  if (p == TablePosition::above) return at(col.v, n);
  return segment_value(col, row, x - at(t_hours, row), spline);
}

}  // namespace kivran::structure_hydraulics
