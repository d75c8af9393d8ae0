#pragma once
// The time loop around the half steps: run start (KIVRAN_S4A) turns the settings into the
// clock and every output timer and brings each domain to its start state; each step's start
// (KIVRAN_S4B, step_start.h) keeps the status files, schedules map output, watches the gauge
// levels, tracks the mass balance, shows the progress line and dispatches the step's outputs;
// the end of the loop (KIVRAN_S4D) reports how the run ended. SOLVER_S4B hands each step of
// the external solvers to their coupling.
//
// Work of parts of the engine that run start and the step reach but do not own goes through
// the entry points of TimeLoopServices; one that is missing ends the run with a numbered
// message when a model needs it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/end_of_run.h"
#include "stages/setup_s3.h"
#include "run_state/time_loop_state.h"

namespace kivran::stages {

// What run start and the step reach through a pointer: the external solvers' step stages,
// which a test may replace with a stand-in (the grid solver's own from the start and after
// reset_time_loop_services), and the entry points of what no build has yet, which stay empty.
// The map output is the end of run's entry point (end_of_run_services().write_map_output).
struct TimeLoopServices {
  // The start-of-step stages of the grid and quadtree solver couplings.
  void (*velix_s4b)(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a,
                    std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done,
                    std::size_t c_len) = nullptr;
  decltype(velix_s4b) ortis_s4b = nullptr;
};
TimeLoopServices& time_loop_services();
KIVRAN_SERVICES(time_loop_services, velix_s4b, ortis_s4b)
void reset_time_loop_services();

// The run's mass-balance series for the summary file (none before the loop started): the
// classic time loop's, or on the grid solver its run statistics' (volume error in place of ddV).
run_state::MassBalanceSeries run_mass_balance_series();
// Rewrites the summary file with a status word, the run's series and its time as now.
void write_run_summary(std::string_view status);

// Run start. Returns the current time, the loop end and the half-step pairs per step.
void kivran_s4a(real& t, real& t_end, std::int32_t& n_sub, const run_state::Workspace5& w);

// The end of the loop: why it ended, the forced map output, the steps and negative depths
// and the CPU time.
void kivran_s4d(const run_state::WorkspaceRefs& w);

// One step of the external solvers' loop, handed to their coupling.
void solver_s4b(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, const run_state::WorkspaceRefs& w,
                logical4* stop, logical4* done);

// The slots of every zone from the zones' settings (run start's step 6); returns the
// smallest interval (h) and the earliest next time.
void start_output_slots(run_state::TimeLoop& loop, double t0, double t_end, double min_step_s);

// The end of a run (hours) with the guard of its scheme, the main program's loop end and the
// step: `courant` is the classic scheme's Courant target (adaptive above 0.00001) or the
// fast engine's (steps of a tenth from 0.0001).
struct LoopEnd {
  double end_time = 0, loop_end = 0, step_hours = 0;
};
LoopEnd loop_end_of(run_state::LoopScheme scheme, double t_end, double dt_h0, double courant, double po_interval_h,
                    double smallest_map_h);


}  // namespace kivran::stages
