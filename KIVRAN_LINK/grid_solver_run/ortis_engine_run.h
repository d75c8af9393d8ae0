#pragma once
// The quadtree solver's run wired to the engine: its stepping stage started from the run's
// settings and the time loop's output timers, the coupling step's quadtree library, the
// gridded inputs and end-of-call pulls of whichever library runs, the nesting level the final
// outputs write, and the tracked maxima.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivran/export.h"
#include "kivran/real.h"
#include "map_output/final_output_writers.h"

namespace kivran::grid_solver_run {

// SOLVER_S4B's body on the quadtree solver.
void ortis_s4b_stage(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a,
                     std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done,
                     std::size_t c_len);

// The library the coupling step advances in this run: the quadtree library on a quadtree run,
// the grid solver library otherwise. Neither library's record is changed.
void select_run_library();
// The quadtree share of the coupled run's start: rainfall and the stepping stage's settings.
void start_ortis_run();
void evaluate_quadtree_po();

// The coupling step's gridded inputs and end-of-call pulls, for the library of the run.
int send_gridded_inputs(double time_s, bool both_frames);
// The 1D/2D link pushes and pulls of the coupling step, for the library of the run.
void push_solver_links();
// The 1D network's record of the run's last time, at the end of a quadtree run.
void close_quadtree_1d_results();
void pull_solver_links();
void end_of_call_pulls();

// The final outputs' nesting level made the working grid.
void select_quadtree_output_level(std::int32_t level);
void ortis_pull_tracked_maximums();
std::int32_t quadtree_zone_cell_count(std::int32_t zone);
// The quadtree's values of a map output type at an output zone's mesh points.
void quadtree_point_values(int type, int zone, bool maximum, bool vector, const map_output::TimePass& pass,
                           std::vector<float>& values, std::vector<float>& vectors);

}  // namespace kivran::grid_solver_run
