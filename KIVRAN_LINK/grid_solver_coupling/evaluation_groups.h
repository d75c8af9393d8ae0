#pragma once
// Results derived from the evaluation groups after every 1D/2D exchange: the reporting
// locations (points, lines, regions), the structure groups and the route cut-off points.

#include <array>
#include <vector>

#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

inline constexpr double kNoRlValue = -99999.0;

struct RlPoint {
  int link = 0;  // <= 0: driven by its group; > 0: the RL line whose value it captures
  int group = 0;
  int new_max = 0, new_max_capture = 0;
  double value = 0;
  double maximum = 0, time_of_maximum = 0;
  bool has_maximum = false;  // the first value starts the maximum, so levels below datum count
  double largest_change = 0, time_of_largest_change = 0;
  double captured = 0, captured_copy = 0;
};

// Lines and regions accumulate from kNoRlValue.
struct RlAccumulator {
  int link = 0;  // > 0: the RL point whose value it captures
  int group = 0;
  int new_max = 0;
  double value = kNoRlValue, last_value = 0;
  double maximum = 0, time_of_maximum = 0;
  bool has_maximum = false;
  double largest_change = 0, time_of_largest_change = 0;
  double largest_change_out = 0, time_of_largest_change_out = 0;
  double captured = 0, captured_copy = 0;
};

struct ReportingLocations {
  std::vector<RlPoint> points;
  std::vector<RlAccumulator> lines, regions;
  bool change_tracking = false;  // the 1D output's change-tracking mode is above 1
};

struct StructureGroup {
  bool reset = false;
  std::array<double, 4> acc{}, acc_at_max{};
  int i_total_a = 0, i_part_a = 0, i_total_b = 0, i_part_b = 0, i_value = 0, i_companion = 0;
  double value = 0, companion = 0, maximum = -1e37, companion_at_max = 0, time_of_maximum = 0;
};

struct RoutePoint {
  double cut_off = 0, first_time = 0, last_time = 0, duration = 0, x = 0, y = 0;
  bool cut = false;
};
struct RouteElement {
  int i = 0, j = 0, kind = 0;  // kind 2 cell, 3 u face, 4 v face
};
struct Route {
  int group = 0;
  std::vector<RoutePoint> points;
  std::vector<RouteElement> elements;  // 1-based by the group's integer
};
// The domain's placement for the locations of route elements.
struct RouteGrid {
  double x0 = 0, y0 = 0, cos_a = 1, sin_a = 0, dx = 1, dy = 1;
};
struct Routes {
  std::vector<Route> routes;
  RouteGrid grid;
  bool started = false;
  double previous_hours = 0;
};

// `gv` and `gi` are 1-based by group (element 0 unused is not assumed: gv[g - 1]).
void update_reporting_locations(ReportingLocations& rl, const std::vector<real>& gv, double solver_time_s);
void update_structure_groups(std::vector<StructureGroup>& groups, const std::vector<real>& gv, double solver_time_s);
void update_route_cutoffs(Routes& routes, const std::vector<real>& gv, const std::vector<int>& gi,
                          double solver_time_s, double start_time_h);

}  // namespace kivran::grid_solver_coupling
