// Which cells of each level the mesh takes: the nesting polygons select their parents'
// cells and hand them down as 2 x 2 finer cells, coarser levels give up the places finer
// ones hold, and a ring of parent cells is added around every refined region so that no
// cell meets one more than a level coarser.

#include <algorithm>
#include <cmath>
#include <limits>

#include "cell_selection/fixed_format.h"
#include "core/console.h"
#include "core/numbers.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "quadtree_setup/qt_setup.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;
using Mask = std::vector<std::uint8_t>;

namespace {

int n_levels() { return static_cast<int>(qt_model().levels.size()); }
QtLevel& lev(int d) { return qt_model().level(d); }
std::uint8_t& at(Mask& m, const QtLevel& l, int i, int j) { return m[l.cell_index(i, j)]; }
int ceil_half(int v) { return (v + 1) / 2; }

// A whole number within two units of machine epsilon relative to its size (one unit
// absolute below 1).
bool whole_number(double x, double& z) {
  z = std::round(x);
  const double eps = std::numeric_limits<double>::epsilon();
  const double tol = std::abs(x) < 1 ? eps : 2 * eps * std::abs(x);
  return std::abs(x - z) <= tol;
}

using core::trimmed_int;

// Per sub domain, the cells of its parent's grid that it or a sub domain of its own has
// taken. Levels of one nesting level may overlap on their parent's grid, so a level must
// not take a cell that another one deactivated.
using Claims = std::vector<Mask>;

Claims no_claims() {
  Claims c(static_cast<std::size_t>(n_levels()) + 1);
  for (int d = 2; d <= n_levels(); ++d) {
    const QtLevel& p = lev(lev(d).parent);
    c[static_cast<std::size_t>(d)].assign(static_cast<std::size_t>(p.n) * static_cast<std::size_t>(p.m), 0);
  }
  return c;
}

// Sub domain d takes its parent p's cell (i, j): the cell and every cell holding it up to
// level 1 are deactivated, each claimed by the level below it in d's chain.
void deactivate(int d, int p, int i, int j, Claims& claims) {
  at(lev(p).cell_active, lev(p), i, j) = 0;
  at(claims[static_cast<std::size_t>(d)], lev(p), i, j) = 1;
  for (int c = p; c > 1;) {
    const QtLevel& l = lev(c);
    i = l.offset_n + ceil_half(i);
    j = l.offset_m + ceil_half(j);
    QtLevel& up = lev(l.parent);
    if (up.has_cell(i, j)) {
      at(up.cell_selected, up, i, j) = at(up.cell_active, up, i, j) = 0;
      at(claims[static_cast<std::size_t>(c)], up, i, j) = 1;
    }
    c = l.parent;
  }
}

// The parent's deactivated cells (of them, those d claimed, when claims are kept) become
// 2 x 2 selected cells of level d.
void hand_over(int d, const Mask* claimed = nullptr) {
  QtLevel& c = lev(d);
  QtLevel& p = lev(c.parent);
  for (int pi = 1; pi <= p.n; ++pi)
    for (int pj = 1; pj <= p.m; ++pj) {
      const int i = 2 * (pi - c.offset_n) - 1, j = 2 * (pj - c.offset_m) - 1;
      if (!c.has_cell(i, j) || at(p.cell_active, p, pi, pj) != 0) continue;
      if (claimed != nullptr && (*claimed)[p.cell_index(pi, pj)] == 0) continue;
      at(p.cell_selected, p, pi, pj) = 0;
      for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj)
          if (c.has_cell(i + di, j + dj)) at(c.cell_selected, c, i + di, j + dj) = 1;
    }
}

// The cell of level k under the lower-left corner of cell (i, j) of level d.
bool corner_cell(int d, int i, int j, int k, int& ki, int& kj) {
  const double h = lev(d).cell_size;
  return cell_at(d, (j - 1) * h, (i - 1) * h, k, ki, kj);
}

double level_cell_size(double base, int level) { return base / std::pow(2.0, level - 1); }

bool is_auto(int d) {
  const std::vector<int>& a = qt_model().auto_domains;
  return std::find(a.begin(), a.end(), d) != a.end();
}

