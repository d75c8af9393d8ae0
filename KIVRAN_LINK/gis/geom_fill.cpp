// Turning regions into grid cells: the scan-line fill (cell centres inside or on the
// boundary) and the cell-by-cell method (every cell the region touches, with its corners).

#include <algorithm>
#include <cmath>
#include <string>

#include "core/numbers.h"
#include "gis/geom_detail.h"
#include "gis/geom_mod.h"

namespace kivran::gis {

using detail::cell_of;
using detail::for_fill_segments;
using detail::nearest_int;
using detail::trunc_index;

namespace {

struct Bounds {
  real xmin, ymin, xmax, ymax;
};

// Needs n of at least 1, as the first point seeds the box. std::fmin and std::fmax pass over a NaN
// in favour of a number.
Bounds bounds_of(const real* x, const real* y, int n) {
  Bounds b{x[0], y[0], x[0], y[0]};
  for (int k = 1; k < n; ++k) {
    b.xmin = std::fmin(b.xmin, x[k]);
    b.xmax = std::fmax(b.xmax, x[k]);
    b.ymin = std::fmin(b.ymin, y[k]);
    b.ymax = std::fmax(b.ymax, y[k]);
  }
  return b;
}

// Rows run fastest, so the same row in the previous column is nr elements back; scan_fill relies
// on this in its sweep.
inline std::size_t at(int i, int j, int nr) { return core::index0(i) + core::index0(j) * nr; }

[[noreturn]] void missing_grid(std::string_view name) {
  std::string text = "Should not be here!! Trying to modify an undifined array '";
  text += name;
  text += "' in subroutine fill_grid_inside_polygon_op.";
  geom_fatal(text);
}

using TriangleFn = void (*)(real, real, const real*, const real*, const real*, real&);

// Even-odd fill over the region's bounding window, held inside the margins m1 and m2. Cell (i, j)
// has its centre at (j * dx, i * dy) here, unlike in mark_cells_inside_polygon. The first pass
// records crossings in work, the second turns them into flags and applies the value. With clear
// false, cells flagged by an earlier call keep their flag, but count covers only the cells this
// region fills.
GridWindow scan_fill(std::uint8_t* flags, std::uint8_t* work, int nr, int nc, real dx, real dy, int m1,
                     int m2, bool clear, const FillValue& fv, const real* x, const real* y, int n,
                     const int* ends, int n_parts, std::int32_t* ig, real* rg, const real* z,
                     TriangleFn triangle) {
  GridWindow w;
  if (n < 1) return w;
  const Bounds b = bounds_of(x, y, n);
  w.i_low = std::max(cell_of(b.ymin, dy), std::max(m1, 1));
  w.i_high = std::min(cell_of(b.ymax, dy), nr - m1);
  w.j_low = std::max(cell_of(b.xmin, dx), std::max(m2, 1));
  w.j_high = std::min(cell_of(b.xmax, dx), nc - m2);
  if (w.i_high < w.i_low || w.j_high < w.j_low) return w;

  for (int j = w.j_low; j <= w.j_high; ++j)
    for (int i = w.i_low; i <= w.i_high; ++i) {
      work[at(i, j, nr)] = 0;
      if (clear) flags[at(i, j, nr)] = 0;
    }

  // Count crossings of each row's centre line, on the first cell whose centre lies right of
  // the crossing; a crossing exactly at a centre marks that cell as on the boundary.
  const bool ok = for_fill_segments(n, ends, n_parts, [&](int k) {
    const real xa = x[k - 1], ya = y[k - 1], xb = x[k], yb = y[k];
    // cell_of gives the first row whose centre line lies above the point, so a segment covers the
    // lines above its lower end up to and including its upper end. With dy = 10, y from 12 to 35
    // gives 2 and 4, hence rows 2 and 3. Two rising segments that meet on a line thus count it
    // once. The clamp to i_high + 1 keeps the last row at i_high.
    const int la = std::clamp(cell_of(ya, dy), w.i_low, w.i_high + 1);
    const int lb = std::clamp(cell_of(yb, dy), w.i_low, w.i_high + 1);
    if (la == lb) return true;
    const int r0 = std::min(la, lb), r1 = std::max(la, lb) - 1;
    // Horizontal segments have already returned above, and vertical ones take xa directly, so the
    // division by s below does not meet a zero slope from either.
    const real s = xa == xb ? real(0) : (yb - ya) / (xb - xa);
    for (int i = r0; i <= r1; ++i) {
      const real xc = xa == xb ? xa : (xa * s - ya + i * dy) / s;
      const real c = xc / dx;
      const int r = nearest_int(c);
      if (compare_real(c, static_cast<real>(r)) == 0 && r >= w.j_low && r <= w.j_high)
        flags[at(i, r, nr)] = kBoundaryCentre;
      // With dx = 10, a crossing at x = 25 is counted on column 3, whose centre is at 30.
      // Crossings left of the window go to its first column, because they still decide the parity
      // there; those right of it affect no cell in the window and are dropped. A count that wraps
      // past 255 keeps its parity, as 256 is even.
      const int kc = trunc_index(c) + 1;
      if (kc < w.j_low)
        ++work[at(i, w.j_low, nr)];
      else if (kc <= w.j_high)
        ++work[at(i, kc, nr)];
    }
    return true;
  });
  if (!ok)
    geom_fatal_contact(
        "Invalid number of polygons in region sent to grid_inside_polygon routine [1] - "
        "contact ");

  // Sweep each row from the window's left edge: a cell is inside when the crossings up to
  // and including its own are odd. The running parity is kept in the work grid itself,
  // column by column, so the grid is walked in storage order.
  const std::int32_t v_int = nearest_int(fv.value);
  for (int j = w.j_low; j <= w.j_high; ++j) {
    for (int i = w.i_low; i <= w.i_high; ++i) {
      const std::size_t c = at(i, j, nr);
      // Crossing counts 1, 0, 1, 0 along a row become parities 1, 1, 0, 0, so the first two cells
      // are inside. The previous column must already hold its parity, hence j in the outer loop.
      work[c] = j == w.j_low ? (work[c] & 1) : ((work[c] + work[c - nr]) & 1);
      if (!work[c] && flags[c] != kBoundaryCentre) continue;
      flags[c] = 1;
      ++w.count;
      if (!fv.apply) continue;
      if (fv.integer_mode) {
        if (!ig) missing_grid("ig");
        ig[c] = fv.add ? ig[c] + v_int : v_int;
      } else if (fv.real_mode) {
        if (!rg) missing_grid("rg");
        // Integer mode is tested first and wins if both modes are set.
        rg[c] = fv.add ? rg[c] + fv.value : fv.value;
      } else if (n == 5) {
        // Five elements make one triangle: three corners, the first repeated and one extra
        // element. The value then comes from z at the cell centre; with neither mode set, a region
        // of another size is only flagged.
        if (!z) missing_grid("z");
        if (!rg) missing_grid("rg");
        real v;
        triangle(j * dx, i * dy, x, y, z, v);
        rg[c] = fv.add ? rg[c] + v : v;
      }
    }
  }
  return w;
}

}  // namespace

GridWindow fill_grid_inside_polygon_op(std::uint8_t* flags, std::uint8_t* work, int nr, int nc, real dx,
                                       real dy, int m1, int m2, bool clear, const FillValue& fv,
                                       const real* x, const real* y, int n, const int* ends, int n_parts,
                                       std::int32_t* ig, real* rg, const real* z) {
  return scan_fill(flags, work, nr, nc, dx, dy, m1, m2, clear, fv, x, y, n, ends, n_parts, ig, rg, z,
                   interpolate_in_triangle);
}

GridWindow grid_inside_polygon(std::uint8_t* flags, std::uint8_t* work, std::int32_t* ig, real* rg, int nr,
                               int nc, real dx, real dy, int m1, int m2, bool clear, const FillValue& fv,
                               const real* x, const real* y, const real* z, int n, const int* ends,
                               int n_parts) {
  return fill_grid_inside_polygon_op(flags, work, nr, nc, dx, dy, m1, m2, clear, fv, x, y, n, ends, n_parts,
                                     ig, rg, z);
}

// Differs from grid_inside_polygon only in the interpolation used for a triangle when neither
// value mode is set.
GridWindow grid_inside_polygon_b(std::uint8_t* flags, std::uint8_t* work, std::int32_t* ig, real* rg, int nr,
                                 int nc, real dx, real dy, int m1, int m2, bool clear, const FillValue& fv,
                                 const real* x, const real* y, const real* z, int n, const int* ends,
                                 int n_parts) {
  return scan_fill(flags, work, nr, nc, dx, dy, m1, m2, clear, fv, x, y, n, ends, n_parts, ig, rg, z,
                   interpolate_in_triangle_b);
}

// Marks the points (j * dx, i * dy) inside or on a triangle given by three corners, with no
// repeated corner. It writes 0 as well as 1 across the window, so earlier marks there are
// replaced. A non-finite corner returns before flags is touched.
GridWindow mark_lattice_in_triangle(std::uint8_t* flags, int nr, int nc, double dx, double dy, int m1, int m2,
                                    const double* x, const double* y) {
  GridWindow w;
  double xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0], reach = 1.0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return w;
    xmin = std::fmin(xmin, x[k]);
    xmax = std::fmax(xmax, x[k]);
    ymin = std::fmin(ymin, y[k]);
    ymax = std::fmax(ymax, y[k]);
    reach = std::fmax(reach, std::fmax(std::fabs(x[k]), std::fabs(y[k])));
  }
  // Distances from a side below this count as on it.
  const double hair = 1e-9 * reach;
  const auto first = [](double v) { return trunc_index(std::ceil(v)); };
  const auto last = [](double v) { return trunc_index(std::floor(v)); };
  // Rounding inwards leaves only lattice points in the window: with dx = 10, x from 12 to 35 gives
  // columns 2 to 3.
  w.i_low = std::max(first((ymin - hair) / dy), std::max(m1, 1));
  w.i_high = std::min(last((ymax + hair) / dy), nr - m1);
  w.j_low = std::max(first((xmin - hair) / dx), std::max(m2, 1));
  w.j_high = std::min(last((xmax + hair) / dx), nc - m2);
  if (w.i_high < w.i_low || w.j_high < w.j_low) {
    w = GridWindow{};
    return w;
  }
  // Side k runs from corner k to corner k + 1; its cross product with a point is its length
  // times the point's distance from it, positive on its left.
  double ex[3], ey[3], slack[3];
  for (int k = 0; k < 3; ++k) {
    const int n = (k + 1) % 3;
    ex[k] = x[n] - x[k];
    ey[k] = y[n] - y[k];
    // The cross product carries the side's length as a factor, so the tolerance is scaled by it
    // too and no division by a possibly zero length is needed.
    slack[k] = hair * std::hypot(ex[k], ey[k]);
  }
  for (int j = w.j_low; j <= w.j_high; ++j)
    for (int i = w.i_low; i <= w.i_high; ++i) {
      const double px = j * dx, py = i * dy;
      bool left = true, right = true;  // no side has the point beyond it on that hand
      for (int k = 0; k < 3; ++k) {
        const double c = ex[k] * (py - y[k]) - ey[k] * (px - x[k]);
        left = left && c >= -slack[k];
        right = right && c <= slack[k];
      }
      // Accepting either hand makes the test work for both corner orders. A triangle flattened to
      // a line keeps just the points within the tolerance of that line.
      const bool in = left || right;
      flags[at(i, j, nr)] = in ? 1 : 0;
      w.count += in;
    }
  return w;
}

