#pragma once
// The grid solver's run wired to the engine: the coupling step and run driver started from
// the run's settings and the time loop's output timers, the library's fields pulled into the
// working domain, map output through the end of run's entry point, and the 1D/2D link
// exchange of the domain's link lists.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "grid_solver_coupling/velix_run_driver.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "run_state/summaries.h"
#include "run_state/velix_output_fields.h"

namespace kivran::grid_solver_run {

// SOLVER_S4C's body: the coupling step of the grid or the quadtree solver.
void solver_s4c(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done);
// The workspace of the stage call in progress, and the coupled run's start at the first.
// A run of the grid solver or the quadtree starts its coupling afresh: a second run in one
// process starts as the first did.
void forget_solver_run();
void velix_s4b_workspace(real* a, std::int32_t* ia, logical4* l, double* d, char* c);
// SOLVER_S4B's body on the grid solver: the run driver's call (the run started at its first).
void velix_s4b_stage(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a,
                     std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done,
                     std::size_t c_len);

// The run driver's services: the output timers read and stored, the map output of a time,
// the library's fields pulled (also at the end of each coupling call), its pre-run, the
// fields of an output time, the plot-output series, and the end of the run's results and
// maxima.
void velix_read_entries(std::vector<grid_solver_coupling::OutputEntry>& entries);
void velix_store_entries(const std::vector<grid_solver_coupling::OutputEntry>& entries);
void velix_map_output(double time, bool write);
void velix_pull_fields();
int velix_pre_run();
void velix_output_time_fields();
void velix_plot_output(double time, bool write);
void velix_end_of_run_results();
// The 1D half of a restart file written at the run's last exchange (grid and quadtree), which
// no later 1D step is left to write.
void write_pending_1d_restart();
void velix_maximum_fields();
// The fast engine's output-time fields, and its stage call's start (the run's at the first).
void fast_engine_output_fields(std::span<const real> levels);
void fast_engine_begin_call(real* a, std::int32_t* ia, logical4* l, double* d, char* c);
void fast_engine_run_clocks(double& clock_h, double& cpu_h);

// The library's run statistics fetched for the summary file: steps, repeated steps, its time
// step, the mass-balance records so far and the whole model's account.
void read_velix_run_stats(bool write, run_state::RunReportData& r);
// The time the run has reached, as the time-step display shows it.
std::string velix_time_text();

// The water levels the operating controls read on the grid solver (domain 1's grid): the
// start levels `h`, then after every exchange the level of each control's cell.
void start_velix_control_levels(std::span<const real> h);
std::span<const real> velix_control_levels();

// The routes' cut-offs after each exchange, from the largest value the library found over
// each route's group and the element where it stands.
void update_velix_groups(const std::vector<real>& values, const std::vector<int>& ints, double solver_time_s);

}  // namespace kivran::grid_solver_run
