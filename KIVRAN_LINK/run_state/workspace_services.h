#pragma once
// The few ways out of the set-up layout: numbered messages and log lines.

#include <string_view>

#include "run_state/workspace.h"

namespace kivran::run_state {

// A numbered message and the end of the run.
[[noreturn]] void s2_fatal(std::string_view line1, std::string_view line2 = {});
// A numbered message; the run goes on.
void s2_warning(std::string_view line1, std::string_view line2 = {});
// One line to the log only.
void s2_log_line(int log_unit, std::string_view text);

}  // namespace kivran::run_state
