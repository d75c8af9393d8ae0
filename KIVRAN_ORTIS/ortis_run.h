#pragma once
// Stepping a quadtree model: the four-stage step with its control numbers and repeats, the
// statistics and tracked maxima of every accepted step, the plot-output samples, and the
// screen lines and run statistics the engine reads.

#include <cstdint>

namespace kivran::ortis {

// Advances the model towards tEnd (a negative advanced asks for one accepted step); see
// the interface header for the arguments.
void run_model(double* tEnd, double* plotOutput, double* tLastMaximum, double* advanced, std::int32_t* error);
// The step counters, statistics and totals, and the level of the cell stats[0] (1-based).
void run_stats(std::int32_t* stats, double* out);

// The reductions the run loop and pre-run share.
void evaluate_control_numbers(double dt);
void integrate_model();
// The four derivatives of a step of dt from the current state.
void stage_calc_derivs(double dt);
// Plot-output values of every point into the point table.
void stage_extract_plot_output();

// Seconds as a 4-wide hours field, minutes and seconds, in a buffer the next call reuses.
const char* format_time(double seconds);

}  // namespace kivran::ortis
