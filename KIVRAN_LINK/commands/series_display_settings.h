#pragma once
// Run settings: Time-series, CSV and mass-balance output; display, plot output, initial water level and auto-terminate.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

struct SeriesDisplaySettings {};

}  // namespace kivran::commands
