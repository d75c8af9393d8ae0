#pragma once
// The grids of the map output that set-up lays out and the run's map output reads.

#include <vector>

#include "gridded_inputs/grid_factors.h"
#include "gridded_inputs/hr_grids.h"

namespace kivran::run_state {

// Zone 0's interpolation factors and every zone's high-resolution grid, once set up.
gridded_inputs::GridFactors& grid_output_factors();
std::vector<gridded_inputs::HrZoneGrid>& hr_zone_grids();

}  // namespace kivran::run_state
