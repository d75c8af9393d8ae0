/*
 * Builds the heavy line solves of the sweeps once for both precisions and both methods, and holds
 * the two message routines that the templates call out to. Code including the header links to the
 * solves made here instead of generating its own.
 */
#include "classic_solver/sweep.h"

#include <string>

#include "core/exit_state.h"
#include "core/not_available.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gridded_inputs/cell_geometry.h"

namespace kivran::classic_solver {

// Reached when a step is switched on but its service pointer is null. The header declares it
// [[noreturn]], so core::not_available must not return.
void sweep_service_missing(std::string_view what) { core::not_available(what); }

namespace sweep_detail {
// run_sweep chooses the second argument, kMethodB, at run time from s.method_b, so each precision
// needs both forms. Removing one that the header still declares extern leaves its callers
// unresolved at link time.
template void solve_lines<float, true>(const SweepFields<float>&, const Oriented<float>&, const SolverGrid&,
                                       const SweepSettings<float>&, const SweepServices&, RowVectors<float>&,
                                       SweepCounters&, const SweepText&, bool);
template void solve_lines<float, false>(const SweepFields<float>&, const Oriented<float>&, const SolverGrid&,
                                        const SweepSettings<float>&, const SweepServices&, RowVectors<float>&,
                                        SweepCounters&, const SweepText&, bool);
template void solve_lines<double, true>(const SweepFields<double>&, const Oriented<double>&, const SolverGrid&,
                                        const SweepSettings<double>&, const SweepServices&, RowVectors<double>&,
                                        SweepCounters&, const SweepText&, bool);
template void solve_lines<double, false>(const SweepFields<double>&, const Oriented<double>&, const SolverGrid&,
                                         const SweepSettings<double>&, const SweepServices&, RowVectors<double>&,
                                         SweepCounters&, const SweepText&, bool);
}  // namespace sweep_detail

void report_negative_depth(bool u_face, int i, int j, double depth, const SweepText& text) {
  core::MessageRecord& m = core::message_record();
  // The indices name the face's lower cell: U face (4, 7) lies between cells (4, 7) and (4, 8), V
  // face (4, 7) between (4, 7) and (5, 7).
  m.line(1) = std::string(u_face ? "WARNING 2991 - Negative U depth at " : "WARNING 2991 - Negative V depth at ") +
              gridded_inputs::cell_ij_text(i, j) + ".";
  m.detail(1) = "Time = " + std::string(core::trim(text.time_text));
  m.detail(2) = "Depth = " + core::format_fixed(depth, 3);
  m.detail(3) = "2D Domain = " + std::string(core::trim(text.domain_name));
  const double x = u_face ? gridded_inputs::uface_x(i, j) : gridded_inputs::vface_x(i, j);
  const double y = u_face ? gridded_inputs::uface_y(i, j) : gridded_inputs::vface_y(i, j);
  // Only the position is passed here, so the record must be filled first.
  core::gis_write_message(0, x, y);
}

}  // namespace kivran::classic_solver
