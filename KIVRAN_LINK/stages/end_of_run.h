#pragma once
// The end of a run: the final maxima and minima, the closing of every output kept open
// during the run, the decision of how the run ended and its reports (banner, message
// counts, summary file, status log, run summary, simulations logs), the release of the
// solver libraries and the closing prompt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "run_state/end_of_run_services.h"
#include "run_state/end_of_run_settings.h"
#include "run_state/summaries.h"
#include "run_state/workspace_refs.h"

namespace kivran::stages {

// The stages' own end-of-run services (from the start and after this call).
void reset_end_of_run_services();

// The simulations-log record of a finished run.
std::string finished_run_record(const run_state::RunEndStatus& status, const run_state::RunReportData& r, const run_state::MassBalancePeaks& p,
                                double cpu_hours, double clock_hours);

// The whole end of a run. `stop_flag` is true when the run became unstable.
void kivran_s5(const run_state::PassThrough& pass, const run_state::WorkspaceRefs& w, bool stop_flag);

// The end of a run interrupted where it cannot go on to its time loop or its final outputs
// (set-up, a wait before a retry): the reports say INTERRUPTED, every file is closed and the
// process ends with status 1.
void end_interrupted_run();

}  // namespace kivran::stages
