/*
 * Finds the smallest rectangles that hold a domain's cells of interest and logs how far each
 * window shrank. bounding_box scans a window with a test on the cell code. trim_2d_grid_extent
 * runs it twice over the same window, first with code > 0 for the computational bounds, then with
 * code != 0 for the output bounds. Boxes hold inclusive bounds in padded indices, and report
 * subtracts the offsets for the user.
 */
#include "time_step/grid_trim.h"

#include <cmath>
#include <string>

#include "core/line_reader.h"
#include "core/numbers.h"

namespace kivran::time_step {
namespace {

struct Box {
  int i_first, i_last, j_first, j_last;
};

// The bounding box of the cells that pass `keep` inside `w`; starts from the swapped
// window, so a window without such a cell comes back with first > last.
template <class Keep>
Box bounding_box(const Box& w, std::span<const std::int32_t> code, int dim_i, Keep keep) {
  // Starting from the opposite edges lets plain < and > tests find the box: a lone cell on the
  // window's last row needs no update of i_first, which already holds that row.
  Box b{w.i_last, w.i_first, w.j_last, w.j_first};
  for (int j = w.j_first; j <= w.j_last; ++j) {
    const std::size_t column = core::index0(j) * static_cast<std::size_t>(dim_i);
    for (int i = w.i_first; i <= w.i_last; ++i) {
      const std::size_t k = column + core::index0(i);
      // A cell past the end of the code array counts as failing the test.
      if (k >= code.size() || !keep(code[k])) continue;
      if (i < b.i_first) b.i_first = i;
      if (i > b.i_last) b.i_last = i;
      if (j < b.j_first) b.j_first = j;
      if (j > b.j_last) b.j_last = j;
    }
  }
  return b;
}

std::string report(const char* what, int percent, const Box& b, int offset_i, int offset_j) {
  return std::string("...Reduced ") + what + " grid by " + std::to_string(percent) +
         "%.  Now extends from [" + std::to_string(b.i_first - offset_i) + "," +
         std::to_string(b.j_first - offset_j) + "] to [" + std::to_string(b.i_last - offset_i) + "," +
         std::to_string(b.j_last - offset_j) + "].";
}

}  // namespace

int window_reduction_percent(int span_i, int span_j, int box_span_i, int box_span_j) {
  // Spans are last minus first: 10 by 10 before and 5 by 8 after give 100 * (1 - 40/100) = 60. The
  // products are long long because two large int spans could overflow.
  const long long before = static_cast<long long>(span_i) * span_j;
  if (before == 0) return 0;
  const long long after = static_cast<long long>(box_span_i) * box_span_j;
  return static_cast<int>(
      std::lround(100.0 * (1.0 - static_cast<double>(after) / static_cast<double>(before))));
}

void trim_2d_grid_extent(int log_unit, int& i_first, int& i_last, int& j_first, int& j_last,
                         std::span<const std::int32_t> code, int dim_i, int /*dim_j*/, int offset_i,
                         int offset_j, int& out_i_first, int& out_i_last, int& out_j_first, int& out_j_last) {
  // Copied before the bounds are overwritten through their references: the second scan needs the
  // untrimmed window, or cells with a negative code outside the active box would be lost.
  const Box window{i_first, i_last, j_first, j_last};
  const int span_i = i_last - i_first;
  const int span_j = j_last - j_first;

  const Box active = bounding_box(window, code, dim_i, [](std::int32_t c) { return c > 0; });
  i_first = active.i_first;
  i_last = active.i_last;
  j_first = active.j_first;
  j_last = active.j_last;
  const int p = window_reduction_percent(span_i, span_j, active.i_last - active.i_first,
                                         active.j_last - active.j_first);
  core::write_console_and_log(log_unit, report("computational", p, active, offset_i, offset_j));

  const Box out = bounding_box(window, code, dim_i, [](std::int32_t c) { return c != 0; });
  out_i_first = out.i_first;
  out_i_last = out.i_last;
  out_j_first = out.j_first;
  out_j_last = out.j_last;
  const int q = window_reduction_percent(span_i, span_j, out.i_last - out.i_first, out.j_last - out.j_first);
  core::write_console_and_log(log_unit, report("output", q, out, offset_i, offset_j));
}

void trim_2d_grid_extent(int log_unit, DomainWindows& w, std::span<const std::int32_t> code, int dim_i,
                         int dim_j) {
  trim_2d_grid_extent(log_unit, w.i_first, w.i_last, w.j_first, w.j_last, code, dim_i, dim_j, 2, 2,
                      w.out_i_first, w.out_i_last, w.out_j_first, w.out_j_last);
}

}  // namespace kivran::time_step
