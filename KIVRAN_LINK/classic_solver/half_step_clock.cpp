/*
 * Keeps the run's time in hours from steps given in seconds, and decides when to pause, write
 * restarts and end. After the start, each half step runs a pending pause, advances the time by one
 * of the two clocks, then tests for the end; restart and pause tests follow the sweeps and act on
 * the time reached.
 */
#include "classic_solver/half_step_clock.h"

#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/prompts.h"

namespace kivran::classic_solver {

void start_clock(HalfStepClock& c, const ClockSettings& s) {
  c = HalfStepClock{};
  c.s = s;
  c.model_time = s.start_time;
  c.reported_time = s.start_time;
  c.time_step_hours = static_cast<real>(s.min_time_step / 3600.0);
  update_time_text(c);
}

void pending_pause(HalfStepClock& c, int log_unit) {
  if (!c.pause_now) return;
  std::string field = core::format_fixed(c.model_time, 3);
  field = field.size() > 12 ? std::string(12, '*') : std::string(12 - field.size(), ' ') + field;
  const std::string line = "Creating a simulation pause at time " + field;
  core::write_console_and_log(log_unit, line);
  core::pause_simulation();
  // An interval of 0.001 h or less means a single pause, so the setting is switched off.
  if (c.s.pause_interval > 0.001)
    c.s.pause_next_time += c.s.pause_interval;
  else
    c.s.pause_on = false;
  c.pause_now = false;
}

void advance_fixed_clock(HalfStepClock& c) {
  // Computed from the count, so rounding does not build up: 3 half steps of a 60 s step give 0.025
  // h.
  c.model_time = c.s.start_time + static_cast<double>(c.half_step_count) * c.s.min_time_step / 3600.0 * 0.5;
}

void advance_adaptive_clock(HalfStepClock& c, double domain1_step_seconds) {
  c.model_time += domain1_step_seconds / 3600.0 * 0.5;
}

double run_end_time(HalfStepClock& c, const RunEndInputs& in) {
  // One step past the end time, so that the caller's loop sees the end as passed.
  const double ended = c.s.end_time + static_cast<double>(c.time_step_hours);
  double t = c.model_time;
  if (in.user_interrupt) {
    t = ended;
  } else if (c.s.end_after_max_window > 0.0) {
    // With a window of 2 h and the last change at 5 h, a time of 7.5 h ends the run. A positive
    // window also keeps the auto-terminate branch from being tested.
    if (c.model_time >= c.s.end_after_max_start && c.model_time - in.last_max_change_time > c.s.end_after_max_window) {
      t = ended;
      c.cutoff_time = c.model_time;
      c.cutoff_reached = true;
    }
  } else if (c.s.auto_terminate_on && in.auto_terminate_met) {
    t = ended;
    c.cutoff_time = c.model_time;
  }
  c.reported_time = c.model_time;
  return t;
}

void update_time_text(HalfStepClock& c) { c.time_text = core::hours_to_hhmmss(static_cast<real>(c.model_time)); }

void check_entry_time_constant(HalfStepClock& c) {
  if (c.s.entry_time_constant > c.model_time - c.s.start_time) {
    core::post_message(1, "ERROR 2205 - Entry time constant feature currently not implemented.");
    core::gis_exits();
  }
  c.inflow_ramp_factor = real(1);
}

bool restart_due(const HalfStepClock& c) {
  // The half-step margin picks the nearest step: for 1.0 h and a 0.01 h step, times above 0.995 h
  // qualify.
  return c.s.restart_on && c.model_time + 0.5 * static_cast<double>(c.time_step_hours) > c.s.restart_next_time;
}

void restart_times_after_write(HalfStepClock& c) {
  c.restart_written = true;
  if (c.s.restart_interval > 0.001) {
    c.s.restart_next_time = c.model_time + c.s.restart_interval;
  } else {
    c.s.restart_next_time = c.model_time;
    c.s.restart_on = false;
  }
}

void arm_pause(HalfStepClock& c) {
  // Only raises the flag; the pause itself happens at the start of the next half step.
  if (c.s.pause_on && c.model_time + 0.5 * static_cast<double>(c.time_step_hours) > c.s.pause_next_time)
    c.pause_now = true;
}

}  // namespace kivran::classic_solver
