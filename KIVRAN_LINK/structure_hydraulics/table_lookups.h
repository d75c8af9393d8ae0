#pragma once
// Look-ups of the 1D network's level-ordered tables at a water level (or a time): the row
// that brackets the level, a column's value, derivative and integral, the five columns of a
// channel section at one search, and a time curve's value. Each user keeps a cached row per
// table; a look-up walks from it one row at a time (levels move little between calls) and
// leaves in it the row used, always 1 to n-1. Below the table the first row's values hold,
// above it the last row's. Columns are spans holding row 1 at index 0.

#include <array>
#include <cstdint>
#include <span>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// One property column with the coefficients of its segments: value + b dx (+ c dx^2 + d dx^3
// in the cubic form).
struct TableColumn {
  std::span<const real> v, b, c, d;
};

// Where a level lies in a table: the search's result, the row left in `row`.
enum class TablePosition { below, inside, above };
TablePosition table_search(double x, std::int32_t& row, std::span<const real> h, std::int32_t n);

// The bracketing row; below and above are -1 (yes) or 0 (no).
void table_bracket(double x, std::int32_t& row, std::span<const real> h, std::int32_t n, std::int32_t& below,
                   std::int32_t& above);

// One column's value; `above` -1 when the level is at or above the table's top. In the step
// form a segment takes its upper row's value.
double table_values_at_level(double x, std::int32_t& row, std::span<const real> h, const TableColumn& col,
                             std::int32_t n, std::int32_t& above, bool spline, bool step);

// One column's derivative (v is not read).
double table_derivative_at_level(double x, std::int32_t& row, std::span<const real> h, const TableColumn& col,
                                 std::int32_t n, bool spline);

// One column's integral from the table's first level; above the top the column continues at
// its last value.
double table_integral_at_level(double x, std::int32_t& row, std::span<const real> h, const TableColumn& col,
                               std::int32_t n, bool spline);

// The five columns of a channel section table, in this order.
enum SectionColumn : std::size_t { kStorageWidth = 0, kFlowWidth = 1, kFlowArea = 2, kPerimeter = 3, kManningN = 4 };
struct SectionProps {
  double storage_width = 0, flow_width = 0, area = 0, perimeter = 0, n = 0;
};
// The flow area is cumulative: inside a segment it follows the trapezoid of the flow width
// between the tabulated areas (the cubic form integrates the storage width); above the top it
// grows with the top flow width when `area_extension` is set.
SectionProps table_props_at_level(double x, std::int32_t& row, std::span<const real> h,
                                  const std::array<TableColumn, 5>& cols, std::int32_t n, std::int32_t& above,
                                  bool spline, bool area_extension);

// One time curve's value at `t_seconds`; its time column is in hours. A cached row of 0 or
// less starts at 1.
double table_value_at_time(double t_seconds, std::span<const real> t_hours, const TableColumn& col, std::int32_t n,
                           std::int32_t& row, bool spline);

}  // namespace kivran::structure_hydraulics
