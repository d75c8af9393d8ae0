#pragma once
// The regions of a sub-domain layer: the rectangle of whole cells that encloses them (to
// place a domain), or the cells whose centres they cover (to mask a cell array).

#include <cstdint>
#include <span>
#include <string>

namespace kivran::commands {

// The grid the regions are taken into: origin corner (world), rotation (radians) and cell
// sizes along its x (columns) and y (rows).
struct SubdomainGrid {
  double x0 = 0, y0 = 0, angle = 0, dx = 1, dy = 1;
};

struct SubdomainExtent {
  double x = 0, y = 0;  // world origin of the snapped rectangle
  double width = 0, height = 0;
  int first_row = 0, first_col = 0;
  int row_offset = 0, col_offset = 0;  // (first - 1) * nearest integer of the factor
};

// The enclosing rectangle, snapped outwards to whole cells. A layer without a region ends
// the run (ERROR 0591): it has no extent to give.
SubdomainExtent subdomain_extent(const std::string& layer, const SubdomainGrid& grid, double factor);

// Sets to 0 the entry (r + row_offset, c + col_offset) of `cells` (leading dimension `ld`,
// 1-based, first index fastest) of every cell (r, c), r <= rows and c <= cols, whose centre
// lies inside a region of the layer.
void subdomain_mask(const std::string& layer, const SubdomainGrid& grid, int rows, int cols, int ld,
                    int row_offset, int col_offset, std::span<std::int32_t> cells);

}  // namespace kivran::commands
