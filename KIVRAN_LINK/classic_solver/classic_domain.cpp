/*
 * Keeps the run's one table of entry points, built on first use and emptied by the module reset.
 */
#include "classic_solver/classic_domain.h"

#include "kivran/module_reset.h"

namespace kivran::classic_solver {

ClassicEntryPoints& classic_entry_points() {
  static ClassicEntryPoints e;
  return e;
}

[[maybe_unused]] const bool kResetAdded =
    add_module_reset([] { classic_entry_points() = ClassicEntryPoints{}; });

}  // namespace kivran::classic_solver
