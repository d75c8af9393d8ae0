#pragma once
// The classic run's start and half step from the stage records (KIVRAN_S4C): what set-up
// counted, linked and bound of each domain handed to the classic run, and the plot-output
// store started with the end of the run's record of it.

#include <cstdint>
#include <span>

#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

// The run start of the classic scheme: the domains bound, the schedule checked (a schedule
// that lets a domain lag the clock ends the run), the scheduler, clock and counters started.
void start_classic_run(const run_state::Workspace5& w);

// The domain's 1D/2D link lists from the cells the boundary reader linked, on its grid of nx
// by ny cells whose beds `dc` holds as depths below datum.
void take_link_lists(int domain, int nx, int ny, std::span<const real> dc);

// One half step; the run is started first when it has not been for this workspace.
void kivran_s4c(real& time, std::int32_t half_step_index, const run_state::Workspace5& w, logical4& stop);

// Run start of plot output: the sample store sized for the run's plot-output times, each
// domain's records, and what the end of the run reads of them. Returns the number of records
// each series holds.
std::int32_t start_plot_output_run();

}  // namespace kivran::stages
