#pragma once
// A hand-made two-level quadtree mesh. Level 1: 10 m cells, 2 rows (along y) by 3 columns
// (along x) from (1000, 500); its cell at row 1, column 3 is refined into level 2: 5 m
// cells, 2 by 2, from (1020, 500).
//
//   y=520 +---------+---------+-------------------+
//         |  3 (2,1)|  4 (2,2)|      5 (2,3)      |
//   y=510 +---------+---------+----8----+----9----+
//         |  1 (1,1)|  2 (1,2)|  8 (2,1)| 9 (2,2) |
//   y=505 |         |         +---------+---------+
//         |         |         |  6 (1,1)| 7 (1,2) |
//   y=500 +---------+---------+---------+---------+
//        x=1000    1010      1020      1025      1030
//
// Only inner faces and the five inner corners (c1 at (1010, 510), c2 (1020, 510), c3
// (1025, 505), c4 (1025, 510) on cell 5's south side, c5 (1020, 505) on cell 2's east
// side) are listed. Corner positions: 1 north-east, 2 north-west, 3 south-west,
// 4 south-east of the corner.

#include "cell_selection/qt_mesh.h"

namespace kivran::testing {

inline void build_two_level_mesh() {
  namespace cs = kivran::cell_selection;
  cs::QtModel& q = cs::qt_model();
  q.reset();
  cs::QtLevel l1;
  l1.x0 = 1000;
  l1.y0 = 500;
  l1.cell_size = 10;
  l1.r = 10;
  l1.s = 0;
  l1.n = 2;
  l1.m = 3;
  l1.cell_map = {1, 3, 2, 4, 0, 5};  // i fastest
  cs::QtLevel l2;
  l2.x0 = 1020;
  l2.y0 = 500;
  l2.cell_size = 5;
  l2.r = 5;
  l2.s = 0;
  l2.n = 2;
  l2.m = 2;
  l2.parent = 1;
  l2.offset_n = 0;
  l2.offset_m = 2;
  l2.cell_map = {6, 8, 7, 9};
  q.levels = {l1, l2};

  struct C {
    int level, i, j;
    std::array<int, 4> u, v, corners;
  };
  const C cells[] = {
      {1, 1, 1, {-1, -1, 0, -1}, {-1, -1, 0, -1}, {1, 0, 0, 0}},
      {1, 1, 2, {0, -1, 3, 4}, {-1, -1, 1, -1}, {2, 0, 0, 1}},
      {1, 2, 1, {-1, -1, 1, -1}, {0, -1, -1, -1}, {0, 1, 0, 0}},
      {1, 2, 2, {1, -1, 2, -1}, {1, -1, -1, -1}, {0, 2, 1, 0}},
      {1, 2, 3, {2, -1, -1, -1}, {2, 3, -1, -1}, {0, 0, 2, 0}},
      {2, 1, 1, {3, -1, 5, -1}, {-1, -1, 4, -1}, {3, 0, 0, 5}},
      {2, 1, 2, {5, -1, -1, -1}, {-1, -1, 5, -1}, {0, 0, 0, 3}},
      {2, 2, 1, {4, -1, 6, -1}, {4, -1, 2, -1}, {4, 3, 5, 2}},
      {2, 2, 2, {6, -1, -1, -1}, {5, -1, 3, -1}, {0, 0, 3, 4}},
  };
  for (const C& c : cells) {
    cs::QtCell k;
    k.level = c.level;
    k.i = c.i;
    k.j = c.j;
    k.size = c.level == 1 ? 10 : 5;
    k.corners = c.corners;
    q.cells.push_back(k);
    q.cell_faces.push_back({c.u, c.v});
  }
  auto face = [](int a, int b, int level, int i, int j) {
    cs::QtFace f;
    f.cell_a = a - 1;
    f.cell_b = b - 1;
    f.level = level;
    f.i = i;
    f.j = j;
    return f;
  };
  q.u_faces = {face(1, 2, 1, 1, 1), face(3, 4, 1, 2, 1), face(4, 5, 1, 2, 2), face(2, 6, 2, 1, 0),
               face(2, 8, 2, 2, 0), face(6, 7, 2, 1, 1), face(8, 9, 2, 2, 1)};
  q.v_faces = {face(1, 3, 1, 1, 1), face(2, 4, 1, 1, 2), face(8, 5, 2, 2, 1),
               face(9, 5, 2, 2, 2), face(6, 8, 2, 1, 1), face(7, 9, 2, 1, 2)};
  auto corner = [](std::array<int, 4> c, std::array<int, 2> u, std::array<int, 2> v, int level, int i, int j) {
    cs::QtCorner h;
    h.cells = c;
    h.u_faces = u;
    h.v_faces = v;
    h.level = level;
    h.i = i;
    h.j = j;
    return h;
  };
  q.corners = {corner({4, 3, 1, 2}, {1, 2}, {1, 2}, 1, 1, 1), corner({5, 4, 2, 8}, {5, 3}, {2, 3}, 1, 1, 2),
               corner({9, 8, 6, 7}, {6, 7}, {5, 6}, 2, 1, 1), corner({5, 5, 8, 9}, {7, 0}, {3, 4}, 2, 2, 1),
               corner({8, 2, 2, 6}, {4, 5}, {0, 5}, 2, 1, 0)};
  cs::QtExtentPolygon e;
  e.id = 1;
  e.n_parts = 1;
  e.x = {1000, 1030, 1030, 1000, 1000, 1030};
  e.y = {500, 500, 520, 520, 500, 500};
  e.part_ends = {5};
  q.extents = {e};
}

}  // namespace kivran::testing
