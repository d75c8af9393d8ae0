// The soils and materials files: their commands and readers.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> soils_rules() { return {}; }
std::span<const CommandRule> materials_rules() { return {}; }

void reset_materials_commands() {}

}  // namespace kivran::commands
