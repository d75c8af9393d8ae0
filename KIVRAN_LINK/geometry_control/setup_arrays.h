#pragma once
// Small routines that set-up applies to the integer and real grids of a domain, and the
// hand-over of workspace slices to the 1D network set-up. None keeps state of its own.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry_control/kgc_state.h"

namespace kivran::geometry_control {

using RealGrid8 = GridView<double>;

// A window of a padded grid, 1-based and inclusive.
struct GridWindow {
  int i_first = 1, i_last = 0;
  int j_first = 1, j_last = 0;
};

// For every row m of the window: counts(m) = the number of cells n with grid(n, m) > 0, in
// order, and lists(k, m) = the k-th such n. Nothing outside the window is touched.
void count_active_per_row(const IntGrid& grid, std::span<std::int32_t> counts, const IntGrid& lists,
                          const GridWindow& w);

// Code 0 clears the flag, code 2 sets it to 1, any other code leaves it.
void flags_from_codes(int dim1, int dim2, std::int32_t* flags, const std::int32_t* codes);
// -1 where the code is below 1, else 1.
void sign_mask_from_codes(int dim1, int dim2, std::int32_t* out, const std::int32_t* codes);
void set_all_ones(int dim1, int dim2, std::int32_t* grid);
// values(t) = grid(i(t), j(t)), t = 1 .. count, for a grid of leading dimension `ld`.
void gather_by_ij(std::span<const std::int32_t> i, std::span<const std::int32_t> j, std::span<double> values,
                  int count, const double* grid, int ld);

// Nested domains: marks with 1 the cells of the child grid that lie under parent cells of
// value 0, and clears every other child cell. Each such parent cell covers an r by r block
// of child cells (r the ratio to the nearest whole number); the block is taken when its first
// cell lies in the child window and is clipped to the child grid.
struct OrtisNesting {
  double ratio = 2.0;
  int offset_i = 0, offset_j = 0;  // the child's position in parent cells, along i and j
  int border_i = 2, border_j = 2;  // padding widths along i and j
  GridWindow parent;
  GridWindow child;
};
void kdsd_setup_ortis(const OrtisNesting& nest, const IntGrid& parent, const IntGrid& child);

// Names of the receptors and reporting locations after the code-11 entries of `types`:
// "H_" + level record name, then "Q_" + flow record name, each cut or padded to 32
// characters. Returns the number of names in use.
int count_code11_entries(std::span<const std::int32_t> types, std::vector<std::string>& names,
                         std::span<const std::string> level_records,
                         std::span<const std::string> flow_records);

}  // namespace kivran::geometry_control
