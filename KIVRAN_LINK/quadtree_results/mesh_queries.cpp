/*
 * Answers position, line and region queries on a quadtree mesh whose levels share one rotation
 * angle but have their own origins. World coordinates are first turned into a level's frame, then
 * either divided by the cell size and looked up in that level's number maps, or handed to the mesh
 * library's traversal in level 1's frame. A traversal is a two-step exchange: the first call
 * returns a count and leaves its cells in the library, and the pull must follow before another
 * traversal replaces them. The segment queries can work from lists pulled earlier, so a polyline
 * need be traversed only once for all its segments.
 */
#include "quadtree_results/mesh_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_setup.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;
using cell_selection::QtLevel;
using cell_selection::QtModel;

namespace {

// Levels count from 1, so 0 or one past the last stops the run under the caller's name instead of
// indexing outside the table.
const QtLevel& level_or_stop(int level, std::string_view who) {
  const QtModel& q = qt_model();
  if (level < 1 || level > static_cast<int>(q.levels.size())) gis::gis_internal_error(who);
  return q.level(level);
}

// A world point in a level's own frame.
void to_level(double x, double y, const QtLevel& l, double& lx, double& ly) {
  const QtModel& q = qt_model();
  const double dx = x - l.x0, dy = y - l.y0;
  lx = dx * q.cos_angle + dy * q.sin_angle;
  ly = dy * q.cos_angle - dx * q.sin_angle;
}

// The inverse of to_level: it rotates by the mesh angle first and adds the level's origin
// afterwards.
void to_world(double lx, double ly, const QtLevel& l, double& x, double& y) {
  const QtModel& q = qt_model();
  x = l.x0 + lx * q.cos_angle - ly * q.sin_angle;
  y = l.y0 + lx * q.sin_angle + ly * q.cos_angle;
}

[[noreturn]] void over_room() { gis::gis_internal_error("ortis_get_cell_line[nCell>mCell]"); }

// The library's traversal of n world points (in level 1's frame, the mesh's own); the
// number of cells it met, which it keeps for the pull that follows. Short lines, the common
// case, are turned into the frame on the stack.
int traverse(int n, const double* x, const double* y) {
  // A line needs two vertices; fewer return 0 without a call, so the library still holds the cells
  // of the traversal before.
  if (n < 2) return 0;
  constexpr int kOnStack = 64;
  double sx[kOnStack], sy[kOnStack];
  std::vector<double> vx, vy;
  double* mx = sx;
  double* my = sy;
  if (n > kOnStack) {
    vx.resize(static_cast<std::size_t>(n));
    vy.resize(static_cast<std::size_t>(n));
    mx = vx.data();
    my = vy.data();
  }
  // Whatever level the caller works on, the library is given coordinates in level 1's frame, so
  // the origin of another level must not be used here.
  const QtLevel& base = qt_model().level(1);
  for (int k = 0; k < n; ++k) to_level(x[k], y[k], base, mx[k], my[k]);
  std::uint32_t points = static_cast<std::uint32_t>(n);
  std::int32_t found = 0;
  quadtree_setup::mesh_library().calc_cell_traverse(&points, mx, my, &found);
  // A negative count is turned into 0, because callers size their vectors with the result.
  return std::max(found, 0);
}

// The cells of the last traversal (from 1) and their segment numbers into the caller's lists
// (`segments` may be null); more than their room stops the run before anything is written.
void pull_traversed(int found, int capacity, int* cells, int* segments) {
  // The pull is not told the capacity, so this test is the only guard on the caller's arrays and
  // has to come before it.
  if (found > capacity) over_room();
  quadtree_setup::mesh_library().pull_cell_list(cells, segments);
}

// A distance along a line divided by its length, kept within 0..1 (not-a-number to 0).
double fraction(double v) {
  if (!(v > 0)) return 0;
  return std::min(v, 1.0);
}

}  // namespace

bool get_mesh_num(int i, int j, int level, int kind, int& number) {
  cell_selection::require_level_maps("ortis_get_mesh_num");
  // Set before the range tests, so that the early returns report -1 and only a position inside the
  // level can report 0.
  number = -1;
  if (i <= 0 || j <= 0) return false;
  const QtLevel& l = level_or_stop(level, "[ortis_get_mesh_num - i2d]");
  if (i > l.n || j > l.m) return false;
  const std::vector<std::int32_t>* map = nullptr;
  switch (kind) {
    case 1: map = &l.corner_map; break;
    case 2: map = &l.cell_map; break;
    case 3: map = &l.uface_map; break;
    case 4: map = &l.vface_map; break;
    default: gis::gis_internal_error("[ortis_get_mesh_num - zuvh > 4]");
  }
  // Corners have an index function of their own because their grid also has a row and column 0;
  // cells and both kinds of face share the cell index.
  const std::size_t at = kind == 1 ? l.corner_index(i, j) : l.cell_index(i, j);
  // A map shorter than the index counts as empty there and gives 0, not an error.
  number = at < map->size() ? (*map)[at] : 0;
  return number > 0;
}

