/*
 * Translates an element's padded grid position into its quadtree mesh number through a function
 * pointer held in one shared record. The pointer has to be set before a lookup, and the module
 * reset empties it again.
 */
#include "subgrid_preprocessing/mc_quadtree.h"

#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "kivran/module_reset.h"

namespace kivran::subgrid_preprocessing {

McQuadtreeQueries& mc_quadtree_queries() {
  static McQuadtreeQueries q;
  return q;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { mc_quadtree_queries() = McQuadtreeQueries{}; });
}  // namespace

bool ortis_get_mesh_num_ver2(int i, int j, int code, bool& found, int& number) {
  found = false;
  number = -1;
  if (geometry_control::kgc_run_settings().solver_select != 3) {
    core::console_line("Should not be here [ortis_get_mesh_num_ver2 - not ss_ORTIS], please contact " +
                       std::string(core::kSupportContact));
    core::exit_state().exit_code = 1;
    core::gis_exits();
  }
  // Tested before the query is required, so an unknown code returns with the defaults set above.
  if (code < 1 || code > 4) return false;
  McQuadtreeQueries& q = mc_quadtree_queries();
  core::need(q.mesh_number, "The quadtree mesh's element numbers are");
  const int level = std::max(1, geometry_control::domains_2d().current);
  // The two padding rows and columns come off: padded (3, 3) asks for (1, 1), and a corner at
  // padded (2, 2) for (0, 0).
  found = q.mesh_number(i - 2, j - 2, level, code, number);
  return found;
}

}  // namespace kivran::subgrid_preprocessing
