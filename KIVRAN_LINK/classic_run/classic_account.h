#pragma once
// The classic time loop's volume account: each domain's cells, faces and listed boundary
// cells handed to the account as the half steps leave them, after each half step (the first
// of a step opens its rates, the second books the step), at run start (the first accounting
// only records the storage) and inside the sweeps for the corrector.

#include "classic_solver/classic_domain.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// Domain d's accounting at the end of a half step: its U half step (levels of time level 1,
// the step's rates opened) or its V half step (time level 2, the step booked).
void classic_account(classic_solver::ClassicDomain<real>& d, bool u_order);

// The corrector inside a sweep, on the levels the sweep has just solved.
void classic_account_corrector(classic_solver::ClassicDomain<real>& d);

// Forgets every domain's account arrays (a new run).
void reset_classic_account();

}  // namespace kivran::classic_run
