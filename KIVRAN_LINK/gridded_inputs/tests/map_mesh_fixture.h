#pragma once
// Small map-output meshes for the map-grid tests: structured triangulations of a rectangle,
// optionally jittered, with node values from a function.

#include <array>
#include <cstdint>
#include <functional>
#include <random>

#include "gridded_inputs/grid_factors.h"

namespace kivran::testing {

namespace gi = kivran::gridded_inputs;

// A mesh of nx by ny squares of size h from (x0, y0), each split into two triangles. With
// jitter > 0 the inner nodes move at random by up to jitter * h, and the diagonal of each
// square is chosen at random.
inline gi::MapMesh lattice_mesh(int nx, int ny, double h, double x0, double y0, double jitter = 0,
                                unsigned seed = 1) {
  gi::MapMesh m;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      const bool inner = i > 0 && j > 0 && i < nx && j < ny;
      const double x = x0 + i * h + (inner ? jitter * h * u(rng) : 0);
      const double y = y0 + j * h + (inner ? jitter * h * u(rng) : 0);
      m.push_node(x, y);
    }
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
      if (jitter > 0 && (rng() & 1) != 0) {
        m.push_triangle({a, b, d});
        m.push_triangle({b, c, d});
      } else {
        m.push_triangle({a, b, c});
        m.push_triangle({a, c, d});
      }
    }
  m.size_arrays();
  return m;
}

inline void set_values(gi::MapMesh& m, int slot, const std::function<double(double, double)>& f) {
  for (std::int32_t n = 1; n <= m.n_nodes(); ++n)
    m.value(n, slot) = static_cast<float>(f(m.node_x(n), m.node_y(n)));
}

inline gi::MapMesh triangle_mesh(std::initializer_list<std::array<double, 2>> points,
                                 std::initializer_list<std::array<std::int32_t, 3>> triangles) {
  gi::MapMesh m;
  for (const auto& p : points) m.push_node(p[0], p[1]);
  for (const auto& t : triangles) m.push_triangle(t);
  m.size_arrays();
  return m;
}

}  // namespace kivran::testing
