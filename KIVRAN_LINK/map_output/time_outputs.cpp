#include "map_output/time_outputs.h"

#include <algorithm>
#include <array>

#include "core/console.h"
#include "core/exit_state.h"
#include "gis_objects/domain_2d.h"

namespace kivran::map_output {
namespace {

// The four cells around corner (i, j), as offsets.
constexpr std::array<std::array<int, 2>, 4> kAround = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

struct Mean {
  double time = 0.0, duration = 0.0;
  int n = 0;
};

// Means of the cells around corner (i, j) of slot k that `counts` accepts.
template <typename Counts>
Mean around(const TimeOutputStore& s, int i, int j, int k, Counts counts) {
  Mean m;
  for (const auto& [di, dj] : kAround) {
    const int ci = i + di, cj = j + dj;
    if (ci < 1 || cj < 1 || ci > s.dim_i || cj > s.dim_j || !counts(ci, cj)) continue;
    m.time += s.at(ci, cj, k, 1, 2);
    m.duration += s.at(ci, cj, k, 2, 2);
    ++m.n;
  }
  if (m.n > 0) {
    m.time /= m.n;
    m.duration /= m.n;
  }
  return m;
}

}  // namespace

void interpolate_time_output_corners(const TimeOutputStore& store, std::span<const logical4> peak_recorded,
                                     const TimeCornerSettings& settings) {
  if (store.dim_i < 1 || store.dim_j < 1 || store.values.size() < store.size()) return;
  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  const int i1 = std::max(d.first_row, 1), i2 = std::min(d.last_row, store.dim_i);
  const int j1 = std::max(d.first_col, 1), j2 = std::min(d.last_col, store.dim_j);
  const int n = store.n_cutoffs;
  const auto reached = [&](int k) {
    return [&store, k](int ci, int cj) { return store.at(ci, cj, k, 1, 2) > kTimeSet; };
  };
  // Corner (i, j) is the far corner of cell (i, j), so the window's near edge is the corners
  // of i1 - 1 and j1 - 1.
  const int c_i1 = std::max(i1 - 1, 1), c_j1 = std::max(j1 - 1, 1);
  const std::size_t cells = static_cast<std::size_t>(store.dim_i) * static_cast<std::size_t>(store.dim_j);
  const auto peaked = [&](int ci, int cj) {
    const std::size_t c = static_cast<std::size_t>(cj - 1) * static_cast<std::size_t>(store.dim_i) +
                          static_cast<std::size_t>(ci - 1);
    return c < cells && c < peak_recorded.size() && is_true(peak_recorded[c]);
  };
  // The times of peak of the corners from the cells whose peaks were recorded: both on the
  // grid and quadtree solvers, which hand over cell values only; the velocity's alone on the
  // classic scheme, whose corner speed comes from the faces along the corner's lines (on the
  // model's edge those carry no flow, and a corner's peak there would be a trace of noise).
  const auto peak_times = [&](bool level_too) {
    for (int j = c_j1; j <= j2; ++j)
      for (int i = c_i1; i <= i2; ++i) {
        const Mean m = around(store, i, j, n + 1, peaked);
        if (m.n == 0) continue;
        if (level_too) store.at(i, j, n + 1, 1, 1) = m.time;
        store.at(i, j, n + 1, 2, 1) = m.duration;
      }
  };
  if (settings.classic) {
    peak_times(false);
    if (n < 1) return;
    if (settings.mode != kTimeCornerWet && settings.mode != kTimeCornerValue &&
        settings.mode != kTimeCornerStart) {
      core::console_line("Should not be here [texc_cnr_interp>TEXC_CNR_START]");
      core::gis_exits();
    }
    for (int k = 1; k <= n; ++k) {
      for (int j = j1; j <= j2; ++j) {
        for (int i = i1; i <= i2; ++i) {
          double& time = store.at(i, j, k, 1, 1);
          if (time >= kTimeNever) continue;
          double& duration = store.at(i, j, k, 2, 1);
          if (settings.mode == kTimeCornerValue) {
            time = settings.value;
          } else if (settings.mode == kTimeCornerStart) {
            time = settings.start_time + settings.value;
          } else {
            const Mean m = around(store, i, j, k, reached(k));
            time = m.n > 0 ? m.time : settings.value;
            duration = m.n > 0 ? m.duration : settings.value;
          }
        }
      }
    }
    return;
  }
  // The grid and quadtree solvers hand over cell values only: every corner is derived,
  // those along the window's first row and column too.
  for (int k = 1; k <= n; ++k) {
    for (int j = c_j1; j <= j2; ++j) {
      for (int i = c_i1; i <= i2; ++i) {
        const Mean m = around(store, i, j, k, reached(k));
        store.at(i, j, k, 1, 1) = m.n > 0 ? m.time : kTimeCornerNone;
        store.at(i, j, k, 2, 1) = m.n > 0 ? m.duration : kTimeCornerNone;
      }
    }
  }
  peak_times(true);
}

}  // namespace kivran::map_output
