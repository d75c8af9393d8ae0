/*
 * Turns padded cell indices into world coordinates and message labels for the working 2D domain.
 * The coordinate functions share one path: point_offsets gives the point's distance from the
 * domain origin in cells, and the domain record converts that pair to x or y.
 */
#include "gridded_inputs/cell_geometry.h"

#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"

namespace kivran::gridded_inputs {

namespace gc = kivran::geometry_control;

// Cell (3, 3), the first real one, spans 0 to 1 both ways: its centre is (0.5, 0.5), its U point
// (0.5, 1), its V point (1, 0.5) and its corner (1, 1). A kind not tested below is treated as the
// corner.
void point_offsets(int kind, int i, int j, double& p, double& q) {
  // The integer part first, then the half: one rounding at most, the same for every caller.
  p = static_cast<double>(i - 2);
  q = static_cast<double>(j - 2);
  if (kind == kPointZC || kind == kPointZU) p -= 0.5;
  if (kind == kPointZC || kind == kPointZV) q -= 0.5;
}

namespace {

double point_x(int kind, int i, int j) {
  double p, q;
  point_offsets(kind, i, j, p, q);
  return gc::domain_2d().world_x(p, q);
}

double point_y(int kind, int i, int j) {
  double p, q;
  point_offsets(kind, i, j, p, q);
  return gc::domain_2d().world_y(p, q);
}

std::string label(const std::string& first, const std::string& second) {
  return "[" + first + ";" + second + "]";
}

}  // namespace

double cell_centre_x(int i, int j) { return point_x(kPointZC, i, j); }
double cell_centre_y(int i, int j) { return point_y(kPointZC, i, j); }
double uface_x(int i, int j) { return point_x(kPointZU, i, j); }
double uface_y(int i, int j) { return point_y(kPointZU, i, j); }
double vface_x(int i, int j) { return point_x(kPointZV, i, j); }
double vface_y(int i, int j) { return point_y(kPointZV, i, j); }
double cell_corner_x(int i, int j) { return point_x(kPointZH, i, j); }
double cell_corner_y(int i, int j) { return point_y(kPointZH, i, j); }

std::string cell_ij_text(int i, int j) { return gc::domain_2d().cell_label(i, j); }

std::string cell_ij_text_plain(int i, int j) {
  return label(std::string(core::trim(core::int_to_text(i - 2))), std::string(core::trim(core::int_to_text(j - 2))));
}

}  // namespace kivran::gridded_inputs
