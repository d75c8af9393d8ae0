/*
 * Holds the process-wide table of later-pass callbacks; a module reset sets them to null.
 */
#include "control_passes/later_passes.h"

#include "kivran/module_reset.h"

namespace kivran::control_passes {

LaterPasses& later_passes() {
  static LaterPasses p;
  return p;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { later_passes() = LaterPasses{}; });

}  // namespace kivran::control_passes
