#pragma once
// Fixture of the quadtree mesh tests: a fresh mesh record before and after each test, and
// small meshes built by the real mesh library from levels of active cells.

#include <array>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {

class QtMeshTest : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    fresh_mesh();
  }
  void TearDown() override {
    fresh_mesh();
    GisTest::TearDown();
  }
  static void fresh_mesh() {
    quadtree_setup::mesh_library().free_mesh();
    cell_selection::qt_model().reset();
  }
  // A level of n x m cells (all active but those in `off`), its origin and size.
  static void add_level(int n, int m, double x0, double y0, double d, std::vector<std::array<int, 2>> off = {}) {
    cell_selection::QtLevel l;
    l.x0 = x0;
    l.y0 = y0;
    l.cell_size = l.r = d;
    l.n = n;
    l.m = m;
    l.cell_code.assign(static_cast<std::size_t>(n * m), 1);
    for (const auto& [i, j] : off) l.cell_code[l.cell_index(i, j)] = 0;
    cell_selection::qt_model().levels.push_back(l);
  }
  // Two levels: 4 x 6 cells of 10 m from (1000, 2000), its cells (2..3, 3..4) replaced by a
  // 5 m level whose box (rows 1..8, columns 1..12 on the same origin) holds 4 x 4 of them.
  static void two_levels() {
    add_level(4, 6, 1000, 2000, 10, {{2, 3}, {2, 4}, {3, 3}, {3, 4}});
    std::vector<std::array<int, 2>> off;
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 12; ++j)
        if (i < 3 || i > 6 || j < 5 || j > 8) off.push_back({i, j});
    add_level(8, 12, 1000, 2000, 5, off);
    quadtree_setup::generate_quadtree_mesh(0);
  }
};

}  // namespace kivran::testing
