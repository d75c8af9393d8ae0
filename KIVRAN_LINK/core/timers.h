#pragma once
// Timers: the start-up time summary (one line per set-up stage), the run-time summary (the
// shares of wall time spent in the 1D network, the 2D solver and elsewhere) and nine
// incremental timers for profiling a routine.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::core {

inline constexpr int MAX_INC_TIMER = 9;
inline constexpr std::size_t kStageNameLength = 50;

// File-name suffixes the callers put behind the run's base path.
inline constexpr std::string_view kStartupSummarySuffix = "_start_stats.txt";
inline constexpr std::string_view kClassicRunSummarySuffix = "_cla_run_stats.txt";
inline constexpr std::string_view kSolverRunSummarySuffix = "_velix_run_stats.txt";

struct IncTimers {
  std::string summary_file_name;  // set by the caller before a summary is opened
  int summary_unit = 0;           // 0 when closed
  std::string stage_name;
  std::int64_t start_second = 0;
  std::int64_t previous_second = 0;
  std::int64_t current_second = 0;
  std::int64_t seconds_since_start = 0;
  std::int64_t seconds_since_previous = 0;
  double start_wall_time = 0.0;
  double previous_wall_time = 0.0;
  double current_wall_time = 0.0;
  double total_elapsed = 0.0;
  double stage_elapsed = 0.0;
  double timer_start = 0.0;
  double timer_mark = 0.0;
  std::array<double, MAX_INC_TIMER> timers{};
  std::array<double, MAX_INC_TIMER> timer_shares{};
};
IncTimers& inc_timers();
void reset_inc_timers_state();  // as at load (tests)

// The wall clock the timers read (seconds); replaceable so that tests can step it.
using WallClock = double (*)();
WallClock set_wall_clock(WallClock clock);  // nullptr restores the OpenMP wall clock
// The clock the timers read, in seconds.
double wall_clock_seconds();

void init_startup_summary(int log_unit);
void startup_timer_stage(std::string_view stage_name);
void close_startup_summary(int log_unit);
void init_run_time_summary(int log_unit);
void write_run_time_line(double model_time, double total_seconds, double seconds_1d, double seconds_2d);

void inc_timer(int n);
void reset_inc_timers();
void report_inc_timers(int unit);

}  // namespace kivran::core
