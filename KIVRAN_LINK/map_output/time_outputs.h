#pragma once
// The time outputs of a 2D domain: per cell and per corner, the time the water first rose
// above each cut-off value and how long it stayed above it, and the times of peak water
// level and speed. At the end of the run the corner values are derived from the cells.

#include <cstdint>
#include <span>

#include "kivran/export.h"

namespace kivran::map_output {

inline constexpr double kTimeNever = -9.0e28;  // below: the cut-off was never reached
inline constexpr double kTimeSet = -9.0e20;    // above: a value the corners may average
inline constexpr double kTimeCornerNone = -99.0;

// A domain's store, (i, j, k, v, p) with i fastest: i = 1..dim_i, j = 1..dim_j, k = 1..n + 1
// (n cut-off values, then the times of peak), v = 1 first exceedance (peak level), 2
// duration (peak speed), p = 1 corners, 2 cells. Times and durations are in hours.
struct TimeOutputStore {
  std::span<double> values;
  int dim_i = 0, dim_j = 0, n_cutoffs = 0;
  std::size_t index(int i, int j, int k, int v, int p) const {
    const std::size_t di = static_cast<std::size_t>(dim_i), dj = static_cast<std::size_t>(dim_j);
    const std::size_t nk = static_cast<std::size_t>(n_cutoffs + 1);
    return static_cast<std::size_t>(i - 1) +
           di * (static_cast<std::size_t>(j - 1) +
                 dj * (static_cast<std::size_t>(k - 1) +
                       nk * (static_cast<std::size_t>(v - 1) + 2 * static_cast<std::size_t>(p - 1))));
  }
  double& at(int i, int j, int k, int v, int p) const { return values[index(i, j, k, v, p)]; }
  std::size_t size() const {
    return static_cast<std::size_t>(dim_i) * static_cast<std::size_t>(dim_j) *
           static_cast<std::size_t>(n_cutoffs + 1) * 4;
  }
};

// How the classic scheme fills a corner that never reached a cut-off ("TIME OUTPUT CORNER
// INTERPOLATION"): the mean of its wet cells, a value, or the start time plus the value.
enum TimeCornerMode : std::int32_t { kTimeCornerWet = 0, kTimeCornerValue = 1, kTimeCornerStart = 2 };

struct TimeCornerSettings {
  bool classic = true;  // false: the grid or quadtree solver
  std::int32_t mode = kTimeCornerValue;
  double value = kTimeCornerNone;
  double start_time = 0.0;  // hours
};

// The corner values of the working domain's computational window from its cells. The
// durations arrive in hours from the running statistics, so they are not scaled here.
// `peak_recorded` (dim_i x dim_j) marks the cells whose peak times were recorded.
void interpolate_time_output_corners(const TimeOutputStore& store, std::span<const logical4> peak_recorded,
                                     const TimeCornerSettings& settings);

}  // namespace kivran::map_output
