/*
 * Forwards the workspace arrays, unchanged, to the entry point that the shared services record
 * holds for the selected solver.
 */
#include "stages/solver_dispatch.h"

#include <string>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/not_available.h"
#include "stages/stage_services.h"

namespace kivran::stages {

void solver_initialise(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t) {
  // Looked up on every call, so an entry replaced since the last one takes effect.
  const run_state::StageServices& s = run_state::stage_services();
  // The text cells are 4 characters wide whatever the caller's own length says.
  constexpr std::size_t kCell = 4;
  switch (commands::control_settings().solver_select) {
    case 2:
      // Only the chosen case checks its entry: with selection 2, an empty ortis_initialise does
      // not matter.
      core::need(s.velix_initialise, "The grid solver hand-over is")(a, ia, l, d, c, kCell);
      return;
    case 3:
      core::need(s.ortis_initialise, "The quadtree solver hand-over is")(a, ia, l, d, c, kCell);
      return;
    default:
      core::console_line("Should not be here solver_s4b incorrectly");
      core::console_line("Please contact " + std::string(core::kSupportContact));
      core::gis_exits();
  }
}

}  // namespace kivran::stages
