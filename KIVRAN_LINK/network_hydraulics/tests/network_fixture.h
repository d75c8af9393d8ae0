#pragma once
// Small 1D networks built in code the way the set-up leaves them: nodes with storage tables,
// rectangular channels with their finished section tables in network_1d(), and from them the
// step's state (jolda_state()) and the head solve's data (head_solve_data()) loaded by the
// run-start loader, boundaries included. Two shapes: a chain of channels from an inflow node
// down to a node held at a level, and two tanks joined by one channel.

#include <cstdint>

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/network_tables.h"

namespace kivran::testing {

// A rectangular channel: its width, length, Manning's n and bed slope (falling from its
// upstream to its downstream node), and the height of its section table above the bed.
struct RectChannelSpec {
  double width = 10.0, length = 100.0, n = 0.03, slope = 0.001, height = 5.0;
};

// Channels 1 .. `channels`, channel k from node k to node k + 1 ("C<k>", "N<k>"). Node 1 takes
// `inflow` (a constant flow boundary), the last node is held at its bed + `held_depth` (a
// level boundary). Each node stores half the surface of the channels it joins, constant with
// level up to its bed + the channel height; every node starts at its bed + `initial_depth`,
// every channel at `initial_velocity`.
struct ChainSpec {
  std::int32_t channels = 10;
  RectChannelSpec channel;
  double upstream_bed = 10.0;  // node 1's bed; each node lower by slope x length
  double inflow = 10.0;        // m3/s
  double held_depth = 1.045;   // m
  double initial_depth = 1.045;
  double initial_velocity = 0.0;
  double dt = 1.0;  // the 1D step, seconds
};

// Nodes "T1" and "T2" of constant plan areas `area_1`, `area_2`, joined by channel "Link" (level
// bed, frictionless by default). T1 starts `level_difference` above T2, the two about
// bed + mean_depth; the channel at rest.
struct TwoTankSpec {
  double area_1 = 10000.0, area_2 = 5000.0;  // m2
  RectChannelSpec channel{10.0, 1000.0, 0.0, 0.0, 10.0};
  double bed = 0.0;
  double mean_depth = 2.0;
  double level_difference = 0.1;
  double dt = 1.0;
};

// omega^2 = g A / L (1 / S1 + 1 / S2), A the channel's flow area at the mean depth.
double two_tank_period(const TwoTankSpec& spec, double g = 9.81);

// The node numbers of a built network.
struct FixtureNodes {
  std::int32_t inflow = 0, held = 0;  // the chain's ends; the tanks: T1 and T2
};

// Each resets network_1d(), jolda_state() and head_solve_data() and builds into them (the
// 1D options as they stand, one 2D domain, no output slots); the phases are left alone.
FixtureNodes build_chain_network(const ChainSpec& spec = {});
FixtureNodes build_two_tank_network(const TwoTankSpec& spec = {});

}  // namespace kivran::testing
