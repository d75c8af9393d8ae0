/*
 * Keeps the scans' run-wide totals in one static record and registers its return to defaults.
 */
#include "run_state/scan_counts.h"

#include "kivran/module_reset.h"

namespace kivran::stages {

ScanRunState& scan_run_state() {
  static ScanRunState s;
  return s;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { scan_run_state().reset(); });
}  // namespace

}  // namespace kivran::stages
