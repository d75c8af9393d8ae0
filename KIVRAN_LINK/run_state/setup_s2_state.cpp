/*
 * Holds the one record of stage s2, and registers its return to an empty state.
 */
#include "run_state/setup_s2_state.h"

#include "kivran/module_reset.h"

namespace kivran::stages {

SetupS2State& setup_s2_state() {
  static SetupS2State s;
  return s;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { setup_s2_state().reset(); });
}  // namespace

}  // namespace kivran::stages
