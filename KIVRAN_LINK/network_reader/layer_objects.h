#pragma once
// One object at a time from a GIS layer open for input, as the 1D layer readers walk them:
// its kind, the vertices of its first part and its attribute record.

#include <string>
#include <vector>

#include "gis/gis_object.h"

namespace kivran::network_reader {

struct LayerObject {
  gis::GisObject obj;
  bool point = false, line = false, region = false;  // a line is a line or a polyline
  std::vector<double> x, y;  // the first part's vertices, as the GIS reader gives them
  std::string record;
  bool record_read = false;  // false when the layer gave no record for the object
  int n() const { return static_cast<int>(x.size()); }
};

// The next object, or false at the end of the layer. Only points, lines and regions have
// their vertices read; the others are read past.
bool next_layer_object(int layer, LayerObject& o);

// The vertices of the object to be written next, into gis_coords().
void set_write_coords(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace kivran::network_reader
