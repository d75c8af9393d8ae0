// Nesting polygons into levels: the frames of the levels, the containment tests, the
// pre-check of polygons that skip levels and the parent search that makes the levels.

#include <algorithm>
#include <cmath>
#include <limits>

#include "cell_selection/fixed_format.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "quadtree_setup/qt_setup.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;

// Rotates a point of level 1's frame by the model angle and adds the level's world origin. At 90
// degrees the local point (10, 0) lands at (x0, y0 + 10). rotate_about() with the same origin and
// angle is the inverse.
double world_x(double x, double y) {
  const QtModel& q = qt_model();
  return q.level(1).x0 + x * q.cos_angle - y * q.sin_angle;
}
double world_y(double x, double y) {
  const QtModel& q = qt_model();
  return q.level(1).y0 + x * q.sin_angle + y * q.cos_angle;
}

// Each level stores its origin in its parent's frame, so the walk up the parent links subtracts
// one offset per step. With xmin 100 for level 2 and 20 for its child level 3, x = 130 becomes 10
// in level 3. The frames share the model angle, so shifts are enough. The argument is an index
// into the model's levels, not a nesting depth, since several domains can have the same depth.
void level1_to_level(double& x, double& y, int level) {
  const QtModel& q = qt_model();
  for (int d = level; d > 1; d = q.level(d).parent) {
    x -= q.level(d).xmin;
    y -= q.level(d).ymin;
  }
}
void level_to_level1(double& x, double& y, int level) {
  const QtModel& q = qt_model();
  for (int d = level; d > 1; d = q.level(d).parent) {
    x += q.level(d).xmin;
    y += q.level(d).ymin;
  }
}

// Counts the halvings from the base size and adds one: 10 to 2.5 is two halvings, so depth 3. A
// size between two halvings truncates to the coarser depth, so 10 to 4 gives 2. Both sizes must be
// positive.
int depth_of(double base_cell_size, double cell_size) {
  return static_cast<int>(std::log(base_cell_size / cell_size) / 0.6931471805599453) + 1;
}

// Goes from frame d to frame k by way of level 1, on copies of x and y. The result i counts along
// y and j along x. Both are set even when the function returns false.
bool cell_at(int d, double x, double y, int k, int& i, int& j) {
  level_to_level1(x, y, d);
  level1_to_level(x, y, k);
  const QtLevel& lk = qt_model().level(k);
  // Indices start at 1, and the extra thousandth of a cell keeps rounding noise from dropping a
  // point on an edge into the cell before it: with 5-unit cells, 9.999999 gives 1.9999998 + 1.001,
  // hence 3, the same as 10.
  i = static_cast<int>(y / lk.cell_size + 1.001);
  j = static_cast<int>(x / lk.cell_size + 1.001);
  return lk.has_cell(i, j);
}

// Takes world points into a frame with origin (x0, y0) turned by a. The outputs must be different
// vectors from the inputs, because yr[k] still reads x[k] after xr[k] has been written. y must be
// as long as x.
void rotate_about(const std::vector<double>& x, const std::vector<double>& y, double x0, double y0, double a,
                  std::vector<double>& xr, std::vector<double>& yr) {
  const double c = std::cos(a), s = std::sin(a);
  xr.resize(x.size());
  yr.resize(y.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    xr[k] = c * (x[k] - x0) + s * (y[k] - y0);
    yr[k] = c * (y[k] - y0) - s * (x[k] - x0);
  }
}

// part_ends holds the 1-based last vertex of each ring; when it is empty, the whole array is one
// ring. With ends 5 and 11, the first ring is vertices 1 to 5, vertex 6 is the spare, and the
// second ring is 7 to 11. A repeated closing vertex gives an edge of zero length, which the
// crossing test ignores.
void for_each_edge(const std::vector<double>& x, const std::vector<double>& y,
                   const std::vector<int>& part_ends,
                   const std::function<void(double, double, double, double)>& fn) {
  const int n = static_cast<int>(x.size());
  const int parts = std::max<int>(1, static_cast<int>(part_ends.size()));
  int first = 1;
  for (int p = 0; p < parts; ++p) {
    const int last = part_ends.empty() ? n : std::min(n, part_ends[static_cast<std::size_t>(p)]);
    for (int k = first; k <= last; ++k) {
      // Each ring is closed here whether or not its last vertex repeats its first.
      const int a = k - 1, b = k < last ? k : first - 1;
      fn(x[a], y[a], x[b], y[b]);
    }
    first = last + 2;  // every ring is followed by one spare vertex
    if (first > n) break;
  }
}

