// The mesh outline as GIS-ready polygons: a walk along the boundary corners with the mesh on
// its right closes ring after ring (outer rings clockwise, holes anticlockwise); points on a
// straight run are dropped, and every ring inside an odd number of others becomes a hole of
// the ring just outside it.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;
using cell_selection::QtCorner;
using cell_selection::QtExtentPolygon;

namespace {

bool empty_at(const QtCorner& c, int p) { return c.cells[static_cast<std::size_t>(p)] <= 0; }

// Diagonal cells only: NE and SW held with NW and SE empty, or the other way round.
bool is_pinch(const QtCorner& c) {
  return (empty_at(c, 0) && empty_at(c, 2) && !empty_at(c, 1) && !empty_at(c, 3)) ||
         (empty_at(c, 1) && empty_at(c, 3) && !empty_at(c, 0) && !empty_at(c, 2));
}

bool on_boundary(const QtCorner& c) {
  return empty_at(c, 0) || empty_at(c, 1) || empty_at(c, 2) || empty_at(c, 3);
}

// World place of a corner, in double whatever the build's real.
std::array<double, 2> corner_world(int corner) {
  const QtModel& q = qt_model();
  const QtCorner& h = core::at1(q.corners, corner);
  const QtLevel& l = q.level(h.level);
  const double x = h.j * l.cell_size, y = h.i * l.cell_size;
  return {l.x0 + x * q.cos_angle - y * q.sin_angle, l.y0 + x * q.sin_angle + y * q.cos_angle};
}

bool shares_cell(int a, int b, int c) {
  const QtModel& q = qt_model();
  for (int cell : core::at1(q.corners, a).cells) {
    if (cell <= 0) continue;
    const auto& cb = core::at1(q.corners, b).cells;
    const auto& cc = core::at1(q.corners, c).cells;
    if (std::find(cb.begin(), cb.end(), cell) != cb.end() && std::find(cc.begin(), cc.end(), cell) != cc.end())
      return true;
  }
  return false;
}

// The corner a walk reaches leaving `corner` in direction d (1 north, 2 west, 3 south,
// 4 east) along the side of `cell`: that side's far vertex, or the vertex on that side of
// the finer cell beyond it.
int next_corner(int cell, int d) {
  const QtModel& q = qt_model();
  // Far vertex slot (NE 1, SE 2, SW 3, NW 4), the position of the beyond cell at it (NE 0,
  // NW 1, SW 2, SE 3) and that cell's vertex slot on the followed side.
  constexpr int kFar[5] = {0, 4, 3, 2, 1}, kBeyond[5] = {0, 2, 3, 0, 1}, kVertex[5] = {0, 2, 1, 4, 3};
  const int far = q.cell(cell).corners[static_cast<std::size_t>(kFar[d] - 1)];
  if (far <= 0) return 0;
  const int beyond = core::at1(q.corners, far).cells[static_cast<std::size_t>(kBeyond[d])];
  if (beyond > 0) return q.cell(beyond).corners[static_cast<std::size_t>(kVertex[d] - 1)];
  return far;
}

struct Walk {
  std::vector<int> visited;
  std::vector<double> x, y;
  std::vector<int> start;  // 0-based first point of each ring, then one past the last
};

Walk walk_boundary(const std::vector<int>& list) {
  const QtModel& q = qt_model();
  const std::size_t m = list.size();
  Walk w;
  std::vector<char> seen(q.corners.size() + 1, 0);
  std::size_t search = 0;
  // A ring starts at a corner with one way on; a pinch corner only when nothing else is left.
  auto next_start = [&]() {
    for (std::size_t k = search; k < m; ++k)
      if (!seen[static_cast<std::size_t>(list[k])] && !is_pinch(core::at1(q.corners, list[k]))) return k;
    for (std::size_t k = search; k < m; ++k)
      if (!seen[static_cast<std::size_t>(list[k])]) return k;
    return m;
  };
  search = next_start();
  int current = list[search], first = current, previous = 0;
  long long steps = 0;
  w.start.push_back(0);
  while (w.visited.size() < m) {
    ++steps;
    if (steps % 10000 == 0) core::console_text(core::trimmed(core::int8_to_text(steps)) + " ");
    if (current == first && steps > 1) {
      const std::size_t k = next_start();
      // Every corner left over was seen: the list holds no further ring.
      if (k >= m) break;
      search = k;
      current = first = list[k];
      previous = 0;
      w.start.push_back(static_cast<int>(w.visited.size()));
    }
    w.visited.push_back(current);
    seen[static_cast<std::size_t>(current)] = 1;
    const std::array<double, 2> p = corner_world(current);
    w.x.push_back(p[0]);
    w.y.push_back(p[1]);
    const auto& c = core::at1(q.corners, current).cells;  // NE, NW, SW, SE
    std::array<std::array<int, 2>, 2> way{};              // (cell, direction)
    int n = 0;
    auto take = [&](bool open, int cell, int d) {
      if (open && cell > 0 && n < 2) way[static_cast<std::size_t>(n++)] = {cell, d};
    };
    take(c[3] <= 0, c[2], 3);
    take(c[2] <= 0, c[1], 2);
    take(c[1] <= 0, c[0], 1);
    take(c[0] <= 0, c[3], 4);
    if (n == 0) gis::gis_internal_error("- could not find next zh [n = " + core::trimmed(core::int_to_text(current)) + "]");
    int next = next_corner(way[0][0], way[0][1]);
    if (n == 2) {
      const int second = next_corner(way[1][0], way[1][1]);
      // Through a pinch corner to the other diagonal cell, not back round the cell arrived along.
      if (previous == 0 ? false : shares_cell(previous, current, next)) next = second;
    }
    if (next <= 0)
      gis::gis_internal_error("- [ortis_mesh_walk_external_boundary_zh - could not find a connecting zh]");
    previous = current;
    current = next;
  }
  w.start.push_back(static_cast<int>(w.visited.size()));
  return w;
}

bool collinear(double x1, double y1, double x2, double y2, double x3, double y3) {
  return (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1) == 0.0;
}

// Drops every point of a ring, other than its first and last, that lies exactly on the line
// through its two neighbours as walked.
void thin_rings(Walk& w) {
  std::vector<double> x, y;
  std::vector<int> start{0};
  for (std::size_t r = 0; r + 1 < w.start.size(); ++r) {
    const int a = w.start[r], b = w.start[r + 1];
    for (int k = a; k < b; ++k) {
      const auto u = static_cast<std::size_t>(k);
      const bool keep = k == a || k == b - 1 ||
                        !collinear(w.x[u - 1], w.y[u - 1], w.x[u], w.y[u], w.x[u + 1], w.y[u + 1]);
      if (!keep) continue;
      x.push_back(w.x[u]);
      y.push_back(w.y[u]);
    }
    start.push_back(static_cast<int>(x.size()));
  }
  w.x.swap(x);
  w.y.swap(y);
  w.start.swap(start);
}

}  // namespace

