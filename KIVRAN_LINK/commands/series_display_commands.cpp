// Time-series, CSV and mass-balance output; display, plot output, initial water level and
// auto-terminate.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> series_rules() { return {}; }
std::span<const CommandRule> display_rules() { return {}; }

void reset_series_display_commands() {}

}  // namespace kivran::commands
