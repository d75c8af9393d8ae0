#pragma once
// SOLVER_S4C on the grid solver: one turn of the external solvers' loop. The library runs to
// the next output or event time, directly or through 1D/2D exchanges (push, up to ten
// accepted steps or one, pull, the 1D sub-steps, the evaluation groups); then the fields are
// pulled back, restart files written and the pause, interrupt and end-after-maximum
// requests raised.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

// Module data of the coupled run (hours "h", seconds "s").
struct CouplingRun {
  double t = 0;                // h, the engine's clock
  double solver_time = 0;      // s, the library's clock as the engine knows it
  double target = 0;           // s, this call's target
  double next_write_time = 0;  // h
  double start_time = 0, end_time = 0, guard_step = 0;  // h
  double time_step_2d = 1, time_step_1d = 1;           // s
  double exchange_advance = 0;  // s, the advance of the exchange just run (the network steps over it)
  bool has_1d = false, host = false;
  int eval_groups = 0;
  int sync_1d = 2;  // 1 every 2D step, 2 maximise the 1D step
  int max_steps_per_exchange = 10;
  bool has_hx = false, has_varz_1d = false, has_pits = false;
  // Events that limit the target.
  bool rain_on = false;
  double next_rain = 0;  // h
  bool stress_on = false;
  double stress_time = 0;  // h, the later of the two grids in use
  // Times at which the engine samples the pulled fields itself (its long profiles): the
  // library stops at each so that the samples are of that time.
  bool sample_times_on = false;
  double next_sample = 0, sample_interval = 0;  // h
  bool restart_on = false;
  double restart_time = 0, restart_interval = 0;  // h
  bool restart_include_time = true;
  std::string restart_base, restart_2d, restart_1d;
  bool restart_1d_request = false;
  bool pause_on = false, pause_request = false;
  double next_pause = 0, pause_interval = 0;  // h
  double eam_period = 0, eam_start = 0, last_max_rise = 0, termination_time = 0;  // h
  bool terminated = false;
  bool mb_on = false;
  double mb_next = 0, mb_interval = 0;  // h
  bool interrupt = false;
  int summary_interval = 0;
  std::int64_t last_summary_second = 0;
  double last_advance = 0;  // s
  // Negative depths: this exchange's SX count, its largest value and total, the 1D step's largest.
  int neg_sx = 0, neg_sx_total = 0;
  bool trace_output_timing = false;
  int stalled_calls = 0;  // calls in a row that could not advance the run
  std::vector<double> po_values;  // the library's plot-output series
  // The library's plot-output rows: one per table entry, then a depth row for each entry that
  // reads a cell's level (po_depth_rows[p - 1], 0-based; -1 for the others), so that a level is
  // wet or dry over the bed of its own time.
  int po_rows = 0;
  std::vector<int> po_depth_rows;
  // After those, a level row and a depth row for every cell of each line of cells that
  // reports a mean level or depth (po_line_rows[p - 1]; empty for the other entries).
  std::vector<std::vector<std::pair<int, int>>> po_line_rows;
  // Then a flux row for every face of each line that reports a flow: (row, factor).
  std::vector<std::vector<std::pair<int, real>>> po_face_rows;
  std::vector<real> group_values;
  std::vector<int> group_ints;
  std::vector<bool> new_2d;  // per domain
  std::vector<double> weights_2d;
  int n_domains = 1;
  void reset() { *this = CouplingRun{}; }
};
CouplingRun& coupling_run();

// Entry points of the subsystems the step reaches above this one, installed at start-up, and
// the step's own prompt and run-time line (a test may stand in for any). A model that needs a
// missing one ends with a numbered message.
struct CouplingStepServices {
  // The 1D network's step: the three mode switches, dt (s), the restart request with its name
  // and the time of the last 2D restart (h); returns 1 when the network became unstable.
  int (*jolda_step)(bool m1, bool m2, bool m3, double dt, bool restart_request, const std::string& name_1d,
                    double last_restart) = nullptr;
  // The SX, HX and variable-Z pushes and the SX, HX and pipe pulls of the engine's link tables.
  void (*push_links)() = nullptr;
  void (*pull_links)() = nullptr;
  // Gridded rainfall and stress for a time (s); returns the library's last code.
  int (*send_gridded_inputs)(double time_s, bool both_frames) = nullptr;
  // The reporting locations, structure groups and route cut-offs from the group values.
  void (*update_groups)(const std::vector<real>& values, const std::vector<int>& ints, double solver_time_s) = nullptr;
  // The fields pulled into the working domain at the end of the call.
  void (*end_of_call_pulls)() = nullptr;
  // Rewrites the run's summary file (.ksf) with a status word ("STARTED", "RUNNING").
  void (*write_summary_file)(std::string_view status) = nullptr;
  void (*pause_prompt)() = nullptr;
  void (*write_run_time_line)(double since_start, double wall_1d, double wall_2d) = nullptr;
  // The current time text of the time-step display.
  std::string (*time_text)() = nullptr;
  // Back to this folder's own (the pause prompt and the run-time line), the others unset.
  void reset();
};
CouplingStepServices& coupling_step_services();
KIVRAN_SERVICES(coupling_step_services, jolda_step, push_links, pull_links, send_gridded_inputs,
                update_groups, end_of_call_pulls, write_summary_file, pause_prompt, write_run_time_line,
                time_text)

// The restart names of time t (h) from the base name: "krf/" under its folder, the time in
// the name unless the names overwrite.
void build_restart_names(CouplingRun& r, double t);

// Rewrites the summary file with status "RUNNING" when the summary interval (wall-clock
// seconds) is positive and more than that has passed since the last one; `advance` (s) is the
// last advance the file reports.
void write_running_summary_if_due(CouplingRun& r, double advance);

// Runs the library to r.target from r.solver_time with `advance` (s; negative: one step).
// A non-zero code writes ERROR 2980 with the code. Returns the code.
int velix_run_to_time(CouplingRun& r, double& advance);
// Writes the library's restart file; a failure ends the run with ERROR 2670.
void velix_write_restart(const std::string& name);

// The body of SOLVER_S4C for the grid solver. `t` is the caller's time argument.
void solver_s4c(double& t, real* a, std::int32_t* ia, logical4* l, double* d, logical4& stop, logical4& done);

}  // namespace kivran::grid_solver_coupling
