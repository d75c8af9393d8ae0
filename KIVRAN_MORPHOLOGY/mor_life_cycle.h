#pragma once
// The module's life over a run: its start (log, workspace, bed-change file), each domain's
// slices laid out in the engine's workspace, the current domain's parameters, the output
// counts, and the four kinds of call of the bed update.

#include <cstdint>
#include <string>

#include "core/export_module_start.h"
#include "mor_state.h"
#include "mor_step.h"

namespace kivran::morphology {

using ModuleStart = core::ModuleStartFiles;
void initialise_s1(const ModuleStart& s);
// The bed-change file (_morDH.dat) removed while nothing has been written to it; the end of
// the process runs it once initialise_s1 has opened the file.
void drop_empty_bed_change_file();

// next: the engine's running 1-based offsets of its REAL, INTEGER, LOGICAL, 8-byte REAL and
// text arrays; the first two advance by what the domain takes.
void setup_s2(bool morphology_on, int domain, int nxp, int nyp, std::int64_t next[5]);

void init_2d_domain(int domain);
void initialise_s2(int gauge_domain, double cutoff_depth, std::int32_t dat_values, std::int32_t dat_flags);

// setup_call: the set-up pass; start_call alone: the run-start note; skip_call: nothing;
// none: one bed-update step.
void kdmorphology(bool setup_call, bool start_call, bool skip_call, const StepFields& f, real* a, std::int32_t* ia,
                  int domain);

}  // namespace kivran::morphology