// The parent p's cells that sub domain d's selection sel takes, deactivated and counted.
void deactivate_selected(int d, int p, const QtLevel& pl, Mask& sel, Claims& claims) {
  int off = 0;
  for (int i = 1; i <= pl.n; ++i)
    for (int j = 1; j <= pl.m; ++j)
      if (at(sel, pl, i, j) == 1) {
        deactivate(d, p, i, j, claims);
        ++off;
      }
  core::console_line("Sub domain " + trimmed_int(d) + " with parent id " + trimmed_int(p) +
                     ", has deactivated " + trimmed_int(off) + " cells.");
}

// Sub domain d takes its cells from its parent p; a parent made automatically keeps none.
void hand_over_to(int d, int p, const Claims& claims) {
  hand_over(d, &claims[static_cast<std::size_t>(d)]);
  if (is_auto(p)) {
    std::fill(lev(p).cell_active.begin(), lev(p).cell_active.end(), 0);
    std::fill(lev(p).cell_selected.begin(), lev(p).cell_selected.end(), 0);
  }
}

}  // namespace

int select_polygon_cells(const QtNestPolygon& poly, const QtLevel& grid, Mask& selected, FillRange& range) {
  const double h = grid.cell_size;
  std::vector<double> x, y;
  rotate_about(poly.wx, poly.wy, grid.x0, grid.y0, qt_model().angle, x, y);
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (std::size_t k = 0; k < x.size(); ++k) {
    // Half a cell on: the scan line y = i h runs through the centres of row i, and the
    // centre of column j lies at x = j h.
    x[k] += h / 2;
    y[k] += h / 2;
    xmin = std::min(xmin, x[k]);
    xmax = std::max(xmax, x[k]);
    ymin = std::min(ymin, y[k]);
    ymax = std::max(ymax, y[k]);
  }
  range = FillRange{};
  if (x.empty()) return 0;
  range.i1 = std::max(1, static_cast<int>(std::floor(ymin / h)) + 1);
  range.i2 = std::min(grid.n, static_cast<int>(std::floor(ymax / h)) + 1);
  // From the column whose centre a left side may run through: that cell is selected too.
  range.j1 = std::max(1, static_cast<int>(std::floor(xmin / h)));
  range.j2 = std::min(grid.m, static_cast<int>(std::floor(xmax / h)) + 1);
  if (range.i1 > range.i2 || range.j1 > range.j2) return 0;
  // Per cell: bit 0 the parity of the crossings counted there, bit 1 a centre on an edge.
  Mask crossings(selected.size(), 0);
  for_each_edge(x, y, poly.part_ends, [&](double x1, double y1, double x2, double y2) {
    if (y1 == y2) return;
    const double lo = std::min(y1, y2), hi = std::max(y1, y2);
    for (int i = std::max(range.i1, static_cast<int>(std::floor(lo / h))); i <= range.i2; ++i) {
      const double yl = i * h;
      if (yl <= lo) continue;
      if (yl > hi) break;
      const double X = (x1 + (yl - y1) * (x2 - x1) / (y2 - y1)) / h;
      double z = 0;
      if (whole_number(X, z) && z >= range.j1 && z <= range.j2)
        crossings[grid.cell_index(i, static_cast<int>(z))] |= 2;
      const int j = std::max(range.j1, static_cast<int>(std::floor(X)) + 1);
      if (j <= range.j2) crossings[grid.cell_index(i, j)] ^= 1;
    }
  });
  int count = 0;
  for (int i = range.i1; i <= range.i2; ++i) {
    bool odd = false;
    for (int j = range.j1; j <= range.j2; ++j) {
      const std::uint8_t c = crossings[grid.cell_index(i, j)];
      if (c & 1) odd = !odd;
      if (odd || (c & 2)) {
        selected[grid.cell_index(i, j)] = 1;
        ++count;
      }
    }
  }
  return count;
}

