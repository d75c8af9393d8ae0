#pragma once
// Run settings: the soils and materials tables read from their files.

#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

struct MaterialsSettings {};

}  // namespace kivran::commands
