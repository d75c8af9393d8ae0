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
  // Own arrays: a scalar type's values, a vector type's pairs (the other stays empty).
  std::vector<float> values, vectors;
  bool vector = false;
  bool rounding = false;  // hazard categories written as whole numbers
};

// The values before the whole-model buffer and rounding.
PointValues compute_point_values(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st);

// The same values written straight into `out`, a pair of floats a point as the whole-model
// buffer holds them (a scalar in the first of its pair, the second left as it is), in the
// output units of the type. `out` holds the call's points.
void compute_paired_point_values(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st,
                                 std::span<float> out);

// 1 where a point's depth (call.type 2) is not above the domain's wet/dry depth, else 0;
// a point without a value (a time never reached) is not dry.
void compute_dry_points(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st,
                        std::span<std::uint8_t> out);

// Output unit factors of type `type` applied, the zone-0 buffer filled from `point_offset`
// on (when `buffer`), and hazard rounding for the grid and quadtree solvers.
void finish_point_values(int type, PointValues& pv, bool buffer, std::int32_t point_offset);

// Hazard categories as whole numbers on the grid and quadtree solvers, when `rounding`.
void round_point_values(bool rounding, std::span<float> values);

}  // namespace kivran::map_output
