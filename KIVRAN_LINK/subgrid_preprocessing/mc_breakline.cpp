/*
 * Measures how deep the water must get to cross each sampled cell and posts a check message where
 * that depth passes the modeller's delta. Both entry points build a local BreaklineCheck, which
 * brackets the pass with notes and timer stages, and feed it records from the shared cell sample
 * table. The plain-grid form keeps the larger depth in the sample store, while the level form
 * writes it into the caller's span. The sample table must therefore be filled first, and on a
 * quadtree it must hold the level that is asked for.
 */
#include "subgrid_preprocessing/mc_breakline.h"

#include <algorithm>
#include <cstdint>

#include "cell_selection/qt_mesh.h"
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

namespace {

// The check's frame round the cells it visits: its notes and timer stages, the approach it
// needs and the delta it flags above.
class BreaklineCheck {
 public:
  BreaklineCheck(int log_unit, const std::string& name) : log_(log_unit), label_(core::pad(name, 12)) {
    core::write_console_and_log(log_, "Checking SGS cells to see if breakline may be required.");
    core::startup_timer_stage("Start SGS breakline checks " + label_);
    const commands::ExtrasSettings& ex = commands::control_settings().extras;
    if (ex.sgs_approach != sg::kMethodC) sg::sgs_should_not_be_here("wrong sgs approach for [sgs_breakline_check]");
    threshold_ = ex.sgs_breakline_detection_delta;
  }
  // Runs when the caller's local goes out of scope, so the end stage pairs with the constructor's
  // start stage under the same label.
  ~BreaklineCheck() {
    core::console_line();
    core::write_console_and_log(log_, "Finished checking SGS cells to see if breakline may be required.");
    core::startup_timer_stage("End SGS breakline checks " + label_);
  }
  // A copy would write the closing note and end the timer stage a second time.
  BreaklineCheck(const BreaklineCheck&) = delete;
  BreaklineCheck& operator=(const BreaklineCheck&) = delete;

  // The larger of the cell's two crossing depths; CHECK 3543 at (x, y) where either exceeds
  // the delta.
  real cell(const sg::SgsSampleRecord& r, const gc::Domain2D& d, int i, int j) const {
    // The count is capped at the samples the vector holds, so the routine is not told to read past
    // its end.
    const std::int32_t n = std::min<std::int32_t>(r.n, static_cast<std::int32_t>(r.zsgs.size()));
    double du = 0, dv = 0;
    velixSGSBreakDelta(&n, r.zsgs.data(), &du, &dv);
    // The test is strict: with a delta of 0.5, depths of 0.5 and 0.2 post nothing, while 0.501 in
    // either direction does.
    if (du > threshold_ || dv > threshold_) {
      double x = 0, y = 0;
      d.cell_centre(i, j, x, y);
      core::post_message(1,
                         "CHECK 3543 - Water depth required cross cell exceeds specified threshold, consider adding "
                         "breakline. uDelta = " +
                             core::edit_f(du, 12, 3) + ", vDelta = " + core::edit_f(dv, 12, 3),
                         {}, {}, x, y);
    }
    return static_cast<real>(std::max(du, dv));
  }

 private:
  int log_;
  std::string label_;
  double threshold_ = 0;
};

}  // namespace

void sgs_breakline_check(int log_unit, const std::string& name, const gc::KgcGrids& grids) {
  const BreaklineCheck check(log_unit, name);
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  sg::SgsSampleTable& t = s.of(sg::kCell);
  const gc::Domain2D& d = gc::domain_2d();
  // Negative sizes are raised to zero before the conversion to unsigned, where -1 would become a
  // huge count.
  const std::size_t cells = static_cast<std::size_t>(std::max(t.nx, 0)) * static_cast<std::size_t>(std::max(t.ny, 0));
  // Zeroed only when it has to grow, so a cell skipped below keeps the value it already had.
  if (s.breakline_delta.size() < cells) s.breakline_delta.assign(cells, real(0));
  for (int i = 1; i <= t.nx; ++i) {
    if ((t.nx - i) % 100 == 0) gridded_inputs::console_countdown(t.nx - i);
    for (int j = 1; j <= t.ny; ++j) {
      if (!grids.code.contains(i, j) || grids.code(i, j) < 1) continue;
      // The index i runs fastest: with nx = 10, cell (3, 2) lands at 2 + 1 * 10 = 12.
      s.breakline_delta[static_cast<std::size_t>(i - 1) +
                        static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(t.nx)] =
          check.cell(t.at(i, j), d, i, j);
    }
  }
}

void sgs_breakline_check_level(int log_unit, int level, const std::string& name, std::span<real> delta) {
  const BreaklineCheck check(log_unit, name);
  sg::SgsSampleTable& t = sg::sgs_state().c_store.of(sg::kCell);
  const gc::Domain2D& d = gc::domain_2d();
  const std::vector<cell_selection::QtCell>& cells = cell_selection::qt_model().cells;
  const int nc = static_cast<int>(cells.size());
  for (int k = 1; k <= nc; ++k) {
    if ((nc - k) % 100 == 0) gridded_inputs::console_countdown(nc - k);
    const cell_selection::QtCell& c = cells[static_cast<std::size_t>(k - 1)];
    // The mesh cell's record on the level's grid, two border cells in.
    const int i = c.i + 2, j = c.j + 2;
    // The table holds one level's grid, so the indices of a cell from another level would pick an
    // unrelated record.
    if (c.level != level || !t.contains(i, j)) continue;
    const real v = check.cell(t.at(i, j), d, i, j);
    // Entries of other levels are left as they are, so one span can gather the whole mesh over
    // successive calls. A result beyond the span's end is dropped.
    if (static_cast<std::size_t>(k) <= delta.size()) delta[static_cast<std::size_t>(k - 1)] = v;
  }
}

}  // namespace kivran::subgrid_preprocessing