namespace {

// Cells of level d's parent p selected by polygon g (into sel, sized to the parent's grid
// when empty), said on the console.
void select_level_polygon(int d, int p, const QtNestPolygon& g, const QtLevel& pl, Mask& sel) {
  if (sel.empty()) sel.assign(static_cast<std::size_t>(pl.n) * static_cast<std::size_t>(pl.m), 0);
  FillRange r;
  const int k = select_polygon_cells(g, pl, sel, r);
  core::console_line("Sub domain " + trimmed_int(d) + " with parent id " + trimmed_int(p) +
                     ", polygon has selected " + trimmed_int(k) + " cells.");
}

// For each level d below the first, in order, the cells of its parent that `select(d, p,
// parent, sel)` selects are made inactive there and claimed for d; a level whose sel stays
// empty selects nothing. The claims, for the hand-over.
template <class Select>
Claims deactivate_nested(Select select) {
  Claims claims = no_claims();
  const int nd = n_levels();
  for (int d = 2; d <= nd; ++d) {
    const int p = lev(d).parent;
    QtLevel& pl = lev(p);
    Mask sel;
    select(d, p, pl, sel);
    // Every selected cell lies inside the polygons' box widened by a cell, which the
    // box's limits to rows and columns 2 .. n - 1 keep within the parent's grid.
    if (!sel.empty()) deactivate_selected(d, p, pl, sel, claims);
  }
  return claims;
}

}  // namespace

void select_cells_fast(double base_cell_size) {
  const QtModel& q = qt_model();
  const int nd = n_levels();
  const Claims claims = deactivate_nested([&](int d, int p, const QtLevel& pl, Mask& sel) {
    for (const QtNestPolygon& g : q.nesting)
      if (level_cell_size(base_cell_size, g.level) == lev(d).cell_size) select_level_polygon(d, p, g, pl, sel);
  });
  for (int d = 2; d <= nd; ++d) {
    const int p = lev(d).parent;
    hand_over_to(d, p, claims);
    QtLevel& dl = lev(d);
    for (int i = 1; i <= dl.n; ++i)
      for (int j = 1; j <= dl.m; ++j) {
        if (at(dl.cell_selected, dl, i, j) != 1) continue;
        for (int k = 1; k <= nd; ++k) {
          int ki = 0, kj = 0;
          if (k == d || k == p || !corner_cell(d, i, j, k, ki, kj)) continue;
          QtLevel& kl = lev(k);
          if (at(kl.cell_selected, kl, ki, kj) == 1 && kl.cell_size > dl.cell_size)
            at(kl.cell_active, kl, ki, kj) = at(kl.cell_selected, kl, ki, kj) = 0;
        }
      }
  }
}

void refine_cells_fast(double base_cell_size) {
  QtModel& q = qt_model();
  const int nd = n_levels();
  for (int s = nd; s >= 2; --s) {
    QtLevel& sl = lev(s);
    QtLevel& pl = lev(sl.parent);
    for (const QtNestPolygon& g : q.nesting) {
      if (level_cell_size(base_cell_size, g.level) != sl.cell_size) continue;
      Mask sel(static_cast<std::size_t>(pl.n) * static_cast<std::size_t>(pl.m), 0);
      FillRange r;
      select_polygon_cells(g, pl, sel, r);
      std::fill(pl.cell_active.begin(), pl.cell_active.end(), 1);
      for (int i = 1; i <= pl.n; ++i)
        for (int j = 1; j <= pl.m; ++j)
          if (at(sel, pl, i, j) == 1) at(pl.cell_active, pl, i, j) = 0;
      hand_over(s);
      for (const QtNestPolygon& g2 : q.nesting) {
        if (g2.level <= g.level || !polygon_within(g2, g)) continue;
        Mask sel2(static_cast<std::size_t>(sl.n) * static_cast<std::size_t>(sl.m), 0);
        select_polygon_cells(g2, sl, sel2, r);
        for (std::size_t c = 0; c < sel2.size(); ++c)
          if (sel2[c] == 1) sl.cell_selected[c] = 0;
      }
    }
    for (int i = 1; i <= sl.n; ++i)
      for (int j = 1; j <= sl.m; ++j)
        for (int a = 1; a <= nd; ++a) {
          int ai = 0, aj = 0;
          if (a == s || a == sl.parent || !corner_cell(s, i, j, a, ai, aj)) continue;
          QtLevel& al = lev(a);
          if (at(al.cell_selected, al, ai, aj) == 1 && sl.cell_size > al.cell_size)
            at(sl.cell_selected, sl, i, j) = 0;
        }
  }
  QtLevel& l1 = lev(1);
  for (int i = 1; i <= l1.n; ++i)
    for (int j = 1; j <= l1.m; ++j)
      for (int a = 2; a <= nd; ++a) {
        int ai = 0, aj = 0;
        if (!corner_cell(1, i, j, a, ai, aj)) continue;
        QtLevel& al = lev(a);
        if (at(al.cell_selected, al, ai, aj) == 1 && l1.cell_size > al.cell_size)
          at(l1.cell_selected, l1, i, j) = 0;
      }
}

