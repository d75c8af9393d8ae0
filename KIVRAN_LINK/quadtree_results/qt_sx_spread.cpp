/*
 * Grows the set of 2D cells linked to one 1D node, adding a single cell per pass. A pass gathers
 * the neighbours of the cells taken so far, picks one by its ZC against the reference level, marks
 * it in the caller's owner array and tests the pit width and extra cells. The owner array is both
 * result and filter, since cells already marked with this node are never picked again.
 */
#include "quadtree_results/qt_sx_spread.h"

#include <algorithm>

#include "boundary_database/bc_link_cells.h"
#include "cell_selection/qt_mesh.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/exit_state.h"
#include "gis/gis_exits.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;

// Zero and negative values are dropped here, so callers can pass empty slots without testing them
// first.
void add_unique_id(int value, std::vector<int>& list) {
  if (value <= 0 || std::find(list.begin(), list.end(), value) != list.end()) return;
  list.push_back(value);
}

namespace {

void cell_centre(int cell, double& x, double& y) {
  const cell_selection::QtModel& q = qt_model();
  const cell_selection::QtCell& c = q.cell(cell);
  real px[8] = {}, py[8] = {};
  cell_selection::qt_level_points(q.level(c.level), c.i, c.j, "C", px, py);
  x = static_cast<double>(px[0]);
  y = static_cast<double>(py[0]);
}

// The neighbours of the connected cells (the connected cells among them), by face or corner.
std::vector<int> candidates(const std::vector<int>& cells, bool corner_mode) {
  const cell_selection::QtModel& q = qt_model();
  std::vector<int> out;
  if (corner_mode) {
    std::vector<int> corners;
    for (int c : cells)
      for (int k : q.cell(c).corners) add_unique_id(k, corners);
    for (int k : corners)
      for (int c : q.corners.at(static_cast<std::size_t>(k - 1)).cells) add_unique_id(c, out);
    return out;
  }
  std::vector<int> u, v;
  for (int c : cells) {
    // Face and cell indices are held from 0 here, so one is added before listing; an index of -1
    // becomes 0 and is dropped.
    for (int f : q.faces_of(c).u) add_unique_id(f + 1, u);
    for (int f : q.faces_of(c).v) add_unique_id(f + 1, v);
  }
  for (int f : u) {
    const cell_selection::QtFace& face = q.u_faces.at(static_cast<std::size_t>(f - 1));
    add_unique_id(face.cell_a + 1, out);
    add_unique_id(face.cell_b + 1, out);
  }
  for (int f : v) {
    const cell_selection::QtFace& face = q.v_faces.at(static_cast<std::size_t>(f - 1));
    add_unique_id(face.cell_a + 1, out);
    add_unique_id(face.cell_b + 1, out);
  }
  return out;
}

}  // namespace

void ortis_spread_sx_connections(const SxSpread& s, std::vector<int>& owner, std::vector<int>& cells) {
  const cell_selection::QtModel& q = qt_model();
  cells.assign(1, s.first_cell);
  owner.at(static_cast<std::size_t>(s.first_cell - 1)) = s.node;
  // The first cell's size already counts towards the pit width.
  double spanned = q.cell(s.first_cell).size;
  int extra = s.extra_cells;
  for (;;) {
    // The limit holds in both modes: the SX table has room for that many cells per node.
    if (static_cast<int>(cells.size()) >= s.limit) return;
    const std::vector<int> list = candidates(cells, s.corner_mode);
    // First choice. With a reference level of 2.0 and neighbours at 1.2, 1.8 and 2.5, face mode
    // takes 1.8 and corner mode 2.5. The comparisons are strict, so the earliest listed cell wins
    // a tie.
    int pick = 0;
    double best = s.corner_mode ? 100000.0 : -100000.0;
    for (int c : list) {
      if (owner.at(static_cast<std::size_t>(c - 1)) == s.node) continue;
      const double z = q.cell(c).zc;
      if (s.corner_mode ? (z > s.reference_level && z < best) : (z <= s.reference_level && z > best)) {
        best = z;
        pick = c;
      }
    }
    // Nothing lay on the preferred side of the reference level, so the cell nearest to it on the
    // other side is taken.
    if (pick == 0) {
      best = s.corner_mode ? -100000.0 : 100000.0;
      for (int c : list) {
        if (owner.at(static_cast<std::size_t>(c - 1)) == s.node) continue;
        const double z = q.cell(c).zc;
        if (s.corner_mode ? z > best : z < best) {
          best = z;
          pick = c;
        }
      }
    }
    if (pick == 0) {
      double x = 0, y = 0;
      cell_centre(s.first_cell, x, y);
      boundary_database::report_spread_shortfall(false, nullptr, x, y);
      core::gis_exits();
    }
    cells.push_back(pick);
    owner.at(static_cast<std::size_t>(pick - 1)) = s.node;
    // Extra cells are used up only once the width is spanned. With 10 wide cells, a pit width of
    // 25 and one extra cell, three cells span 30 and a fourth is added.
    if (spanned >= s.pit_width) {
      if (extra > 0)
        --extra;
      else
        return;
    } else {
      spanned += q.cell(pick).size;
    }
    // Tested before the limit, so a spread that finishes exactly at the limit gives no message.
    if (spanned >= s.pit_width && extra <= 0) return;
    if (static_cast<int>(cells.size()) == s.limit) {
      double x = 0, y = 0;
      cell_centre(s.first_cell, x, y);
      boundary_database::report_pit_cell_limit(s.limit, static_cast<real>(s.pit_width), -1, x, y);
      return;
    }
  }
}

}  // namespace kivran::quadtree_results
