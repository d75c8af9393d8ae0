#pragma once
// Manholes at the junctions of culverts: which nodes are manholes and of which type, which of
// their culverts take part in the losses, the deflection between culverts at each node, and
// the flow width, coefficients, level and plan area of each manhole from the 1D options.

#include "network_reader/network_tables.h"

namespace kivran::network_setup {

// Manhole codes of a node record: ints {type, loss approach}, reals {.., Km, K bend/drop,
// flow width, length, level, area, ..}.
inline constexpr std::int32_t kManholeR = -1, kManholeC = -2, kManholeJ = -3, kManholeCJR = -11, kManholeCR = -12;
inline constexpr std::int32_t kLossUndecided = -1, kNotManhole = -2;

// Over network_1d() and jolda_options(); `error` is set on ERROR 1314 and 1315.
void setup_manholes(int log_unit, network_reader::Network1d& net, bool& error);

// The set-up's manhole step over the network.
void setup_network_manholes(bool& error);

}  // namespace kivran::network_setup
