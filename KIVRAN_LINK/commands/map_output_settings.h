#pragma once
// Run settings: Map output formats, data types, timing, maxima and cut-off depths.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

// The map-output fields of one output zone.
struct ZoneMapOutput {};

struct MapOutputSettings {};

}  // namespace kivran::commands
