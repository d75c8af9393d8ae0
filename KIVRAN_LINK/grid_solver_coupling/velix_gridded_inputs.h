#pragma once
// Gridded rainfall and external shear stress handed to the grid solver library as the run
// goes: each rainfall grid when its interval begins, each stress grid when the run passes
// the one before it. The library holds two stress frames and replaces the earlier one.

#include <cstdint>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

struct GriddedInputState {
  int ni = 0, nj = 0;
  std::vector<real> rain;                 // the rate of the grid in force, m/s, padded grid
  std::vector<real> stu0, stv0, stu1, stv1;  // the stress frames before and after now
  classic_solver::StressClock stress;
  void reset() { *this = GriddedInputState{}; }
};
GriddedInputState& gridded_input_state();

// The grids of a run on a padded grid of ni by nj cells, from the run's rainfall grids and
// stress file (those the coupling run switched on); stress from `start_h`.
void start_velix_gridded_inputs(int ni, int nj, double start_h);

// The rainfall grid of the interval that ends at `time_s` (read for one second before it)
// and the stress frames around it; `both_frames` sends the frame behind as well as the one
// ahead. Moves the coupling run's next rainfall and stress times on. Returns the library's
// last code, after ERROR 2980 for each code that is not 0.
int velix_send_gridded_inputs(double time_s, bool both_frames);

}  // namespace kivran::grid_solver_coupling
