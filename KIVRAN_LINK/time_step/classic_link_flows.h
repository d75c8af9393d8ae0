#pragma once
// The 1D/2D links of the classic scheme's domains: each sweep's exchange before and after its
// solves on the time levels the sweep works on, and the exchange at run start. Start-up
// installs the sweeps' entry point.

#include "classic_solver/classic_domain.h"
#include "time_step/link_flows.h"

namespace kivran::time_step {

// The fields of domain d for the exchange of its sweep (d.u_sweep) before or after the solves.
LinkFields classic_link_fields(classic_solver::ClassicDomain<real>& d, bool before_solve);
// The run's link settings for domain d, with the spacing, wet/dry depth and face rule its
// sweeps use.
LinkSettings classic_link_settings(const classic_solver::ClassicDomain<real>& d);

void classic_link_flows(classic_solver::ClassicDomain<real>& d, bool before_solve);
// Before the first step: the flows and levels the first 1D step reads, from the first time
// level.
void classic_link_flows_at_start(classic_solver::ClassicDomain<real>& d);


}  // namespace kivran::time_step
