// The records that set-up fills for the adapters and the run, one of each per process.

#include "kivran/module_reset.h"
#include "run_state/domain_grid.h"
#include "run_state/end_of_run_settings.h"
#include "run_state/run_flags.h"
#include "run_state/scan_counts.h"
#include "run_state/setup_s2_state.h"
#include "run_state/structure_group_tables.h"

namespace kivran::stages {

GridRunState& grid_run_state() {
  static GridRunState s;
  return s;
}

ScanRunState& scan_run_state() {
  static ScanRunState s;
  return s;
}

SetupS2State& setup_s2_state() {
  static SetupS2State s;
  return s;
}

EndOfRunSettings& end_of_run_settings() {
  static EndOfRunSettings s;
  return s;
}

StructureGroupTables& structure_group_tables() {
  static StructureGroupTables t;
  return t;
}

bool& one_d_active() {
  static bool active = false;
  return active;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  grid_run_state().reset();
  scan_run_state().reset();
  setup_s2_state().reset();
  end_of_run_settings().reset();
  structure_group_tables().reset();
  one_d_active() = false;
});
}  // namespace

}  // namespace kivran::stages
