#pragma once
// The clock and run control of the classic half step: model time (a fixed step counted from
// the start, or an adaptive step summed), the time handed back to the main program's loop
// (which ends the run after an interrupt, a maximum cut-off or auto termination), the time
// text, simulation pauses and the trigger of the 2D restart files, and the wall-clock
// totals of the 2D and 1D parts.

#include <cstdint>
#include <string>

#include "kivran/real.h"

namespace kivran::classic_solver {

using kivran::real;

// What the clock reads of the run's settings; taken once at run start.
struct ClockSettings {
  double start_time = 0.0, end_time = 1.0;  // hours
  double min_time_step = 1.0;               // seconds: the main step over the sub-steps
  real max_courant_number = real(-1);       // the adaptive clock runs above 0.0001
  real max_step_growth = real(1.005);
  double end_after_max_window = -1.0;       // hours; off when not above 0
  double end_after_max_start = -9.0e29;
  bool auto_terminate_on = false;
  double entry_time_constant = 0.0;         // hours
  bool restart_on = false;
  double restart_next_time = -99999.0, restart_interval = 0.0;  // hours
  std::string restart_file;
  bool pause_on = false;
  double pause_next_time = -99999.0, pause_interval = 0.0;  // hours
  bool adaptive() const { return max_courant_number > real(0.0001); }
};

// What the run-end tests read of the running model, besides the clock.
struct RunEndInputs {
  bool user_interrupt = false;
  double last_max_change_time = 0.0;  // hours
  bool auto_terminate_met = false;
};

struct HalfStepClock {
  ClockSettings s;  // the restart and pause times advance in this copy
  std::int32_t half_step_count = 0;
  double model_time = 0.0;       // hours
  real time_step_hours = real(0);
  std::string time_text = std::string(12, ' ');
  real inflow_ramp_factor = real(1);
  double wall_time_2d = 0.0, wall_time_1d = 0.0;  // seconds
  bool restart_written = false;
  bool pause_now = false;
  bool cutoff_reached = false;
  double cutoff_time = 0.0;
  double reported_time = 0.0;
};

// The clock's values at run start.
void start_clock(HalfStepClock& c, const ClockSettings& s);

// A pause armed at the end of the last outer step: its line on the console and in the log,
// the wait for the user, the next pause time.
void pending_pause(HalfStepClock& c, int log_unit);

// The fixed clock: start + count x half the step, from the count, so no rounding adds up.
void advance_fixed_clock(HalfStepClock& c);
// The adaptive clock: half of domain 1's step added; the sum is kept in 8-byte reals.
void advance_adaptive_clock(HalfStepClock& c, double domain1_step_seconds);

// The time handed back to the loop: the end time plus a step when the run is to end after
// the current outer step, else the model time. Records a maximum cut-off.
double run_end_time(HalfStepClock& c, const RunEndInputs& in);

// The 12-character time text of the model time.
void update_time_text(HalfStepClock& c);

// A model whose entry time constant has not elapsed ends with ERROR 2205; otherwise the
// inflow ramp factor is 1.
void check_entry_time_constant(HalfStepClock& c);

// On the last half step of an outer step: true when the 2D restart files are due. Then the
// restart times advance (or a single write switches restart output off).
bool restart_due(const HalfStepClock& c);
void restart_times_after_write(HalfStepClock& c);

// On the last half step of an outer step, after the restart: arms a pause for the next call.
void arm_pause(HalfStepClock& c);

}  // namespace kivran::classic_solver
