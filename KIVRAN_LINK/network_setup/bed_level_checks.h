#pragma once
// Levels where pits and channels meet the 1D nodes, checked once the network is complete:
// pit entries against the lowest channel bed at their node, pits left unconnected, virtual
// pipe pits joined to channels, and node beds above the channel inverts that join them.

#include <cstdint>
#include <span>

#include "network_reader/network_tables.h"

namespace kivran::network_setup {

// The pit checks over nodes 1 .. n_nodes, then the node-bed checks over every channel;
// `error` is set on an ERROR. bedchk runs both and ends the run after a pass with an ERROR.
void check_pit_levels(network_reader::Network1d& net, std::int32_t n_nodes, int log_unit, bool& error);
void check_node_levels(network_reader::Network1d& net, std::int32_t n_nodes, int log_unit, bool& error);
void bedchk(network_reader::Network1d& net, std::int32_t n_nodes, int log_unit, bool& error);

// list_1: the positions 1 .. count_1 whose values_1 is at most `threshold`; list_2: the
// positions 1 .. count_2 whose values_2 is below 1. Both are cleared over their counts first.
void select_below_threshold(std::int32_t count_2, std::int32_t count_1, std::span<const std::int32_t> values_2,
                            std::span<const std::int32_t> values_1, std::span<std::int32_t> list_1,
                            std::int32_t& n_list_1, std::span<std::int32_t> list_2, std::int32_t& n_list_2,
                            std::int32_t threshold);

}  // namespace kivran::network_setup
