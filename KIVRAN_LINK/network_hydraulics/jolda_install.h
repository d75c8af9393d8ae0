#pragma once
// Every phase of the 1D step that this build holds, installed in one call: the 1D/2D link
// forms, the connection set-up, the head solve, the results pass, and the channel passes and
// level updates of the variants that exist. A variant whose pair is missing ends a run that
// chooses it with ERROR 0090 at its first call.

namespace kivran::network_hydraulics {

void install_jolda_phases();

}  // namespace kivran::network_hydraulics
