// GIS vector grids, netCDF, mesh, WRR and XMDF options, GIS object handling, blockage and
// sub-grid sampling.

#include "commands/command_chain.h"

namespace kivran::commands {

std::span<const CommandRule> gis_grid_rules() { return {}; }
std::span<const CommandRule> blockage_rules() { return {}; }
std::span<const CommandRule> sgs_rules() { return {}; }

void reset_extras_commands() {}

}  // namespace kivran::commands
