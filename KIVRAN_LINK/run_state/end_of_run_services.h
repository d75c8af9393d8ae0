#pragma once
// The end of the run's services record, which the time loop and the solvers' runs reach.

#include "core/service_records.h"
#include "run_state/workspace_refs.h"

namespace kivran::run_state {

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

}  // namespace kivran::run_state
