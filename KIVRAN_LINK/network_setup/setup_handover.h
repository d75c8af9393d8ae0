#pragma once
// What set-up stage 3 takes from stage 1: the capacities of the node and channel tables and
// the counts its reading must find again, and the set-up switches that the 1D options decide.

#include "network_reader/jolda_counts.h"
#include "network_reader/jolda_options.h"

namespace kivran::network_setup {

// Capacities, requested counts and the table-link and reporting-location counts into
// network_1d().
void hand_counts_to_network_setup(const network_reader::JoldaCounts& counts);

// The switches of one_d_switches() and the settings of one_d_settings() that follow the 1D
// options.
void take_one_d_options(const network_reader::JoldaOptions& options);

}  // namespace kivran::network_setup
