#pragma once
// Routines over the grids of the working domain that the 2D set-up and the step stages share:
// cell and face elevations completed from the corners, the start values of a domain's state
// fields, and the level triggers tested at the start of each classic step.
//
// Elevations are held as depths below datum (the negated elevation); a depth below -99998
// is one that no input has set.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classic_solver/solver_grid.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

inline constexpr real kUnsetZpt = real(-99998);

// Completes ZC, ZU and ZV of the active window from the corners ZH (corner (i, j) shared by
// cells (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1)). The row, column and corner before
// the window's first take the first's ZH. blend: each ZU and ZV becomes half itself and half
// the mean of its two end corners, ZC is left alone. Otherwise ZC takes the mean of its four
// corners and ZU, ZV the mean of their two, where overwrite is on or the element is unset.
// A mean or blend never takes in an unset corner, nor blends an unset face: the element
// keeps its own value.
void zpts_from_corners(bool blend, std::span<real> zh, std::span<real> zc, std::span<real> zu, std::span<real> zv,
                       bool overwrite, const SolverGrid& g);

// The start values of a domain's state fields over its whole padded grid. Fields not held
// by this domain may be empty. keep_state: the run goes on from a state that gives fields 1
// to 5, 8 and 9 (they are then left as they are).
struct DomainStartFields {
  std::span<real> field[11];  // fields 1 to 11 at [0] .. [10]
};
void init_domain_result_arrays(DomainStartFields& f, bool marker, bool keep_state);

// A level trigger: armed until the water at its cell first rises above its level. Its output
// row holds, when it fires, the mean level along each gauge-level line of its domain's plot
// output, then (for the last domain only) each 1D reporting location's value.
struct LevelTrigger {
  int domain = 0;
  int i = 0, j = 0;  // padded
  bool armed = true, active = true;
  real level = 0;
  real time = 0;  // hours, once triggered
};
// A gauge-level line of the plot output: its end cells and its type code.
struct TriggerLineItem {
  int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  int type = 11;
};
struct TriggerRecords {
  std::vector<LevelTrigger> triggers;
  std::vector<real> rows;  // row k of n values at [k * n]
  int values_per_row = 0;
};
// level, bed (depth below datum), wet: the domain's fields; lines: its gauge-level lines;
// reporting: the values of the 1D reporting locations, both lists in order (read for the
// last domain only).
void record_trigger_snapshot(int domain, std::span<const real> level, std::span<const real> bed,
                             std::span<const std::int32_t> wet, const SolverGrid& g, real time_hours,
                             TriggerRecords& records, std::span<const TriggerLineItem> lines,
                             std::span<const real> reporting, int n_domains);

}  // namespace kivran::classic_solver
