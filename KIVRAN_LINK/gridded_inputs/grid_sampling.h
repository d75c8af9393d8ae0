#pragma once
// Sampling an external raster grid at the points of the working 2D domain's cells (cell
// centres, u-face and v-face mid-points, corners) for READ GRID: Method A accepts points
// strictly inside the grid's centres; Method B also the half cell beyond them and skips a
// grid that cannot reach the working domain. Each sampled point is appended to the
// caller's list as (i, j, kind, value) with i, j in user numbering moved by the domain's
// cell offsets; points outside the grid or on null data add nothing.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geometry_control/kgc_layer_state.h"
#include "core/numbers.h"
#include "geometry_control/xf_cache.h"
#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

// One sampled point: n = i, m = j (user numbering plus offsets), kind 1 ZC, 2 ZU, 3 ZV,
// 4 ZH, and the value as read.
using ZptSample = geometry_control::XfPoint;

// Which point kinds to sample: ZC, ZU, ZV, ZH.
using SampleKinds = std::array<bool, 4>;

enum class GridMethod { kA, kB };

// The READ GRID entry point. Appends from position count + 1 (the list grows when it
// is shorter), raising count by one per record. format 0 is replaced by the code of the
// file's extension.
void read_grid_points(GridMethod method, std::string_view file, int log_unit, bool interpolate,
                      const SampleKinds& kinds, std::vector<ZptSample>& list, int& count,
                      std::int32_t& format);

void read_grid_approach_a(std::string_view file, int log_unit, bool interpolate, bool zc, bool zu, bool zv,
                          bool zh, std::vector<ZptSample>& list, int& count, std::int32_t format);
void read_grid_approach_b(std::string_view file, int log_unit, bool interpolate, bool zc, bool zu, bool zv,
                          bool zh, std::vector<ZptSample>& list, int& count, std::int32_t format);

// True when the grid (half a cell wider on every side) may reach the working domain's
// sampled window: it encloses the model on three sides or more, or its box and the
// domain's rotated window overlap.
bool grid_cell_in_domain(std::int32_t ncols, std::int32_t nrows, double xll, double yll, real dx, real dy);

// The extent of every 2D domain's cell window (map axes). Computed from the domains when
// not set by the set-up.
struct ModelExtent {
  bool set = false;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  void reset() { *this = ModelExtent{}; }
};
ModelExtent& model_extent();
void set_model_extent_from_domains();

// A grid in memory, for the point samplers.
struct GridView {
  std::span<const real> values;  // value(r, c) at (c - 1) * nrows + (r - 1)
  std::int32_t ncols = 0, nrows = 0;
  real dx = 1, dy = 1;
  real nodata = 0;
  bool test_nulls = true;
  real value(std::int32_t r, std::int32_t c) const {
    return values[core::index0(c) * static_cast<std::size_t>(nrows) + core::index0(r)];
  }
};

// Samples the point at (xe, ye) from the centre of the grid's south-west cell (map axes).
// True and the value when the point is accepted and not null.
bool sample_point_a(const GridView& g, double xe, double ye, bool interpolate, real& value);
bool sample_point_b(const GridView& g, double xe, double ye, bool interpolate, real& value);

// Position of grid position (p, q) of the working domain from the centre of a grid's
// south-west cell, in map axes.
struct GridOffsetFrame {
  double cos_t = 1, sin_t = 0, di = 1, dj = 1, ox = 0, oy = 0;
  double xe(double p, double q) const { return q * dj * cos_t - p * di * sin_t + ox; }
  double ye(double p, double q) const { return q * dj * sin_t + p * di * cos_t + oy; }
};
GridOffsetFrame grid_offset_frame(double xll, double yll, real dx, real dy);

// The READ GRID command of a geometry control file: its grid sampled onto the call's points.
void read_kgc_grid(geometry_control::GridSampleCall& call);

}  // namespace kivran::gridded_inputs
