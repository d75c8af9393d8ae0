#pragma once
// The grid solver's run wired to the engine: the coupling step and run driver started from
// the run's settings and the time loop's output timers, the library's fields pulled into the
// working domain, map output through the end of run's entry point.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::stages {

void install_velix_run();

// The fields of the map output types that the grid solver library keeps, as pulled at the
// last output time: rainfall rate (m/s) and total (m) in two planes, the smallest time step,
// the cumulative material loss; empty when the type is not written.
struct VelixOutputFields {
  std::vector<real> rain, min_dt, cml;
};
const VelixOutputFields& velix_output_fields();
// SOLVER_S4C's body: the grid solver's step; the quadtree solver's is not in this build.
void solver_s4c(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done);

}  // namespace kivran::stages