// Counts edge crossings to the right of the point, and each one flips the answer, so holes work
// without special handling. In a square from 0 to 10 with a hole from 4 to 6, the point (5, 5)
// crosses x = 6 and x = 10 and ends up outside.
bool inside_rings(double px, double py, const std::vector<double>& x, const std::vector<double>& y,
                  const std::vector<int>& part_ends) {
  bool inside = false;
  for_each_edge(x, y, part_ends, [&](double x1, double y1, double x2, double y2) {
    // The one-sided comparison counts a vertex shared by two edges once and passes over horizontal
    // edges, so the division never sees y2 equal to y1.
    if ((y1 > py) != (y2 > py) && px < x1 + (py - y1) * (x2 - x1) / (y2 - y1)) inside = !inside;
  });
  return inside;
}

// Tests the vertices of p, not its edges. Points on the lower or left side of an upright rectangle
// count as inside and those on the upper or right side as outside, so a rectangle is not within an
// identical one.
bool polygon_within(const QtNestPolygon& p, const QtNestPolygon& q) {
  if (p.x.empty()) return false;
  for (std::size_t k = 0; k < p.x.size(); ++k)
    if (!inside_rings(p.x[k], p.y[k], q.x, q.y, q.part_ends)) return false;
  return true;
}

namespace {

using core::trimmed_int;

void console_and_maybe_log(int log_unit, std::string_view line) {
  if (log_unit > 0)
    core::write_console_and_log(log_unit, line);
  else
    core::console_line(line);
}

// The first polygon of `level` that holds p, or 0.
int first_container(const QtNestPolygon& p, int level) {
  const std::vector<QtNestPolygon>& all = qt_model().nesting;
  for (std::size_t e = 0; e < all.size(); ++e)
    if (all[e].level == level && polygon_within(p, all[e])) return static_cast<int>(e) + 1;
  return 0;
}

// The list is filled by nesting_precheck(), which therefore has to run before the parent search.
// Without it, a polygon that skips levels would be looked up only one level coarser and be
// rejected.
bool is_listed(int p) {
  const std::vector<int>& l = qt_model().listed_polygons;
  return std::find(l.begin(), l.end(), p) != l.end();
}

// Box of the polygon's world vertices rotated into a frame (origin, model angle).
std::array<double, 4> box_in_frame(const QtNestPolygon& p, double x0, double y0) {
  std::vector<double> u, v;
  rotate_about(p.wx, p.wy, x0, y0, qt_model().angle, u, v);
  // The order is xmin, xmax, ymin, ymax, here and in the box functions below. The limits start
  // inverted so that the first vertex replaces them.
  std::array<double, 4> b{1e300, -1e300, 1e300, -1e300};
  for (std::size_t k = 0; k < u.size(); ++k) {
    b[0] = std::min(b[0], u[k]);
    b[1] = std::max(b[1], u[k]);
    b[2] = std::min(b[2], v[k]);
    b[3] = std::max(b[3], v[k]);
  }
  return b;
}

}  // namespace

// Lists each polygon of level 3 or finer that no polygon one level coarser holds, and returns the
// total of skipped levels. A level-4 polygon held only by level 1 adds (4 - 1) - 1 = 2. Level 2
// needs no check because only level 1 lies above it.
int nesting_precheck(int max_level, bool fast) {
  QtModel& q = qt_model();
  // Cleared ahead of the early return, so a shallow model does not keep entries from an earlier
  // call.
  q.listed_polygons.clear();
  int skipped = 0;
  if (max_level < 3) return 0;
  constexpr int kLimit = 1000;
  for (int j = 3; j <= max_level; ++j)
    for (std::size_t d = 0; d < q.nesting.size(); ++d) {
      const QtNestPolygon& p = q.nesting[d];
      if (p.level != j) continue;
      const int pd = static_cast<int>(d) + 1;
      bool within = false;
      // Runs on after a match so that each holder is reported. More than one is tolerated here,
      // and find_parent() rejects it later.
      for (std::size_t e = 0; e < q.nesting.size(); ++e)
        if (q.nesting[e].level == j - 1 && polygon_within(p, q.nesting[e])) {
          core::console_line("Polygon " + trimmed_int(pd) + " is within polygon " +
                             trimmed_int(static_cast<int>(e) + 1));
          within = true;
        }
      if (within) continue;
      int found = 0;
      for (int lv = j - 2; lv >= 1 && found == 0; --lv) {
        found = first_container(p, lv);
        if (found != 0) skipped += (j - 1) - lv;
      }
      if (found == 0) {
        // Located at the first vertex outside the level-1 polygon, or the last vertex.
        double lx = p.wx.empty() ? core::kNoLocation : p.wx.back(),
               ly = p.wy.empty() ? core::kNoLocation : p.wy.back();
        for (const QtNestPolygon& l1 : q.nesting)
          if (l1.level == 1) {
            for (std::size_t k = 0; k < p.x.size(); ++k)
              if (!inside_rings(p.x[k], p.y[k], l1.x, l1.y, l1.part_ends)) {
                lx = p.wx[k];
                ly = p.wy[k];
                break;
              }
            break;
          }
        setup_fatal(
            "ERROR 2828 - Nesting polygon " + trimmed_int(pd) + " not completely within level 1 polygon ", {},
            lx, ly);
      }
      q.listed_polygons.push_back(pd);
      // The limit counts listed polygons, so the 1001st one stops the run. In fast mode there is
      // one domain per level however many polygons there are, so it does not apply.
      if (static_cast<int>(q.listed_polygons.size()) > kLimit && !fast)
        setup_fatal("ERROR 2829 - Number of automatically created domains exceeds limit of " +
                    trimmed_int(kLimit));
    }
  return skipped;
}

