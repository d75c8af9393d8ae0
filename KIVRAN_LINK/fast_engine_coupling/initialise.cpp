/*
 * Hands one gathered model to the GPU library in a fixed order: boundary check, grid and layers,
 * boundaries, then pits. The check yields the source flags and cell statuses that later steps
 * take. One curve counter runs through the boundary and pit steps, so their curves share a single
 * numbering.
 */
#include <string>
#include <vector>

#include "control_passes/run_logs.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "fast_engine_coupling/handover.h"
#include "fast_engine_coupling/pits.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/velix_initialise.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;

namespace {
void separator_and_times() {
  const int unit = control_passes::run_logs().log_unit;
  core::write_separator_line(unit);
  if (gsc::coupling_services().write_run_times) gsc::coupling_services().write_run_times(unit);
}
}  // namespace

void fast_engine_initialise_model(gsc::VelixModel& m) {
  gsc::VelixDomain& d = m.domain;
  if (m.settings.n_domains > 1) {
    core::post_message(1, "SORRY - Multiple 2D domains not yet supported for GPU Solver.");
    gis::gisExits();
  }
  int curves = 0;
  // With no domain, both guarded blocks are skipped and only the closing log lines are written.
  if (m.settings.n_domains == 1) {
    both_lines("Initialising GPU data...", true);
    both_lines("...Finished initialising GPU data");
    // The cast drops any fraction: 1000 by 500 cells give 500000 / 250 = 2000.
    const std::int32_t kb = static_cast<std::int32_t>(d.ni * d.nj / 250);
    both_lines("Allocating " + std::string(core::trim(core::int_to_text(kb))) +
                   "Kb memory for temporary GPU arrays Stage 1...",
               true);
    std::vector<std::int32_t> status;
    const SourceFlags flags = check_boundaries(m, status);
    send_grid_and_layers(m, flags);
    separator_and_times();
    send_boundaries(m, flags, status, curves);
  }
  // Comes after the boundaries because `curves` must already count theirs.
  if (m.settings.n_domains == 1 && pits_present(m)) {
    both_lines("Initialising 1D data for GPU...", true);
    send_pits(m, curves);
    both_lines("...Finished initialising 1D data for GPU");
  }
  separator_and_times();
  core::write_separator_line(control_passes::run_logs().log_unit);
}

}  // namespace kivran::fast_engine_coupling
