#include "map_output/mesh_geometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
using Tri = std::array<std::int32_t, 3>;

// The same nodes and triangles set on a geometry and on plain lists, to read back.
struct Both {
  mo::MeshGeometry g;
  std::vector<double> x, y;
  std::vector<Tri> t;
  std::vector<Tri> cell;  // i, j, kind
  void node(std::int32_t n, double px, double py, std::int32_t i, std::int32_t j, std::int32_t kind) {
    g.set_node(n, px, py, i, j, kind);
    if (x.size() < static_cast<std::size_t>(n)) x.resize(static_cast<std::size_t>(n), mo::kUnsetNodeCoordinate);
    if (y.size() < static_cast<std::size_t>(n)) y.resize(static_cast<std::size_t>(n), mo::kUnsetNodeCoordinate);
    if (cell.size() < static_cast<std::size_t>(n)) cell.resize(static_cast<std::size_t>(n), Tri{0, 0, 0});
    x[static_cast<std::size_t>(n - 1)] = px;
    y[static_cast<std::size_t>(n - 1)] = py;
    cell[static_cast<std::size_t>(n - 1)] = {i, j, kind};
  }
  void resize(std::int32_t n, std::int32_t e) {
    g.resize(n, e);
    x.resize(static_cast<std::size_t>(n), mo::kUnsetNodeCoordinate);
    y.resize(static_cast<std::size_t>(n), mo::kUnsetNodeCoordinate);
    cell.resize(static_cast<std::size_t>(n), Tri{0, 0, 0});
    t.resize(static_cast<std::size_t>(e), Tri{0, 0, 0});
  }
  void triangle(std::int32_t e, const Tri& v) {
    g.set_triangle(e, v[0], v[1], v[2]);
    if (t.size() < static_cast<std::size_t>(e)) t.resize(static_cast<std::size_t>(e), Tri{0, 0, 0});
    t[static_cast<std::size_t>(e - 1)] = v;
  }
  void expect_same() const {
    ASSERT_EQ(g.n_nodes(), static_cast<std::int32_t>(x.size()));
    ASSERT_EQ(g.n_triangles(), static_cast<std::int32_t>(t.size()));
    for (std::int32_t n = 1; n <= g.n_nodes(); ++n) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(g.node_x(n)), std::bit_cast<std::uint64_t>(x[static_cast<std::size_t>(n - 1)]))
          << "node " << n;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(g.node_y(n)), std::bit_cast<std::uint64_t>(y[static_cast<std::size_t>(n - 1)]))
          << "node " << n;
      EXPECT_EQ((Tri{g.cell_i(n), g.cell_j(n), g.kind(n)}), cell[static_cast<std::size_t>(n - 1)]) << "node " << n;
    }
    for (std::int32_t e = 1; e <= g.n_triangles(); ++e) EXPECT_EQ(g.triangle(e), t[static_cast<std::size_t>(e - 1)]) << e;
  }
};

// A grid of 20 m cells turned 30 degrees, as a domain places it.
gis_objects::GridPlacement turned_grid() {
  gis_objects::GridPlacement p;
  p.x0 = 1086.6025404;
  p.y0 = 2050.0;
  p.angle = 30.0 * 3.14159265359 / 180.0;
  p.cell_a = p.cell_b = 20.0;
  p.a = 20.0 * std::cos(p.angle);
  p.b = 20.0 * std::sin(p.angle);
  p.nx = 6;
  p.ny = 5;
  return p;
}

// Cells of a padded grid numbered as the output mesh numbers them: each cell's corners as
// first met, then the centres, then four triangles a cell around its centre. Returns the
// next node and triangle numbers.
std::pair<std::int32_t, std::int32_t> number_grid(Both& b, const gis_objects::GridPlacement& p,
                                                  const std::vector<std::pair<int, int>>& cells, std::int32_t n,
                                                  std::int32_t e) {
  b.g.begin_grid(p);
  std::map<std::pair<int, int>, std::int32_t> corner;
  const auto put = [&](int i, int j, std::int32_t kind) {
    double x = 0.0, y = 0.0;
    mo::grid_point(p, i, j, kind, x, y);
    b.node(n, x, y, i, j, kind);
    return n++;
  };
  for (const auto& [i, j] : cells)
    for (const auto& [ci, cj] : {std::pair{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}})
      if (!corner.contains({ci, cj})) corner[{ci, cj}] = put(ci, cj, mo::kPointCorner);
  std::vector<std::int32_t> centre;
  for (const auto& [i, j] : cells) centre.push_back(put(i, j, mo::kPointCentre));
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const auto [i, j] = cells[k];
    const std::int32_t s1 = corner[{i, j}], s2 = corner[{i - 1, j}], s3 = corner[{i - 1, j - 1}], s4 = corner[{i, j - 1}];
    for (const Tri& v : {Tri{centre[k], s2, s1}, Tri{centre[k], s3, s2}, Tri{centre[k], s4, s3}, Tri{centre[k], s1, s4}})
      b.triangle(e++, v);
  }
  return {n, e};
}

// Cells of the grid with one missing, as a grid with an inactive cell is.
const std::vector<std::pair<int, int>> kCells{{3, 3}, {3, 4}, {4, 3}, {5, 4}, {4, 4}};

TEST(MeshGeometry, GridNodesAndTrianglesReadBackAsSetWithoutBeingHeld) {
  Both b;
  const auto [n, e] = number_grid(b, turned_grid(), kCells, 1, 1);
  b.resize(n - 1, e - 1);
  b.expect_same();
  EXPECT_EQ(b.g.held_nodes(), 0);
  EXPECT_EQ(b.g.held_triangles(), 0);
}