// A layer of 0 or less means no output is wanted. In fast mode the polygon number written is 0,
// because the domain belongs to a whole level.
void write_domain_rectangle(int layer, int domain, int polygon, int level) {
  if (layer <= 0) return;
  const QtLevel& l = qt_model().level(domain);
  gis::GisCoords& c = gis::gis_coords();
  // r and s are the x and y parts of a one-cell step along the rotated x axis, so m steps give one
  // side and n steps at right angles, (-s, r), give the other. Unrotated 5-unit cells with m = 4
  // and n = 2 make a 20 by 10 rectangle.
  const double ex = l.m * l.r, ey = l.m * l.s, nx = -l.n * l.s, ny = l.n * l.r;
  const std::array<double, 6> xs{l.x0, l.x0 + ex, l.x0 + ex + nx, l.x0 + nx, l.x0, l.x0 + ex};
  const std::array<double, 6> ys{l.y0, l.y0 + ey, l.y0 + ey + ny, l.y0 + ny, l.y0, l.y0 + ey};
  // Level 1 is written with its spare vertex, the finer levels as a closed ring of five.
  const int count = domain == 1 ? 6 : 5;
  for (int k = 1; k <= count; ++k) {
    c.x[static_cast<std::size_t>(k)] = xs[static_cast<std::size_t>(k - 1)];
    c.y[static_cast<std::size_t>(k)] = ys[static_cast<std::size_t>(k - 1)];
  }
  // The coordinates travel in a shared buffer filled from index 1. They and this count must be in
  // place before gisWriteObject() runs.
  c.vertex_count = count;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  gis::MifRecord& m = gis::gis_layer_table()[layer].mif;
  m.style1 = "    Pen (3,6,0)";
  m.style2 = "    Brush (1,0,16777215)";
  gis::gisWriteObject(layer, obj);
  cell_selection::Record r;
  r << cell_selection::i_field(domain, 6) << cell_selection::i_field(polygon, 6)
    << cell_selection::i_field(level, 6) << cell_selection::f_field(l.cell_size, 8, 3);
  gis::gis_record_text() = r.text;
  gis::gisWriteRecord(layer, obj);
}

// Fills a level from its box in the parent's frame.
void make_domain(int d, int parent, std::array<double, 4> box) {
  QtModel& q = qt_model();
  const QtLevel& p = q.level(parent);
  QtLevel& l = q.level(d);
  // The box is in the parent's frame, and the parent's origin, cell size and steps are read below,
  // so the parent has to be made first.
  const double c = p.cell_size;
  const int j0 = static_cast<int>(nint(box[2] / c)), i0 = static_cast<int>(nint(box[0] / c));
  // The level's frame starts at its origin, a whole number of parent cells in, whatever
  // the clipped box's lower edges were.
  l.xmin = i0 * c;
  l.xmax = box[1];
  l.ymin = j0 * c;
  l.ymax = box[3];
  // Doubled because the new cells are half the parent's: a box 60 wide on 10-unit cells gives m =
  // 12 cells of 5. A box that clipping has turned inside out counts as zero.
  const double n = nint(2 * std::max(0.0, box[3] - box[2]) / c),
               m = nint(2 * std::max(0.0, box[1] - box[0]) / c);
  // Checked while still double, before the casts below, since a huge count would not fit an int.
  check_level_size(d, n, m);
  l.n = static_cast<int>(n);
  l.m = static_cast<int>(m);
  // Moves i0 parent steps along (r, s) and j0 along (-s, r). Unrotated, i0 = 3 with 10-unit cells
  // shifts the origin by 30 in x.
  l.x0 = p.x0 + i0 * p.r - j0 * p.s;
  l.y0 = p.y0 + j0 * p.r + i0 * p.s;
  l.cell_size = c / 2;
  l.r = l.cell_size * q.cos_angle;
  l.s = l.cell_size * q.sin_angle;
  l.parent = parent;
  l.offset_n = j0;
  l.offset_m = i0;
  l.child_offset_n = 2 * j0 - 2;
  l.child_offset_m = 2 * i0 - 2;
  // Widened before multiplying: 50000 by 50000 cells is 2.5 billion, more than a 32-bit int holds.
  q.cell_total += static_cast<std::int64_t>(l.n) * l.m;
}

