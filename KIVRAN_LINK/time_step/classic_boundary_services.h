#pragma once
// What the classic solver's boundary step reaches here: the flow across a source area's
// trigger line (the faces the line crosses, in flow mode) and the run's rainfall grid
// sequence. Start-up installs both.

#include "classic_solver/boundary_values.h"

namespace kivran::time_step {

real trigger_line_flow(const classic_solver::TriggerLine& line, const classic_solver::LineFlowInputs& in);


}  // namespace kivran::time_step
