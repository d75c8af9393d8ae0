// Traversal of line segments across the grid: ordered lists of the cells a segment passes,
// one per row (steep) or per column (shallow), taken where it meets the centre lines.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gis/geom_detail.h"
#include "gis/geom_mod.h"

namespace kivran::gis {

using detail::cell_of;

namespace {

// The limit applies to the x and y differences separately, and both must be below it: a segment of
// 0.00005 by 0.00005 is short, one of 0.00005 by 2 is not.
constexpr real kShortSegment = real(1e-4);

[[noreturn]] void over_capacity(int capacity) {
  char number[32];
  // The width of nine also supplies the blanks after "limit of": a capacity of 500 is printed with
  // six blanks before it.
  std::snprintf(number, sizeof number, "%9d", capacity);
  std::string text = "SORRY - Exceeded limit of";
  text += number;
  text += " HX cells per HX polyline segment.  Contact ";
  geom_fatal_contact(text, ".");
}

// Writes into arrays owned by the caller and keeps its own count. The count goes up before the
// capacity check and the check comes before the store, so with capacity 3 the fourth add stops the
// run without touching the arrays.
struct Recorder {
  int* rows;
  int* cols;
  int capacity;
  int count = 0;
  void add(int r, int c) {
    ++count;
    if (count > capacity) over_capacity(capacity);
    rows[count - 1] = r;
    cols[count - 1] = c;
  }
};

struct Segment {
  real x1, y1, x2, y2;
  // Crossing by the half-open rule: the segment's start excluded, its end included.
  bool crosses(real ax, real ay, real bx, real by) const {
    // The segment goes in as the first line, so its own parameter must lie above 0 and at most 1.
    // Parallel and coincident lines get other codes and count as no crossing.
    return intersect_line_v2(x1, y1, x2, y2, ax, ay, bx, by) == kCrossOnBoth;
  }
  // Where the segment's line meets the line through (ax, ay)-(bx, by); fatal when parallel.
  void point_on(real ax, real ay, real bx, real by, real& x, real& y, std::string_view failure) const {
    // Works on the unbounded lines and does not test whether the point lies on the segment, so
    // callers establish the crossing first.
    if (!segment_intersection_point(x1, y1, x2, y2, ax, ay, bx, by, x, y)) geom_fatal_contact(failure);
  }
};

// Holds the cells of the start (rs, cs) and the end (re, ce) in travel order; the end index is the
// smaller one when the segment runs downwards.
struct Frame {
  int rs, cs, re, ce;
  real xl, xh, yl, yh;  // bounding lines one cell beyond the segment
};

// The margin of one cell lets a centre line drawn from xl to xh or yl to yh reach past both ends
// of the segment. For x from 2 to 7 and dx = 1 the bounds are 1 and 8. A vertical segment still
// gets a width of 2 * dx, so the test line has a length.
Frame frame_of(const Segment& s, real dx, real dy) {
  return {cell_of(s.y1, dy),         cell_of(s.x1, dx),         cell_of(s.y2, dy),
          cell_of(s.x2, dx),         std::min(s.x1, s.x2) - dx, std::max(s.x1, s.x2) + dx,
          std::min(s.y1, s.y2) - dy, std::max(s.y1, s.y2) + dy};
}

// Start-only and short segments; true when the traversal is already complete.
bool trivial(const Segment& s, const Frame& f, bool start_only, int* rows, int* cols, int capacity,
             CellList& out) {
  const bool is_short = std::fabs(s.x2 - s.x1) < kShortSegment && std::fabs(s.y2 - s.y1) < kShortSegment;
  if (!start_only && !is_short) return false;
  // The last value is the count: a short segment reports 0 although its cells are filled in, and
  // start_only reports 1. The end cell is that of the whole segment even with start_only.
  out = {f.rs, f.re, f.cs, f.ce, start_only ? 1 : 0};
  // Lack of room is fatal for start_only; a short segment with capacity 0 just leaves the arrays
  // alone.
  if (start_only && capacity < 1) over_capacity(capacity);
  if (capacity >= 1) {
    rows[0] = f.rs;
    cols[0] = f.cs;
  }
  return true;
}

// The start shared by the two centre-line walks.
struct Walk {
  Segment s;
  Frame f;
  Recorder rec;
  int n_steps;
  bool steep;
};

Walk begin_walk(real x1, real y1, real x2, real y2, real dx, real dy, int* rows, int* cols, int capacity) {
  const Segment s{x1, y1, x2, y2};
  const Frame f = frame_of(s, dx, dy);
  // One step per row or column along the axis with more cells: rows 3 to 8 and columns 2 to 4 give
  // max(5, 2) + 1 = 6. The steep flag compares lengths instead, so with dx and dy unequal the walk
  // may run past the end cell; crosses() rejects those centre lines. Equal lengths count as
  // shallow.
  return {s, f, Recorder{rows, cols, capacity}, std::max(std::abs(f.re - f.rs), std::abs(f.ce - f.cs)) + 1,
          std::fabs(y2 - y1) > std::fabs(x2 - x1)};
}

CellList finish(const Recorder& rec, int row_offset, int col_offset) {
  CellList out;
  out.count = rec.count;
  // With nothing recorded there is no element 0 or count - 1 to read, so the list keeps its
  // defaults.
  if (rec.count < 1) return out;
  // Offsets are added in the caller's arrays first, so the first and last cells taken below
  // already include them.
  for (int k = 0; k < rec.count; ++k) {
    rec.rows[k] += row_offset;
    rec.cols[k] += col_offset;
  }
  out.first_row = rec.rows[0];
  out.last_row = rec.rows[rec.count - 1];
  out.first_col = rec.cols[0];
  out.last_col = rec.cols[rec.count - 1];
  return out;
}

constexpr std::string_view kGridlinePoint1 =
    "Should not be here - gridline - intersection point 1 - contact ";
constexpr std::string_view kGridlinePoint2 =
    "Should not be here - gridline - intersection point 2 - contact ";
constexpr std::string_view kGridlinePoint3 =
    "Should not be here - gridline - intersection point 3 - contact ";
constexpr std::string_view kGridlinePoint4 =
    "Should not be here - gridline - intersection point 4 - contact ";

}  // namespace

CellList gridline(real x1, real y1, real x2, real y2, bool start_only, real dx, real dy, int* rows, int* cols,
                  int capacity, int row_offset, int col_offset) {
  Walk w = begin_walk(x1, y1, x2, y2, dx, dy, rows, cols, capacity);
  // The names refer into w, not to copies, so what the lambda adds through w.rec is seen by
  // finish(rec) at the end.
  auto& [s, f, rec, n_steps, steep] = w;
  CellList out;
  if (trivial(s, f, start_only, rows, cols, capacity, out)) return out;
  // Through the member: a structured binding cannot be captured by every compiler we build with.
  auto record_point = [&recorder = w.rec, dx, dy](real px, real py) {
    recorder.add(cell_of(py, dy), cell_of(px, dx));
  };

  for (int k = 1; k <= n_steps; ++k) {
    const bool first = k == 1;
    // A walk of one step counts as first, not last, so its fallback uses the start cell.
    const bool last = k == n_steps && !first;
    real px, py;
    if (steep) {
      const int r = f.rs + (f.re < f.rs ? -1 : 1) * (k - 1);
      // Row r spans (r - 1) * dy to r * dy, so its centre lies half a cell back: row 3 with dy =
      // 10 has its centre line at 25.
      const real yc = (r - real(0.5)) * dy;
      if (s.crosses(f.xl, yc, f.xh, yc)) {
        s.point_on(f.xl, yc, f.xh, yc, px, py, kGridlinePoint1);
        record_point(px, py);
      } else if (first || last) {
        // An end may stop short of its row's centre line, so the centre line of the end cell's
        // column is tried instead. It is tested over the full height of the frame, and the cell
        // recorded is the one holding the meeting point.
        const real xc = ((first ? f.cs : f.ce) - real(0.5)) * dx;
        if (s.crosses(xc, f.yl, xc, f.yh)) {
          s.point_on(xc, f.yl, xc, f.yh, px, py, kGridlinePoint2);
          record_point(px, py);
        }
      }
    } else {
      const int c = f.cs + (f.ce < f.cs ? -1 : 1) * (k - 1);
      const real xc = (c - real(0.5)) * dx;
      if (s.crosses(xc, f.yl, xc, f.yh)) {
        s.point_on(xc, f.yl, xc, f.yh, px, py, kGridlinePoint3);
        record_point(px, py);
      } else if (first || last) {
        const real yc = ((first ? f.rs : f.re) - real(0.5)) * dy;
        if (s.crosses(f.xl, yc, f.xh, yc)) {
          s.point_on(f.xl, yc, f.xh, yc, px, py, kGridlinePoint4);
          record_point(px, py);
        }
      }
    }
  }
  return finish(rec, row_offset, col_offset);
}

CellList gridline_5(real x1, real y1, real x2, real y2, bool start_only, real dx, real dy, int* rows,
                    int* cols, int capacity, int row_offset, int col_offset) {
  Walk w = begin_walk(x1, y1, x2, y2, dx, dy, rows, cols, capacity);
  auto& [s, f, rec, n_steps, steep] = w;
  CellList out;
  if (trivial(s, f, start_only, rows, cols, capacity, out)) return out;
  // Row and column directions are kept apart, since a segment may climb in rows while its columns
  // fall.
  const int sr = f.re < f.rs ? -1 : 1;
  const int sc = f.ce < f.cs ? -1 : 1;

  // A point exactly on a centre line of the step's cell (which the crossing rule excludes
  // at the segment's start) selects that cell directly.
  auto on_centre_line = [&](real px, real py, int r, int c) {
    // Uses tolerant comparison and includes the cell edges. With dx = dy = 1 and cell (2, 3), the
    // point (2.4, 1.5) is on the row centre line, because 1.5 = 2 - 0.5 and 2.4 lies between 2 and
    // 3.
    const bool on_row = compare_real(py, (r - real(0.5)) * dy) == 0 && compare_real(px, (c - 1) * dx) >= 0 &&
                        compare_real(px, c * dx) <= 0;
    const bool on_col = compare_real(px, (c - real(0.5)) * dx) == 0 && compare_real(py, (r - 1) * dy) >= 0 &&
                        compare_real(py, r * dy) <= 0;
    return on_row || on_col;
  };

  for (int k = 1; k <= n_steps; ++k) {
    const bool first = k == 1;
    const bool last = k == n_steps && !first;
    const int r = f.rs + sr * (k - 1);
    const int c = f.cs + sc * (k - 1);
    if ((first && on_centre_line(x1, y1, r, c)) || (last && on_centre_line(x2, y2, r, c))) {
      rec.add(r, c);
      // Skipping the crossing tests keeps a step to one recorded cell at most.
      continue;
    }
    real px, py;
    if (steep) {
      const real yc = (r - real(0.5)) * dy;
      if (s.crosses(f.xl, yc, f.xh, yc)) {
        s.point_on(f.xl, yc, f.xh, yc, px, py,
                   "Should not be here - gridline_5 - intersection point 1 - contact ");
        rec.add(cell_of(py, dy), cell_of(px, dx));
      } else if (first || last) {
        const int c_end = first ? f.cs : f.ce;
        const real xc = (c_end - real(0.5)) * dx;
        // The test line covers just the height of row r, so a hit already fixes the cell and no
        // meeting point has to be computed.
        if (s.crosses(xc, (r - 1) * dy, xc, r * dy)) rec.add(r, c_end);
      }
    } else {
      const real xc = (c - real(0.5)) * dx;
      if (s.crosses(xc, f.yl, xc, f.yh)) {
        s.point_on(xc, f.yl, xc, f.yh, px, py,
                   "Should not be here - gridline_5 - intersection point 3 - contact ");
        rec.add(cell_of(py, dy), cell_of(px, dx));
      } else if (first || last) {
        const int r_end = first ? f.rs : f.re;
        const real yc = (r_end - real(0.5)) * dy;
        if (s.crosses((c - 1) * dx, yc, c * dx, yc)) rec.add(r_end, c);
      }
    }
  }
  return finish(rec, row_offset, col_offset);
}

// Finds the range of centre lines the segment touches on both axes, lets the axis with the longer
// range lead, and stores one cell per row or column of that range. Unlike the walks above it
// counts a touch at the segment's start.
CellList gridline_cells(real x1, real y1, real x2, real y2, real dx, real dy, int* rows, int* cols,
                        int capacity) {
  const Segment s{x1, y1, x2, y2};
  const Frame f = frame_of(s, dx, dy);
  CellList out;
  if (std::fabs(x2 - x1) < kShortSegment && std::fabs(y2 - y1) < kShortSegment) {
    if (capacity < 1) over_capacity(capacity);
    rows[0] = f.rs;
    cols[0] = f.cs;
    return {f.rs, f.re, f.cs, f.ce, 1};
  }

  // First and last rows (columns) whose centre lines the segment touches or crosses.
  int rf = 0, rl = 0, cf = 0, cl = 0;
  // The exit test stands at the bottom so that the end row is examined too, in either direction
  // and when start and end row are the same.
  for (int r = f.rs, step = f.re < f.rs ? -1 : 1;; r += step) {
    const real yc = (r - real(0.5)) * dy;
    // A segment lying on the centre line would pass the intersection test, yet parallel lines have
    // no single meeting point for point_on() later.
    if (!(y1 == yc && y2 == yc) && segments_intersect(x1, y1, x2, y2, f.xl, yc, f.xh, yc)) {
      // Zero means that no row has been found yet, which relies on touched rows being numbered
      // from 1.
      if (rf == 0) rf = r;
      rl = r;
    }
    if (r == f.re) break;
  }
  for (int c = f.cs, step = f.ce < f.cs ? -1 : 1;; c += step) {
    const real xc = (c - real(0.5)) * dx;
    if (!(x1 == xc && x2 == xc) && segments_intersect(x1, y1, x2, y2, xc, f.yl, xc, f.yh)) {
      if (cf == 0) cf = c;
      cl = c;
    }
    if (c == f.ce) break;
  }
  // Rows must span strictly more than columns to lead; on a tie the columns do. Rows 2 to 5
  // against columns 3 to 4 is 3 against 1, so rows lead.
  const bool rows_lead = rf != 0 && (cf == 0 || std::abs(cl - cf) < std::abs(rl - rf));
  const bool cols_lead = (rf == 0 && cf != 0) || (rf != 0 && cf != 0 && !rows_lead);
  // A segment that touches no centre line on either axis returns the default list.
  if (!rows_lead && !cols_lead) return out;

  // An axis without a hit still has both limits at 0 and adds nothing. Rows 2 to 5 give 4 cells.
  const int n_cells = std::max(std::abs(rl - rf), std::abs(cl - cf)) + 1;
  if (n_cells > capacity) over_capacity(capacity);
  for (int k = 1; k <= n_cells; ++k) {
    real px, py;
    if (rows_lead) {
      const int r = rf + (rl < rf ? -1 : 1) * (k - 1);
      const real yc = (r - real(0.5)) * dy;
      s.point_on(f.xl, yc, f.xh, yc, px, py, "should not be here - gridline - intersection point - contact ");
      rows[k - 1] = r;
      cols[k - 1] = cell_of(px, dx);
    } else {
      const int c = cf + (cl < cf ? -1 : 1) * (k - 1);
      const real xc = (c - real(0.5)) * dx;
      s.point_on(xc, f.yl, xc, f.yh, px, py, kGridlinePoint2);
      rows[k - 1] = cell_of(py, dy);
      cols[k - 1] = c;
    }
  }
  return {rows[0], rows[n_cells - 1], cols[0], cols[n_cells - 1], n_cells};
}

// ---------------------------------------------------------------------------------------
// Step counts between two known cells

void cell_line_steps(int& a1, int& b1, int& a2, int& b2, int& k, real& da, real& db) {
  // An index of zero or less is unset and takes the value from the other end: 0 and 7 become 7 and
  // 7. The arguments are references, so the caller sees the filled values.
  if (a1 <= 0) a1 = a2;
  if (a2 <= 0) a2 = a1;
  if (b1 <= 0) b1 = b2;
  if (b2 <= 0) b2 = b1;
  // The longer axis sets the step count, so no increment exceeds 1 in size. From (2, 3) to (6, 5),
  // m = 4, k = 5 points, da = 1 and db = 0.5.
  const int m = std::max(std::abs(a2 - a1), std::abs(b2 - b1));
  k = m + 1;
  if (m > 0) {
    da = static_cast<real>(a2 - a1) / m;
    db = static_cast<real>(b2 - b1) / m;
  } else {
    // Both ends in one cell give k = 1 and zero increments, avoiding a division by zero.
    da = db = 0;
  }
}

void cell_line_steps_scaled(int a1, int b1, int a2, int b2, int& k, real& s1, real& s2, real l1, real l2) {
  const int m = std::max(std::abs(a2 - a1), std::abs(b2 - b1));
  k = m + 1;
  if (m > 0) {
    // The lengths pair crosswise with the results: with m = 4, l1 = 20 and l2 = 8, s1 is 2 and s2
    // is 5.
    s1 = l2 / m;
    s2 = l1 / m;
  } else {
    s1 = s2 = 0;
  }
}

void cell_line_steps_scaled_b(int a1, int b1, int a2, int b2, int& k, real& s1, real& s2, real l1, real l2) {
  cell_line_steps_scaled(a1, b1, a2, b2, k, s1, s2, l1, l2);
}

// Needs at least one vertex, since element 0 is read unconditionally. fmin and fmax pass over a
// NaN coordinate as long as the other operand is a number.
CellExtent polyline_cell_extent(const real* x, const real* y, int n, real delta, int nr, int nc) {
  CellExtent e;
  e.xmin = e.xmax = x[0];
  e.ymin = e.ymax = y[0];
  for (int k = 1; k < n; ++k) {
    e.xmin = std::fmin(e.xmin, x[k]);
    e.xmax = std::fmax(e.xmax, x[k]);
    e.ymin = std::fmin(e.ymin, y[k]);
    e.ymax = std::fmax(e.ymax, y[k]);
  }
  // Low limits are raised to 0 and high limits cut to the grid size, not the reverse. A polyline
  // in rows 60 to 65 of a 50-row grid therefore gives row_low 60 and row_high 50, an empty range
  // for an ascending loop.
  e.row_low = std::max(cell_of(e.ymin, delta), 0);
  e.col_low = std::max(cell_of(e.xmin, delta), 0);
  e.row_high = std::min(cell_of(e.ymax, delta), nr);
  e.col_high = std::min(cell_of(e.xmax, delta), nc);
  return e;
}

}  // namespace kivran::gis
