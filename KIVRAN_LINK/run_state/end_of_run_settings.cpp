/*
 * Holds one settings record, built at its first use, and registers its return to defaults.
 */
#include "run_state/end_of_run_settings.h"

#include "kivran/module_reset.h"

namespace kivran::stages {

EndOfRunSettings& end_of_run_settings() {
  static EndOfRunSettings settings;
  return settings;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { end_of_run_settings().reset(); });
}  // namespace

}  // namespace kivran::stages
