/*
 * Walks one straight segment of a flow line cell by cell and records the cells it passes and the
 * faces it cuts. The walk takes equal steps along the longer index span; in each cell of the
 * active window it adds a cell element, then tests the segment against the row and column
 * centrelines to find the faces to add. When storing, it also chains the faces into a path of face
 * corners in world coordinates. Counting and storing share the code that adds elements and
 * locations, so their totals agree. What later segments need is carried in the FlowlineRecord.
 */
#include "commands/pass2_flowline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/domain_2d.h"

namespace kivran::commands {

namespace {

enum class Side { none, right, left, above, below };

// Both ends count as inside and may come in either order. An infinity or a NaN fails, which turns
// away a crossing that does not exist.
bool between(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

// Rotates the point by the grid's angle, scales it by the cell size and then shifts it to the
// origin corner.
void PlacementGrid::world(double u, double v, double& x, double& y) const {
  const double c = std::cos(angle), s = std::sin(angle);
  x = x0 + cell * (u * c - v * s);
  y = y0 + cell * (u * s + v * c);
}

PlacementGrid working_placement_grid() {
  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  PlacementGrid g;
  g.cell = d.cell_a;
  g.first_row = d.first_row;
  g.last_row = d.last_row;
  g.first_col = d.first_col;
  g.last_col = d.last_col;
  g.x0 = d.x0;
  g.y0 = d.y0;
  g.angle = d.angle;
  const int solver = control_settings().solver_select;
  g.external_solver = solver == 2 || solver == 3;
  return g;
}

// The segments of one line must be placed in drawing order with the same `rec`, as each continues
// the face path from the last vertex of the one before.
void place_flowline_elements(int i1, int j1, int i2, int j2, double x1, double y1, double x2, double y2,
                             PlotOutputTables& tables, FlowlineRecord& rec, bool flow_type, bool head_type,
                             const PlacementGrid& grid) {
  const bool storing = !tables.counting;
  const double d = grid.cell;
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  const double alpha = std::atan2(y2 - y1, x2 - x1) * kDegrees;
  // fy is -1 when the segment climbs and fx is -1 when it heads left; at 135 degrees both are -1.
  // They decide which end of a face the path reaches first.
  const double fy = (alpha > 0 && alpha < 180) ? -1.0 : 1.0;
  const double fx = ((alpha > 90 && alpha <= 180) || (alpha >= -180 && alpha < -90)) ? -1.0 : 1.0;
  const double phi = std::atan2(static_cast<double>(i2 - i1), static_cast<double>(j2 - j1));  // radians
  const int di = std::abs(i2 - i1), dj = std::abs(j2 - j1);
  const int n = std::max(di, dj);
  const double si = n > 0 ? ((y2 - y1) / d) / n : 0.0;
  const double sj = n > 0 ? ((x2 - x1) / d) / n : 0.0;
  const double hi = si >= 0 ? 0.5 : -0.5, hj = sj >= 0 ? 0.5 : -0.5;
  // The offset of the start point from the centre of its cell, in cells, plus half a cell in the
  // direction of travel so that cutting off the fraction gives the nearest cell. One step is taken
  // off because the loop adds it before use: from a centre with si = 0.5, the first two values are
  // 0.5 and 1.0, giving rows i1 and i1 + 1.
  double ai = ((hi - (i1 - 2.5)) * d + y1) / d - si;
  double aj = ((hj - (j1 - 2.5)) * d + x1) / d - sj;

  const bool vertical = std::abs(x2 - x1) < 1e-9;
  const double m = vertical ? 0.0 : (y2 - y1) / (x2 - x1);
  const double b = vertical ? 0.0 : y2 - m * x2;
  // On an upright segment the huge value fails the range test in v_test, so no v-face is found
  // there.
  auto y_at = [&](double xc) { return vertical ? 9e29 : m * xc + b; };
  auto x_at = [&](double yc) { return vertical ? x1 : (yc - b) / m; };

  bool first_vertex = rec.n_elements == 0;
  // Only the elements from here on belong to this segment; the direction weights at the end must
  // not touch those of earlier segments.
  const int first_element = rec.n_elements + 1;
  Side cur_u = Side::none, cur_v = Side::none;
  int prev_i = 0, prev_j = 0;

  auto add_element = [&](int i, int j, int kind) -> FlowlineElement* {
    ++rec.n_elements;
    if (!storing) return nullptr;
    if (rec.n_elements > static_cast<int>(rec.elements.size()))
      plot_output_space_exceeded("flow-line elements", static_cast<int>(rec.elements.size()));
    FlowlineElement& e = core::at1(rec.elements, rec.n_elements);
    e.i = i;
    e.j = j;
    e.kind = kind;
    return &e;
  };
  // The location is counted even without an element to link it to, which keeps the location total
  // equal in both modes.
  auto add_fetch = [&](FlowlineElement* e, int i, int j, int type) {
    PoEntry p;
    p.type = type;
    p.i1 = i;
    p.j1 = j;
    p.i2 = -i;
    p.j2 = j;
    const int number = tables.add_entry(p, false);
    if (e != nullptr) e->entry = number;
  };
  // On an external solver a flow or velocity line needs two elements for each face, the companion
  // first, each with its own fetch. On the other solver the face stands alone and fetches nothing.
  auto add_face = [&](int i, int j, bool u_face) {
    if (flow_type && grid.external_solver) {
      FlowlineElement* c = add_element(i, j, u_face ? kElementUCompanion : kElementVCompanion);
      add_fetch(c, i, j, u_face ? 33 : 34);
      FlowlineElement* f = add_element(i, j, u_face ? kElementUFace : kElementVFace);
      add_fetch(f, i, j, u_face ? 31 : 32);
    } else {
      FlowlineElement* f = add_element(i, j, u_face ? kElementUFace : kElementVFace);
      if (grid.external_solver) add_fetch(f, i, j, u_face ? 31 : 32);
    }
  };
  // Path vertices share the element array: vertex k lies in element k, whatever that element's
  // kind, so the array's size limits both.
  auto store_vertex = [&](double u, double v) {
    const int k = rec.n_path_vertices + 1;
    if (k > static_cast<int>(rec.elements.size()))
      plot_output_space_exceeded("flow-line face-path vertices", static_cast<int>(rec.elements.size()));
    double x = 0, y = 0;
    grid.world(u, v, x, y);
    core::at1(rec.elements, k).vertex_x = x;
    core::at1(rec.elements, k).vertex_y = y;
    rec.n_path_vertices = k;
    rec.last_x = x;
    rec.last_y = y;
    rec.last_u = u;
    rec.last_v = v;
  };

  for (int step = 0; step <= n; ++step) {
    ai += si;
    aj += sj;
    const int i = i1 + core::trunc_index(ai);
    const int j = j1 + core::trunc_index(aj);
    // A side found in the previous cell matters only while the walk stays in the same row (or
    // column), since only then can both cells see the same face. With a crossing at 2.8 d, column
    // 5 (centre 2.5 d) finds it on its right and column 6 (centre 3.5 d) on its left: both mean
    // face (i, 5), so the second is dropped.
    const Side prev_u = (step > 0 && i == prev_i) ? cur_u : Side::none;
    const Side prev_v = (step > 0 && j == prev_j) ? cur_v : Side::none;
    cur_u = cur_v = Side::none;
    prev_i = i;
    prev_j = j;
    if (i < grid.first_row || i > grid.last_row || j < grid.first_col || j > grid.last_col) continue;

    // The cell itself.
    if (head_type) {
      // Consecutive segments share the cell of their common vertex, so a cell may be met again. It
      // still gets an element, of another kind, and so the count does not depend on this search,
      // which counting mode cannot make.
      bool repeated = false;
      if (storing)
        for (int k = 0; k < rec.n_elements && !repeated; ++k) {
          const FlowlineElement& e = rec.elements[static_cast<std::size_t>(k)];
          repeated = e.kind == kElementCell && e.i == i && e.j == j;
        }
      FlowlineElement* e = add_element(i, j, repeated ? kElementRepeatedCell : kElementCell);
      add_fetch(e, i, j, 10);
    } else {
      add_element(i, j, kElementCell);
    }

    const double xc = d * (j - 2.5), yc = d * (i - 2.5);
    int u_side = 0, v_side = 0;
    auto u_test = [&] {
      const double xa = x_at(yc);
      if (!(between(xa, x1, x2) && between(yc, y1, y2))) return;
      if (xc <= xa && xa <= xc + d) {
        if (di < dj && prev_u == Side::left) return;
        u_side = 1;
        cur_u = Side::right;
        add_face(i, j, true);
      } else if (xc - d <= xa && xa < xc) {
        if (di < dj && prev_u == Side::right) return;
        u_side = -1;
        cur_u = Side::left;
        add_face(i, j - 1, true);
      }
    };
    auto v_test = [&] {
      const double ya = y_at(xc);
      if (!(between(ya, y1, y2) && between(xc, x1, x2))) return;
      if (yc <= ya && ya <= yc + d) {
        if (dj < di && prev_v == Side::below) return;
        v_side = 1;
        cur_v = Side::above;
        add_face(i, j, false);
      } else if (yc - d <= ya && ya < yc) {
        if (dj < di && prev_v == Side::above) return;
        v_side = -1;
        cur_v = Side::below;
        add_face(i - 1, j, false);
      }
    };
    if (std::abs(si) < std::abs(sj)) {
      v_test();
      u_test();
    } else {
      u_test();
      v_test();
    }

    if (!storing || (u_side == 0 && v_side == 0)) continue;
    const double uc = j - 2.5, vc = i - 2.5;
    const double U = u_side, V = v_side;
    auto dist2 = [](double au, double av, double bu, double bv) {
      return (au - bu) * (au - bu) + (av - bv) * (av - bv);
    };
    // The path opens at the rear end of the first face. When the first cell has two faces, the
    // rear end nearer to the start point is taken.
    if (first_vertex) {
      if (v_side == 0) {
        store_vertex(uc + U / 2, vc + fy / 2);
      } else if (u_side == 0) {
        store_vertex(uc - fx / 2, vc + V / 2);
      } else {
        const double su = x1 / d, sv = y1 / d;  // the start point in cell units
        const double pu_u = uc + U / 2, pu_v = vc + fy / 2;
        const double pv_u = uc - fx / 2, pv_v = vc + V / 2;
        if (dist2(pu_u, pu_v, su, sv) <= dist2(pv_u, pv_v, su, sv))
          store_vertex(pu_u, pu_v);
        else
          store_vertex(pv_u, pv_v);
      }
      first_vertex = false;
    }
    if (v_side == 0) {
      store_vertex(uc + U / 2, vc - fy / 2);
    } else if (u_side == 0) {
      store_vertex(uc + fx / 2, vc + V / 2);
    } else {
      // With two faces in a cell, the front end nearer to the last stored vertex goes first, so
      // that the path does not double back.
      const double pu_u = uc + U / 2, pu_v = vc - fy / 2;
      const double pv_u = uc + fx / 2, pv_v = vc + V / 2;
      if (dist2(pu_u, pu_v, rec.last_u, rec.last_v) <= dist2(pv_u, pv_v, rec.last_u, rec.last_v)) {
        store_vertex(pu_u, pu_v);
        store_vertex(pv_u, pv_v);
      } else {
        store_vertex(pv_u, pv_v);
        store_vertex(pu_u, pu_v);
      }
    }
  }

  if (!storing) return;
  // A cell with one face adds two or more elements and one vertex, and one with two faces three or
  // more and two; with the opening vertex, the path can have at most one vertex more than there
  // are elements.
  if (rec.n_path_vertices > rec.n_elements + 1) {
    core::console_line();
    core::console_line("Should not be here [npopXY.gt.npop]" + gis::support_request());
    core::gis_exits();
  }
  for (int k = first_element; k <= rec.n_elements; ++k) {
    FlowlineElement& e = core::at1(rec.elements, k);
    e.u_flow = static_cast<real>(fy);
    e.v_flow = static_cast<real>(fx);
    // The area weights follow the span in cells: 3 rows by 4 columns gives 0.6 for u and 0.8 for
    // v.
    e.u_area = static_cast<real>(std::abs(std::sin(phi)));
    e.v_area = static_cast<real>(std::abs(std::cos(phi)));
  }
}

}  // namespace kivran::commands
