/*
 * Fills the shared services record with the program's own routines, at load and again through the
 * registered module reset.
 */
#include "stages/stage_services.h"

#include "geometry_control/domain_2d.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "kivran/module_reset.h"
#include "quadtree_coupling/ortis_handover.h"
#include "grid_solver_run/quadtree_handover.h"

namespace kivran::stages {
namespace {

// The hand-over takes no text length: its text cells are the workspace's own.
void velix_hand_over(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t) {
  grid_solver_coupling::velix_initialise(a, ia, l, d, c);
}

// Entries not named here keep what a new record gives them.
run_state::StageServices own_stage_services() {
  run_state::StageServices s;
  s.kdinit_2d_domain = &geometry_control::kdinit_2d_domain;
  s.velix_initialise = &velix_hand_over;
  s.ortis_initialise = &grid_solver_run::ortis_hand_over;
  s.ortis_version_string = &quadtree_coupling::ortis_version_string;
  return s;
}

}  // namespace

void reset_stage_services() { run_state::stage_services() = own_stage_services(); }

// The comma expression runs the reset during static initialisation; true is just the constant's
// value.
[[maybe_unused]] const bool kOwnServicesSet = (reset_stage_services(), true);
[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_stage_services);

}  // namespace kivran::stages
