#pragma once
// Plot-output locations of a 2D domain drawn into the open plot-output time-series layer
// with their MapInfo styles, and, at the end of the run, the series of the flow-volume
// locations (type code 35) turned into running time integrals.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "gis/gis_object.h"
#include "gis_objects/check_settings.h"

namespace kivran::gis_objects {

inline constexpr int kPlotCodeVolume = 35;
// The style of a named flow line, and of the time-series layer at the start of a domain.
inline constexpr std::string_view kPlotLineStyle = "    Pen (3,115,65535)";

// What was drawn for a location, so that its attribute record is filed with an object of
// the same kind (each shapefile set keeps its shapes and records one to one).
enum class PlotObjectKind : char { not_drawn = 0, point, line, region, no_geometry };
// The kind flags of a freshly initialised object for a record filed with `kind`.
void set_record_kind(gis::GisObject& obj, PlotObjectKind kind);
// The kind of an object as it was written.
PlotObjectKind object_kind(const gis::GisObject& obj);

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

// A cell location drawn into the layer: one vertex per cell of the run from (i1, j1) to
// (i2, j2) (the first cell only unless the classic solver runs), a point for one cell,
// styled by its code. An end index of 0 or less takes the other end's value.
void draw_cell_location(gis::GisObject& obj, int ts_id, PlotLocation& loc, const DomainFrame& domain,
                        int solver_select);

// The flow series of a flow-volume location turned into its running trapezoidal integral
// in place: `n` stored values `dt` seconds apart, 0 at the first (a single value becomes 0).
template <class T>
void integrate_flow_series(std::span<T> v, int n, double dt) {
  n = std::min(n, static_cast<int>(v.size()));
  if (v.empty()) return;
  if (n < 2) {
    v[0] = T(0);
    return;
  }
  for (int k = n - 1; k >= 1; --k)
    v[static_cast<std::size_t>(k)] =
        static_cast<T>((v[static_cast<std::size_t>(k)] + core::at1(v, k)) * dt / 2.0);
  v[0] = T(0);
  for (int k = 1; k < n; ++k) v[static_cast<std::size_t>(k)] += core::at1(v, k);
}

// series[k] holds the stored values of location k (k from 1; series[0] is not read).
// Lines are numbered from 1: lines[m - 1] is line m. Cell locations may have an end index
// of 0 or less replaced by the other end's value.
void write_check_layer_styles(bool during_run, std::vector<PlotLocation>& locations,
                              std::vector<std::vector<double>>& series,
                              const std::vector<PlotLine>& lines, const DomainFrame& domain,
                              const PlotOutputState& state, std::vector<PlotObjectKind>* drawn = nullptr);

}  // namespace kivran::gis_objects
