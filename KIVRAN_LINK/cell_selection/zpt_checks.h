#pragma once
// Elevation checks of one 2D domain once its geometry is built: every ZC, ZU, ZV and ZH
// must be a number, and every point next to an active cell must lie inside the run's
// elevation range. Each finding is a numbered message at the point.

#include <cstdint>
#include <string>

#include "cell_selection/fixed_format.h"
#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::cell_selection {

using kivran::real;

struct ZptCheckSettings {
  real lower = real(-9998.0);  // range limits (elevations, inclusive)
  real upper = real(99998.0);
  bool land_cells_included = false;
};

// The working domain's grids (padded, elevations stored negated).
struct ZptGrids {
  GridView<std::int32_t> code;
  GridView<real> zh, zc, zu, zv;
};

// Tests the working domain. `msg_class` is "ERROR" or "WARNING"; every finding raises
// `n_messages` and, for "ERROR", sets `error_flag` (never cleared here). Tested elevations
// move the running `z_min` and `z_max`.
void check_zpt_values(int log_unit, const geometry_control::Domain2D& domain, const ZptGrids& grids,
                      const std::string& msg_class, const ZptCheckSettings& settings, int& n_messages,
                      real& z_min, real& z_max, bool& error_flag);

}  // namespace kivran::cell_selection