void select_cells_per_domain(double base_cell_size) {
  const QtModel& q = qt_model();
  const int nd = n_levels();
  const Claims claims = deactivate_nested([&](int d, int p, const QtLevel& pl, Mask& sel) {
    const QtNestPolygon& g = core::at1(q.nesting, lev(d).polygon);
    // The levels made for skipped levels carry a finer polygon and select nothing here.
    if (level_cell_size(base_cell_size, g.level) == lev(d).cell_size) select_level_polygon(d, p, g, pl, sel);
  });
  for (int d = 2; d <= nd; ++d) {
    const int p = lev(d).parent;
    hand_over_to(d, p, claims);
    QtLevel& dl = lev(d);
    auto drop = [&](int i, int j) { at(dl.cell_active, dl, i, j) = at(dl.cell_selected, dl, i, j) = 0; };
    for (int i = 1; i <= dl.n; ++i)
      for (int j = 1; j <= dl.m; ++j) {
        if (at(dl.cell_selected, dl, i, j) != 1) continue;
        for (int k = 1; k <= nd; ++k) {
          if (k == d) continue;
          QtLevel& kl = lev(k);
          int R = 0, C = 0;
          const bool valid = corner_cell(d, i, j, k, R, C);
          // Where levels overlap the finer, or the later of equal ones, keeps the place.
          if (valid && at(kl.cell_selected, kl, R, C) == 1 && kl.cell_size >= dl.cell_size && !is_auto(d))
            at(kl.cell_active, kl, R, C) = at(kl.cell_selected, kl, R, C) = 0;
          // A cell on the edge of d's grid next to another level's selected cell is dropped.
          auto sel_k = [&](int a, int b) { return kl.has_cell(a, b) && at(kl.cell_selected, kl, a, b) == 1; };
          const int Cn = dl.m == 1 ? C : j == 1 ? C - 1 : j == dl.m ? C + 1 : C;
          if (R >= 1 && R <= kl.n) {
            if (dl.m == 1 ? (sel_k(R, C - 1) || sel_k(R, C))
                          : ((j == 1 && sel_k(R, C - 1)) || (j == dl.m && sel_k(R, C + 1))))
              drop(i, j);
          }
          if (i == 1 && sel_k(R - 1, Cn)) drop(i, j);
          if (i == dl.n && sel_k(dl.n == 1 ? R : R + 1, Cn)) drop(i, j);
        }
      }
  }
}

void check_buffer_need(int d) {
  const int nd = n_levels();
  QtLevel& dl = lev(d);
  bool announced = false;
  for (int i = 1; i <= dl.n; ++i)
    for (int j = 1; j <= dl.m; ++j)
      for (int k = 1; k <= nd; ++k) {
        if (k == d) continue;
        QtLevel& kl = lev(k);
        int R = 0, C = 0;
        if (corner_cell(d, i, j, k, R, C) && at(dl.cell_selected, dl, i, j) == 1 &&
            at(kl.cell_selected, kl, R, C) == 1) {
          if (dl.cell_size > kl.cell_size)
            at(dl.cell_selected, dl, i, j) = 0;
          else
            at(kl.cell_selected, kl, R, C) = 0;
        }
        const std::array<std::array<int, 2>, 4> nb{{{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}}};
        for (const auto& [a, b] : nb) {
          if (!dl.has_cell(a, b) || !corner_cell(d, a, b, k, R, C)) continue;
          if (at(dl.cell_selected, dl, i, j) != 1 || at(kl.cell_selected, kl, R, C) != 1 ||
              !(kl.cell_size > 2 * dl.cell_size))
            continue;
          at(kl.cell_selected, kl, R, C) = 0;
          if (announced) continue;
          announced = true;
          core::console_line("Sub domain " + trimmed_int(d) + " requires a buffer...");
          qt_model().auto_domains.push_back(dl.parent);
        }
      }
}

