#pragma once
// Wetting and drying of the classic half step, and the small row utilities of its sweeps.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/numbers.h"
#include "geometry_control/classic_infiltration.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/setup_arrays.h"

namespace kivran::geometry_control {

using LogicalGrid = GridView<std::int32_t>;
// Flags a byte each, true stored as -1 and tested on the lowest bit as the 4-byte ones.
using FlagGrid = GridView<std::int8_t>;

template <class T>
struct WetDryGrids {
  GridView<T> cell_level, cell_bed_depth, side_bed_depth_m, side_bed_depth_n;
  FlagGrid cell_dry, cell_just_wetted, cell_wet_marked, cell_marked;
  LogicalGrid cell_wet;
  GridView<std::int8_t> wet_at_pass_start;
  std::span<const std::int32_t> row_cell_count;  // element m-1
  GridView<std::int32_t> row_cells;
};

template <class T>
struct WetDrySettings {
  T wet_dry_depth = T(0);       // cell wet/dry depth
  T side_wet_dry_depth = T(0);  // cell side wet/dry depth
  bool wd_side_checks = false;
  bool wetting_method_b = false;
  int j_first = 1, j_last = 0;
  // The threads that share the rows: each pass writes only a row's own cells and reads what
  // the pass before wrote, so the flags are the same for any number.
  int threads = 1;
};

// Dries wet cells at or below the wet/dry depth, snapshots which cells are wet, then wets
// dry cells whose own level, or a neighbour wet at the snapshot, stands above their
// threshold. Water spreads by at most one cell per call.
template <class T>
void half_step_part_b(const WetDryGrids<T>& grids, const WetDrySettings<T>& set) {
  // What a pass reads, copied for each row: the byte flags' stores then cannot be taken to
  // change it, so none of it is read again after each store.
  struct Pass {
    WetDryGrids<T> g;
    T delta, delta_s;
    bool side_checks;
  };
  const Pass shared{grids, set.wet_dry_depth, set.side_wet_dry_depth, set.wd_side_checks};
  auto wet = [](const WetDryGrids<T>& g, int n, int m) {
    return is_set(g.cell_wet(n, m)) || is_set(g.cell_wet_marked(n, m));
  };
  auto for_active = [&](auto&& fn) {
#pragma omp parallel for num_threads(set.threads) schedule(static) if (set.threads > 1)
    for (int m = set.j_first; m <= set.j_last; ++m) {
      const Pass p = shared;
      const int count = core::at1(p.g.row_cell_count, m);
      for (int k = 1; k <= count; ++k) fn(p, p.g.row_cells(k, m), m);
    }
  };
  for_active([&](const Pass& p, int n, int m) {
    const WetDryGrids<T>& g = p.g;
    if (wet(g, n, m) && g.cell_level(n, m) <= p.delta - g.cell_bed_depth(n, m)) {
      g.cell_wet(n, m) = 0;
      g.cell_wet_marked(n, m) = 0;
      g.cell_dry(n, m) = kTrue;
      g.cell_just_wetted(n, m) = 0;
    }
  });
  if (set.wetting_method_b) {
    grids.wet_at_pass_start.fill(0);
    for_active([&](const Pass& p, int n, int m) {
      if (wet(p.g, n, m)) p.g.wet_at_pass_start(n, m) = 1;
    });
  } else {
    for_active([&](const Pass& p, int n, int m) { p.g.wet_at_pass_start(n, m) = wet(p.g, n, m) ? 1 : 0; });
  }
  for_active([&](const Pass& p, int n, int m) {
    const WetDryGrids<T>& g = p.g;
    if (!is_set(g.cell_dry(n, m))) return;
    const T threshold = p.delta - g.cell_bed_depth(n, m);
    auto from = [&](int nn, int mm, T side_bed) {
      if (!g.wet_at_pass_start.contains(nn, mm) || g.wet_at_pass_start(nn, mm) != 1) return false;
      const T level = g.cell_level(nn, mm);
      if (!(level > threshold)) return false;
      return !p.side_checks || level > p.delta_s - side_bed;
    };
    const bool wets = g.cell_level(n, m) > threshold ||
                      (m < g.cell_level.ny && from(n, m + 1, g.side_bed_depth_m(n, m))) ||
                      (n < g.cell_level.nx && from(n + 1, m, g.side_bed_depth_n(n, m))) ||
                      (m > 1 && from(n, m - 1, g.side_bed_depth_m(n, m - 1))) ||
                      (n > 1 && from(n - 1, m, g.side_bed_depth_n(n - 1, m)));
    if (!wets) return;
    if (is_set(g.cell_marked(n, m)))
      g.cell_wet_marked(n, m) = kTrue;
    else
      g.cell_wet(n, m) = kTrue;
    g.cell_dry(n, m) = 0;
    g.cell_just_wetted(n, m) = kTrue;
  });
}

// Over the window: target_a = source_a where mask_a is set, target_b = source_b where mask_b is.
template <class T>
void masked_copy_rows(const LogicalGrid& mask_a, const LogicalGrid& mask_b, const GridView<T>& source_a,
                      const GridView<T>& source_b, const GridView<T>& target_a, const GridView<T>& target_b,
                      const GridWindow& w) {
  for (int m = w.j_first; m <= w.j_last; ++m)
    for (int n = w.i_first; n <= w.i_last; ++n) {
      if (is_set(mask_a(n, m))) target_a(n, m) = source_a(n, m);
      if (is_set(mask_b(n, m))) target_b(n, m) = source_b(n, m);
    }
}

// Over the window, where a mask is set: velocity = flux / (depth + base depth) / width, then
// the flux is cleared.
template <class T>
void flux_to_velocity_rows(const LogicalGrid& mask_a, const LogicalGrid& mask_b, const GridView<T>& flux_a,
                           const GridView<T>& flux_b, const GridView<T>& depth_base,
                           const GridView<T>& depth_a, const GridView<T>& depth_b, T width_a, T width_b,
                           const GridView<T>& velocity_a, const GridView<T>& velocity_b,
                           const GridWindow& w) {
  for (int m = w.j_first; m <= w.j_last; ++m)
    for (int n = w.i_first; n <= w.i_last; ++n) {
      if (is_set(mask_a(n, m))) {
        velocity_a(n, m) = flux_a(n, m) / (depth_a(n, m) + depth_base(n, m)) / width_a;
        flux_a(n, m) = T(0);
      }
      if (is_set(mask_b(n, m))) {
        velocity_b(n, m) = flux_b(n, m) / (depth_b(n, m) + depth_base(n, m)) / width_b;
        flux_b(n, m) = T(0);
      }
    }
}

// Writes " Change in COEFF at " + label and then the value when the value differs from the
// last one reported (0 at the start of the run).
void report_coefficient_change(std::string_view label, int value);
void reset_coefficient_change();

}  // namespace kivran::geometry_control
