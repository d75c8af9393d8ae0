// World coordinates of cells and faces of a rotated grid, and the wet geometry of
// cross-section panels.

#include <cmath>
#include <string>

#include "gis/geom_mod.h"

namespace kivran::gis {

// Builds the points in cell steps, then turns and scales them by (a, b), whose length is the cell
// size. With a = 10, b = 0, origin (100, 200), i - i0 = 2 and j - j0 = 3, kind C gives local (2.5,
// 1.5) and world (125, 215). The caller's x and y need room for two points for a face and five for
// GRD, whose ring repeats its first corner.
int geom_tf_cell_coords(int i, int j, int i0, int j0, real x0, real y0, real a, real b, std::string_view kind,
                        real* x, real* y) {
  while (!kind.empty() && kind.back() == ' ') kind.remove_suffix(1);
  const real di = static_cast<real>(i - i0), dj = static_cast<real>(j - j0);
  const real h = real(0.5);
  // Local points (u, v) in cell steps, listed per kind.
  real u[5], v[5];
  int count = 0;
  auto put = [&](real pu, real pv) {
    u[count] = pu;
    v[count] = pv;
    ++count;
  };
  if (kind == "H") {
    put(dj, di);
  } else if (kind == "C") {
    put(dj - h, di - h);
  } else if (kind == "U") {
    put(dj, di - h);
  } else if (kind == "U-FACE") {
    put(dj, di);
    put(dj, di - 1);
  } else if (kind == "V") {
    put(dj - h, di);
  } else if (kind == "V-FACE") {
    put(dj - 1, di);
    put(dj, di);
  } else if (kind == "GRD") {
    put(dj, di);
    put(dj, di - 1);
    put(dj - 1, di - 1);
    put(dj - 1, di);
    put(dj, di);
  } else {
    geom_fatal_contact("should not be here [geom_tf_cell_coords].  Contact ", ".");
  }
  for (int k = 0; k < count; ++k) {
    x[k] = x0 + a * u[k] - b * v[k];
    y[k] = y0 + b * u[k] + a * v[k];
  }
  return count;
}

// Half the chord, the radius and the surface's distance from the centre form a right triangle:
// radius 1 and depth 0.5 give 2 * sqrt(0.75), about 1.73. The cut-offs also keep the root's
// argument from going negative.
real circle_chord_width(real radius, real depth) {
  if (depth < real(1e-5) || depth > 2 * radius - real(1e-5)) return 0;
  const real off = depth - radius;
  return 2 * std::sqrt(radius * radius - off * off);
}

namespace {

// A partly wet panel is a triangle cut off by similarity: from (0, 0) to (8, 4) at level 1 the
// width is 2 and the area 1. Equal end heights cannot reach the divisions, since both ends are
// then wet or both dry.
PanelWet panel_rule(real xa, real za, real xb, real zb, real level) {
  const real w = xb - xa;
  PanelWet p;
  if (za <= level && zb <= level) {
    p.width = w;
    p.area = (level - (za + zb) / 2) * w;
    p.wetted_length = geom_distance(xa, za, xb, zb);
  } else if (za <= level) {  // only the first end wet
    p.width = w * (level - za) / (zb - za);
    p.area = (level - za) * p.width / 2;
    p.wetted_length = vector_length(p.width, level - za);
  } else if (zb <= level) {  // only the second end wet
    p.width = w * (level - zb) / (za - zb);
    p.area = (level - zb) * p.width / 2;
    p.wetted_length = vector_length(p.width, level - zb);
  }
  return p;
}

}  // namespace

PanelWet panel_wetted_geometry(real x1, real z1, real x2, real z2, real level, int selector) {
  if (selector <= 0) return {};
  return panel_rule(x1, z1, x2, z2, level);
}

void panel_flow_area(real x1, real z1, int left_selector, real x2, real z2, int right_selector, real level,
                     PanelWet& left, PanelWet& right) {
  // Each half follows the selector of its own end: (0, 0) to (10, 4) at level 1 splits at (5, 2),
  // so the left half has area 1.25 and the right half is dry.
  const real xm = (x1 + x2) / 2, zm = (z1 + z2) / 2;
  left = left_selector > 0 ? panel_rule(x1, z1, xm, zm, level) : PanelWet{};
  right = right_selector > 0 ? panel_rule(xm, zm, x2, z2, level) : PanelWet{};
}

}  // namespace kivran::gis
