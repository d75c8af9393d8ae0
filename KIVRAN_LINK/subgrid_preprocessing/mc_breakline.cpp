#include "subgrid_preprocessing/mc_breakline.h"

#include <algorithm>
#include <cstdint>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/gridded_common.h"
#include "sgs/sgs_curves.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_grid_sampling.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;

void sgs_breakline_check(int log_unit, const std::string& name, const gc::KgcGrids& grids) {
  const auto both = [&](const std::string& t) { core::write_console_and_log(log_unit, t); };
  both("Checking SGS cells to see if breakline may be required.");
  const std::string label = core::pad(name, 12);
  core::startup_timer_stage("Start SGS breakline checks " + label);
  const commands::ExtrasSettings& ex = commands::control_settings().extras;
  if (ex.sgs_approach != sg::kMethodC) sg::sgs_should_not_be_here("wrong sgs approach for [sgs_breakline_check]");
  const double threshold = ex.sgs_breakline_detection_delta;
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  sg::SgsSampleTable& t = s.of(sg::kCell);
  const gc::Domain2D& d = gc::domain_2d();
  const std::size_t cells = static_cast<std::size_t>(std::max(t.nx, 0)) * static_cast<std::size_t>(std::max(t.ny, 0));
  if (s.breakline_delta.size() < cells) s.breakline_delta.assign(cells, real(0));
  for (int i = 1; i <= t.nx; ++i) {
    if ((t.nx - i) % 100 == 0) gridded_inputs::console_countdown(t.nx - i);
    for (int j = 1; j <= t.ny; ++j) {
      if (!grids.code.contains(i, j) || grids.code(i, j) < 1) continue;
      const sg::SgsSampleRecord& r = t.at(i, j);
      const std::int32_t n = std::min<std::int32_t>(r.n, static_cast<std::int32_t>(r.zsgs.size()));
      double du = 0, dv = 0;
      velixSGSBreakDelta(&n, r.zsgs.data(), &du, &dv);
      s.breakline_delta[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) *
                                                             static_cast<std::size_t>(t.nx)] =
          static_cast<real>(std::max(du, dv));
      if (du <= threshold && dv <= threshold) continue;
      double x = 0, y = 0;
      d.cell_centre(i, j, x, y);
      core::post_message(1,
                         "CHECK 3543 - Water depth required cross cell exceeds specified threshold, consider adding "
                         "breakline. uDelta = " +
                             core::edit_f(du, 12, 3) + ", vDelta = " + core::edit_f(dv, 12, 3),
                         {}, {}, x, y);
    }
  }
  core::console_line();
  both("Finished checking SGS cells to see if breakline may be required.");
  core::startup_timer_stage("End SGS breakline checks " + label);
}

}  // namespace kivran::subgrid_preprocessing