// A box in `level`'s frame clipped to level 1's grid (its cells, not the region it was
// placed on, so that the clipped edges stay on whole cells).
void clip_to_level1(std::array<double, 4>& b, int level) {
  const QtLevel& l1 = qt_model().level(1);
  // Indices 0 and 2 are the lower corner, 1 and 3 the upper. Each corner moves as a pair, is
  // clipped in level 1's frame and is moved back. A box wholly outside comes back inverted.
  level_to_level1(b[0], b[2], level);
  level_to_level1(b[1], b[3], level);
  b[0] = std::max(b[0], 0.0);
  b[2] = std::max(b[2], 0.0);
  b[1] = std::min(b[1], l1.m * l1.cell_size);
  b[3] = std::min(b[3], l1.n * l1.cell_size);
  level1_to_level(b[0], b[2], level);
  level1_to_level(b[1], b[3], level);
}

// The parent polygon of polygon pn (of level `level`), with the levels it skips.
int find_parent(int log_unit, int pn, int level, bool level1_from_kgc, int& skipped) {
  QtModel& q = qt_model();
  const QtNestPolygon& p = core::at1(q.nesting, pn);
  skipped = 0;
  int parent = 0;
  // Listed polygons take the nearest coarser level that holds them. The others need exactly one
  // holder on the level directly above, so that loop goes through the whole list to count them.
  if (is_listed(pn)) {
    console_and_maybe_log(log_unit, "Polygon " + trimmed_int(pn) + " is not within another polygon");
    for (int lv = level - 2; lv >= 1 && parent == 0; --lv) parent = first_container(p, lv);
    if (parent == 0)
      setup_fatal("ERROR 2828 - Could not find any parent for nesting polygon " + trimmed_int(pn), {}, p.cx,
                  p.cy);
    skipped = level - 1 - core::at1(q.nesting, parent).level;
    console_and_maybe_log(log_unit,
                          "Polygon " + trimmed_int(pn) + " is within polygon " + trimmed_int(parent));
    console_and_maybe_log(log_unit, "Skipped " + trimmed_int(skipped) + " nesting levels");
  } else {
    int parents = 0;
    for (std::size_t e = 0; e < q.nesting.size(); ++e)
      if (q.nesting[e].level == level - 1 && polygon_within(p, q.nesting[e])) {
        ++parents;
        if (parent == 0) parent = static_cast<int>(e) + 1;
        core::console_line("Polygon " + trimmed_int(pn) + " is within polygon " +
                           trimmed_int(static_cast<int>(e) + 1));
      }
    if (parents > 1)
      setup_fatal(
          "ERROR 2831 - More than 1 parent polygon for polygon with nesting level " + trimmed_int(level), {},
          p.cx, p.cy);
    if (parents == 0)
      setup_fatal(level1_from_kgc ? "ERROR 2830 - Nesting polygon outside computational domain."
                                  : "ERROR 2830 - Nesting polygon outside level 1 polygon.",
                  {}, p.cx, p.cy);
  }
  core::console_line("Found parent polygon");
  return parent;
}

// The box of a polygon in a level's frame, snapped outwards to whole cells of that level
// with a margin (two cells below, three above) and clipped to level 1.
std::array<double, 4> snapped_box(std::array<double, 4> b, int level) {
  const double c = qt_model().level(level).cell_size;
  // With 10-unit cells, 34 to 57 becomes 30 - 20 = 10 to (5 + 3) x 10 = 80. The upper side gets
  // three because truncation has already dropped the part-filled cell.
  b[0] = std::trunc(b[0] / c) * c - 2 * c;
  b[2] = std::trunc(b[2] / c) * c - 2 * c;
  b[1] = (std::trunc(b[1] / c) + 3) * c;
  b[3] = (std::trunc(b[3] / c) + 3) * c;
  clip_to_level1(b, level);
  return b;
}

