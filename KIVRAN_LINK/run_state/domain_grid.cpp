/*
 * Keeps the grid passes' run-wide values in one static record and registers its return to
 * defaults.
 */
#include "run_state/domain_grid.h"

#include "kivran/module_reset.h"

namespace kivran::stages {

GridRunState& grid_run_state() {
  static GridRunState s;
  return s;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { grid_run_state().reset(); });
}  // namespace

}  // namespace kivran::stages
