/*
 * Runs the engine's side of a grid solver run from state held in one DriverState and hooks held in
 * one DriverServices. At each call velix_s4b starts the library if that is still to do, reads the
 * output entries, has decide_outputs mark and advance the due ones, and stores them back. When one
 * is due, next_output_time sets the next target before the fields, map and plot hooks run. The
 * call with `done` set adds the closing reports and the maxima. Most hooks may be null and are
 * then skipped, but the pre-run is required.
 */
#include "grid_solver_coupling/velix_run_driver.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/status_log.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "grid_solver_coupling/velix_handover.h"
#include "grid_solver_coupling/velix_results.h"
#include "kivran/module_reset.h"

namespace kivran::grid_solver_coupling {

namespace {
DriverState g_state;
DriverServices g_services;
// Registers the reset during static initialisation; the constant exists only for that side effect.
// The state returns to its defaults, while the installed services stay in place.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

std::string itxt(int v) { return std::string(core::trim(core::int_to_text(v))); }

}  // namespace

DriverState& driver_state() { return g_state; }
DriverServices& driver_services() { return g_services; }

OutputDecision decide_outputs(std::vector<OutputEntry>& entries, double t, double spacing, bool stop, double early) {
  OutputDecision d;
  // The smaller limit wins: with a spacing of 0.5 h and `early` 0.005 h, an entry due at 1.0 h is
  // taken once t passes 0.995 h, not 0.95 h.
  early = std::min(0.1 * spacing, early);
  for (OutputEntry& e : entries) {
    e.write = false;
    if (!e.on) continue;
    // The end test keeps the full tenth of the spacing, so a last output is still due when t lands
    // slightly past `end`. `stop` overrides both tests and the timed flag, but not `on`.
    e.write = (e.next < t + early && e.timed && t - 0.1 * spacing < e.end) || stop;
    if (!e.write) continue;
    d.write = true;
    // The label uses the count before it is advanced: start 1, interval 0.5 and count 2 give 2.0
    // h, and the next time becomes 2.5 h. Working from the count keeps rounding from building up
    // over many outputs.
    d.output_time = std::min(e.count * e.interval + e.start, e.end);
    ++e.count;
    e.next = e.start + e.count * e.interval;
  }
  return d;
}

double next_output_time(const std::vector<OutputEntry>& entries, double end_time) {
  double next = end_time;
  // Relies on the write flags decide_outputs has just set. The small tolerance lets an entry whose
  // next time equals its end still count; one at 3.5 h with an end of 3.0 h does not.
  for (const OutputEntry& e : entries)
    if (e.write && e.next - 1.0e-6 < e.end) next = std::min(next, e.next);
  return next;
}

void velix_read_restart(const std::string& name) {
  const std::string n(core::trim(name));
  both("", false);
  both("Sending restart file: " + n, false);
  CouplingRun& r = coupling_run();
  // The engine keeps hours and the library seconds.
  double time = r.t * 3600.0;
  int ny = 0, nx = 0, err = 0;
  real dt_star = 0;
  // The library call takes a mutable buffer and its length, hence the copy of the trimmed name.
  std::string buf = n;
  // The library's fourth value is whether to take the file's elevations, not its step count.
  solver_exchange().load_restart(buf.data(), &ny, &nx, &time, &dt_star, &g_state.load_elevations, &err, buf.size());
  if (err != 0) {
    core::post_message(1, "ERROR 2671 - Failed to initialise VELIX restart file: " + n,
                       "VELIX\tERROR Code (see velix.klf) = " + itxt(err));
    gis::gisExits();
  }
  both("VELIX Restart file read: " + n, false);
}

void velix_s4b(logical4& stop, logical4& done) {
  DriverState& st = g_state;
  CouplingRun& r = coupling_run();
  SolverRunStats& stats = solver_run_stats();
  const int log = control_passes::run_logs().log_unit;
  // Taken before the output block below moves both times, so it is the interval that leads up to
  // the current target.
  const double spacing = r.next_write_time - st.previous_write_time;
  // The start of the library's run.
  if (!st.started) {
    stats.wall_start = core::wall_clock_seconds();
    // The run-time summary of a grid solver run is its run statistics file.
    if (!st.stats_file.empty()) {
      core::inc_timers().summary_file_name = st.stats_file;
      core::init_run_time_summary(log);
    }
    // The pre-run first: the library takes a restart only into a model that is ready to run.
    const int err = core::need(g_services.pre_run, "The grid solver's pre-run is")();
    if (err != 0) {
      core::post_message(1, "ERROR 2440 - Problem with the VELIX pre-run.",
                         "VELIX\tERROR Code (see velix.klf) = " + itxt(err));
      gis::gisExits();
    }
    if (st.restart_requested) {
      velix_read_restart(st.restart_file);
      both("", false);
      both("Receiving initial restart data from VELIX...", false);
      // The pull follows the load, so the engine's fields hold the restart's state and not the one
      // the pre-run left.
      if (g_services.pull_fields) g_services.pull_fields();
      st.restart_requested = false;
    } else if (g_services.pull_fields) {
      // The start state as the library holds it, for the outputs at the start time.
      g_services.pull_fields();
    }
    // The rainfall and stress grids in force at the start.
    if (r.rain_on || r.stress_on) {
      CouplingStepServices& cs = coupling_step_services();
      core::need(cs.send_gridded_inputs, "Gridded rainfall and stress on the grid solver are")(
          r.start_time * 3600.0, true);
    }
    if (r.mb_on) {
      write_solver_run_stats(0, r.t);
      // The raw figures after the first statistics call become the baseline, set before the second
      // call is made.
      stats.previous = stats.raw;
      stats.c0_at_start = stats.raw[0];
      r.mb_next += r.mb_interval;
      write_solver_run_stats(1, r.start_time);
    } else {
      stats.previous[0] = 0;
    }
    if (g_services.map_output) g_services.map_output(-9.0e29, false);
    st.started = true;
  }
  // The outputs due now and the next output time.
  if (g_services.read_entries) g_services.read_entries(st.entries);
  const OutputDecision out = decide_outputs(st.entries, r.t, spacing, is_true(stop), output_reach(r.guard_step));
  if (out.write) {
    // The old target must be saved before it is replaced: a target of 1.0 h followed by 1.5 h
    // gives the next call a spacing of 0.5 h.
    st.previous_write_time = r.next_write_time;
    r.next_write_time = next_output_time(st.entries, r.end_time);
    st.output_time = out.output_time;
  }
  if (g_services.store_entries) g_services.store_entries(st.entries);
  // The trace the coupling step asks for once.
  if (r.trace_output_timing) {
    both("write_output " + std::string(out.write ? "  T" : "  F"), false);
    both("next_write_time " + core::edit_f(r.next_write_time, 15, 6), false);
    r.trace_output_timing = false;
  }
  ++st.calls;
  // The summary file once at the start when its interval is 0; the status log every call.
  if (r.summary_interval == 0) {
    core::need(coupling_step_services().write_summary_file, "The run's summary file is")("STARTED");
    // Any value other than 0 would end the repeat; without it "STARTED" would be written at every
    // call.
    r.summary_interval = -1;
  }
  core::write_status_log(3);
  // The output block.
  if (out.write) {
    // A stopped run labels its output with the time actually reached, not the entry's scheduled
    // time.
    if (is_true(stop)) st.output_time = r.t;
    both("Writing VELIX Output at: " + std::string(core::trim(core::hours_to_hhmmss(static_cast<real>(st.output_time)))),
         false);
    if (g_services.output_time_fields) g_services.output_time_fields();
    if (g_services.map_output) g_services.map_output(st.output_time, true);
    if (g_services.plot_output) g_services.plot_output(st.output_time, false);
  }
  write_running_summary_if_due(r, r.last_advance);
  // The final call.
  if (is_true(done)) {
    core::write_separator_line(log);
    if (g_services.write_run_times) g_services.write_run_times(log);
    both("", false);
    both("Finished VELIX Solution.", false);
    if (st.gpu && stats.n_devices > 1) {
      // The span must not reach past the loads recorded, even when the device count is larger.
      const int n = std::min(stats.n_devices, static_cast<int>(stats.device_loads.size()));
      both("", false);
      both(velix_workload_balance_line(std::span<const double>(stats.device_loads.data(), static_cast<std::size_t>(n)),
                                       st.device_weights),
           false);
    }
    both("", false);
    both("Closing Computational Time Summary.", false);
    core::IncTimers& timers = core::inc_timers();
    if (timers.summary_unit > 0) core::close_unit(timers.summary_unit);
    both("", false);
    both("Receiving tracked maximums from VELIX Solver.", false);
    // Comes before the maximum fields, which are built from the maxima received here.
    if (g_services.end_of_run_results) g_services.end_of_run_results();
    if (g_services.plot_output) g_services.plot_output(r.end_time, true);
    if (st.maxima && g_services.maximum_fields) {
      both("", false);
      both("Processing maximums from VELIX Solver...", false);
      g_services.maximum_fields();
    }
    both("", false);
    both("Finished processing of VELIX results.", false);
  }
}

}  // namespace kivran::grid_solver_coupling
