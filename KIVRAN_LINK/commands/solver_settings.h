#pragma once
// Run settings: Solution scheme, hardware, threads and devices; grid solver, rainfall loss and VG options; module control files.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

struct SolverSettings {};

}  // namespace kivran::commands
