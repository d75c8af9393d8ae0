#pragma once
// The value of one map output type at every output point of the working domain (corners,
// and cell centres of the medium-resolution mesh), as single-precision scalars or (x, y)
// pairs, with the velocity cut-offs, the output unit factors and hazard rounding applied.

#include <cstdint>
#include <span>
#include <vector>

#include "map_output/map_state.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {

// The mean of X over cells (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1).
template <class T>
double corner_mean(std::span<const T> x, const MapDomainInput& in, int i, int j);
// The mean over those of the four cells that are wet; 0 when none is.
template <class T>
double corner_wet_mean(std::span<const T> x, const MapDomainInput& in, int i, int j);

// The value of a point that has none (a time of peak where the water never came): the
// grids' NODATA, the raster files' fill value, and skipped in a dataset's range.
inline constexpr float kMapPointNoValue = -999.0f;

struct PointValuesCall {
  int type = 0;
  bool statistics_pass = false;
  TimePass pass;
  int i_mxo = 0;
  // The domain's points of the zone: empty for zone 0 (every point in order), else the
  // domain point number of each zone point.
  std::span<const std::int32_t> zone_points;
  std::int32_t n_points = 0;  // points of the domain (zone 0)
};

struct PointValues {
  std::vector<float> values, vectors;  // per point; vectors as pairs
  bool vector = false;
  bool rounding = false;  // hazard categories written as whole numbers
};

// The values before the whole-model buffer and rounding.
PointValues compute_point_values(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st);

// Output unit factors of type `type` applied, the zone-0 buffer filled from `point_offset`
// on (when `buffer`), and hazard rounding for the grid and quadtree solvers.
void finish_point_values(int type, PointValues& pv, bool buffer, std::int32_t point_offset);

}  // namespace kivran::map_output