bool get_corner_mesh_num(int i, int j, int level, int& number) {
  cell_selection::require_level_maps("ortis_get_mesh_num");
  number = -1;
  // Unlike get_mesh_num, only negative positions are refused here, so the corners on a level's low
  // edges can be asked for.
  if (i < 0 || j < 0) return false;
  const QtLevel& l = level_or_stop(level, "[ortis_get_mesh_num - i2d]");
  if (i > l.n || j > l.m) return false;
  const std::size_t at = l.corner_index(i, j);
  number = at < l.corner_map.size() ? l.corner_map[at] : 0;
  return number > 0;
}

bool point_to_mesh_cell(double x, double y, int row_offset, int col_offset, int* number, double* cell_size) {
  cell_selection::require_level_maps("point_to_mesh_cell");
  const QtModel& q = qt_model();
  // The first level with a cell at the point wins, and the remaining levels are not looked at.
  for (const QtLevel& l : q.levels) {
    double lx = 0, ly = 0;
    to_level(x, y, l, lx, ly);
    // Cut toward zero: up to a cell before the low edges still gives row or column 1.
    const int j = col_offset + static_cast<int>(std::trunc(lx / l.cell_size)) + 1;
    // With cells of 10 and no offsets, a local y of 25 gives 2 + 1 = row 3, and a local y of -3 is
    // cut to 0 and gives row 1.
    const int i = row_offset + static_cast<int>(std::trunc(ly / l.cell_size)) + 1;
    const int cell = l.mesh_cell(i, j);
    if (cell <= 0) continue;
    if (number != nullptr) *number = cell;
    if (cell_size != nullptr) *cell_size = l.cell_size;
    return true;
  }
  // On a miss only the number is reset; cell_size keeps whatever the caller had in it.
  if (number != nullptr) *number = 0;
  return false;
}

bool get_cell_line(int n, const double* x, const double* y, int capacity, int& count, int* cells, int* segments) {
  if (cells != nullptr) std::fill(cells, cells + std::max(capacity, 0), 0);
  if (segments != nullptr) std::fill(segments, segments + std::max(capacity, 0), 0);
  // The count is set before the room is tested, and with null cells nothing is pulled, so a caller
  // can ask for the count first and size its lists from it.
  count = traverse(n, x, y);
  if (count <= 0) return false;
  if (cells != nullptr) pull_traversed(count, capacity, cells, segments);
  return true;
}

bool get_cell_line(int n, const double* x, const double* y, std::vector<int>& cells, std::vector<int>& segments) {
  const int found = traverse(n, x, y);
  cells.assign(static_cast<std::size_t>(found), 0);
  segments.assign(static_cast<std::size_t>(found), 0);
  if (found <= 0) return false;
  // The lists were just made as long as the count, so the room test cannot stop the run in this
  // overload.
  pull_traversed(found, found, cells.data(), segments.data());
  return true;
}

bool line_cell_fractions(int n, const double* x, const double* y, int capacity, int& count, int* cells,
                         double* fractions, const int* line_cells, const int* line_segments, int g) {
  const QtModel& q = qt_model();
  std::fill(cells, cells + std::max(capacity, 0), 0);
  std::fill(fractions, fractions + std::max(capacity, 0), 0.0);
  count = 0;
  // Segment g joins vertices g and g + 1, so a line of n vertices has segments 1 to n - 1.
  if (g < 1 || g >= n) return false;
  const auto a = static_cast<std::size_t>(g - 1), b = a + 1;
  // Measured in world coordinates but used below with level coordinates; this holds because the
  // change of frame only shifts and rotates, which keeps lengths.
  const double length = std::hypot(x[b] - x[a], y[b] - y[a]);
  for (int e = 0; e < capacity; ++e) {
    // Both input lists are read over the whole capacity; unused entries are 0 and drop out, since
    // g is at least 1.
    if (line_segments[e] != g || line_cells[e] < 1) continue;
    const cell_selection::QtCell& cell = q.cell(line_cells[e]);
    // The centre and the segment's ends must be in the same frame, so the ends are turned anew for
    // the level of each cell.
    const QtLevel& l = q.level(cell.level);
    const double cx = (cell.j - 0.5) * cell.size, cy = (cell.i - 0.5) * cell.size;
    double ax = 0, ay = 0, bx = 0, by = 0;
    to_level(x[a], y[a], l, ax, ay);
    to_level(x[b], y[b], l, bx, by);
    double f = 0;
    if (length > 0) {
      // The centre is projected at right angles onto the segment. For a segment from (0, 0) to
      // (10, 0) and a centre at (2.5, 5) this is 25 / 100 = 0.25; a centre beyond an end is cut to
      // 0 or 1 below.
      f = ((cx - ax) * (bx - ax) + (cy - ay) * (by - ay)) / (length * length);
    } else {
      // A point for a segment: its own cell at the start, every other at the end.
      f = std::abs(cx - ax) <= 1e-6 && std::abs(cy - ay) <= 1e-6 ? 0 : 1;
    }
    cells[count] = line_cells[e];
    fractions[count] = fraction(f);
    ++count;
  }
  return count > 0;
}

