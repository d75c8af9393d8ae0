// Bed resistance options, shallow-depth stability, negative depths and infiltration; bed
// resistance and flow constriction; wetting and drying, SX and HX links; hydraulic
// coefficients.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> stability_rules() { return {}; }
std::span<const CommandRule> resistance_rules() { return {}; }
std::span<const CommandRule> wetting_rules() { return {}; }
std::span<const CommandRule> coefficient_rules() { return {}; }

void reset_hydraulics_commands() {}

}  // namespace kivran::commands
