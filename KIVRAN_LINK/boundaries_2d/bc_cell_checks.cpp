/*
 * Merges the per-kind cell lists of a domain into one list and tests it against the cell flags in
 * successive passes. The first pass appends the entries, sets the level and flow markers and
 * checks the cell under each entry. The search for level and flow conflicts comes after it because
 * it needs the markers of all kinds. Level markers are then adjusted for the classic solver, and
 * last the neighbours of boundary cells are examined. Cell faults are posted at the cell's centre
 * and raise `error`, which is not reset here, so the caller must initialise it.
 */
#include "boundaries_2d/bc_cell_checks.h"

#include <string>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"

namespace kivran::boundaries_2d {
namespace {

// Stored indices run two above the shown ones: stored (3, 5) is printed as row 1, column 3, padded
// to the domain's digit counts.
std::string cell_text(int i, int j) {
  const geometry_control::Domain2D& d = geometry_control::domain_2d();
  std::string text(1, '[');
  text += core::trim(core::int_to_text_zero_padded(i - 2, d.digits_i));
  text += ';';
  text += core::trim(core::int_to_text_zero_padded(j - 2, d.digits_j));
  text += ']';
  return text;
}

void at_cell(int i, int j, const std::string& text) {
  double x = 0, y = 0;
  geometry_control::domain_2d().cell_centre(i, j, x, y);
  core::post_message(1, text, {}, {}, x, y);
}

struct KindRule {
  int code;
  int marker;  // 0 none, 1 level, 2 flow
  bool external;
};
// Indexed by BcKind, so the rows must keep that enum's order. Code 3 stands in two rows, kHQ as
// level and kQT as flow, so the code alone does not give the marker.
constexpr KindRule kRules[kBcKindCount] = {{1, 1, true}, {2, 1, true}, {3, 1, true},  {7, 1, true},
                                           {3, 2, true}, {4, 2, true}, {8, 0, false}, {10, 0, false},
                                           {9, 0, false}, {5, 2, true}, {6, 2, true}};

}  // namespace

// Zeroes all six arrays, so the boundary, active and null flags must be filled after this call.
void BcCellFlags::size(int rows, int cols) {
  nrow = rows;
  ncol = cols;
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  for (auto* f : {&boundary, &level, &flow, &active1, &active2, &null_cell}) f->assign(n, 0);
}

void report_not_boundary_cell(int i, int j) {
  at_cell(i, j, "ERROR 2008 - 2D cell at " + cell_text(i, j) +
                    " is not a boundary cell, but has an external boundary condition applied to it.");
}

std::vector<CombinedEntry> check_bc_cells_domain(const BcCellLists& lists, BcCellFlags& f, const BcCheckOptions& o,
                                                 bool& error) {
  std::vector<CombinedEntry> out;
  auto internal_fault = [&](int i, int j) {
    // get() gives false outside the grid, so an outside cell counts as inactive and is reported
    // too.
    if (f.get(f.boundary, i, j) || !(f.get(f.active1, i, j) || f.get(f.active2, i, j))) {
      at_cell(i, j, "ERROR 2009 - Grid cell at " + cell_text(i, j) +
                        " is a boundary or inactive (null or land) cell, but has an internal boundary condition "
                        "applied to it.");
      error = true;
    }
  };
  for (int k = 0; k < kBcKindCount; ++k) {
    const KindRule& r = kRules[k];
    const auto& cells = lists.cells[static_cast<std::size_t>(k)];
    // A kSH source takes two consecutive pairs: four pairs give entries at e = 0 and 2, with
    // positions 1 and 2.
    const std::size_t stride = k == kSH ? 2 : 1;
    for (std::size_t e = 0; e + stride <= cells.size(); e += stride) {
      const auto [i, j] = cells[e];
      if (r.external && !f.get(f.boundary, i, j)) {
        report_not_boundary_cell(i, j);
        error = true;
      }
      if (k == kST && i > 1) internal_fault(i, j);
      if (k == kSH) {
        if (i > 1) internal_fault(i, j);
        const auto [i2, j2] = cells[e + 1];
        if (i2 > 1 && j2 > 1) internal_fault(i2, j2);
      }
      out.push_back({r.code, static_cast<std::int32_t>(e / stride) + 1, i, j});
      // at() has no bounds check of its own, so the marker writes need this guard.
      const bool inside = i >= 1 && j >= 1 && i <= f.nrow && j <= f.ncol;
      if (inside && r.marker == 1) f.level[f.at(i, j)] = 1;
      if (inside && r.marker == 2) f.flow[f.at(i, j)] = 1;
    }
  }
  // The total counts only the kinds listed here, so SX links and a wind point of the same
  // domain do not upset it.
  if (static_cast<std::int32_t>(out.size()) != lists.nbc) {
    core::console_line("This should not occur (l.ne.nbcs)");
    gis::gisExits();
  }
  // Each entry on a shared cell posts its own message, so one HT and one QT there give two.
  for (const CombinedEntry& e : out) {
    if (e.i <= 0 || e.code == 8 || e.code == 9 || e.code == 10) continue;
    if (f.get(f.level, e.i, e.j) && f.get(f.flow, e.i, e.j)) {
      at_cell(e.i, e.j, "ERROR 2006 - Both Water Level and Flow BC specified at " + cell_text(e.i, e.j));
      error = true;
    }
  }
  // Clears the level marker where active1 is set; done before the loop above, this would hide
  // conflicts at those cells.
  if (o.classic_solver) {
    for (int i = o.first_i; i <= o.last_i; ++i)
      for (int j = o.first_j; j <= o.last_j; ++j)
        if (f.get(f.level, i, j)) f.level[f.at(i, j)] = f.get(f.active1, i, j) ? 0 : 1;
  }
  if (o.null_cell_checks) {
    for (int i = o.first_i; i <= o.last_i; ++i) {
      for (int j = o.first_j; j <= o.last_j; ++j) {
        // A boundary cell passes with one null neighbour or four boundary ones. A neighbour
        // outside the grid counts as neither.
        if (!f.get(f.boundary, i, j)) continue;
        const int ni[4] = {i, i, i + 1, i - 1}, nj[4] = {j + 1, j - 1, j, j};
        bool null_near = false, all_boundary = true;
        for (int n = 0; n < 4; ++n) {
          null_near = null_near || f.get(f.null_cell, ni[n], nj[n]);
          all_boundary = all_boundary && f.get(f.boundary, ni[n], nj[n]);
        }
        if (!null_near && !all_boundary) {
          at_cell(i, j, "ERROR 2007 - No NULL cell found adjacent to boundary condition at " + cell_text(i, j));
          error = true;
        }
      }
    }
  }
  return out;
}

}  // namespace kivran::boundaries_2d
