#pragma once
// High-resolution grids of an output zone: their set-up (memory report, arrays, factors and
// ground elevations), their interpolation factors and the writing of one map quantity.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "gridded_inputs/grid_factors.h"

namespace kivran::gridded_inputs {

// A zone's high-resolution grid: point (r, c) at (x0 + (c - 1) dx, y0 + (r - 1) dy).
struct HrZoneGrid {
  std::int32_t zone = 0;
  std::string name;
  bool enabled = false;  // the zone has high-resolution grid output
  double x0 = 0, y0 = 0, dx = 1, dy = 1;
  std::int32_t i1 = 1, i2 = 0, j1 = 1, j2 = 0;  // window of rows and columns
  std::int32_t nrows() const { return i2 - i1 + 1; }
  std::int32_t ncols() const { return j2 - j1 + 1; }
  // Outer lower-left corner handed to the writers' headers.
  double xll() const { return x0 - 0.5 * dx; }
  double yll() const { return y0 - 0.5 * dx; }

  GridFactors factors;
  std::vector<double> values;
  std::vector<std::uint8_t> wet;
  std::vector<double> ground;
  std::vector<double> level;
};

// Breakline records that triangle vertices may be snapped to: per triangle a record number
// per vertex (0 none) and per record its point.
struct HrBreaklines {
  std::vector<std::array<std::int32_t, 3>> links;
  std::vector<std::array<double, 2>> points;
};

// What the set-up needs from the sub-grid pre-processing. A zone set-up without the
// elevation entry ends the run with a numbered message.
struct HrGridServices {
  // Breakline links of the map-output triangles.
  void (*link_breaklines)(const MapMesh& mesh, HrBreaklines& links) = nullptr;
  // Ground elevations of the zone's high-resolution points (-998 or lower: none).
  void (*grid_elevations)(const MapMesh& mesh, HrZoneGrid& zone) = nullptr;
  void reset() { *this = HrGridServices{}; }
};
HrGridServices& hr_grid_services();
KIVRAN_SERVICES(hr_grid_services, link_breaklines, grid_elevations)

// Memory of one zone's arrays in whole megabytes, 64-bit arithmetic throughout.
std::int64_t hr_memory_mb(std::int64_t rows, std::int64_t cols, std::int64_t bytes_per_point);
// The set-up's estimate for a zone: two of the build's reals and 17 further bytes per point.
std::int64_t hr_zone_memory_mb(std::int64_t rows, std::int64_t cols);

// Factors of a high-resolution grid; `snap` moves linked vertices to their breakline points.
void calc_hr_grid_interp_factors(int log_unit, double x0, double y0, double dx, double dy, MapMesh& mesh,
                                 GridFactors& out, const HrBreaklines* snap);

// Every enabled zone: memory line, arrays, factors and ground elevations. `align` snaps
// triangle vertices to their breakline points.
void setup_hr_grid_output(int log_unit, MapMesh& mesh, std::vector<HrZoneGrid>& zones, bool align);

// Properties of a map quantity written on a high-resolution grid.
struct HrQuantity {
  std::string name;  // "h" is the water level, which also decides the wet points
  bool scalar = true;
  bool whole_numbers = false;
  bool interpolate = true;
  std::int32_t component = 1;
};

// One quantity of one zone as an ASCII (1) or binary (2) grid; base.prj for a non-blank
// projection.
void write_hr_grid(std::int32_t format, std::string_view base, const HrQuantity& q, double xll, double yll,
                   double cell, HrZoneGrid& zone, const MapMesh& mesh, std::string_view projection);

}  // namespace kivran::gridded_inputs