// What the grid cannot give is held as given, from the first such node or triangle on;
// every node and triangle reads back as it was set.
TEST(MeshGeometry, WhatTheGridDoesNotGiveIsHeldAsGiven) {
  struct Case {
    const char* what;
    int held_nodes, held_triangles;
  };
  // 5 cells: 11 corners, 5 centres, 20 triangles.
  for (const Case c : {Case{"line nodes and triangles after the grid", 2, 1}, Case{"a node set again", 14, 20},
                       Case{"a triangle out of the pattern", 0, 15}, Case{"a second grid", 0, 0},
                       Case{"a node off its cell point", 2, 0}}) {
    SCOPED_TRACE(c.what);
    Both b;
    auto [n, e] = number_grid(b, turned_grid(), kCells, 1, 1);
    const std::string what = c.what;
    if (what == "line nodes and triangles after the grid") {
      b.node(n++, 1000.125, 2000.5, 0, 0, 0);
      b.node(n++, 1001.125, 2001.5, 0, 0, 0);
      b.triangle(e++, {n - 2, n - 1, 1});
    } else if (what == "a node set again") {
      b.node(3, 5.0, 6.0, 0, 0, 0);
    } else if (what == "a triangle out of the pattern") {
      b.triangle(6, {2, 1, 3});
    } else if (what == "a second grid") {
      gis_objects::GridPlacement p = turned_grid();
      p.x0 += 500.0;
      std::tie(n, e) = number_grid(b, p, {{3, 3}, {4, 3}}, n, e);
    } else {
      // The first centre's x off by a bit.
      b.g.clear();
      b.x.clear(), b.y.clear(), b.t.clear(), b.cell.clear();
      const gis_objects::GridPlacement p = turned_grid();
      b.g.begin_grid(p);
      double x = 0.0, y = 0.0;
      mo::grid_point(p, 3, 3, mo::kPointCorner, x, y);
      b.node(1, x, y, 3, 3, mo::kPointCorner);
      mo::grid_point(p, 3, 3, mo::kPointCentre, x, y);
      b.node(2, std::nextafter(x, 1e9), y, 3, 3, mo::kPointCentre);
      mo::grid_point(p, 3, 4, mo::kPointCorner, x, y);
      b.node(3, x, y, 3, 4, mo::kPointCorner);
      n = 4;
      e = 1;
    }
    b.expect_same();
    EXPECT_EQ(b.g.held_nodes(), c.held_nodes);
    EXPECT_EQ(b.g.held_triangles(), c.held_triangles);
    // Padded to more nodes and triangles than were set: the new ones read as never set.
    b.resize(n + 1, e + 1);
    b.expect_same();
    // A node given another cell keeps its coordinates and reads the new cell.
    b.g.set_node_cell(1, 4, 5, mo::kPointCentre);
    b.cell[0] = {4, 5, mo::kPointCentre};
    b.expect_same();
    // Cut back to the first nodes: what was cut reads as never set.
    b.resize(3, 2);
    b.expect_same();
  }
}

// A quadtree's mesh: its corners, then its cells' centres (no cell column), then four
// triangles a cell around the centre from the cell's corners. The triangles are held as the
// cells' corners; what breaks the pattern is held as given from there on.
TEST(MeshGeometry, TrianglesAroundEachCentreAreHeldAsItsCorners) {
  struct Case {
    const char* what;
    int held_triangles;
  };
  // Two cells of a two-by-one box and a half-size cell: corners 1..8, centres 9..11.
  const std::vector<std::array<std::int32_t, 4>> cells{{2, 1, 4, 5}, {3, 2, 5, 6}, {8, 7, 5, 4}};
  for (const Case c : {Case{"the cells alone", 0}, Case{"line triangles after the cells", 2},
                       Case{"a cell's fourth triangle off the pattern", 1}, Case{"a centre out of turn", 8},
                       Case{"a triangle set again", 11}}) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    Both b;
    std::int32_t n = 1, e = 1;
    for (int k = 0; k < 8; ++k, ++n) b.node(n, 10.0 * (k % 4) + 0.125, 10.0 * (k / 4), 0, 0, mo::kPointCorner);
    for (int k = 0; k < 3; ++k, ++n) b.node(n, 5.0 + 10.0 * k, 5.0 + 0.25 * k, 0, 0, mo::kPointCentre);
    for (std::size_t u = 0; u < cells.size(); ++u) {
      const auto& q = cells[u];
      std::int32_t centre = 9 + static_cast<std::int32_t>(u);
      if (what == "a centre out of turn" && u == 1) centre = 11;
      for (std::size_t k = 0; k < 4; ++k) {
        Tri t{centre, q[(k + 1) % 4], q[k]};
        if (what == "a cell's fourth triangle off the pattern" && u == 2 && k == 3) t = {centre, q[1], q[3]};
        b.triangle(e++, t);
      }
    }
    if (what == "line triangles after the cells") {
      b.triangle(e++, {1, 2, 3});
      b.triangle(e++, {3, 2, 1});
    } else if (what == "a triangle set again") {
      b.triangle(2, {9, 1, 5});
    }
    b.expect_same();
    EXPECT_EQ(b.g.held_nodes(), 11);
    EXPECT_EQ(b.g.held_triangles(), c.held_triangles);
    // No node has a cell: each reads 0; the kinds are held.
    EXPECT_EQ(b.g.cell_i(3), 0);
    EXPECT_EQ(b.g.cell_j(3), 0);
    EXPECT_EQ(b.g.kind(3), mo::kPointCorner);
    EXPECT_EQ(b.g.kind(10), mo::kPointCentre);
    // Cut to fewer triangles and grown back: the cut ones read as never set.
    b.resize(n - 1, 5);
    b.expect_same();
    b.resize(n - 1, 7);
    b.expect_same();
  }
}

}  // namespace
}  // namespace kivran::testing
