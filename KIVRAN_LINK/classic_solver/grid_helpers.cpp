/*
 * Completes depths from corner values, sets the start values of state fields and fires level
 * triggers into output rows. The public functions share no state and work only on the spans and
 * records passed in. The corner and trigger routines return without writing anything when a grid
 * span is shorter than the padded grid, so a missing field gives no message.
 */
#include "classic_solver/grid_helpers.h"

#include <algorithm>
#include <initializer_list>

#include "classic_solver/line_levels.h"

namespace kivran::classic_solver {

namespace {

// The comparison is strict: -99999 counts as unset, while -99998 itself is a set value.
bool unset(real z) { return z < kUnsetZpt; }

// The mean of the corners, or nothing when one of them is unset.
bool mean_of(std::initializer_list<real> corners, real& mean) {
  real sum = 0;
  for (const real z : corners) {
    if (unset(z)) return false;
    sum += z;
  }
  mean = sum / static_cast<real>(corners.size());
  return true;
}

}  // namespace

void zpts_from_corners(bool blend, std::span<real> zh, std::span<real> zc, std::span<real> zu, std::span<real> zv,
                       bool overwrite, const SolverGrid& g) {
  const std::size_t n = g.cells();
  if (zh.size() < n || zc.size() < n || zu.size() < n || zv.size() < n) return;
  if (g.i1 < 2 || g.j1 < 2 || g.i1 > g.i2 || g.j1 > g.j2) return;
  // These copies write into the caller's ZH and must come before the main loop, which reads row i1
  // - 1 and column j1 - 1. The check above for a window starting at 2 or later keeps those indices
  // at 1 or more.
  for (int j = g.j1; j <= g.j2; ++j) zh[g.at(g.i1 - 1, j)] = zh[g.at(g.i1, j)];
  for (int i = g.i1; i <= g.i2; ++i) zh[g.at(i, g.j1 - 1)] = zh[g.at(i, g.j1)];
  zh[g.at(g.i1 - 1, g.j1 - 1)] = zh[g.at(g.i1, g.j1)];
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) {
      const std::size_t c = g.at(i, j);
      const real here = zh[c], back_i = zh[g.at(i - 1, j)], back_j = zh[g.at(i, j - 1)],
                 back_ij = zh[g.at(i - 1, j - 1)];
      real m = 0;
      if (blend) {
        // With zu 4 and corners 1 and 3 the mean is 2 and zu becomes 3. A second call would give
        // 2.5, so blending must run once per set of inputs.
        if (!unset(zu[c]) && mean_of({here, back_i}, m)) zu[c] = real(0.5) * zu[c] + real(0.5) * m;
        if (!unset(zv[c]) && mean_of({here, back_j}, m)) zv[c] = real(0.5) * zv[c] + real(0.5) * m;
        continue;
      }
      if ((overwrite || unset(zc[c])) && mean_of({here, back_i, back_j, back_ij}, m)) zc[c] = m;
      if ((overwrite || unset(zu[c])) && mean_of({here, back_i}, m)) zu[c] = m;
      if ((overwrite || unset(zv[c])) && mean_of({here, back_j}, m)) zv[c] = m;
    }
}

void init_domain_result_arrays(DomainStartFields& f, bool marker, bool keep_state) {
  // k is the 1-based field number; an empty span is simply filled with nothing.
  auto set = [&](int k, real v) { std::fill(f.field[k - 1].begin(), f.field[k - 1].end(), v); };
  if (marker) {
    set(10, real(-1));
    set(11, real(-1));
  }
  set(6, real(0));
  set(7, real(0));
  // Fields 6 and 7, and the marker fields 10 and 11, are reset above even when a run carries its
  // state on.
  if (keep_state) return;
  set(3, real(99999));
  set(4, real(99999));
  set(1, real(1));
  set(2, real(1));
  set(5, real(-99999));
  set(8, real(0));
  set(9, real(0));
}

void record_trigger_snapshot(int domain, std::span<const real> level, std::span<const real> bed,
                             std::span<const std::int32_t> wet, const SolverGrid& g, real time_hours,
                             TriggerRecords& records, std::span<const TriggerLineItem> lines,
                             std::span<const real> reporting, int n_domains) {
  const std::size_t n = g.cells();
  if (level.size() < n || bed.size() < n || wet.size() < n) return;
  const auto per_row = static_cast<std::size_t>(std::max(records.values_per_row, 0));
  for (std::size_t k = 0; k < records.triggers.size(); ++k) {
    LevelTrigger& t = records.triggers[k];
    if (!t.active || t.domain != domain || !t.armed || !g.inside(t.i, t.j)) continue;
    const std::size_t c = g.at(t.i, t.j);
    if ((wet[c] & 1) == 0 || !(level[c] > t.level)) continue;
    // Disarming and timing come before the row size test, so a trigger counts as fired even when
    // there is no room for its row.
    t.armed = false;
    t.time = time_hours;
    if (records.rows.size() < (k + 1) * per_row) continue;
    // With 5 values per row, trigger 2 owns entries 10 to 14. Values beyond the row's end are
    // dropped, so they cannot spill into the next trigger's row.
    std::size_t at = k * per_row;
    const std::size_t end = at + per_row;
    for (const TriggerLineItem& line : lines) {
      if (line.type != 11 || at >= end) continue;
      int i1 = line.i1, j1 = line.j1, i2 = line.i2, j2 = line.j2;
      records.rows[at++] = line_mean_level(i1, j1, i2, j2, wet, level, bed, g, line.type);
    }
    if (domain == n_domains)
      for (const real v : reporting)
        if (at < end) records.rows[at++] = v;
  }
}

}  // namespace kivran::classic_solver
