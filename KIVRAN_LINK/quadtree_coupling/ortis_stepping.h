#pragma once
// The quadtree run between coupling steps. The stage never advances the model: its first call
// starts the run (run-time summary, restart load, first rainfall grid, first statistics record,
// the map output's preparation); every call decides which map outputs are due now and moves
// the next output time, and when one is due pulls the results, derives the map values and
// writes them; the final call closes the run (pipe network results, plot output, instability
// report, tracked maxima).

#include <cstdint>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "grid_solver_coupling/velix_run_driver.h"
#include "kivran/export.h"
#include "quadtree_coupling/ortis_results_pull.h"

namespace kivran::quadtree_coupling {

struct OrtisStepState {
  bool started = false;
  bool console_window_pending = true;
  int calls = 0;
  double previous_write_time = 0;  // h
  double output_time = 0;          // h, of the call in progress
  bool any_output_due = false;
  std::string current_time_text;
  std::string stats_file;
  bool restart_requested = false, first_domain = true;
  std::string restart_file;
  bool rain_on = false, virtual_pipes = false, tracked_maximums = false;
  bool gpu = false, own_console = true;
  std::vector<int> devices;
  int po_locations = 0, po_capacity = 0, po_times = 0;
  double po_start_h = 0, po_interval_s = 0;
  double wet_dry_depth = 0.002;
  bool verbose = false;
  std::int64_t instabilities = 0;
  OrtisPullSwitches pulls;
  std::vector<grid_solver_coupling::OutputEntry> entries;
  void reset() { *this = OrtisStepState{}; }
};
OrtisStepState& ortis_step_state();

// What the stage reaches above this folder; start-up installs them.
struct OrtisStepServices {
  void (*read_entries)(std::vector<grid_solver_coupling::OutputEntry>& entries) = nullptr;
  void (*store_entries)(const std::vector<grid_solver_coupling::OutputEntry>& entries) = nullptr;
  void (*map_output)(double time, bool write) = nullptr;
  void (*write_run_times)(int unit) = nullptr;
  void (*evaluate_po)() = nullptr;
  void (*pull_maximums)() = nullptr;
  // The 1D network's record of the run's last time, at the end of a run with a network.
  void (*close_1d_results)() = nullptr;
};
OrtisStepServices& ortis_step_services();
KIVRAN_SERVICES(ortis_step_services, read_entries, store_entries, map_output, write_run_times, evaluate_po,
                pull_maximums, close_1d_results)

void ortis_s4b(logical4& stop, logical4& done);

}  // namespace kivran::quadtree_coupling
