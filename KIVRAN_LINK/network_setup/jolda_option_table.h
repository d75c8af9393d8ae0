#pragma once
// The 1D options of set-up stage 1: their defaults by defaults level and units, the one
// keyword table the option lines of the 1D pass are tried against, and the echo of the
// settings in the form of control-file commands.

#include <string>
#include <string_view>
#include <vector>

#include "network_reader/jolda_options.h"

namespace kivran::network_setup {

// Every option to its default for the level and units as they stand now; a DEFAULTS or
// UNITS command met later in the 1D pass changes no 1D default.
void init_jolda_options(const network_reader::DefaultsLevel& level);

// Where an option line came from: folders and names in it resolve against its folder.
struct OptionLineContext {
  std::string folder;              // the current control-file folder
  bool suppress_check_files = false;  // the run was started without check files
};

// Handles one command of the pass; false when no keyword matched. A value that cannot be
// read ends the run with ERROR 1308 quoting `line`.
bool apply_jolda_option(std::string_view command, std::string_view value, std::string_view line,
                        const OptionLineContext& context = {});

// The keywords in the order they are tried (the text each is recognised by).
const std::vector<std::string_view>& jolda_option_keywords();

// Limits never negative, minima never above their limits, creep factors at least 1.
void clamp_rate_limits();

// One message of the echo: the blank lines before it and its lines.
struct EchoGroup {
  int n_blank = 0;
  std::vector<std::string> lines;
};
// The option lines of the echo after the time-step lines, in their fixed order. Refuses
// WLL approach A with map output zones (ERROR 1130) just before the WLL lines.
std::vector<EchoGroup> jolda_option_echo(int output_zone_count = 0);
// Hands the groups to the message writer.
void write_echo_groups(const std::vector<EchoGroup>& groups);

}  // namespace kivran::network_setup
