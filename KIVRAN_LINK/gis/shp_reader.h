#pragma once
// Reading shapefiles: the 100-byte main header, the record header and shape type of the
// next object, and the object's coordinates.

#include <array>
#include <span>

#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::gis {

inline constexpr int kShpHeaderBytes = 100;

struct ShpMainHeader {
  int file_code = 0;
  int file_length = 0;
  int version = 0;
  int shape_type = 0;
  std::array<double, 4> box{0.0, 0.0, -1.0, -1.0};
};

// Reads the 100-byte header at the start of the unit's file and leaves the file after it.
// A failed read is ERROR 0427, a short file ERROR 0428.
ShpMainHeader shp_read_main_header(int unit);

// The record header and shape type of the layer's next object (set 1), with the counts
// that come before the coordinates.
void shp_object_type(GisLayer& layer, GisObject& obj);

// The next coordinate group of the object; vertex k goes to x[k-1], y[k-1].
bool shpReadObject(GisLayer& layer, GisObject& obj, std::span<double> x, std::span<double> y,
                   int max_points, int& n_points, bool read_coords);

}  // namespace kivran::gis
