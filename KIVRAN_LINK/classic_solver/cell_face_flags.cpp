#include "classic_solver/cell_face_flags.h"

#include "core/messages.h"
#include "geometry_control/domain_2d.h"

namespace kivran::classic_solver {

void report_null_cell_rule(int i, int j) {
  double x = core::kNoLocation, y = core::kNoLocation;
  geometry_control::domain_2d().cell_centre(i, j, x, y);
  core::post_message(1, "ERROR 2178 - Null cell must be specified adjacent to BC cell.", {}, {}, x, y);
}

}  // namespace kivran::classic_solver