void get_cell_line_segments(double x1, double y1, double x2, double y2, int& count, int* rows, int* cols,
                            int capacity, int row_offset, int col_offset, const int* line_cells, int segment,
                            const int* line_segments) {
  const QtModel& q = qt_model();
  std::fill(rows, rows + std::max(capacity, 0), 0);
  std::fill(cols, cols + std::max(capacity, 0), 0);
  count = 0;
  std::vector<int> taken;
  // With lists given, the end coordinates are not used at all, and capacity is also the number of
  // entries read from the lists.
  if (line_cells != nullptr && line_segments != nullptr && segment > 0) {
    for (int e = 0; e < capacity; ++e)
      if (line_segments[e] == segment) taken.push_back(line_cells[e]);
  } else {
    const QtLevel& l = q.level(q.current_level);
    double x[2], y[2];
    // The ends come in the current level's frame but traverse expects world points, so they go out
    // to world coordinates and from there into level 1's frame.
    to_world(x1, y1, l, x[0], y[0]);
    to_world(x2, y2, l, x[1], y[1]);
    const int found = traverse(2, x, y);
    if (found > 0) {
      taken.assign(static_cast<std::size_t>(found), 0);
      pull_traversed(found, capacity, taken.data(), nullptr);
    }
  }
  for (int c : taken) {
    if (c < 1 || c > static_cast<int>(q.cells.size())) continue;
    const cell_selection::QtCell& cell = q.cell(c);
    // A segment may cross cells of several levels; only the current level's rows and columns mean
    // something to the caller, so the count can be smaller than the number of cells crossed.
    if (cell.level != q.current_level) continue;
    rows[count] = cell.i + row_offset;
    cols[count] = cell.j + col_offset;
    ++count;
  }
}

bool region_elements(std::string_view kind, int n, const double* x, const double* y, int row_shift, int col_shift,
                     int capacity, int& count, int* list) {
  // One ring that ends at the last vertex.
  return region_elements(kind, n, x, y, std::vector<int>{n}, row_shift, col_shift, capacity, count, list);
}

bool region_elements(std::string_view kind, int n, const double* x, const double* y, const std::vector<int>& ends,
                     int row_shift, int col_shift, int capacity, int& count, int* list) {
  const QtModel& q = qt_model();
  if (list != nullptr) std::fill(list, list + std::max(capacity, 0), 0);
  count = 0;
  // Trailing blanks are removed so that padded text such as "U   " still matches; unmatched text
  // falls through to cells.
  kind = core::trim_right(kind);
  const int k = kind == "U" || kind == "U-FACE" ? 3 : kind == "V" || kind == "V-FACE" ? 4 : kind == "H" ? 1 : 2;
  if (n < 3) return false;
  for (const QtLevel& l : q.levels) {
    std::vector<double> rx(static_cast<std::size_t>(n)), ry(static_cast<std::size_t>(n));
    for (std::size_t p = 0; p < rx.size(); ++p) to_level(x[p], y[p], l, rx[p], ry[p]);
    const double d = l.cell_size;
    const auto [xmin, xmax] = std::minmax_element(rx.begin(), rx.end());
    const auto [ymin, ymax] = std::minmax_element(ry.begin(), ry.end());
    // The search box is the region's extent on this level with a margin of one row or column, cut
    // to the level. With cells of 10, no shift and y from 25 to 47, it covers rows 1 to 6.
    const int i1 = std::max(1, static_cast<int>(std::floor(*ymin / d)) + row_shift - 1);
    const int i2 = std::min(l.n, static_cast<int>(std::ceil(*ymax / d)) + row_shift + 1);
    const int j1 = std::max(1, static_cast<int>(std::floor(*xmin / d)) + col_shift - 1);
    const int j2 = std::min(l.m, static_cast<int>(std::ceil(*xmax / d)) + col_shift + 1);
    // The element's own point: a cell's centre, a u-face's or v-face's middle, a corner.
    const double sx = (k == 2 || k == 4 ? 0.5 * d : 0) + col_shift * d;
    // The tested point is (j * d - sx, i * d - sy). For a cell with no shift that is its centre,
    // so with d = 10 row 3 is tested at y = 25; a row shift of 2 tests row 5 there instead.
    const double sy = (k == 2 || k == 3 ? 0.5 * d : 0) + row_shift * d;
    for (int i = i1; i <= i2; ++i)
      for (int j = j1; j <= j2; ++j) {
        if (!quadtree_setup::inside_rings(j * d - sx, i * d - sy, rx, ry, ends)) continue;
        int number = 0;
        // Positions with no element of this kind on the level are passed over, and the level
        // number is the place in the vector plus 1.
        if (!get_mesh_num(i, j, static_cast<int>(&l - q.levels.data()) + 1, k, number)) continue;
        if (list != nullptr) {
          // Tested before each write and only when a list is given, so a call with a null list may
          // count past the capacity.
          if (count >= capacity) gis::gis_internal_error("[ortis_region_faces_method_b - more elements than room]");
          list[count] = number;
        }
        ++count;
      }
  }
  return count >= 1;
}

}  // namespace kivran::quadtree_results
