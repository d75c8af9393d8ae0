#pragma once
// Plot-output locations of a 2D domain drawn into the open plot-output time-series layer
// with their MapInfo styles, and, at the end of the run, the series of the flow-volume
// locations (type code 35) turned into running time integrals.

#include <string>
#include <vector>

#include "gis_objects/check_settings.h"

namespace kivran::gis_objects {

inline constexpr int kPlotCodeVolume = 35;

struct PlotLocation {
  int i1 = 0, j1 = 0;  // first cell; for lines and polygons |i1| is the line number
  int i2 = 0, j2 = 0;  // second cell; a location is drawn only when i2 > 0
  int code = 0;        // plot-output type code
  std::string name;    // blank or not
  int count = 0;       // per-location counter, reset here
};

// One line record of the plot-output module: the vertices of a line location and of a
// polygon location (the counts say how many are used).
struct PlotLine {
  int n_line_vertices = 0;
  int n_polygon_vertices = 0;
  std::vector<double> line_x, line_y;
  std::vector<double> polygon_x, polygon_y;
};

struct PlotOutputState {
  bool gis_option = false;  // plot-output objects are written only when on
  int ts_layer_id = 0;      // the open "TS" layer; 0 none
  int solver_select = 1;    // 1 classic solver: cell locations are runs of cells
  int n_times = 0;          // stored output times NT
  double interval_s = 0.0;  // output interval dt
};

// series[k] holds the stored values of location k (k from 1; series[0] is not read).
// Lines are numbered from 1: lines[m - 1] is line m. Cell locations may have an end index
// of 0 or less replaced by the other end's value.
void write_check_layer_styles(bool during_run, std::vector<PlotLocation>& locations,
                              std::vector<std::vector<double>>& series,
                              const std::vector<PlotLine>& lines, const DomainFrame& domain,
                              const PlotOutputState& state);

}  // namespace kivran::gis_objects
