// Model checks and 1D/2D interface options, boundary and cell-selection options, restart
// files, external 1D scheme layers and 1D link options, cyclone, wind and wave.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> model_check_rules() { return {}; }
std::span<const CommandRule> boundary_option_rules() { return {}; }
std::span<const CommandRule> restart_rules() { return {}; }
std::span<const CommandRule> external_1d_rules() { return {}; }
std::span<const CommandRule> wind_rules() { return {}; }

void reset_interface_commands() {}

}  // namespace kivran::commands
