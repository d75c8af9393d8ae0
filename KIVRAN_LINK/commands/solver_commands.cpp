// Solution scheme, hardware, threads and devices; grid solver, rainfall loss and VG
// adjustment; module control files.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> scheme_rules() { return {}; }
std::span<const CommandRule> grid_solver_rules() { return {}; }
std::span<const CommandRule> module_rules() { return {}; }

void reset_solver_commands() {}

}  // namespace kivran::commands
