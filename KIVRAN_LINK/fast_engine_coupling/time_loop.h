#pragma once
// The fast engine's run: each call writes the map output due now, runs the GPU library on
// to the next output time and pulls its levels, depths and velocities back into the
// domain's fields. The workspace side (output slots, map writers, summaries) is reached
// through the services below, installed by the stages.

#include <cstdint>
#include <span>
#include <vector>

#include "core/service_records.h"
#include "fast_engine_coupling/finalise.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "grid_solver_coupling/velix_run_driver.h"
#include "kivran/real.h"

namespace kivran::fast_engine_coupling {

struct FastLoopServices {
  void (*read_entries)(std::vector<grid_solver_coupling::OutputEntry>& entries) = nullptr;
  void (*store_entries)(const std::vector<grid_solver_coupling::OutputEntry>& entries) = nullptr;
  // The output arrays from the pulled fields (wet flags, levels, velocities): `levels` the
  // pulled water levels, which also become the domain's own.
  void (*prepare_output)(std::span<const real> levels) = nullptr;
  void (*map_output)(double time, bool write) = nullptr;
  // The stage call's workspace, and at the first call the run's start: the time loop's
  // output targets and end time into the loop state.
  void (*begin_call)(real* a, std::int32_t* ia, logical4* l, double* d, char* c) = nullptr;
  // The wall-clock time since the run's start and the process's CPU time, in hours.
  void (*run_clocks)(double& clock_h, double& cpu_h) = nullptr;
};
FastLoopServices& fast_loop_services();
KIVRAN_SERVICES(fast_loop_services, read_entries, store_entries, prepare_output, map_output, begin_call, run_clocks)

// What lives from the first call to the end of the run.
struct FastLoopState {
  bool pre_run_done = false;
  double run_to = 0, previous_run_to = 0;           // s
  double previous_target = 0, next_target = 0;      // h
  double end_time = 0, end_margin = 0;              // h
  double last_maxima_change = 0;                    // h
  double run_volume = 0;
  double end_after_maxima = 0;                      // h; 0 or less: off
  bool maxima_cutoff = false;
  double cutoff_time = 0;
  std::vector<grid_solver_coupling::OutputEntry> entries;
  std::vector<real> po_values;
  OutputArrays output;  // the output arrays of the last output time
  std::vector<real> infiltration;  // three layers of the padded grid, with soils on
  // With rainfall rate or total maps asked for: the gridded rainfall rate of the last segment
  // (m/s) and the rainfall total (m), each a layer of the padded grid.
  std::vector<real> rain_layers;
  // The console window and title are set up once, at the first call, where the run has a
  // console of its own.
  bool title_pending = true, own_console = true;
  void reset() { *this = FastLoopState{}; }
};
FastLoopState& fast_loop_state();

// The corner beds about each cell of a variable Z shape, from the pulled cell beds: each
// corner the mean of its four cells, a cell outside the active window replaced by its
// neighbour inside it. A shape record without a cell is passed over.
void corner_update(const grid_solver_coupling::VelixDomain& d);

// One call: `t` the model time (hours) in and out. False when the run must stop.
void fast_engine_step(grid_solver_coupling::VelixModel& m, double& t, bool& stop, bool done);

// The export bodies: the model gathered and handed over; one call of the run.
void medrak_initialise(real* a, std::int32_t* ia, logical4* l, double* d, char* c);
void medrak_s4(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done);

}  // namespace kivran::fast_engine_coupling
