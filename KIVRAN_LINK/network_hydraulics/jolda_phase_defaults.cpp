/*
 * Builds the two default tables of function pointers, one for the step's phases and one for the
 * head solve's link queries, each returned by value so that a reset can simply assign it. The
 * channel pass and the level update hold one entry per variant, at the index the step later
 * computes from JoldaVariant.
 */
#include "network_hydraulics/jolda_phase_defaults.h"
// Module data: none (the tables are jolda_step.cpp's and head_solve.cpp's).

#include "network_hydraulics/channel_pass_2013.h"
#include "network_hydraulics/connection_setup.h"
#include "network_hydraulics/jolda_links.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/results_pass.h"

namespace kivran::network_hydraulics {

JoldaPhases own_jolda_phases() {
  constexpr auto legacy = static_cast<std::size_t>(JoldaVariant::legacy);
  constexpr auto routines_2013 = static_cast<std::size_t>(JoldaVariant::routines_2013);
  constexpr auto method_f = static_cast<std::size_t>(JoldaVariant::method_f);
  JoldaPhases p;
  p.connection_setup = &connection_setup_phase;
  p.channel_pass[legacy] = &legacy_channel_phase;
  p.channel_pass[routines_2013] = &manhole_loss_phase;
  p.channel_pass[method_f] = &channel_velocity_phase;
  p.level_update[legacy] = &legacy_level_phase;
  p.level_update[routines_2013] = &level_update_2013_phase;
  p.level_update[method_f] = &level_update_oc_phase;
  p.head_solve = &head_solve_phase;
  p.start_results = &start_results_phase;
  p.results_pass = &results_phase;
  p.hx_level = &link_level_exchange;
  p.sx_flow = &link_flow_exchange;
  return p;
}

// Order matters: both queries have the same signature, so a swap would compile and exchange level
// with flow.
HeadLinkQueries own_head_link_queries() { return {&sx_level_at, &qx_flow_at}; }

}  // namespace kivran::network_hydraulics
