// Map output formats, data types, grid options, maxima, map output timing, cut-off depths,
// the output zone layer and hazard options.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> map_format_rules() { return {}; }
std::span<const CommandRule> map_timing_rules() { return {}; }
std::span<const CommandRule> cutoff_rules() { return {}; }

void reset_map_output_commands() {}

}  // namespace kivran::commands
