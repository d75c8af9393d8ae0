#pragma once
// The elements of a plot-output flow line, one straight segment at a time: the cells the
// segment passes and the faces it cuts, with their flow and area weights, the face path in
// world coordinates and, where values are fetched per face or cell, the plot-output
// locations that fetch them.

#include "commands/pass2_records.h"

namespace kivran::commands {

// The grid the segment is placed on (the working 2D domain).
struct PlacementGrid {
  double cell = 1.0;  // cell size, the same along x and y
  int first_row = 3, last_row = 0, first_col = 3, last_col = 0;  // active window, padded
  double x0 = 0, y0 = 0, angle = 0;  // origin corner and orientation (radians)
  bool external_solver = false;      // the grid or quadtree solver library
  // World position of a grid-frame point given in cell units (u along j, v along i).
  void world(double u, double v, double& x, double& y) const;
};
// The working domain's grid under the run's solver.
PlacementGrid working_placement_grid();

// Places the segment from cell (i1, j1) to (i2, j2) (padded), whose ends lie at (x1, y1)
// and (x2, y2) in the grid frame's local coordinates, on the flow line `rec`. In counting
// mode (tables.counting) only the counts advance: rec.n_elements and the location count
// end as in storing mode. flow_type: the line asks for "QA" or "VL"; head_type: "HL", "DL",
// "H1" or "H2".
void place_flowline_elements(int i1, int j1, int i2, int j2, double x1, double y1, double x2, double y2,
                             PlotOutputTables& tables, FlowlineRecord& rec, bool flow_type, bool head_type,
                             const PlacementGrid& grid);

}  // namespace kivran::commands
