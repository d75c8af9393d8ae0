/*
 * Runs the six install routines of the 1D step's phases one after another, with no condition and
 * no result passed back, so one call covers the whole set.
 */
#include "network_hydraulics/jolda_install.h"

#include "network_hydraulics/channel_pass_2013.h"
#include "network_hydraulics/connection_setup.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_links.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/results_pass.h"

namespace kivran::network_hydraulics {

void install_jolda_phases() {
  install_jolda_links();
  install_connection_setup();
  install_head_solve();
  install_results_pass();
  install_legacy_variant();
  install_channel_passes_2013();
}

}  // namespace kivran::network_hydraulics
