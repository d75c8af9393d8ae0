/*
 * Repacks a trigger line and the classic solver's fields into the structures label_side takes,
 * then returns the flow it leaves behind.
 */
#include "time_step/classic_boundary_services.h"

#include <cstdint>

#include "time_step/label_side.h"
#include "time_step/rainfall_grid.h"

namespace kivran::time_step {

real trigger_line_flow(const classic_solver::TriggerLine& line, const classic_solver::LineFlowInputs& in) {
  const LineEnds ends{line.i1, line.j1, line.i2, line.j2, line.x1, line.y1, line.x2, line.y2};
  // Filled by position, so a swapped pair of like-typed fields would still compile.
  const LineFaceFields f{in.h,   in.u,   in.v,   in.du,   in.dv,   in.wfu,
                         in.dmu, in.wfv, in.dmv, in.cwet, in.uwet, in.vwet};
  const LineDomain d{in.g.nx, in.g.ny, in.g.i1,          in.g.i2,  in.g.j1,
                     in.g.j2, in.cell, in.free_overfall, in.kappa, in.constrictions};
  // Zero is the result if label_side leaves flow untouched; count is discarded.
  real flow = 0;
  std::int32_t count = 0;
  label_side(ends, f, d, line.type, flow, true, count, -1);
  return flow;
}

}  // namespace kivran::time_step
