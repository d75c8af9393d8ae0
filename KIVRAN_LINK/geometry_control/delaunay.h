#pragma once
// Spreads values given at a few scattered cells over every cell of the working domain: the
// points are triangulated (Delaunay, with the grid's corners added where no point lies) and
// each cell receives the three points of the triangle that holds it and their barycentric
// weights. Geometry is done exactly on the integer cell indices.

#include <cstdint>
#include <span>

namespace kivran::geometry_control {

inline constexpr int kMaxTrianglePoints = 100;  // input points plus added corners

// Arrays owned by the caller. Sizes: K + 4 for the point arrays, (K + 4) by (K + 4) for the
// neighbour table (column k: the neighbours of point k), 3 per triangle for the triangle
// list, 3 per cell (n fastest) for the cell vertices and weights.
struct TrilistArrays {
  std::span<std::int32_t> n_index, m_index;  // entries K + 1 .. receive the added corners
  std::span<std::int32_t> neighbours;
  std::span<std::int32_t> neighbour_count;
  std::span<std::int32_t> permutation;  // input number at each position (identity on return)
  std::span<std::int32_t> triangles;
  int triangle_capacity = 0;
  std::span<std::int32_t> cell_vertices;
  std::span<double> cell_weights;
};

// Pseudo-angle of (dx, dy): grows counter-clockwise from 0 (direction +dx) to below 360.
double pseudo_angle(double dx, double dy);

// Triangulates the k points and fills the cell vertices and weights of an nx by ny grid.
// Returns the number of points triangulated over (k plus the added corners). A point in the
// cell of an earlier point is reported and left out. Capacity and consistency failures end
// the run through the fatal path with a numbered message.
int Trilist(const TrilistArrays& a, int k, int nx_padded, int ny_padded);

}  // namespace kivran::geometry_control
