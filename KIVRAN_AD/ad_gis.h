#pragma once
// The module's reading of GIS layers: objects with their attribute records, and the cells of
// the current domain that a point, a line segment or a region covers, on the engine's own
// grid services so that the module's cells are the engine's.

#include <cstdint>
#include <string>
#include <vector>

#include "gis/gis_object.h"
#include "kivran/real.h"

namespace kivran::ad {

using kivran::real;

// One object as read: its kind, its record and its vertices (all parts).
struct LayerObject {
  gis::GisObject obj;
  std::vector<double> x, y;
  int n = 0;               // vertices of the first section
  bool line_like = false;  // a point, a line or a polyline of one part
  bool point = false;
  bool region = false;
  bool record_ok = false;
  std::string record;
  LayerObject() : x(gis::kMaxGisVertices, 0.0), y(gis::kMaxGisVertices, 0.0) {}
};

// The next object of the open layer; false at its end.
bool next_object(int id, LayerObject& o);

// The grid of the current domain: padded dimensions, cell sizes along the second (j) and the
// first (i) index, orientation and origin.
struct GridFrame {
  int nx = 0, ny = 0;
  real size_j = 1, size_i = 1;
  double angle = 0, x0 = 0, y0 = 0;
  int rows() const { return nx - 4; }
  int cols() const { return ny - 4; }
  // Rotated coordinates: along the second index and across it.
  void local(double x, double y, double& along, double& across) const;
  bool inside(int il, int jl) const { return il >= 1 && il <= rows() && jl >= 1 && jl <= cols(); }
};

// Unpadded cells (il, jl) of a point or of a line's segments (one list per segment), and of a
// region (one list). Cells outside the domain are left out.
using CellPairs = std::vector<std::pair<int, int>>;
std::vector<CellPairs> line_cells(const GridFrame& g, const LayerObject& o);
CellPairs region_cells(const GridFrame& g, const LayerObject& o);

// The first attribute of the record read as a number.
bool first_attribute_value(const std::string& record, double& value);

}  // namespace kivran::ad