namespace {

// The point test of the buffering: the selected cell of level q at a point of level s.
bool selected_at(int s, double x, double y, int q, int& qi, int& qj) {
  if (!cell_at(s, x, y, q, qi, qj)) return false;
  return at(lev(q).cell_selected, lev(q), qi, qj) == 1;
}

// The other levels' selected cells at a point of level s (neither child i nor its parent):
// those coarser than the parent give the place up (and, when asked, stop being active);
// false when the last level, in level order, that holds the point is as fine as the parent.
bool coarser_cells_give_way(int ci, int s, double x, double y, bool clear_active) {
  const int p = lev(ci).parent;
  const QtLevel& pl = lev(p);
  bool give = true;
  for (int q = 1; q <= n_levels(); ++q) {
    int qi = 0, qj = 0;
    if (q == ci || q == p || !selected_at(s, x, y, q, qi, qj)) continue;
    QtLevel& ql = lev(q);
    give = pl.cell_size < ql.cell_size;
    if (!give) continue;
    at(ql.cell_selected, ql, qi, qj) = 0;
    if (clear_active) at(ql.cell_active, ql, qi, qj) = 0;
  }
  return give;
}

// Around child i: the parent cells next to its region are marked as buffer cells.
void buffer_phase1(int ci) {
  QtLevel& c = lev(ci);
  const int p = c.parent;
  QtLevel& pl = lev(p);
  const double h = c.cell_size;
  auto sel_i = [&](int i, int j) { return c.has_cell(i, j) && at(c.cell_selected, c, i, j) == 1; };
  for (int k = 1; k <= c.n; ++k)
    for (int l = 1; l <= c.m; ++l) {
      if (!sel_i(k, l)) continue;
      const std::array<std::array<int, 2>, 4> nb{{{k - 1, l}, {k + 1, l}, {k, l - 1}, {k, l + 1}}};
      for (int side = 0; side < 4; ++side) {
        const int kn = nb[side][0], ln = nb[side][1];
        if (!c.has_cell(kn, ln) || at(c.cell_selected, c, kn, ln) != 0) continue;
        if (!coarser_cells_give_way(ci, ci, (ln - 1) * h, (kn - 1) * h, false)) continue;
        const int R = ceil_half(kn) + c.offset_n, C = ceil_half(ln) + c.offset_m;
        if (!pl.has_cell(R, C) || at(pl.cell_selected, pl, R, C) != 0) continue;
        at(pl.cell_active, pl, R, C) = 1;
        int pr = 0, pc = 0;
        bool partner = false;
        if (side == 0 && R % 2 == 0 && (k < 4 || !sel_i(k - 3, l))) partner = true, pr = R - 1, pc = C;
        if (side == 1 && R % 2 == 1 && (k + 3 > c.n || !sel_i(k + 3, l))) partner = true, pr = R + 1, pc = C;
        if (side == 2 && C % 2 == 0 && (l < 4 || !sel_i(k, l - 3))) partner = true, pr = R, pc = C - 1;
        if (side == 3 && C % 2 == 1 && (l + 3 > c.m || !sel_i(k, l + 3))) partner = true, pr = R, pc = C + 1;
        if (partner && pl.has_cell(pr, pc)) at(pl.cell_active, pl, pr, pc) = 1;
        if (p != 1) {
          QtLevel& gl = lev(pl.parent);
          const int gi = ceil_half(R) + pl.offset_n, gj = ceil_half(C) + pl.offset_m;
          if (gl.has_cell(gi, gj)) at(gl.cell_selected, gl, gi, gj) = at(gl.cell_active, gl, gi, gj) = 0;
        }
      }
    }
}

// On the parent: the buffer cells are selected with the partners that share their
// grandparent cell.
void buffer_phase2(int ci, bool fast) {
  const int nd = n_levels();
  QtLevel& c = lev(ci);
  const int p = c.parent;
  QtLevel& pl = lev(p);
  const double h = pl.cell_size;
  // Takes in the partner (R', C') unless a level coarser than p holds it there, or the
  // child already covers the partner's lower-left child cell.
  auto partner = [&](int R, int C) {
    if (!pl.has_cell(R, C) || at(pl.cell_active, pl, R, C) != 0) return;
    if (!coarser_cells_give_way(ci, p, (C - 1) * h, (R - 1) * h, true)) return;
    const int ki = 2 * (R - c.offset_n) - 1, kj = 2 * (C - c.offset_m) - 1;
    if (c.has_cell(ki, kj) && at(c.cell_selected, c, ki, kj) == 1) return;
    at(pl.cell_selected, pl, R, C) = 1;
  };
  for (int R = 1; R <= pl.n; ++R)
    for (int C = 1; C <= pl.m; ++C) {
      if (at(pl.cell_active, pl, R, C) != 1) continue;
      if (!fast) {
        bool finer = false;
        for (int q = 1; q <= nd && !finer; ++q) {
          int qi = 0, qj = 0;
          if (q != ci && q != p && selected_at(p, (C - 1) * h, (R - 1) * h, q, qi, qj) &&
              lev(q).cell_size < pl.cell_size)
            finer = true;
        }
        if (finer) continue;
      }
      at(pl.cell_selected, pl, R, C) = 1;
      partner(R % 2 == 0 ? R - 1 : R + 1, C);
      partner(R, C % 2 == 0 ? C - 1 : C + 1);
    }
}

}  // namespace

