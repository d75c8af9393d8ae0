#pragma once
// Wind on the classic run's domains: the entry point the half step and run start call for a
// domain with wind boundaries or under a cyclone, over its bound fields and the wind fields
// this module keeps for it (speed, direction, pressure, the further stresses), from the
// domain's WT stations or the run's cyclone track.

#include <span>

#include "classic_solver/classic_domain.h"
#include "commands/pass2_records.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// The forcing of domain d at its time (d.time_hours).
void classic_interp_wind(classic_solver::ClassicDomain<real>& d);

// The wind that domain d's plot output reads at time t (hours), per cell of its padded grid:
// the speed and its two direction factors in map axes. Under wind boundaries or a cyclone,
// the fields the step's forcing last set; under an external stress file, the wind behind its
// stress at time t, at the cells whose values `objects` (the domain's plot-output entries)
// read: the last cell of each wind point and line; otherwise empty (no wind).
struct ClassicWindView {
  std::span<const real> speed, x_factor, y_factor;
};
ClassicWindView classic_wind_output(const classic_solver::ClassicDomain<real>& d, double t,
                                    std::span<const commands::PoEntry> objects);

// Each run starts its domains' wind afresh.
void reset_classic_wind();

}  // namespace kivran::classic_run
