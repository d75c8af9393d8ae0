#pragma once
// The point layers written once at the end of a run from what the time loop collected:
// the route cut-off points ("_RCP") and the gauge output ("_GDO").

#include <string>
#include <vector>

#include "geometry_control/kgc_layer_state.h"

namespace kivran::cell_selection {

// The cut-off slot that the route reader fills: one record for both sides.
using RouteCutOffPoint = geometry_control::RouteCutOffRecord;

struct Route {
  std::string name;                       // 40 characters
  std::vector<RouteCutOffPoint> points;   // the recorded points, in order
};

// `max_points` is the run's largest number of cut-off points per route; it scales the
// symbols so that they grow along each route.
void write_rcp_layer(const std::string& path, int log_unit, const std::vector<Route>& routes, int max_points);

struct GaugeOutput {
  bool write = false;
  bool use_zc = false;
  double trigger_level = 0;
  double time = 0;
  double x = 0, y = 0;
};

// `values[g * n + q]` is quantity q of gauge g (n = quantity_names.size()).
void write_trigger_level_layer(const std::string& path, int log_unit, const std::vector<GaugeOutput>& gauges,
                               const std::vector<double>& values, const std::vector<std::string>& quantity_names);

// The symbol size of point k of a route, with `max_points` points per route at most.
int rcp_symbol_size(int k, int max_points);

}  // namespace kivran::cell_selection
