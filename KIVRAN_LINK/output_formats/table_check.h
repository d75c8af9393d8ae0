#pragma once
// Two-column tables (boundary time series and rating curves) prepared for interpolation:
// per-interval slopes, or cubic-spline coefficients, with a table whose first column does
// not rise strictly refused before the run starts.

#include <cstdint>
#include <span>
#include <string_view>

namespace kivran::output_formats {

// x, y: the table's columns; slope, c1, c2 receive the coefficients (1-based meaning,
// element 1 at index 0); `spline` is cleared for tables of two rows or fewer; `work` is
// scratch of n values for the spline. A first column that does not rise ends the run with
// ERROR 2194 naming `label`, after listing the table. `table_number` above 0 ends the
// message with a full stop; `unused` is kept for the callers' argument order.
template <class T>
void check_spline_table(std::span<const T> x, std::span<const T> y, std::span<T> slope, std::span<T> c1,
                        std::span<T> c2, std::int32_t n, bool& spline, std::span<T> work, std::int32_t table_number,
                        std::int32_t unused, std::string_view label);

}  // namespace kivran::output_formats
