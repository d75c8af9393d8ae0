// The records that set-up fills for the adapters and the run, one of each per process.

#include "kivran/module_reset.h"
#include "run_state/auto_hq_cells.h"
#include "run_state/domain_grid.h"
#include "run_state/end_of_run_services.h"
#include "run_state/end_of_run_settings.h"
#include "run_state/map_output_grids.h"
#include "run_state/run_flags.h"
#include "run_state/scan_counts.h"
#include "run_state/setup_s2_state.h"
#include "run_state/stage_calls.h"
#include "run_state/stage_one_record.h"
#include "run_state/stage_services_record.h"
#include "run_state/structure_group_tables.h"
#include "run_state/velix_output_fields.h"

namespace kivran::run_state {

// The record is built at the first call, so code that runs before main can use it whatever the
// order of the files. The other accessors here work the same way.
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

CallerFlags& caller_flags() {
  static CallerFlags flags;
  return flags;
}

StageOneRecord& stage_one_record() {
  static StageOneRecord record;
  return record;
}

OneDSetupRecord& one_d_setup_record() {
  static OneDSetupRecord record;
  return record;
}

std::vector<boundaries_2d::HqCells>& auto_hq_cells() {
  static std::vector<boundaries_2d::HqCells> v;
  return v;
}

// Starts with a null map output pointer and is not part of the reset below.
EndOfRunServices& end_of_run_services() {
  static EndOfRunServices services;
  return services;
}

StageCalls& stage_calls() {
  static StageCalls calls;
  return calls;
}

gridded_inputs::GridFactors& grid_output_factors() {
  static gridded_inputs::GridFactors f;
  return f;
}

std::vector<gridded_inputs::HrZoneGrid>& hr_zone_grids() {
  static std::vector<gridded_inputs::HrZoneGrid> z;
  return z;
}

StageServices& stage_services() {
  static StageServices services;
  return services;
}

VelixOutputFields& velix_output_fields() {
  static VelixOutputFields f;
  return f;
}

// False until set-up has settled it, and false again after a reset.
bool& one_d_active() {
  static bool active = false;
  return active;
}

namespace {
// Puts the set-up records back to their defaults. The three tables of function pointers
// (end-of-run services, stage calls and stage services) are left as they are, because clearing
// them would drop the routines wired into them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  grid_run_state().reset();
  scan_run_state().reset();
  setup_s2_state().reset();
  end_of_run_settings().reset();
  structure_group_tables().reset();
  one_d_active() = false;
  caller_flags().reset();
  stage_one_record().reset();
  // Assigned in place, so references to the record taken earlier stay valid.
  one_d_setup_record() = OneDSetupRecord{};
  // The vector itself stays, but references to its elements end here.
  auto_hq_cells().clear();
  grid_output_factors() = gridded_inputs::GridFactors{};
  hr_zone_grids().clear();
  velix_output_fields() = VelixOutputFields{};
});
}  // namespace

}  // namespace kivran::run_state