void find_parents_fast(int log_unit, int max_level, int domain_layer, bool level1_from_kgc) {
  QtModel& q = qt_model();
  // xmin, xmax, ymin, ymax per level in the level-1 frame, for as many levels as the model has.
  std::vector<std::array<double, 4>> boxes(static_cast<std::size_t>(std::max(1, max_level)),
                                           {999999999.0, -999999999.0, 999999999.0, -999999999.0});
  auto widen = [&](int level, const std::array<double, 4>& b) {
    std::array<double, 4>& w = core::at1(boxes, level);
    w = {std::min(w[0], b[0]), std::max(w[1], b[1]), std::min(w[2], b[2]), std::max(w[3], b[3])};
  };
  for (int level = 2; level <= max_level; ++level)
    for (std::size_t k = 0; k < q.nesting.size(); ++k) {
      QtNestPolygon& p = q.nesting[k];
      if (p.level != level) continue;
      const int pn = static_cast<int>(k) + 1;
      int skipped = 0;
      // The returned parent is not needed, since each level here hangs on the one before. The call
      // serves for its checks and for the skip count.
      find_parent(log_unit, pn, level, level1_from_kgc, skipped);
      const std::array<double, 4> b = box_in_frame(p, q.level(1).x0, q.level(1).y0);
      p.skipped = skipped;
      // A polygon that skips levels also widens the ones it skips: level 4 with 2 skipped widens 3
      // and 2 besides 4, so the chain of domains encloses it.
      for (int i = 1; i <= skipped; ++i) widen(level - i, b);
      widen(level, b);
    }
  q.auto_domains.clear();
  for (int level = 2; level <= max_level; ++level) {
    q.auto_domains.push_back(level);
    std::array<double, 4> b = core::at1(boxes, level);
    // Converting into the parent's frame reads the offsets make_domain() stored on earlier passes,
    // so levels must be built from coarse to fine.
    level1_to_level(b[0], b[2], level - 1);
    level1_to_level(b[1], b[3], level - 1);
    make_domain(level, level - 1, snapped_box(b, level - 1));
    write_domain_rectangle(domain_layer, level, 0, level);
  }
}

}  // namespace kivran::quadtree_setup

namespace kivran::quadtree_setup {

// Makes one domain per polygon of level 2 or finer, plus one for each skipped level. Going level
// by level means a parent's own_domain is set before its children read it; a level-1 polygon must
// already have its own when this starts. Domain 1 is the base, so numbering continues from 2.
void find_parents_create_domains(int max_level, int domain_layer, bool level1_from_kgc) {
  QtModel& q = qt_model();
  q.auto_domains.clear();
  int next = 1;
  for (int level = 2; level <= max_level; ++level)
    for (std::size_t k = 0; k < q.nesting.size(); ++k) {
      if (q.nesting[k].level != level) continue;
      const int pn = static_cast<int>(k) + 1;
      int skipped = 0;
      const int parent_polygon = find_parent(0, pn, level, level1_from_kgc, skipped);
      int parent = core::at1(q.nesting, parent_polygon).own_domain;
      if (skipped > 0) {
        // The last level made for the parent polygon, then one level per skipped level.
        parent = 1;
        // Filler domains carry the same polygon number as the polygon they were made for and come
        // before its own domain, so the last match is the finest one.
        for (int d = 1; d <= next; ++d)
          if (q.level(d).polygon == parent_polygon) parent = d;
        for (int s = 1; s <= skipped; ++s) {
          core::console_line("Creating parent domain for polygon " + trimmed_int(pn) + " skip level " +
                             trimmed_int(s) + "...");
          const int d = ++next;
          q.auto_domains.push_back(d);
          const QtLevel& pl = q.level(parent);
          // The box is worked out again for each step because every new parent has its own origin
          // and a cell size half as large.
          make_domain(d, parent, snapped_box(box_in_frame(core::at1(q.nesting, pn), pl.x0, pl.y0), parent));
          q.level(d).polygon = pn;
          // For a level-4 polygon with 2 skipped, s = 1 writes level 2 and s = 2 writes level 3.
          // The polygon's own domain then follows as level 4.
          write_domain_rectangle(domain_layer, d, pn, level - 1 - skipped + s);
          parent = d;
        }
      }
      const int d = ++next;
      QtNestPolygon& p = core::at1(q.nesting, pn);
      p.own_domain = d;
      const QtLevel& pl = q.level(parent);
      make_domain(d, parent, snapped_box(box_in_frame(p, pl.x0, pl.y0), parent));
      q.level(d).polygon = pn;
      write_domain_rectangle(domain_layer, d, pn, level);
    }
}

}  // namespace kivran::quadtree_setup
