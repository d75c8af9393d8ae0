#pragma once
// The engine's side of the morphology library: its records turned into the argument lists
// of the library's exports, at each point of the run that calls the module.

#include <cstdint>
#include <string>

#include "classic_solver/classic_domain.h"
#include "commands/end_stage.h"
#include "map_output/map_writers.h"
#include "run_state/workspace_refs.h"

namespace kivran::module_runs {

// The module's start, at the end of the first control-file pass.
void morphology_start(const commands::EndStageServices::ModuleStart& start);
// Domain d's slices behind the engine's own (one-element ones when the domain does not use
// the module); next: the five running offsets.
void morphology_setup_s2(bool on, int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]);
// Stage 3: every morphology domain's control file, the output counts, the check layer and
// the set-up pass of the bed update.
void initialise_morphology(const run_state::Workspace5& w);
// The domain made current.
void morphology_domain_current(std::int32_t* domain);
// The run-start note of domain d.
void morphology_run_start(int domain);
// A classic sweep of the domain: the U sweep (the first of a step's two) passes, the V sweep
// moves the bed.
void morphology_sweep(classic_solver::ClassicDomain<real>& d);
// The bed-change dataset: its head, each output time's flags and values, its end.
void morphology_map_header(const std::string& prefix);
void morphology_map_step(const map_output::MapCall& call, const map_output::MapDomainInput& in);
void morphology_map_close();

}  // namespace kivran::module_runs
