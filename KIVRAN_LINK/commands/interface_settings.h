#pragma once
// Run settings: model checks and 1D/2D interface options, boundary and cell-selection options,
// restart files, external 1D scheme layers and 1D link options, cyclone, wind and wave.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

struct InterfaceSettings {};

}  // namespace kivran::commands
