/*
 * Finds things for the readers of boundaries, networks and structures: a listed point near a given
 * one, an ID in a list, and the places where a boundary line crosses the cells on its way. The
 * searches return 1-based positions; a failed ID search for a node or channel ends the run, while
 * the others report -1. The line work steps a CellWalk from cell to cell and stores offsets and
 * face marks through LineCellGrids, which turns unpadded indices into positions in the padded
 * grids of the current domain. Tolerances and the old oblique-boundary switch come from the shared
 * read settings.
 */
#include "gis_objects/lookup_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_settings.h"

namespace kivran::gis_objects {

namespace {

constexpr std::size_t kMessageLineLength = 10000;
constexpr std::size_t kIdWidth = 36;

// Writes line 1 (and line 2) at the message location last set.
void write_at_last_location(std::string_view line1, std::string_view line2 = {}) {
  core::MessageRecord& rec = core::message_record();
  const double x = rec.msg_x, y = rec.msg_y;
  core::post_message(1, line1.substr(0, kMessageLineLength), line2, {}, x, y);
}

// One straight cell walk: n cells from (i1, j1), offsets formed as running sums in
// 8-byte reals and truncated, so the m-th offset is (m - 1)*d rounded half away from 0.
struct CellWalk {
  // Cells on the walk with both ends counted, so there are n - 1 steps between them.
  int n = 1;
  double di = 0, dj = 0;
  double oi = 0, oj = 0;  // running offsets
  int i1 = 0, j1 = 0;

  static double half(double d) { return d >= 0 ? 0.5 : -0.5; }
  // Starts one step early, because next() adds the step before it truncates. The added half,
  // signed like the step, turns truncation into rounding. With n = 4 and a j offset of -2 the step
  // is -2/3 and the sums are -0.5, -1.17, -1.83 and -2.5, giving offsets 0, -1, -1 and -2.
  void start(double start_i, double start_j) {
    oi = start_i + half(di) - di;
    oj = start_j + half(dj) - dj;
  }
  void next(int& i, int& j) {
    oi += di;
    oj += dj;
    i = i1 + core::trunc_index(oi);
    j = j1 + core::trunc_index(oj);
  }
};

CellWalk integer_walk(int& i1, int& j1, int& i2, int& j2) {
  CellWalk w;
  real di = 0, dj = 0;
  // Only the cell count is kept from this call; the steps are formed again in 8-byte reals. They
  // and the start cell are read after it, so they follow any end it replaces.
  gis::cell_line_steps(i1, j1, i2, j2, w.n, di, dj);
  const int m = w.n - 1;
  // A walk of one cell keeps zero steps, which avoids dividing by zero.
  if (m > 0) {
    w.di = static_cast<double>(i2 - i1) / m;
    w.dj = static_cast<double>(j2 - j1) / m;
  }
  w.i1 = i1;
  w.j1 = j1;
  w.start(0, 0);
  return w;
}

class LineCellGrids {
 public:
  explicit LineCellGrids(BcLineGrids& g) : g_(g), dom_(domain_2d()) {}
  // Valid only for a cell that passes inside(); set() makes that test before it indexes.
  std::size_t at(int i, int j) const {  // unpadded cell
    return static_cast<std::size_t>(i + kDomainPadding - 1) +
           static_cast<std::size_t>(j + kDomainPadding - 1) * static_cast<std::size_t>(dom_.nx);
  }
  bool inside(int i, int j) const {
    return i + kDomainPadding >= 1 && i + kDomainPadding <= dom_.nx && j + kDomainPadding >= 1 &&
           j + kDomainPadding <= dom_.ny;
  }
  // A null grid or a cell outside the padded domain is skipped, so callers may supply just the
  // grids they want and may mark faces next to the edge.
  void set(double* grid, int i, int j, double v) {
    if (grid && inside(i, j)) grid[at(i, j)] = v;
  }
  // A and B of one cell from where the segment crosses its centre lines.
  void crossings(int i, int j, double x1, double y1, double x2, double y2, bool test_first) {
    // x runs with j and y with i. The offsets are in cells from the centre: with dx = 10 and j = 3
    // the centre is at 25, so a crossing at x = 27 gives A = 0.2. A centre line without a crossing
    // leaves its grid value as it was.
    const double dx = dom_.cell_a, dy = dom_.cell_b;
    const real xc = static_cast<real>((j - 0.5) * dx), yc = static_cast<real>((i - 0.5) * dy);
    const real rx1 = static_cast<real>(x1), ry1 = static_cast<real>(y1);
    const real rx2 = static_cast<real>(x2), ry2 = static_cast<real>(y2);
    real px = 0, py = 0;
    if ((!test_first || gis::segments_intersect(rx1, ry1, rx2, ry2, rx1, yc, rx2, yc)) &&
        gis::segment_intersection_point(rx1, ry1, rx2, ry2, rx1, yc, rx2, yc, px, py))
      set(g_.a, i, j, (px - xc) / dx);
    if ((!test_first || gis::segments_intersect(rx1, ry1, rx2, ry2, xc, ry1, xc, ry2)) &&
        gis::segment_intersection_point(rx1, ry1, rx2, ry2, xc, ry1, xc, ry2, px, py))
      set(g_.b, i, j, (py - yc) / dy);
  }
  const Domain2D& domain() const { return dom_; }

