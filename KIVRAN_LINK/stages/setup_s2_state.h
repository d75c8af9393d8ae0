#pragma once
// What set-up stage s2 leaves behind for the later stages: each domain's grid, counts and
// layout inputs, the workspace offsets and the map output grid.

#include <cstdint>
#include <vector>

#include "stages/dimension_pass.h"
#include "stages/sizing_scans.h"
#include "stages/workspace.h"
#include "stages/workspace_map_grid.h"

namespace kivran::stages {

struct SetupS2State {
  std::vector<DomainGrid> grids;
  std::vector<DomainCounts> counts;
  std::vector<DomainLayoutInputs> inputs;
  WorkspaceLayout layout;
  MapGrid map_grid;
  std::int64_t total_2d_cells = 0;
  // "RC" map output along the routes: 0 none, 1 values, 2 values and maxima.
  std::int32_t route_output_mode = 0;
  void reset() { *this = SetupS2State{}; }
};
SetupS2State& setup_s2_state();

}  // namespace kivran::stages
