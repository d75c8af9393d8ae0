#pragma once
// Run settings: Bed resistance, shallow-depth stability, negative depths, infiltration, flow constriction, wetting and drying, SX and HX links, hydraulic coefficients.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

struct HydraulicsSettings {};

}  // namespace kivran::commands
