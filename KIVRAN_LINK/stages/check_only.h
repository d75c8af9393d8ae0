#pragma once
// Run times so far, and the end of a run that only reads and checks the model (the test
// and copy switches): the simulations-log line, the closing sentence and prompt.

#include <ctime>
#include <string>
#include <string_view>

namespace kivran::stages {

// Writes the CPU and clock time lines (read from the run's clocks, run_state/summaries.h) to the console and, for a unit of 1 or more other
// than 6, to that unit too.
void write_run_times(int unit);

// The simulations-log line of a check-only run.
std::string check_only_log_line(const std::tm& t, std::string_view computer_name, std::string_view build_text,
                                bool copied, std::string_view simulation_name,
                                std::string_view control_file_path, std::string_view log_file_path);

// Ends a check-only run: simulations-log line, closing sentence, GIS layers closed, copy
// list closed, closing prompt, console released.
void end_test_run_message();

}  // namespace kivran::stages
