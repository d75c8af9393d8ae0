#pragma once
// Shrinking a 2D domain's windows to the cells that matter: the computational window to
// the bounding box of its active cells (code > 0), the output window to that of every cell
// that is not inactive (code != 0). Loops over the windows afterwards skip the empty
// perimeter that a rectangular grid around an irregular model carries.

#include <cstdint>
#include <span>

namespace kivran::time_step {

// The two windows of a domain, in padded (internal) indices: user index + 2.
struct DomainWindows {
  int i_first = 0, i_last = -1, j_first = 0, j_last = -1;
  int out_i_first = 0, out_i_last = -1, out_j_first = 0, out_j_last = -1;
};

// Reduction of a window in whole percent: spans before and the box's spans after. A span
// of zero (a window one cell wide) reports 0.
int window_reduction_percent(int span_i, int span_j, int box_span_i, int box_span_j);

// Trims the computational window to its active cells and sets the output window to the
// cells that are not inactive within the untrimmed window; reports both reductions to the
// console and the log. `code` is the domain's cell codes, i fastest with leading extent
// `dim_i`; `offset_i` and `offset_j` turn padded indices into the user's (both 2). A
// window without any such cell ends with first > last (every later loop over it is empty).
void trim_2d_grid_extent(int log_unit, int& i_first, int& i_last, int& j_first, int& j_last,
                         std::span<const std::int32_t> code, int dim_i, int dim_j, int offset_i, int offset_j,
                         int& out_i_first, int& out_i_last, int& out_j_first, int& out_j_last);

// The same on a windows record.
void trim_2d_grid_extent(int log_unit, DomainWindows& w, std::span<const std::int32_t> code, int dim_i,
                         int dim_j);

}  // namespace kivran::time_step
