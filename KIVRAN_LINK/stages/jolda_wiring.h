#pragma once
// The 1D network's time step handed to its callers: the classic half step (and the time
// loop's run-start call through the same entry), and the grid solver coupling's step. Each
// caller's call becomes one call of the 1D step on the one state record, which the run-start
// call fills from the network the set-up built.

#include "classic_solver/classic_domain.h"

namespace kivran::stages {

// The classic entry: the run-start call loads the state, the odd half step is the predictor,
// the even half step the full step with the restart request; the domains stepped and their
// sub-step fractions tell the head solve which 2D values are new and how far to weight them.
int classic_jolda_step(const classic_solver::JoldaStepCall& call);

// The coupling entry: a predictor or a full step over the coupling's 1D step `dt` (s), the
// domains' new-value flags and weights from the coupling run.
int coupling_jolda_step(bool m1, bool m2, bool predictor, double dt, bool restart_request, const std::string& name_1d,
                        double last_restart);

// Installs both, with the 1D step's phases that the hydraulics folder holds.
void install_jolda_step();

}  // namespace kivran::stages
