/*
 * Builds one table of scaled wetted area against level for each flow boundary in a range. A first
 * pass groups the selected cells by boundary and clears the tables. A second sorts each boundary's
 * cells by bed, sums their areas from the lowest up, chooses the table levels and hands the result
 * to the interpolation set-up. Bad input ends the run with a message, so a normal return means
 * that all the tables were filled.
 */
#include "quadtree_results/quadtree_bc_tables.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string>

#include "core/messages.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::quadtree_results {
namespace {

[[noreturn]] void fatal(const std::string& text) {
  core::post_message(1, text);
  gis::gisExits();
}

}  // namespace

void qt_boundary_tables(int log_unit, int capacity, bool keep_levels, real default_level,
                        std::span<const QtBoundaryFactor> factors, std::span<const QtBoundaryCell> cells,
                        const QtCellArrays& qt, int first, int last, std::vector<QtBoundaryTable>& tables) {
  (void)log_unit;
  const int n_boundaries = std::max(last - first + 1, 0);
  const std::size_t cap = static_cast<std::size_t>(std::max(capacity, 0));
  // Resizing keeps existing entries, so a boundary level set before the call survives when levels
  // are to be kept.
  tables.resize(static_cast<std::size_t>(n_boundaries));
  std::vector<std::vector<int>> members(static_cast<std::size_t>(n_boundaries));
  for (const QtBoundaryCell& c : cells) {
    if (c.boundary < first || c.boundary > last) continue;
    // Checked before the cell is stored, as later steps index the bed and size arrays with it
    // directly.
    if (c.cell < 1 || static_cast<std::size_t>(c.cell) > qt.bed.size() || static_cast<std::size_t>(c.cell) > qt.size.size())
      fatal("ERROR 0096 - Quadtree QT boundary " + std::to_string(c.boundary) + " selects cell " +
            std::to_string(c.cell) + ", which is not in the quadtree mesh.");
    members[static_cast<std::size_t>(c.boundary - first)].push_back(c.cell);
  }

  std::size_t largest = 0;
  for (int b = first; b <= last; ++b) {
    QtBoundaryTable& t = tables[static_cast<std::size_t>(b - first)];
    const std::vector<int>& m = members[static_cast<std::size_t>(b - first)];
    t.levels.assign(cap, real(0));
    t.areas.assign(cap, real(0));
    t.slope.assign(cap, real(0));
    t.c1.assign(cap, real(0));
    t.c2.assign(cap, real(0));
    t.cell_count = static_cast<int>(m.size());
    real lowest = real(99999);
    real highest = real(-99999);
    for (int c : m) {
      lowest = std::min(lowest, qt.bed[static_cast<std::size_t>(c - 1)]);
      highest = std::max(highest, qt.bed[static_cast<std::size_t>(c - 1)]);
    }
    if (cap > 0) {
      t.levels.front() = lowest;
      t.levels.back() = highest;
    }
    // The largest group sizes the scratch vectors once for all boundaries.
    largest = std::max(largest, m.size());
  }

  std::vector<real> elevations;
  std::vector<std::size_t> order;
  std::vector<real> cumulative;
  std::vector<real> work;
  try {
    elevations.reserve(largest);
    order.reserve(largest);
    cumulative.reserve(largest);
    work.resize(cap);
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2700 - Allocating temporary memory for Quadtree QT boundary processing");
  }

  for (int b = first; b <= last; ++b) {
    QtBoundaryTable& t = tables[static_cast<std::size_t>(b - first)];
    const std::vector<int>& m = members[static_cast<std::size_t>(b - first)];
    const std::size_t n = m.size();
    elevations.clear();
    for (int c : m) elevations.push_back(qt.bed[static_cast<std::size_t>(c - 1)]);
    if (!keep_levels && n > 0) t.level = default_level;
    // Ascending, ties in list order.
    order.resize(n);
    // Positions are sorted instead of the elevations, so that each bed can still be matched to its
    // cell's size.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return elevations[x] < elevations[y]; });
    cumulative.clear();
    real sum = 0;
    for (std::size_t k : order) {
      const real s = qt.size[static_cast<std::size_t>(m[k] - 1)];
      // Cells are square, so entry k ends up as the plan area of the k + 1 lowest cells: sizes 10,
      // 10 and 20 give 100, 200 and 600.
      sum += s * s;
      cumulative.push_back(sum);
    }
    auto sorted = [&](std::size_t k) { return elevations[order[k]]; };  // k from 0

    const QtBoundaryFactor* pair = nullptr;
    // The first factor listed for the boundary is used; a missing one, or one that is not
    // positive, ends the run.
    for (const QtBoundaryFactor& f : factors) {
      if (f.boundary == b) {
        pair = &f;
        break;
      }
    }
    if (pair == nullptr || pair->factor <= 0)
      fatal("ERROR 1430 - Could not find 1D Node for NA Table. Please check if all QT bc lines have selected active "
            "2D cells.");
    const real f = pair->factor;
    // Beyond this test there is at least one cell, which the lowest and highest lookups below rely
    // on.
    if (n == 0) {
      gis::gis_console_and_log("should not be here - Quadtree QT boundary" + gis::support_request());
      gis::gisExits();
    }

    std::vector<real> lv;
    std::vector<real> ar;
    const real lowest = sorted(0);
    const real highest = sorted(n - 1);
    const real range = highest - lowest;
    // A nearly flat boundary is treated as wetting all at once, with its full area at the lowest
    // bed.
    if (range < kQtFlatRange) {
      lv.push_back(lowest);
      ar.push_back(f * cumulative[n - 1]);
    } else if (n < static_cast<std::size_t>(kQtEvenPoints + 1)) {
      lv.push_back(sorted(0));
      ar.push_back(f * cumulative[0]);
      for (std::size_t k = 1; k < n; ++k) {
        // Beds within 0.001 of the last kept level are merged into it and only raise its area,
        // which keeps the levels distinctly increasing. Beds 1.0, 1.0005 and 1.2 with cells of
        // size 10 and a factor of 1 give areas 200 at 1.0 and 300 at 1.2.
        if (sorted(k) > lv.back() + kQtLevelStep) {
          lv.push_back(sorted(k));
          ar.push_back(f * cumulative[k]);
        } else {
          ar.back() = f * cumulative[k];
        }
      }
    } else {
      // Thirty points enclose 29 intervals: a range of 2.9 gives steps of 0.1.
      const real step = range / static_cast<real>(kQtEvenPoints - 1);
      for (int p = 0; p < kQtEvenPoints; ++p) {
        // The top level is the highest bed itself, not a sum that may round below it.
        const real level = p == kQtEvenPoints - 1 ? highest : lowest + static_cast<real>(p) * step;
        // Counts the cells whose bed is at or below the level; the area is then the running sum of
        // that many cells.
        std::size_t k = 0;
        while (k < n && sorted(k) <= level) ++k;
        lv.push_back(level);
        // Every cell at or below the level is under water, the top point included.
        ar.push_back(k == 0 ? real(0) : f * cumulative[k - 1]);
      }
    }
    // A closing point 1000 above the highest level repeats its area, so the table stays constant
    // once all cells are wet. Together with the 30 levels this makes at most 31 points.
    lv.push_back(lv.back() + kQtTopOffset);
    ar.push_back(ar.back());
    // Must come before the copies, which would otherwise write past the end of the table vectors.
    if (lv.size() > cap)
      fatal("ERROR 0096 - Quadtree QT boundary " + std::to_string(b) + " needs " + std::to_string(lv.size()) +
            " table points, more than the " + std::to_string(cap) + " reserved.");
    std::copy(lv.begin(), lv.end(), t.levels.begin());
    std::copy(ar.begin(), ar.end(), t.areas.begin());
    t.n_points = static_cast<int>(lv.size());
    t.interp_flag = 0;
    // The interpolation set-up takes a bool, while the table keeps the flag as an integer.
    bool spline = false;
    structure_hydraulics::interp_table(t.levels, t.areas, t.slope, t.c1, t.c2, work, t.n_points, spline);
    t.interp_flag = spline ? 1 : 0;
  }
}

}  // namespace kivran::quadtree_results
