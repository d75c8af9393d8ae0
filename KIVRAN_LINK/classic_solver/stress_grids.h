#pragma once
// The pair of external shear-stress grids around the current time: at the start the two
// grids that bracket it, then, as time passes the grid ahead, the grid ahead becomes the
// grid behind and the next one is loaded. The grids are the working domain's (padded, first
// index fastest); the loader fills a pair for a grid index (1-based) and gives its time.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

struct StressGridPair {
  std::span<real> previous_x, previous_y, next_x, next_y;
};
using StressGridLoader = std::function<void(int index, double& time, std::span<real> x, std::span<real> y)>;

// The run's external stress file as the loader: grid `index` turned to the working domain.
StressGridLoader stress_grid_loader(int log_unit);

// initialise: the grid at or before t and the one after it (the first two before the first
// grid time; the last grid held as both after the last time). Otherwise: each time t has
// passed the grid ahead, it moves up; with the new-grid flag set (by that, or by the caller)
// the grid ahead becomes the grid behind and the grid ahead is loaded.
void update_tau_grids(double t, bool initialise, const std::vector<double>& times, StressClock& clock,
                      const StressGridPair& grids, const StressGridLoader& load);

}  // namespace kivran::classic_solver
