#pragma once
// Wind on the classic run's domains: the entry point the half step and run start call for a
// domain with wind boundaries or under a cyclone, over its bound fields and the wind fields
// this module keeps for it (speed, direction, pressure, the further stresses), from the
// domain's WT stations or the run's cyclone track.

#include "classic_solver/classic_domain.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// The forcing of domain d at its time (d.time_hours).
void classic_interp_wind(classic_solver::ClassicDomain<real>& d);

// Each run starts its domains' wind afresh.
void reset_classic_wind();

}  // namespace kivran::classic_run