void build_mesh_extent() {
  QtModel& q = qt_model();
  q.extents.clear();
  std::vector<int> list;
  for (std::size_t h = 0; h < q.corners.size(); ++h) {
    const QtCorner& c = q.corners[h];
    if (!on_boundary(c)) continue;
    list.push_back(static_cast<int>(h) + 1);
    if (is_pinch(c)) list.push_back(static_cast<int>(h) + 1);
  }
  core::console_line("External h points: " + core::trimmed(core::int_to_text(static_cast<int>(list.size()))));
  if (list.empty()) return;
  Walk w = walk_boundary(list);
  thin_rings(w);
  const std::size_t rings = w.start.size() - 1;
  // Each ring's points, then its first and second point again.
  struct Ring {
    std::vector<double> x, y;
    int n = 0;
  };
  std::vector<Ring> ring(rings);
  for (std::size_t r = 0; r < rings; ++r) {
    const int a = w.start[r], b = w.start[r + 1];
    Ring& g = ring[r];
    g.n = b - a;
    g.x.assign(w.x.begin() + a, w.x.begin() + b);
    g.y.assign(w.y.begin() + a, w.y.begin() + b);
    for (int k = 0; k < 2; ++k) {
      const auto u = static_cast<std::size_t>(std::min(k, g.n - 1));
      g.x.push_back(g.x[u]);
      g.y.push_back(g.y[u]);
    }
  }
  // Rings meet at most at corners and never share a side, so the midpoint of a ring's first
  // side decides on which side of every other ring the whole ring lies.
  auto inside = [&](std::size_t b, std::size_t a) {
    if (ring[b].n < 2 || ring[a].n < 3) return false;
    const double px = 0.5 * (ring[b].x[0] + ring[b].x[1]), py = 0.5 * (ring[b].y[0] + ring[b].y[1]);
    const std::vector<double> ax(ring[a].x.begin(), ring[a].x.begin() + ring[a].n);
    const std::vector<double> ay(ring[a].y.begin(), ring[a].y.begin() + ring[a].n);
    return inside_rings(px, py, ax, ay, {ring[a].n});
  };
  std::vector<int> depth(rings, 0);
  std::vector<std::vector<char>> within(rings, std::vector<char>(rings, 0));
  long long tests = 0;
  for (std::size_t b = 0; b < rings; ++b)
    for (std::size_t a = 0; a < rings; ++a) {
      if (a == b) continue;
      if (++tests % 10000 == 0) core::console_text(core::trimmed(core::int8_to_text(tests)) + " ");
      if (inside(b, a)) {
        within[b][a] = 1;
        ++depth[b];
      }
    }
  // A hole belongs to the one ring just outside it, so a ring in an island in a hole is a
  // hole of that island only.
  std::vector<int> owner(rings, -1);
  for (std::size_t b = 0; b < rings; ++b) {
    if (depth[b] % 2 == 0) continue;
    for (std::size_t a = 0; a < rings; ++a)
      if (within[b][a] && depth[a] == depth[b] - 1) owner[b] = static_cast<int>(a);
  }
  int id = 0;
  for (std::size_t p = 0; p < rings; ++p) {
    if (depth[p] % 2 == 1) continue;
    QtExtentPolygon e;
    e.id = ++id;
    auto append = [&](const Ring& g) {
      e.x.insert(e.x.end(), g.x.begin(), g.x.end());
      e.y.insert(e.y.end(), g.y.begin(), g.y.end());
      e.part_ends.push_back(static_cast<int>(e.x.size()) - 1);
      ++e.n_parts;
    };
    append(ring[p]);
    for (std::size_t b = 0; b < rings; ++b)
      if (owner[b] == static_cast<int>(p)) append(ring[b]);
    q.extents.push_back(std::move(e));
  }
}

}  // namespace kivran::quadtree_setup
