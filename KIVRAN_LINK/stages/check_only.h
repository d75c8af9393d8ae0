#pragma once
// Run times so far, and the end of a run that only reads and checks the model (the test
// and copy switches): the simulations-log line, the closing sentence and prompt.

#include <ctime>
#include <string>
#include <string_view>

namespace kivran::stages {

// "hhhhhh:mm:ss" (hours right-aligned in 6) of a number of hours.
std::string hours_to_hhmmss(double hours);

// The two time lines ("CPU Time:   ...", "Clock Time: ...") of the given hours.
std::string cpu_time_line(double cpu_hours);
std::string clock_time_line(double clock_hours);

// Writes the CPU and clock time lines to the console and, for a unit of 1 or more other
// than 6, to that unit too.
void write_run_times(int unit);

// The simulations-log line of a check-only run.
std::string check_only_log_line(const std::tm& t, std::string_view computer_name, std::string_view build_text,
                                bool copied, std::string_view simulation_name,
                                std::string_view control_file_path, std::string_view log_file_path);

// Ends a check-only run: simulations-log line, closing sentence, GIS layers closed, copy
// list closed, closing prompt, console released.
void end_test_run_message();

// Processor and wall clocks the time lines read; tests replace them (null: the system's).
struct RunClocks {
  double (*cpu_seconds)() = nullptr;
  double (*wall_seconds)() = nullptr;
};
RunClocks& run_clocks();

}  // namespace kivran::stages
