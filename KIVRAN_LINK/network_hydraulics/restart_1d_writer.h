#pragma once
// The 1D restart file (.jrf): the model time, every node's water level and every channel's
// velocity, each keyed by its ID, in network order. Version 2 (the default) carries the counts
// and sixteen decimals; version 1 (any other value) the older layout of eight decimals.

#include <span>
#include <string>

#include "network_reader/network_tables.h"

namespace kivran::network_hydraulics {

struct Restart1dState {
  std::span<const network_reader::Node1d> nodes;        // IDs, in network order
  std::span<const double> node_levels;                  // one per node
  std::span<const network_reader::Channel1d> channels;  // IDs, in network order
  std::span<const double> channel_velocities;           // one per channel
};

// Writes `file` and announces it on the console and in the 1D log (`log_unit`). A file that
// cannot be written ends the run with ERROR 1407 naming it.
void write_1d_restart(const std::string& file, double time_hours, int version, const Restart1dState& state,
                      int log_unit);

}  // namespace kivran::network_hydraulics
