#pragma once
// VELIX_S4B: the engine's side of a grid solver run between coupling steps. The first call
// starts the library's run (pre-run, restart load, first gridded inputs and statistics);
// every call writes the outputs that are due and moves the next output time; the final call
// reports the run and gathers the library's end-of-run results.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"

namespace kivran::grid_solver_coupling {

// One output type of one zone.
struct OutputEntry {
  bool on = false, timed = false;
  double start = 0, end = 0, interval = 0, next = 0;  // h
  int count = 0;
  bool write = false;
};

struct OutputDecision {
  bool write = false;
  double output_time = 0;  // h, the label of the last entry written
};
// Marks the entries due at t (or every entry that is on when `stop`), advancing their counts
// and next times. An entry is due a tenth of the output spacing early at most, and no more
// than `early` (h): a run that stops short of an output time for an earlier event (a
// mass-balance record, a rainfall grid) writes no output of a later time.
OutputDecision decide_outputs(std::vector<OutputEntry>& entries, double t, double spacing, bool stop,
                              double early = std::numeric_limits<double>::infinity());
// How early a run that reaches its targets within a rounding takes an output as due: half
// its guard step, and never less than a rounding of the time reached.
inline double output_reach(double guard_step) { return std::max(0.5 * guard_step, 1.0e-5); }
// The earliest next time of the entries written at this call that have not passed their end;
// the end time when none.
double next_output_time(const std::vector<OutputEntry>& entries, double end_time);

struct DriverState {
  bool started = false;
  int calls = 0;
  double previous_write_time = 0;
  double output_time = 0;
  std::string stats_file;
  bool restart_requested = false;
  std::string restart_file;
  int load_elevations = 0;  // the restart load's flag: 1 takes the file's elevations
  bool maxima = false;      // some zone writes maxima
  bool gpu = false;         // the library ran on GPU devices
  std::vector<double> device_weights;  // the split the run used, one per device
  std::vector<OutputEntry> entries;
  void reset() { *this = DriverState{}; }
};
DriverState& driver_state();

// What the driver reaches of the engine above this subsystem; start-up installs them.
struct DriverServices {
  void (*read_entries)(std::vector<OutputEntry>& entries) = nullptr;
  void (*store_entries)(const std::vector<OutputEntry>& entries) = nullptr;
  void (*map_output)(double time, bool write) = nullptr;
  // The working domain's bed elevations (sign reversed), levels, velocities and wet flags
  // pulled from the library.
  void (*pull_fields)() = nullptr;
  // The library's pre-run with the working domain's elevations; returns its code.
  int (*pre_run)() = nullptr;
  void (*output_time_fields)() = nullptr;
  void (*plot_output)(double output_time, bool final_call) = nullptr;
  void (*end_of_run_results)() = nullptr;
  // The maximum fields of each domain from the maxima the end of the run received.
  void (*maximum_fields)() = nullptr;
  void (*write_run_times)(int unit) = nullptr;
};
DriverServices& driver_services();
KIVRAN_SERVICES(driver_services, read_entries, store_entries, map_output, pull_fields, pre_run,
                output_time_fields, plot_output, end_of_run_results, maximum_fields, write_run_times)

// Reads the library's restart file into the run (its grid size, time and step); a file the
// library refuses ends the run with ERROR 2671.
void velix_read_restart(const std::string& name);

void velix_s4b(logical4& stop, logical4& done);

}  // namespace kivran::grid_solver_coupling
