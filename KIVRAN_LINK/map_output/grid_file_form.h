#pragma once
// How one raster file or netCDF slice of a map grid is written: its format and name, the
// zone and the form of its values. The map output fills it for the grid writers, which read
// it as part of their request.

#include <cstdint>
#include <string>

namespace kivran::map_output {

struct GridFileForm {
  std::int32_t format = 1;     // 1 ASC, 2 FLT, 3 GIS, 4 netCDF
  std::string base;            // path and name without extension
  std::int32_t zone = 0;       // 0: the whole model
  bool interpolate = true;     // false: the triangle's first node
  bool whole_numbers = false;
  bool scalar = true;          // false: components in slots 1 and 2
  std::string layer_extension = "dum_ext";
  std::string label = "dum_label";
  std::int32_t vector_kind = 0;  // 1 velocity, 2 unit flow, 3 wind, 4 shear stress
  int ncid = 0, varid = 0, direction_varid = 0;
  std::int32_t time_index = 0;  // <= 0: a static slice
};

}  // namespace kivran::map_output
