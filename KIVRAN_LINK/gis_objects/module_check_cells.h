#pragma once
// The cells of the modules' check layers (advection-dispersion and morphology): one square
// region per cell of a domain's padded grid, numbered as the domain's own cells.

#include <array>
#include <string>

namespace kivran::gis_objects {

struct ModuleCheckCell {
  // Corner points (i, j), (i, j - 1), (i - 1, j - 1), (i - 1, j) and (i, j) again.
  std::array<double, 5> x{}, y{};
  int n = 0, m = 0;      // i - 2 + offset_i, j - 2 + offset_j
  std::string grid_ref;  // n and m joined by a comma, without blanks
};

// Cell (i, j) of a domain with origin (origin_x, origin_y), cell vector (a, b) and index
// offsets (offset_i, offset_j): corner point (p, q) lies at X = x0 + (q - 2)a - (p - 2)b,
// Y = y0 + (q - 2)b + (p - 2)a.
ModuleCheckCell module_check_cell(int i, int j, double origin_x, double origin_y, double a, double b, int offset_i,
                                  int offset_j);

}  // namespace kivran::gis_objects
