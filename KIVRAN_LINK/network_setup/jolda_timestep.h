#pragma once
// The 1D time step reconciled with the 2D time steps after the option pass: for the classic
// scheme a whole number of 1D steps in the smallest and in the largest 2D step, and every 2D
// domain's step a multiple of the 1D step; for the solver libraries a maximum 1D step.

#include <cstdint>
#include <span>

#include "network_reader/jolda_options.h"

namespace kivran::network_setup {

struct TimestepCall {
  std::int32_t solver_select = 1;  // 1 classic; 2 grid, 3 quadtree solver library
  bool gpu_solver = false;         // the fast engine path keeps the step as given
  double specified = -1.0;         // seconds; -1 when the control files gave none
  double smallest_2d = 0.0;        // also the solver libraries' starting 2D step
  double largest_2d = 0.0;
  std::span<const double> domain_timesteps;
  std::int32_t link_iterations = 1;  // "Number 2D2D Link Iterations"
  network_reader::DefaultsLevel level;
};

struct TimestepResult {
  double timestep = -1.0;
  std::int32_t iterations = 1;  // 1D steps in the largest 2D step
};

// The number of 1D steps in `span`: the whole part of the quotient, or one more when the
// remainder is not negligible.
std::int32_t whole_steps(double span, double step);

// Writes its echo and warnings; ERROR 1299 for each 2D domain whose step is not a multiple
// of the 1D step, then the run ends.
TimestepResult reconcile_1d_timestep(const TimestepCall& call);

}  // namespace kivran::network_setup
