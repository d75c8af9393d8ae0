/*
 * Holds the 1D coupling flag, false at the start and after each module reset.
 */
#include "run_state/run_flags.h"

#include "kivran/module_reset.h"

namespace kivran::stages {

bool& one_d_active() {
  static bool active = false;
  return active;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { one_d_active() = false; });
}  // namespace

}  // namespace kivran::stages
