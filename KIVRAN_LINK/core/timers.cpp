/*
 * Measures elapsed wall time and writes it as comma-separated summary lines or as a profiling
 * report. One shared IncTimers record holds the open summary unit, the start and previous marks,
 * and the incremental timers, so only one summary can be open through it at a time. A summary has
 * to be initialised before its lines are written, since that opens the file and, for the start-up
 * summary, sets the marks that later stages are measured from. The incremental timers likewise
 * need reset_inc_timers first.
 */
#include "core/timers.h"

#include <omp.h>

#include <cmath>
#include <ctime>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/stand_in.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {
namespace {

IncTimers g_timers;

double omp_wall_clock() { return omp_get_wtime(); }
// Every elapsed time is read through this pointer. The whole-second fields come from std::time
// instead, so replacing the clock does not move them.
WallClock g_clock = &omp_wall_clock;

double wall_time() { return g_clock(); }
std::int64_t wall_second() { return static_cast<std::int64_t>(std::time(nullptr)); }

void write_summary_line(std::string_view text) {
  // With no file open under the unit, the line is dropped and the caller goes on.
  if (UnitFile* f = unit_file(g_timers.summary_unit)) f->write_line(text);
}

std::string decimals(double value, int d) { return std::string(trim(real_to_text_decimals_2(value, d))); }

// Nearest whole number, halves away from zero.
std::int64_t nint(double v) { return static_cast<std::int64_t>(std::llround(v)); }

void write_stage_line(std::string_view stage_name) {
  g_timers.stage_name = pad(stage_name, kStageNameLength);
  g_timers.current_second = wall_second();
  g_timers.current_wall_time = wall_time();
  g_timers.seconds_since_start = g_timers.current_second - g_timers.start_second;
  g_timers.seconds_since_previous = g_timers.current_second - g_timers.previous_second;
  // With the start at 100.0, the previous stage at 103.5 and the clock now at 105.0, the line
  // shows 5.00 in total and 1.50 for the stage.
  g_timers.total_elapsed = g_timers.current_wall_time - g_timers.start_wall_time;
  g_timers.stage_elapsed = g_timers.current_wall_time - g_timers.previous_wall_time;
  write_summary_line(g_timers.stage_name + "," + edit_f(g_timers.total_elapsed, 10, 2) + "," +
                     edit_f(g_timers.stage_elapsed, 10, 2));
  // Must follow the subtractions above: this reading becomes the starting point of the next stage.
  g_timers.previous_second = g_timers.current_second;
  g_timers.previous_wall_time = g_timers.current_wall_time;
}

void open_summary(int log_unit, std::string_view announcement) {
  const std::string name(trim(g_timers.summary_file_name));
  write_console_and_log(log_unit, "");
  write_console_and_log(log_unit, std::string(announcement) + name);
  // A blank file name ends the run inside open_unit, so summary_file_name has to be set
  // beforehand.
  open_unit(g_timers.summary_unit, "O ", name, 1);
}

}  // namespace

IncTimers& inc_timers() { return g_timers; }
void reset_inc_timers_state() { g_timers = IncTimers{}; }

double wall_clock_seconds() { return wall_time(); }

// Registers the reset while the program loads; it restores both the timer record and the real
// clock.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  reset_inc_timers_state();
  g_clock = &omp_wall_clock;
});

WallClock set_wall_clock(WallClock clock) {
  return stand_in(g_clock, clock, &omp_wall_clock);
}

void init_startup_summary(int log_unit) {
  open_summary(log_unit, "Initialising Time of Startup Summary == ");
  write_summary_line(pad("Stage", kStageNameLength) + ",Total (s)   ,Elapsed (s) ");
  // Start and previous must be equal before the first stage line, so that it reports time from
  // this point only. The opening of the file itself is not counted.
  g_timers.start_second = g_timers.previous_second = wall_second();
  g_timers.start_wall_time = g_timers.previous_wall_time = wall_time();
  write_stage_line("Initilisation (file opened)");
}

void startup_timer_stage(std::string_view stage_name) { write_stage_line(stage_name); }

void close_startup_summary(int log_unit) {
  write_console_and_log(log_unit, "Closing Time of Startup Summary...");
  // Has to come before close_unit, which sets summary_unit to 0; a later line would be dropped.
  write_stage_line("Summary File Close");
  close_unit(g_timers.summary_unit);
  write_console_and_log(log_unit, "   Done");
}

void init_run_time_summary(int log_unit) {
  open_summary(log_unit, "Initialising Run Time Summary == ");
  write_summary_line("Simulation Time,1D (%),2D (%),Other (%)");
}

void write_run_time_line(double model_time, double total_seconds, double seconds_1d, double seconds_2d) {
  // Without any elapsed time there is nothing to share out: all of it counts as other.
  std::int64_t share_1d = 0;
  std::int64_t share_2d = 0;
  std::int64_t other = 100;
  if (total_seconds > 0.0) {
    share_1d = nint(seconds_1d / total_seconds * 100.0);
    share_2d = nint(seconds_2d / total_seconds * 100.0);
    // Rounded from the sum, not from the two rounded shares, so the figures need not add up to
    // 100: shares of 33.4 and 33.4 give 33, 33 and 100 - 67 = 33.
    other = 100 - nint((seconds_1d + seconds_2d) / total_seconds * 100.0);
  }
  write_summary_line(edit_f(model_time, 15, 4) + "," + edit_i(share_1d, 6) + "," + edit_i(share_2d, 6) + "," +
                     edit_i(other, 9));
}

void inc_timer(int n) {
  // Timers are numbered from 1. The indexing below relies on gis_exits not returning.
  if (n < 1 || n > MAX_INC_TIMER) {
    console_line("Should not be here iTimer > MAX_INC_TIMER, please contact " + std::string(kSupportContact));
    gis_exits();
  }
  const double now = wall_time();
  // Charges timer n with the time since the last mark, whichever timer set it, so the call belongs
  // after the work it measures. Reset at 10.0, timer 1 at 12.0 and timer 2 at 15.0 gives 2.0 and
  // 3.0 seconds.
  g_timers.timers[n - 1] += now - g_timers.timer_mark;
  g_timers.timer_mark = now;
}

void reset_inc_timers() {
  g_timers.timer_start = g_timers.timer_mark = wall_time();
  g_timers.timers.fill(0.0);
}

void report_inc_timers(int unit) {
  // Read once so that all shares have the same base. Nothing is reset, so reports can be repeated
  // while the timers run on.
  const double total = wall_time() - g_timers.timer_start;
  write_console_and_log(unit, "Total Elapsed Time " + decimals(total, 3) + " seconds");
  double counted = 0.0;
  for (int i = 1; i <= MAX_INC_TIMER; ++i) {
    const double t = g_timers.timers[i - 1];
    counted += t;
    const double share = total > 0.0 ? t / total * 100.0 : 0.0;
    g_timers.timer_shares[i - 1] = share;
    write_console_and_log(unit, "Timer " + std::string(trim(int_to_text(i))) + " counted: " + decimals(t, 4) +
                                    " seconds, % time: " + decimals(share, 2));
  }
  // Covers the time after the last inc_timer call too: 5 seconds counted out of 6 leaves 16.67.
  // With no elapsed time, all of it is unaccounted.
  const double unaccounted = total > 0.0 ? (total - counted) / total * 100.0 : 100.0;
  write_console_and_log(unit, "Unaccounted time (%): " + decimals(unaccounted, 2));
}

}  // namespace kivran::core
