/*
 * Does what a quadtree run needs at one coupling time: decides whether an output is due, writes
 * it, and closes the run when done is set. The first call also starts the clock, loads a restart,
 * sends the first rainfall and writes the opening map output, all before the output decision.
 * State is kept in g_state and in the shared coupling run, whose next output time is moved on
 * here. Other work goes through g_services, where some entries may be left empty and others are
 * demanded by core::need.
 */
#include "quadtree_coupling/ortis_stepping.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "kivran/module_reset.h"
#include "quadtree_coupling/ortis_rain_grid.h"
#include "quadtree_coupling/ortis_run_end.h"
#include "quadtree_coupling/ortis_virtual_pipes.h"

namespace kivran::quadtree_coupling {

namespace gsc = kivran::grid_solver_coupling;

namespace {
OrtisStepState g_state;
OrtisStepServices g_services;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_state.reset();
  g_services = OrtisStepServices{};
});

constexpr int kConsoleWidth = 70;
constexpr double kInitialOutput = -9.0e29;

void both(int log, const std::string& text) { core::write_console_and_log(log, text); }
std::string itxt(std::int64_t v) { return core::trimmed_int(v); }
std::string hms(double hours) { return core::trimmed(core::hours_to_hhmmss(static_cast<real>(hours))); }

// Counted from program start-up, whereas the clock time in the output message counts from the
// first call of ortis_s4b.
std::clock_t g_cpu_start = std::clock();
double cpu_seconds() { return static_cast<double>(std::clock() - g_cpu_start) / CLOCKS_PER_SEC; }
}  // namespace

OrtisStepState& ortis_step_state() { return g_state; }
OrtisStepServices& ortis_step_services() { return g_services; }

// The two flags act separately: stop enters the output decision and sets the time of that output,
// while done starts the closing work.
void ortis_s4b(logical4& stop, logical4& done) {
  OrtisStepState& st = g_state;
  gsc::CouplingRun& r = gsc::coupling_run();
  gsc::SolverRunStats& stats = gsc::solver_run_stats();
  const int log = control_passes::run_logs().log_unit;
  st.current_time_text = core::hours_to_hhmmss(static_cast<real>(r.t));
  st.any_output_due = false;
  // Taken before the decision below moves both times on.
  const double spacing = r.next_write_time - st.previous_write_time;

  if (st.console_window_pending && st.own_console) {
    core::set_console_window(0, 0, 40, kConsoleWidth);
    st.console_window_pending = false;
    if (st.gpu) {
      std::string devices = "   GPU Devices: ";
      for (std::size_t k = 0; k < st.devices.size(); ++k) devices += (k ? " " : "") + itxt(st.devices[k]);
      if (core::set_console_title(core::trimmed(devices)))
        core::console_line("WARNING 0620 - Issue setting console title. Please contact " + std::string(core::kSupportContact) + ".");
    }
  }

  if (!st.started) {
    stats.wall_start = core::wall_clock_seconds();
    if (!st.stats_file.empty()) {
      core::inc_timers().summary_file_name = core::path_native_separators(st.stats_file);
      core::init_run_time_summary(log);
    }
    // Loaded ahead of the rainfall, the statistics and the opening map output, so that these
    // follow the restarted state. Clearing the request keeps the file from being loaded twice.
    if (st.restart_requested && st.first_domain) {
      ortis_load_restart(st.restart_file, r.t, log);
      st.restart_requested = false;
    }
    if (st.rain_on) {
      gsc::CouplingStepServices& cs = gsc::coupling_step_services();
      core::need(cs.send_gridded_inputs, "Gridded rainfall on the quadtree is")(r.start_time * 3600.0, true);
    }
    if (r.mb_on) {
      // The statistics are fetched first because the next two lines keep stats.raw as the run's
      // starting values.
      gsc::write_solver_run_stats(0, r.t);
      stats.previous = stats.raw;
      stats.c0_at_start = stats.raw[0];
      r.mb_next += r.mb_interval;
      gsc::write_solver_run_stats(1, r.start_time);
    } else {
      stats.previous[0] = 0;
    }
    if (g_services.map_output) g_services.map_output(kInitialOutput, false);
    st.started = true;
  }

  // The outputs due now and the next output time.
  if (g_services.read_entries) g_services.read_entries(st.entries);
  const gsc::OutputDecision out = gsc::decide_outputs(st.entries, r.t, spacing, is_true(stop), gsc::output_reach(r.guard_step));
  st.any_output_due = out.write;
  if (out.write) {
    // The old next time is saved before it is overwritten; in the other order the spacing at the
    // next call would come out as zero.
    st.previous_write_time = r.next_write_time;
    r.next_write_time = gsc::next_output_time(st.entries, r.end_time);
    st.output_time = out.output_time;
  }
  if (g_services.store_entries) g_services.store_entries(st.entries);
  ++st.calls;

  if (st.any_output_due) {
    // A stopping run labels its output with the time it has reached, not the scheduled one.
    if (is_true(stop)) st.output_time = r.t;
    const double clock_h = (core::wall_clock_seconds() - stats.wall_start) / 3600.0;
    both(log, "Writing Quadtree Output at: " + hms(st.output_time) + "  Clock: " + hms(clock_h) + "  CPU: " +
                  hms(cpu_seconds() / 3600.0));
    ortis_pull_results(log, st.verbose, st.pulls);
    ortis_map_output_values(log, st.wet_dry_depth, st.pulls);
    if (g_services.map_output) g_services.map_output(st.output_time, true);
  }

  // Tested after the output block, so a call that has an output due and done set writes that
  // output before closing.
  if (is_true(done)) {
    core::write_separator_line(log);
    if (g_services.write_run_times) g_services.write_run_times(log);
    both(log, "");
    both(log, "Finished Quadtree Solution.");
    both(log, "Closing Computational Time Summary..");
    core::IncTimers& timers = core::inc_timers();
    if (timers.summary_unit > 0) core::close_unit(timers.summary_unit);
    if (r.has_1d) core::need(g_services.close_1d_results, "The 1D results of a quadtree run are")();
    if (st.virtual_pipes) ortis_pull_pipe_flow_data(log);
    if (st.po_locations > 0) {
      // Both ends of the span count as output times. With 2 h to the end less the guard step, a
      // start at 1 h and an interval of 600 s, the span is 3600.01 s, which truncates to 6
      // intervals and gives 7 times. The added 0.01 s keeps rounding just below a whole interval
      // from losing the last time. An interval of zero gives one time, and po_capacity caps the
      // result.
      const double span = (r.end_time - r.guard_step - st.po_start_h) * 3600.0 + 0.01;
      const int n = st.po_interval_s > 0 ? static_cast<int>(std::trunc(span / st.po_interval_s)) + 1 : 1;
      st.po_times = std::min(st.po_capacity, n);
      both(log, "");
      both(log, "Processing Quadtree PO.  Number of Quadtree PO times = " + itxt(st.po_times) + " (" +
                    itxt(st.po_capacity) + ")");
      core::need(g_services.evaluate_po, "The quadtree plot-output evaluation is")();
    }
    st.instabilities = ortis_instability_report(log);
    // The maxima arrive after the last regular pull, so the wet flags and corner values are
    // derived once more.
    if (st.tracked_maximums && g_services.pull_maximums) {
      g_services.pull_maximums();
      ortis_map_output_values(log, st.wet_dry_depth, st.pulls);
    }
    both(log, "");
    both(log, "Finished processing of Quadtree results.");
  }
}

}  // namespace kivran::quadtree_coupling