// Here the arrays are plain lists of m points, indexed from 0, and only a flag of exactly 1
// selects one. Integer mode rounds the value first, so 2.5 sets or adds 3. Where the triangle
// interpolation returns false, the point keeps its old value.
void apply_value_to_points(const int* flag, const real* u, const real* v, std::int32_t* ig, real* rg, int m,
                           const FillValue& fv, const real* cx, const real* cy, const real* cz,
                           int region_n) {
  const std::int32_t v_int = nearest_int(fv.value);
  for (int i = 0; i < m; ++i) {
    if (flag[i] != 1) continue;
    if (fv.integer_mode) {
      ig[i] = fv.add ? ig[i] + v_int : v_int;
    } else if (fv.real_mode) {
      rg[i] = fv.add ? rg[i] + fv.value : fv.value;
    } else if (region_n == 5) {
      real val;
      if (interpolate_in_triangle_exact(u[i], v[i], cx, cy, cz, val)) rg[i] = fv.add ? rg[i] + val : val;
    }
  }
}

// Cell (i, j) spans (j - 1) * dx to j * dx and (i - 1) * dy to i * dy in this method. A cell is
// selected when its centre is inside the region, when the region crosses one of its faces, or when
// a region vertex lies in it. Selected cells go to cells, and the cell corners concerned go to
// corners.
GridWindow mark_cells_inside_polygon(std::uint8_t* cells, std::uint8_t* corners, int nr, int nc, real dx,
                                     real dy, int m1, int m2, bool clear, const real* x, const real* y, int n,
                                     const int* ends, int n_parts) {
  GridWindow w;
  if (n < 1) return w;
  const Bounds b = bounds_of(x, y, n);
  // Starts one row earlier than cell_of would, because the loop tests only the top and right faces
  // of a cell; a bottom or left face is seen from the neighbour before it. With dy = 10 and a
  // lowest y of 20, the window starts at row 2, whose top face is at 20.
  w.i_low = std::max(trunc_index(b.ymin / dy), std::max(m1, 1));
  w.i_high = std::min(cell_of(b.ymax, dy), nr - m1);
  w.j_low = std::max(trunc_index(b.xmin / dx), std::max(m2, 1));
  w.j_high = std::min(cell_of(b.xmax, dx), nc - m2);
  if (w.i_high < w.i_low || w.j_high < w.j_low) return w;

  if (clear)
    for (int j = w.j_low; j <= w.j_high; ++j)
      for (int i = w.i_low; i <= w.i_high; ++i) cells[at(i, j, nr)] = corners[at(i, j, nr)] = 0;

  // Neighbours and corners beyond the grid's edge are not marked: with no margin they
  // would lie outside the arrays.
  auto select = [&](int i, int j) {
    if (i >= 1 && i <= nr && j >= 1 && j <= nc) cells[at(i, j, nr)] = 1;
  };
  auto corner = [&](int i, int j) {
    if (i >= 1 && i <= nr && j >= 1 && j <= nc) corners[at(i, j, nr)] = 1;
  };
  // Corner (i, j) is the top right one of cell (i, j), so cell (3, 4) has corners (2, 3), (3, 3),
  // (2, 4) and (3, 4).
  auto all_corners = [&](int i, int j) {
    corner(i - 1, j - 1);
    corner(i, j - 1);
    corner(i - 1, j);
    corner(i, j);
  };
  auto crosses_region = [&](real ax, real ay, real bx, real by) {
    for (int k = 1; k <= n - 2; ++k)
      if (segments_intersect(ax, ay, bx, by, x[k - 1], y[k - 1], x[k], y[k])) return true;
    return false;
  };

  for (int i = w.i_low; i <= w.i_high; ++i) {
    for (int j = w.j_low; j <= w.j_high; ++j) {
      const real left = (j - 1) * dx, right = j * dx, bottom = (i - 1) * dy, top = i * dy;
      // Finds cells lying wholly inside the region, whose faces no side crosses.
      if (inside_polygon((j - real(0.5)) * dx, (i - real(0.5)) * dy, x, y, n, b.xmin, ends, n_parts)) {
        select(i, j);
        all_corners(i, j);
      }
      if (crosses_region(right, bottom, right, top)) {
        select(i, j);
        select(i, j + 1);
        corner(i - 1, j);
        corner(i, j);
      }
      if (crosses_region(left, top, right, top)) {
        select(i, j);
        select(i + 1, j);
        corner(i, j - 1);
        corner(i, j);
      }
      // Catches a region small enough to sit within one cell without reaching its centre or a
      // face. One vertex in the cell is enough to select it. The ring repeats its first corner and
      // adds one extra element, like the regions themselves.
      if (cells[at(i, j, nr)] != 1) {
        const real rx[6] = {right, right, left, left, right, right};
        const real ry[6] = {top, bottom, bottom, top, top, bottom};
        for (int k = 1; k <= n - 2; ++k) {
          if (inside_cell_ring(x[k - 1], y[k - 1], rx, ry, left)) {
            select(i, j);
            all_corners(i, j);
            break;
          }
        }
      }
    }
  }
  // Counted at the end because a cell can be selected several times, by its own tests and by its
  // neighbours'. With clear false, cells already marked in the window are included.
  for (int j = w.j_low; j <= w.j_high; ++j)
    for (int i = w.i_low; i <= w.i_high; ++i)
      if (cells[at(i, j, nr)] == 1) ++w.count;
  return w;
}

}  // namespace kivran::gis
