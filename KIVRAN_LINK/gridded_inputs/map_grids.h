#pragma once
// One map quantity of one output zone written on the regular output grid: as an ESRI ASCII
// grid (1), a binary float grid with header (2), a GIS layer of points or arrows (3) or a
// slice of a netCDF raster variable (4).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gridded_inputs/grid_factors.h"
#include "map_output/grid_file_form.h"

namespace kivran::gridded_inputs {

inline constexpr float kMapGridNoData = -999.0f;

// A window of the output grid: rows r1 to r2 and columns c1 to c2, 1-based.
struct GridWindow {
  std::int32_t r1 = 1, r2 = 0, c1 = 1, c2 = 0;
};

// One grid file: how it is written, and the window and factor grid its values come from.
struct MapGridRequest : GridWindow, map_output::GridFileForm {
  double x0 = 0, y0 = 0;        // lower-left corner of the window
  double dx = 1, dy = 1;
  const GridFactors* factors = nullptr;  // triangle and factors per cell, N1 x N2
  const MapMesh* mesh = nullptr;
  std::string projection;       // .prj of a GIS layer when not blank
  std::int32_t slot = 1;        // node value taken: 1 first, 2 second
  bool static_with_time = false;
};

// The window's values are cut from the mesh a band of rows at a time as the file is written;
// for a vector, the raster formats hold its magnitude.
void write_map_grid(const MapGridRequest& q);

// An ASCII (1) or binary (2) grid of values(r, c) at (c - 1) * nrows + r - 1, row 1 south,
// NODATA -999.0; whole numbers are rounded halves away from zero.
void write_grid_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                       double xll, double yll, double cell, bool whole_numbers, std::span<const double> values);
void write_grid_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                       double xll, double yll, double cell, bool whole_numbers, std::span<const float> values);

// Direction of a vector in degrees anticlockwise from +X, in (-180, 180], and as a bearing
// clockwise from north in [0, 360).
float vector_angle(float x, float y);
float vector_bearing(float angle);

}  // namespace kivran::gridded_inputs
