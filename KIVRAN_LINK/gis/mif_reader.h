#pragma once
// Reading MapInfo interchange files: lines of the .mif, the object scan and the object
// coordinates.

#include <span>
#include <string>

#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::gis {

inline constexpr std::size_t kMifLineLength = 1000;
inline constexpr int kMaxRegionPolygons = 10000;

// Reads the next line of a text unit, cut to 1000 characters; false at the end of the file
// (or when the unit is not open).
bool mif_read_line(int unit, std::string& line);
// True when nothing is left to read on the unit.
bool unit_at_end(int unit);

// The object scan: reads lines until one starts with an object keyword, fills the type
// part of obj and leaves the rest of that line in `remainder`. False at the end of the file.
bool mifScanObjectKeyword(int mif_unit, std::string& line, std::string& remainder, GisObject& obj);

// Coordinates of the object that the scan found (one group per call); vertex k goes to
// x[k-1], y[k-1]. Returns false when the object has no coordinates to read (arc, ellipse,
// text, none). A centre clause after a region sets *centre_given and the centre.
bool mifReadObject(GisLayer& layer, GisObject& obj, std::span<double> x, std::span<double> y,
                   int max_points, int& n_points, bool read_coords, bool& centre_given,
                   double& x_centre, double& y_centre);

// ERROR 0310: more vertices than the caller's arrays hold.
[[noreturn]] void too_many_vertices(bool shapefile, int requested, int limit);

}  // namespace kivran::gis
