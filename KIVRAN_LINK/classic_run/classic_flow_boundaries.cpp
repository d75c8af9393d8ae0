/*
 * Turns a domain's boundary slots into the entries and value lists of its boundary step's tables.
 * Constant flows and velocities share one helper, which copies each cell's value and turns its
 * direction into radians. Stage-discharge cells take more work: each gets its own copy of a curve,
 * from the set-up's drawn curves or else from the start state's tables, and then what a restart
 * brought. Each entry carries a one-based number that leads back to its values, so entries and
 * values must be appended together.
 */
#include "classic_run/classic_flow_boundaries.h"

#include <algorithm>

#include "boundaries_2d/auto_hq.h"
#include "boundaries_2d/init_2d.h"
#include "classic_solver/sweep_fields.h"
#include "core/console.h"
#include "core/exit_state.h"

namespace kivran::classic_run {

namespace {

namespace b2 = kivran::boundaries_2d;
namespace cs = kivran::classic_solver;

}  // namespace

namespace {

// The cells of one kind whose constants are the object's `d` and its `a` in degrees.
void carry_directed(const std::vector<b2::BcSlot>& cells, std::int32_t type, cs::BoundaryTables& t,
                    std::vector<cs::DirectedValue>& values) {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    // The number is the cell's place in `values` counted from one, which holds only if that list
    // was empty on entry.
    t.entries.push_back({type, static_cast<std::int32_t>(k + 1), cells[k].i, cells[k].j});
    // A direction of 90 degrees becomes 90 * 3.14159 / 180 = 1.570795.
    values.push_back({cells[k].d, cells[k].a * kBoundaryDegrees});
  }
}

}  // namespace

void carry_constant_flows(const b2::BcSlots& slots, cs::BoundaryTables& t) {
  carry_directed(slots[b2::kQC], cs::kBcQC, t, t.qc);
}

void carry_constant_velocities(const b2::BcSlots& slots, cs::BoundaryTables& t) {
  carry_directed(slots[b2::kVC], cs::kBcVC, t, t.vc);
}

void carry_automatic_hq(const b2::BcSlots& slots, const std::vector<b2::HqCells>& all, const cs::ClassicDomain<real>& d,
                        cs::BoundaryTables& t) {
  const std::vector<b2::BcSlot>& hq = slots[b2::kHQ];
  if (hq.empty()) return;
  const auto slot = static_cast<std::size_t>(d.number - 1);
  const b2::HqCells* cells = slot < all.size() ? &all[slot] : nullptr;
  const auto* start = static_cast<const b2::Init2dDomain*>(d.owner);
  for (std::size_t k = 0; k < hq.size(); ++k) {
    const int h = static_cast<int>(k);
    // One point makes no segment to interpolate on, so such a cell falls through to the table
    // branch.
    const bool drawn = cells != nullptr && h < cells->size() && cells->points[k] >= 2;
    cs::HqCell c;
    c.i = hq[k].i;
    c.j = hq[k].j;
    c.line = hq[k].id;
    if (drawn) {
      const std::size_t n = static_cast<std::size_t>(cells->points[k]);
      auto row = [&](const std::vector<real>& v) {
        // All cells' curves lie end to end, `capacity` values apiece: with capacity 10, cell k = 2
        // with 4 points takes elements 20 to 23.
        const auto at = static_cast<std::size_t>(h) * static_cast<std::size_t>(cells->capacity);
        return std::vector<real>(v.begin() + static_cast<std::ptrdiff_t>(at),
                                 v.begin() + static_cast<std::ptrdiff_t>(at + n));
      };
      c.i = cells->i[k];
      c.j = cells->j[k];
      c.line = cells->boundary[k];
      c.curve.x = row(cells->flows);
      c.curve.y = row(cells->levels);
      c.curve.b = row(cells->coef_slope);
      c.curve.spline = cells->spline[k];
      if (c.curve.spline) {
        c.curve.c = row(cells->c1);
        c.curve.d = row(cells->c2);
      }
      c.floor = cells->carried[k];
    } else {
      // A curve from the boundary database: flow against level, prepared at the 2D start;
      // a cell that shares its line's first table names that cell's slot. It has no floor
      // of its own below the curve.
      const std::vector<b2::InterpTable>* tables = start != nullptr ? &start->bc.hq : nullptr;
      std::size_t q = k;
      // A negative row count is a reference, not a size: -1 leads to slot 0, -3 to slot 2.
      if (tables != nullptr && q < tables->size() && (*tables)[q].rows < 0)
        q = static_cast<std::size_t>(-(*tables)[q].rows - 1);
      // The boundary reader refuses a curve of fewer than two rows (ERROR 2059).
      if (tables == nullptr || q >= tables->size() || (*tables)[q].rows < 2) {
        core::console_line("Should not be here [HQ boundary without a curve] - please contact " +
                           std::string(core::kSupportContact));
        core::gis_exits();
      }
      const b2::InterpTable& table = (*tables)[q];
      const auto n = static_cast<std::ptrdiff_t>(table.rows);
      // Copies no more than the column holds, even where the row count is larger.
      auto first = [&](std::span<const real> v) { return std::vector<real>(v.begin(), v.begin() + std::min(n, static_cast<std::ptrdiff_t>(v.size()))); };
      c.curve.x = first(table.x);
      c.curve.y = first(table.y);
      c.curve.b = first(table.slope);
      c.curve.spline = table.spline;
      if (c.curve.spline) {
        c.curve.c = first(table.c1);
        c.curve.d = first(table.c2);
      }
    }
    // Comes after both branches so that a restart's floor replaces the one carried with a drawn
    // curve.
    if (start != nullptr && start->restart_read && k < start->hq_restart.size()) c.floor = start->hq_restart[k];
    if (start != nullptr && start->restart_read && k < start->hq_flow_restart.size())
      c.flow = start->hq_flow_restart[k];
    t.entries.push_back({cs::kBcHQ, static_cast<std::int32_t>(k + 1), c.i, c.j});
    // Each slot adds exactly one cell, in slot order; the restart writer relies on this when it
    // looks up floors and flows by the same index.
    t.hq.push_back(std::move(c));
  }
}

}  // namespace kivran::classic_run
