#pragma once
// Routines of the stages that the solvers' runs call back, filled by the wiring list.

#include <span>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::run_state {

struct StageCalls {
  // Ends a check-only run (simulations-log line, closing sentence and prompt).
  void (*end_test_run_message)() = nullptr;
  // The domain's 1D/2D link lists from the cells the boundary reader linked, on its grid of nx
  // by ny cells whose beds `dc` holds as depths below datum.
  void (*take_link_lists)(int domain, int nx, int ny, std::span<const real> dc) = nullptr;
};
StageCalls& stage_calls();
KIVRAN_SERVICES(stage_calls, end_test_run_message, take_link_lists)

}  // namespace kivran::run_state