void buffer_domains(int max_level, double base_cell_size, bool fast) {
  const int nd = n_levels();
  for (int d = 1; d <= nd; ++d) std::fill(lev(d).cell_active.begin(), lev(d).cell_active.end(), 0);
  if (max_level < 2) return;
  for (int m = max_level; m >= 2; --m)
    for (int i = 2; i <= nd; ++i) {
      if (depth_of(base_cell_size, lev(i).cell_size) != m) continue;
      core::console_line("Buffering around domain " + trimmed_int(i) + "...");
      buffer_phase1(i);
      buffer_phase2(i, fast);
    }
}

void write_level_cells_layer(const std::string& name) {
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.reset();
  for (const char* col : {"dom_id", "n", "m"}) schema.add(col, "Integer");
  int id = gis::OpenGIS(name, "R", "O ", false);
  gis::gisWriteHeader(id);
  gis::MifRecord& style = gis::gis_layer_table()[id].mif;
  style.style1 = "    Pen (1,2,0)";
  style.style2 = "    Brush (1,0,16777215)";
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  gis::GisCoords& xy = gis::gis_coords();
  for (int d = 1; d <= n_levels(); ++d) {
    QtLevel& l = lev(d);
    for (int k = 1; k <= l.n; ++k)
      for (int c = 1; c <= l.m; ++c) {
        if (at(l.cell_selected, l, k, c) == 0) continue;
        const std::array<std::array<int, 2>, 5> corners{
            {{c, k}, {c, k - 1}, {c - 1, k - 1}, {c - 1, k}, {c, k}}};
        for (std::size_t v = 0; v < corners.size(); ++v) {
          xy.x[v + 1] = l.x0 + corners[v][0] * l.r - corners[v][1] * l.s;
          xy.y[v + 1] = l.y0 + corners[v][0] * l.s + corners[v][1] * l.r;
        }
        xy.vertex_count = 5;
        gis::gisWriteObject(id, obj);
        cell_selection::Record r;
        r << cell_selection::i_field(d, 6) << cell_selection::i_field(k, 6) << cell_selection::i_field(c, 6);
        gis::gis_record_text() = r.text;
        gis::gisWriteRecord(id, obj);
      }
  }
  gis::gisCloseLayer(id);
}

}  // namespace kivran::quadtree_setup
