#pragma once
// What set-up stage s2 leaves behind for the later stages: each domain's grid, counts and
// layout inputs, the workspace offsets and the map output grid.

#include <array>
#include <cstdint>
#include <vector>

#include "run_state/domain_grid.h"
#include "run_state/scan_counts.h"
#include "run_state/workspace.h"
#include "run_state/workspace_map_grid.h"

namespace kivran::run_state {

struct SetupS2State {
  std::vector<DomainGrid> grids;
  std::vector<DomainCounts> counts;
  std::vector<DomainLayoutInputs> inputs;
  WorkspaceLayout layout;
  MapGrid map_grid;
  std::int64_t total_2d_cells = 0;
  // "RC" map output along the routes: 0 none, 1 values, 2 values and maxima.
  std::int32_t route_output_mode = 0;
  // Per domain, the cells of a nested domain that lie under its parent's linked cells (0 for
  // a top-level domain): what the sub-domain pre-processing worked out.
  std::vector<std::int64_t> linked_cells;
  // Files the stage opens for the run's output: the plot-output time series (when the model
  // has plot or long-profile output), the wind and wave records (when wind output is asked
  // for and the model has something to write there) and the three supplementary files named
  // by then. 0: not open.
  int time_series_unit = 0;
  bool wind_output = false;
  int wind_unit = 0;
  std::array<int, 3> supplementary_units{};
  void reset() { *this = SetupS2State{}; }
};
SetupS2State& setup_s2_state();

}  // namespace kivran::run_state
