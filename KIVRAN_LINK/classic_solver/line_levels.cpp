/*
 * Walks the cells between two end cells and averages level or depth over the wet ones, with a
 * fallback when none is wet. The public overloads all end in one template, so both wet flag types
 * follow the same rules; those without a null value argument read it from the run's settings on
 * each call.
 */
#include "classic_solver/line_levels.h"

#include <algorithm>
#include <cmath>

#include "commands/control_settings.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"

namespace kivran::classic_solver {

std::vector<std::pair<int, int>> line_of_cells(int& i1, int& j1, int& i2, int& j2) {
  int n = 0;
  real di = 0, dj = 0;
  gis::cell_line_steps(i1, j1, i2, j2, n, di, dj);
  // Start half a step back so that each cell is the nearest one along the line.
  real ai = (di < 0 ? real(-0.5) : real(0.5)) - di;
  real aj = (dj < 0 ? real(-0.5) : real(0.5)) - dj;
  std::vector<std::pair<int, int>> cells;
  // The first pass adds back the step taken off above, so k = 1 gives the start cell. With di =
  // 0.5 the offsets 0.5, 1.0, 1.5 truncate to 0, 1, 1.
  for (int k = 1; k <= n; ++k) {
    ai += di;
    aj += dj;
    cells.emplace_back(i1 + core::trunc_index(ai), j1 + core::trunc_index(aj));
  }
  return cells;
}

namespace {

template <class F>
real mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const F> wet, std::span<const real> level,
                std::span<const real> bed, const SolverGrid& g, int type, std::optional<real> null_value) {
  const std::vector<std::pair<int, int>> cells = line_of_cells(i1, j1, i2, j2);
  const int n = static_cast<int>(cells.size());
  const std::size_t plane = g.cells();
  // If a field is shorter than the grid, every cell is skipped and the line counts as having no
  // wet cell.
  const bool fields_ok = wet.size() >= plane && level.size() >= plane && bed.size() >= plane;
  int w = 0;
  double sum_level = 0.0, sum_depth = 0.0;
  real lowest_wet = real(99999), lowest_all = real(99999);
  for (const auto& [i, j] : cells) {
    if (!fields_ok || !g.inside(i, j)) continue;
    const std::size_t p = g.at(i, j);
    // Taken before the wet test, so a dry line still has a bed level to return.
    lowest_all = std::min(lowest_all, -bed[p]);
    if (!(wet[p] & 1)) continue;
    ++w;
    sum_level += level[p];
    sum_depth += level[p] + bed[p];
    lowest_wet = std::min(lowest_wet, -bed[p]);
  }
  if (w > 0) {
    if (type == kPlotTypeDepth) return std::max(static_cast<real>(sum_depth / w), real(0));
    return std::max(static_cast<real>(sum_level / w), lowest_wet);
  }
  if (type == kPlotTypeDepth) return real(0);
  // A set null value goes ahead of the lowest bed. Without one, a line wholly off the grid returns
  // 99999, the minimum's starting value.
  if (null_value) return *null_value;
  if (n < 1) return real(99999);
  return lowest_all;
}

// Empty unless the mode is 1.
std::optional<real> series_null_value() {
  const auto& sd = commands::control_settings().series_display;
  std::optional<real> null_value;
  if (sd.time_series_null_mode == 1) null_value = sd.time_series_null_value;
  return null_value;
}

}  // namespace

real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const std::int32_t> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type, std::optional<real> null_value) {
  return mean_level(i1, j1, i2, j2, wet, level, bed, g, type, null_value);
}

real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const Flag> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type, std::optional<real> null_value) {
  return mean_level(i1, j1, i2, j2, wet, level, bed, g, type, null_value);
}

real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const std::int32_t> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type) {
  return mean_level(i1, j1, i2, j2, wet, level, bed, g, type, series_null_value());
}

real line_mean_level(int& i1, int& j1, int& i2, int& j2, std::span<const Flag> wet, std::span<const real> level,
                     std::span<const real> bed, const SolverGrid& g, int type) {
  return mean_level(i1, j1, i2, j2, wet, level, bed, g, type, series_null_value());
}

}  // namespace kivran::classic_solver