 private:
  BcLineGrids& g_;
  const Domain2D& dom_;
};

}  // namespace

void gis_error_exit(std::string_view message) {
  write_at_last_location(core::trim_right(message));
  core::gis_exits();
}

bool match_point_in_list(double px, double py, int& index, std::span<const double> list_x,
                         std::span<const double> list_y, std::span<const double> pairs_x,
                         std::span<const double> pairs_y, std::span<const double> table, int table_rows,
                         double& value, std::span<const int> flags, bool check_flags) {
  const double t = object_read_settings().point_match_tolerance;
  // Halving drops an unpaired last entry.
  const std::size_t m = std::min(pairs_x.size(), pairs_y.size()) / 2;
  for (std::size_t k = 0; k < m; ++k) {
    // The comparison is strict, so a tolerance of 0 matches nothing. px and py are the function's
    // own copies, and the break stops a moved point from being moved again by a later pair.
    if (std::fabs(px - pairs_x[2 * k]) < t && std::fabs(py - pairs_y[2 * k]) < t) {
      px = pairs_x[2 * k + 1];
      py = pairs_y[2 * k + 1];
      break;
    }
  }
  index = -1;
  value = 99999.0;
  const std::size_t n = std::min(list_x.size(), list_y.size());
  for (std::size_t j = 0; j < n; ++j) {
    if (!(std::fabs(px - list_x[j]) < t && std::fabs(py - list_y[j]) < t)) continue;
    // The first coincident point settles the search: when it is flagged, later points at the same
    // place are not tried and index stays -1.
    if (check_flags && j < flags.size() && flags[j] != 0) return false;
    index = static_cast<int>(j) + 1;
    // The table is stored column by column: with 3 rows, the third point (j = 2) reads element 6.
    // A table too short for that still counts as a match, with value 99999.
    const std::size_t cell = j * static_cast<std::size_t>(std::max(table_rows, 1));
    value = cell < table.size() ? table[cell] : 99999.0;
    return true;
  }
  return false;
}

int find_name_index(int k, std::span<const std::string> list) {
  // For example, 12 becomes 34 blanks followed by "12".
  const std::string key = core::pad_left(std::to_string(k), kIdWidth);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (core::str_equal_nocase(list[i], key)) return static_cast<int>(i) + 1;
  return -1;
}

int find_node_or_channel(std::span<const std::string> list, std::string_view id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (core::str_equal_nocase(list[i], id)) return static_cast<int>(i) + 1;
  write_at_last_location("ERROR 1335 - Couldn't find node or channel " + std::string(core::trim_right(id)),
                         "Trying to allocate node or channel to a boundary condition or structure.");
  // Nothing is returned after this call, so gis_exits must not come back.
  core::gis_exits();
}

void bc_line_cells(BcLineGrids& grids, int& i1, int& j1, int& i2, int& j2, int min_run, bool integer_line,
                   double x1, double y1, double x2, double y2, bool use_cell_list, std::span<const int> list_i,
                   std::span<const int> list_j) {
  LineCellGrids g(grids);
  const int ext_i = std::abs(i2 - i1), ext_j = std::abs(j2 - j1);
  if (integer_line) {
    // Rows, columns and exact diagonals pass through the cell centres, so no offsets are written
    // for them.
    if (ext_i > 0 && ext_j > 0 && ext_i != ext_j) {
      // The line is i = h*j + c in cell indices. From (1, 1) to (3, 5), h = 0.5 and c = 0.5; in
      // cell (2, 2) A is (2 - 0.5)/0.5 - 2 = 1 and B is 2*0.5 + 0.5 - 2 = -0.5.
      const double h = static_cast<double>(i2 - i1) / (j2 - j1);
      const double c = i1 - j1 * h;
      CellWalk w = integer_walk(i1, j1, i2, j2);
      for (int m = 1; m <= w.n; ++m) {
        int k, l;
        w.next(k, l);
        g.set(grids.a, k, l, (k - c) / h - l);
        g.set(grids.b, k, l, l * h + c - k);
      }
    }
    if (min_run >= 2 && std::abs(i2 - i1) != std::abs(j2 - j1)) {
      // Runs of cells that share their column (steep walks; faces along i in D) or their
      // row (faces along j in C); a run of min_run cells or more marks the face before its
      // first cell and the face after its last.
      const bool steep = std::abs(i2 - i1) > std::abs(j2 - j1);
      double* faces = steep ? grids.d : grids.c;
      CellWalk w = integer_walk(i1, j1, i2, j2);
      int run_start = 0, run_length = 0, run_key = 0, prev_main = 0;
      // Each face is stored at the lower of its two cells, and lo and hi make the marks the same
      // in either walking direction. A six-cell walk from (1, 1) to (2, 6) has columns 1 to 3 in
      // row 1 and 4 to 6 in row 2; with min_run = 3 it marks c at (1, 0), (1, 3), (2, 3) and (2,
      // 6).
      auto close_run = [&]() {
        if (run_length < min_run) return;
        const int lo = std::min(run_start, prev_main), hi = std::max(run_start, prev_main);
        if (steep) {
          g.set(faces, lo - 1, run_key, kBcFaceMark);
          g.set(faces, hi, run_key, kBcFaceMark);
        } else {
          g.set(faces, run_key, lo - 1, kBcFaceMark);
          g.set(faces, run_key, hi, kBcFaceMark);
        }
      };
      for (int m = 1; m <= w.n; ++m) {
        int k, l;
        w.next(k, l);
        const int key = steep ? l : k, main = steep ? k : l;
        // The test on m opens the first run whatever its key, since 0 can be a real index in the
        // padding.
        if (m == 1 || key != run_key) {
          if (m > 1) close_run();
          run_key = key;
          run_start = main;
          run_length = 0;
        }
        ++run_length;
        prev_main = main;
      }
      // No change of key follows the last run, so it is closed here.
      close_run();
    }
    return;
  }
  if (use_cell_list) {
    const std::size_t n = std::min(list_i.size(), list_j.size());
    for (std::size_t k = 0; k < n; ++k) {
      // Zeroed first, so that a listed cell the segment does not cross holds 0 and not an earlier
      // value.
      g.set(grids.a, list_i[k], list_j[k], 0.0);
      g.set(grids.b, list_i[k], list_j[k], 0.0);
      g.crossings(list_i[k], list_j[k], x1, y1, x2, y2, true);
    }
    return;
  }
  if (object_read_settings().oblique_boundary_pre2005) return;
  const double dx = g.domain().cell_a, dy = g.domain().cell_b;
  CellWalk w;
  real di = 0, dj = 0;
  gis::cell_line_steps_scaled(i1, j1, i2, j2, w.n, di, dj, static_cast<real>((x2 - x1) / dx),
                              static_cast<real>((y2 - y1) / dy));
  const int m = w.n - 1;
  if (m > 0) {
    w.di = ((y2 - y1) / dy) / m;
    w.dj = ((x2 - x1) / dx) / m;
  }
  w.i1 = i1;
  w.j1 = j1;
  // The walk starts from the true start point, as an offset from its cell's centre: x1 = 28 with
  // dx = 10 and j1 = 3 gives (28 - 25)/10 = 0.3.
  w.start((y1 - (i1 - 0.5) * dy) / dy, (x1 - (j1 - 0.5) * dx) / dx);
  for (int k = 1; k <= w.n; ++k) {
    int i, j;
    w.next(i, j);
    g.crossings(i, j, x1, y1, x2, y2, false);
  }
}

}  // namespace kivran::gis_objects
