#pragma once
// The connectors of the 1D network layers: lines whose type holds an X join the channel ends
// at their start to the network at their end. Read once to count (set-up stage 1) and once to
// store (set-up stage 3); with the pit search on, the ends of every other line are kept too.

#include <span>
#include <string>

#include "network_reader/network_tables.h"

namespace kivran::network_setup {

// One network layer. Connectors and channel ends go behind those of earlier layers in
// `lists` (its connector and channel-end tables, counts and capacities); while counting the
// northing extent of the lines' reference points is folded into low_y and high_y. An
// attribute record that cannot be read sets `error` and leaves the counts as they were.
void read_1d_connectors(int log_unit, const std::string& file, network_reader::Network1d& lists, bool pit_search,
                        double& low_y, double& high_y, bool counting, bool& error);

// The middle of a two-vertex line, else the point at half its length.
void line_reference_point(std::span<const double> x, std::span<const double> y, int n, double& rx, double& ry);

// Installs the storing reading into the set-up's connector pass.
void install_connector_reader();

}  // namespace kivran::network_setup
