#pragma once
// The structure lines on the grid solver: after every exchange their flows below and above
// the structure, the areas and the levels of their HU and HD items from the evaluation
// groups, into the plot output's structure records, where the structure maxima and the
// structure flow series read them at each output time.

#include <vector>

#include "kivran/real.h"

namespace kivran::grid_solver_run {

void update_velix_structures(const std::vector<real>& values, double solver_time_s);
// The last plot-output time reached, once the network has closed its records.
void flush_velix_structures();

void reset_velix_structures();

}  // namespace kivran::grid_solver_run
