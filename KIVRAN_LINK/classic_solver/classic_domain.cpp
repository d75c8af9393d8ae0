#include "classic_solver/classic_domain.h"

namespace kivran::classic_solver {

ClassicEntryPoints& classic_entry_points() {
  static ClassicEntryPoints e;
  return e;
}

}  // namespace kivran::classic_solver
