#pragma once
// The frame of a 2D domain's grid as the elevation readers place points in it: the origin,
// the orientation and the cell sizes, and the turn between world positions and positions
// along the grid (u along the first index, v along the second).

#include <cmath>

#include "geometry_control/domain_2d.h"

namespace kivran::elevation {

struct GridFrame {
  double x0 = 0.0, y0 = 0.0, cos_t = 1.0, sin_t = 0.0, dx = 1.0, dy = 1.0;

  // The frame of domain d.
  void take_frame(const geometry_control::Domain2D& d) {
    x0 = d.x0;
    y0 = d.y0;
    cos_t = std::cos(d.angle);
    sin_t = std::sin(d.angle);
    dx = d.cell_a;
    dy = d.cell_b;
  }
  // World position of a grid-frame point.
  void world(double u, double v, double& wx, double& wy) const {
    wx = x0 + u * cos_t - v * sin_t;
    wy = y0 + u * sin_t + v * cos_t;
  }
  // Grid-frame position of a world point.
  void frame(double wx, double wy, double& u, double& v) const {
    u = (wx - x0) * cos_t + (wy - y0) * sin_t;
    v = (wy - y0) * cos_t - (wx - x0) * sin_t;
  }
};

}  // namespace kivran::elevation
