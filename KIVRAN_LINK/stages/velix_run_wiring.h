#pragma once
// The grid solver's run wired to the engine: the coupling step and run driver started from
// the run's settings and the time loop's output timers, the library's fields pulled into the
// working domain, map output through the end of run's entry point, and the 1D/2D link
// exchange of the domain's link lists.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid_solver_coupling/velix_run_driver.h"
#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::stages {

// SOLVER_S4C's body: the grid solver's step; the quadtree solver's is not in this build.
void solver_s4c(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done);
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
void velix_maximum_fields();

// The coupling step's 1D/2D exchange over the domain's link lists: the SX flows and HX levels
// pushed; the SX depths pulled into the SX links' levels, distribution depths (and face flows
// under a host) and the HX sources into the HX links' values. Virtual pipe pits and variable Z
// shapes triggered by the 1D network stop the run with ERROR 0090.
void push_velix_links();
void pull_velix_links();

}  // namespace kivran::stages
