#pragma once
// The 1D network's time step handed to its callers: the classic half step (and the time
// loop's run-start call through the same entry), and the grid solver coupling's step. Each
// caller's call becomes one call of the 1D step on the one state record, which the run-start
// call fills from the network the set-up built.

#include <cstdint>
#include <string>

#include "classic_solver/classic_domain.h"
#include "stages/end_of_run.h"
#include "stages/setup_s3.h"
#include "stages/stage_services.h"

namespace kivran::stages {

// The classic entry: the run-start call loads the state, the odd half step is the predictor,
// the even half step the full step with the restart request; the domains stepped and their
// sub-step fractions tell the head solve which 2D values are new and how far to weight them.
int classic_jolda_step(const classic_solver::JoldaStepCall& call);

// The coupling entry: a predictor or a full step over the coupling's 1D step `dt` (s), the
// domains' new-value flags and weights from the coupling run.
int coupling_jolda_step(bool m1, bool m2, bool predictor, double dt, bool restart_request, const std::string& name_1d,
                        double last_restart);

// The text report tables of the run's 1D results into the text results file on `jof_unit`.
void write_result_tables(int jof_unit, std::int32_t integral_flow_output);
// The end of the run's 1D outputs; true when they included the structure maximums.
bool write_end_outputs(bool write_now, const run_state::WorkspaceRefs& w);

// Sizes the 1D result store for the network the set-up built and the run's output times.
void size_1d_results();

// Stage 1's 1D part over the run's settings: the options, the sizing and the layout of the
// 1D arrays after what stage 1 has reserved so far.
void jolda_stage_one(const std::string& control, StageOneWork& work, run_state::OneDCounts& counts, WorkspaceSizes& sizes);

// Stage 3's 1D network set-up (the default of S3Services::setup_1d_network) and its check files.
void setup_stage3_1d_network(const run_state::Workspace5& w);
void write_stage3_1d_check_files();

}  // namespace kivran::stages
