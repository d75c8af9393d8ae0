#pragma once
// The numeric attribute of GIS objects onto the arrays of a rotated rectangular grid: a
// point sets the cells of its extent, a line the cells it passes, a region the cell
// centres, face points or corners inside it (scan-line test). One object per call; the
// caller calls again while the layer is not at its end.

#include <cstdint>
#include <string>

#include "gis/gis_object.h"
#include "kivran/real.h"

namespace kivran::gis {

struct ValueToGridArgs {
  int gis_id = 0;
  int n_rows = 0, n_cols = 0;         // the grid proper
  int row_margin = 0, col_margin = 0;  // margin rows and columns in front of it
  real dx = 1, dy = 1;                 // dx along xl (also along yl for points), dy along yl
  double x_origin = 0, y_origin = 0;
  double angle = 0;  // radians
  bool as_integer = false;
  bool all_lattices = false;     // regions: count cells, U, V and corners; write nothing
  bool faces_only = false;
  bool cells_and_faces = false;  // regions
  bool halve_shared = false;     // lines and points with faces_only and accumulate
  // Arrays of n_rows_padded x n_cols_padded, row index fastest; any the call does not
  // write may be null.
  std::int32_t* cell_int = nullptr;
  std::int32_t* u_int = nullptr;
  std::int32_t* v_int = nullptr;
  real* cell_real = nullptr;
  real* u_real = nullptr;
  real* v_real = nullptr;
  int n_rows_padded = 0, n_cols_padded = 0;
  bool accumulate = false;
  int n_assigned = 0;  // out: elements set for the last section
};

struct ValueToGridExArgs : ValueToGridArgs {
  GisObject* object = nullptr;     // read into (layer mode) or given by the caller
  bool value_from_record = true;   // layer mode: value from the record
  bool read_from_layer = true;     // false: the object's coordinates are given below
  const double* given_x = nullptr;  // world coordinates of the given object
  const double* given_y = nullptr;
  int given_count = 0;
  double centre_x = 0, centre_y = 0, object_angle = 0, object_length = 0;
  int box_row1 = 0, box_col1 = 0, box_row2 = 0, box_col2 = 0;  // out
  std::uint8_t* inside_mask = nullptr;  // out: n_rows_padded x n_cols_padded
};

void gisValueToGrid(ValueToGridArgs& args);

// Map coordinates in the grid's own frame (from its origin, turned by `angle` radians),
// worked out in double and kept in the build's real.
void to_grid_frame(const double* x, const double* y, int n, double x0, double y0, double angle, real* xl, real* yl);
// The console's words on an object of n vertices given a value, which the count of its cells
// then ends: "<source> <type> (n vertices / nr polygons) assigned <value> to" for a region,
// "<source> <type> (n vertices) assigned a value of <value> to" otherwise.
void echo_object_value(const char* source, const GisObject& obj, int n, const std::string& value_text);
void gisValueToGridEx(ValueToGridExArgs& args);

}  // namespace kivran::gis
