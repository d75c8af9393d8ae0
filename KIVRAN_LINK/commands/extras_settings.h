#pragma once
// Run settings: GIS vector grids, netCDF, mesh, WRR and XMDF options, GIS object handling, blockage,
// sub-grid sampling, solver extras, grid-solver parameters and the user hazard table.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

struct ExtrasSettings {};

}  // namespace kivran::commands
