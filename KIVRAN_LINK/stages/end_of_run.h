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
#include "run_state/end_of_run_settings.h"
#include "stages/summaries.h"
#include "run_state/workspace_refs.h"

namespace kivran::stages {

// What the end of a run reaches through a pointer: the final map output, which a test may
// replace with a stand-in (the stages' own from the start and after
// reset_end_of_run_services), and the writers and releases that no build has yet, which stay
// empty: they are only needed when the model uses what they write.
struct EndOfRunServices {
  void (*write_map_output)(double time, bool s1, bool s2, bool s3, double value, void* p1, void* p2, void* p5,
                           void* p6, void* p7, void* p10, const WorkspaceRefs& w) = nullptr;
};
EndOfRunServices& end_of_run_services();
KIVRAN_SERVICES(end_of_run_services, write_map_output)
void reset_end_of_run_services();

// The simulations-log record of a finished run.
std::string finished_run_record(const RunEndStatus& status, const RunReportData& r, const MassBalancePeaks& p,
                                double cpu_hours, double clock_hours);

// The whole end of a run. `stop_flag` is true when the run became unstable.
void kivran_s5(const PassThrough& pass, const WorkspaceRefs& w, bool stop_flag);

}  // namespace kivran::stages
