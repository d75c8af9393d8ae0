#include "classic_solver/stress_grids.h"

#include <algorithm>

#include "gridded_inputs/stress_input.h"

namespace kivran::classic_solver {

StressGridLoader stress_grid_loader(int log_unit) {
  return [log_unit](int index, double& time, std::span<real> x, std::span<real> y) {
    real at = 0;
    gridded_inputs::stress_set_tau(log_unit, index, at, x, y);
    time = static_cast<double>(at);
  };
}

void update_tau_grids(double t, bool initialise, const std::vector<double>& times, StressClock& clock,
                      const StressGridPair& grids, const StressGridLoader& load) {
  const int n = static_cast<int>(times.size());
  if (n < 1) return;
  auto time_of = [&](int k) { return times[static_cast<std::size_t>(k - 1)]; };
  if (initialise) {
    // The grid behind is the last one at or before t, so t lies between the pair; a start
    // after the last grid holds that grid rather than ask for one that does not exist.
    int behind = 1;
    while (behind < n && time_of(behind + 1) <= t) ++behind;
    const int ahead = std::min(behind + 1, n);
    clock.new_grid = true;
    load(behind, clock.previous_time, grids.previous_x, grids.previous_y);
    clock.index = ahead;
    load(ahead, clock.next_time, grids.next_x, grids.next_y);
    return;
  }
  int k = std::min(clock.index, n);
  while (t > time_of(k) && k < n) {
    ++k;
    clock.new_grid = true;
  }
  if (!clock.new_grid) return;
  clock.previous_time = clock.next_time;
  std::copy(grids.next_x.begin(), grids.next_x.end(), grids.previous_x.begin());
  std::copy(grids.next_y.begin(), grids.next_y.end(), grids.previous_y.begin());
  clock.index = k;
  load(k, clock.next_time, grids.next_x, grids.next_y);
}

}  // namespace kivran::classic_solver
