#pragma once
// The 1D step's own phases, which its tables hold from the start (and again after a reset):
// the connection set-up, the head solve, the results pass, the channel passes and level
// updates of the three variants, the 1D/2D link forms and the head solve's link queries.
// The tables exist so that a test can put a stand-in in a phase's place; nothing installs
// them at start-up.

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"

namespace kivran::network_hydraulics {

JoldaPhases own_jolda_phases();
HeadLinkQueries own_head_link_queries();

}  // namespace kivran::network_hydraulics
