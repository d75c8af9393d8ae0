#pragma once
// Evaluation groups of a quadtree model: the element lists whose quantities the solver
// library reduces to one number each (the level at a reporting point, the flow across a
// reporting line, the volume in a reporting region, the flows, areas and levels of a
// structure line, the worst value along a tracked route). Each group is handed to the
// library in turn and its number written back into the record that asked for it.

#include <cstdint>
#include <vector>

namespace kivran::quadtree_coupling {

// The library's call (point count, reduction 1 sum 2 mean 3 maximum 4 minimum, elements,
// weights, reference levels, layer levels and factors (3 per point), quantity codes, error).
using AddEvaluationGroup = void (*)(std::int32_t* n, std::int32_t* reduction, std::int32_t* elements,
                                    double* weights, double* references, double* layer_levels,
                                    double* layer_factors, std::int32_t* codes, std::int32_t* error);

// A structure line's record: its level locations (object and type slot, 1-based; below 1
// none) and the six groups it gets.
struct QtStructureGroups {
  int upstream_object = -1, upstream_slot = -1, downstream_object = -1, downstream_slot = -1;
  int flow = 0, upstream = 0, downstream = 0, layered_flow = 0, flow_area = 0, layered_flow_area = 0;
};

// A tracked route: cut-off type 1 depth, 2 hazard, 3 velocity, 4 energy; elements at their
// padded row and column (the first real cell is 3) on their level, kind 1 corner, 2 cell,
// 3 u-face, 4 v-face, with the route's elevation there.
struct QtRouteElement {
  int row = 0, col = 0, level = 1, kind = 2;
  double elevation = 0;
};
struct QtRoute {
  int cutoff_type = 1;
  int group = 0;
  std::vector<QtRouteElement> elements;
};

struct QtGroupTables {
  std::vector<int> rl_points, rl_lines, rl_regions;  // group of each reporting location
  std::vector<QtStructureGroups> structures;         // by a structure-flow line's record
  std::vector<QtRoute> routes;
};

// Sends every group; returns the number sent (the evaluation group count).
int send_qt_evaluation_groups(int log_unit, QtGroupTables& tables, AddEvaluationGroup add);

}  // namespace kivran::quadtree_coupling
