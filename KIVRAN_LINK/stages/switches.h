#pragma once
// The command-line switches of a run: the option words before the control file, matched
// in a fixed order, filling run_options, the exit state and the standard-error level.
// Every bad option ends the run with its numbered message.

#include <string>
#include <string_view>
#include <vector>

namespace kivran::stages {

// Console run: args[0] is the executable path, the options follow, then the control file.
// Returns the control file (blank when the words ran out). `build_text` is shown by
// -version.
std::string read_command_line_switches(const std::vector<std::string>& args, std::string_view build_text);

// Hosted run: the options come as one text from the host (a quoted word may hold blanks);
// the word that ends the options is dropped, and anything left after it is ERROR 0052.
void read_hosted_switches(std::string_view option_text, std::string_view build_text);

// The options part of the usage text of a run without a control file.
void write_usage_text(std::string_view executable_path);

}  // namespace kivran::stages
