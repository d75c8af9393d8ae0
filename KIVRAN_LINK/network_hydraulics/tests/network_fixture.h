#pragma once
// Small 1D networks built in code the way the set-up leaves them: nodes with storage tables,
// rectangular channels with their finished section tables in network_1d(), and from them the
// step's state (jolda_state()) and the head solve's data (head_solve_data()) loaded by the
// run-start loader, boundaries included. Two shapes: a chain of channels from an inflow node
// down to a node held at a level, and two tanks joined by one channel. Header only, so that
// the benchmarks and other folders' tests build the same networks.

#include <cmath>
#include <cstdint>
#include <string>

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/network_state.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/storage_tables.h"

namespace kivran::testing {

// A rectangular channel: its width, length, Manning's n and bed slope (falling from its
// upstream to its downstream node), and the height of its section table above the bed.
struct RectChannel {
  double width = 10.0, length = 100.0, n = 0.03, slope = 0.001, height = 5.0;
};

// Channels 1 .. `channels`, channel k from node k to node k + 1 ("C<k>", "N<k>"). Node 1 takes
// `inflow` (a constant flow boundary), the last node is held at its bed + `held_depth` (a
// level boundary). Each node stores half the surface of the channels it joins, constant with
// level up to its bed + the channel height; every node starts at its bed + `initial_depth`,
// every channel at `initial_velocity`.
struct ChainLayout {
  std::int32_t channels = 10;
  RectChannel channel;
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
struct TwoTankLayout {
  double area_1 = 10000.0, area_2 = 5000.0;  // m2
  RectChannel channel{10.0, 1000.0, 0.0, 0.0, 10.0};
  double bed = 0.0;
  double mean_depth = 2.0;
  double level_difference = 0.1;
  double dt = 1.0;
};

// omega^2 = g A / L (1 / S1 + 1 / S2), A the channel's flow area at the mean depth.
inline double two_tank_period(const TwoTankLayout& layout, double g = 9.81);

// The node numbers of a built network.
struct FixtureNodes {
  std::int32_t inflow = 0, held = 0;  // the chain's ends; the tanks: T1 and T2
};

// Each resets network_1d(), jolda_state() and head_solve_data() and builds into them (the
// 1D options as they stand, one 2D domain, no output slots); the phases are left alone.
inline FixtureNodes build_chain_network(const ChainLayout& layout = {});
inline FixtureNodes build_two_tank_network(const TwoTankLayout& layout = {});

// ---- the builders ----
namespace network_fixture_detail {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;

// A channel as the layer reader and the section finishing leave it: a rectangle of the
// layout's width from its mid-length invert up by its height.
inline void add_channel(nr::Network1d& net, std::int32_t c, const std::string& id, std::int32_t us,
                        std::int32_t ds, double us_invert, const RectChannel& layout) {
  nr::Channel1d& ch = net.channel(c);
  ch.id = id;
  ch.us_node = us;
  ch.ds_node = ds;
  ch.kind = -1;
  ch.type_label = "  ";
  ch.length = static_cast<real>(layout.length);
  ch.slope = static_cast<real>(layout.slope);
  ch.manning_n = static_cast<real>(layout.n);
  ch.us_invert = static_cast<real>(us_invert);
  ch.ds_invert = static_cast<real>(us_invert - layout.slope * layout.length);
  const double mid = us_invert - 0.5 * layout.slope * layout.length;
  ch.section.flags = "  ";
  ch.section.level = {static_cast<real>(mid), static_cast<real>(mid + layout.height)};
  ch.section.columns = {{static_cast<real>(layout.width), static_cast<real>(layout.width)}};
  ch.flow = 0.0;
  for (const std::int32_t n : {us, ds}) {
    nr::Node1d& node = net.node(n);
    node.channels[static_cast<std::size_t>(node.channel_count++)] = c;
  }
}

// A node of constant plan area from its bed up by `height`, at `level`.
inline void add_node(nr::Network1d& net, std::int32_t n, const std::string& id, double bed, double height,
                     double area, double level, double x) {
  nr::Node1d& node = net.node(n);
  node.id = id;
  node.x = x;
  node.y = 0.0;
  node.bed_level = static_cast<real>(bed);
  node.top_level = bed + height;
  node.head = level;
  node.na_table = n;
  node.na_level = {static_cast<real>(bed), static_cast<real>(bed + height)};
  node.na_area = {static_cast<real>(area), static_cast<real>(area)};
}

inline void start(std::int32_t nodes, std::int32_t channels) {
  nr::Network1d& net = nr::network_1d();
  net.reset();
  net.allocate(nodes, channels, 4);
  net.read_node_count = net.total_node_count = nodes;
  net.channel_count = channels;
  nh::jolda_state().reset();
  nh::head_solve_data().reset();
}

// The set-up's finishing of the tables, then the run-start load.
inline void finish(double dt) {
  bool error = false;
  nr::set_node_storage(false, "CS", error);
  nr::set_node_storage(true, "NA", error);
  nr::JoldaOptions o = nr::jolda_options();
  o.timestep = dt;
  nh::load_jolda_state(nr::network_1d(), o, 1, 0, nh::jolda_state(), nh::head_solve_data());
  nh::jolda_state().empty_depth = 0.001;
}

}  // namespace network_fixture_detail

inline double two_tank_period(const TwoTankLayout& layout, double g) {
  const double a = layout.channel.width * layout.mean_depth;
  const double omega2 = g * a / layout.channel.length * (1.0 / layout.area_1 + 1.0 / layout.area_2);
  return 2.0 * 3.14159265358979323846 / std::sqrt(omega2);
}

inline FixtureNodes build_chain_network(const ChainLayout& layout) {
  using namespace network_fixture_detail;
  const std::int32_t nc = layout.channels, nn = layout.channels + 1;
  start(nn, nc);
  nr::Network1d& net = nr::network_1d();
  const RectChannel& c = layout.channel;
  const double fall = c.slope * c.length;
  for (std::int32_t n = 1; n <= nn; ++n) {
    const double bed = layout.upstream_bed - (n - 1) * fall;
    const int joined = (n == 1 || n == nn) ? 1 : 2;
    add_node(net, n, "N" + std::to_string(n), bed, c.height, 0.5 * joined * c.width * c.length,
             bed + layout.initial_depth, (n - 1) * c.length);
  }
  for (std::int32_t k = 1; k <= nc; ++k)
    add_channel(net, k, "C" + std::to_string(k), k, k + 1, layout.upstream_bed - (k - 1) * fall, c);
  for (std::int32_t k = 1; k <= nc; ++k) net.channel(k).flow = layout.initial_velocity;
  finish(layout.dt);

  nh::HeadSolveData& h = nh::head_solve_data();
  h.boundaries.constant_flow = {{layout.inflow, 0.0}};
  h.bc_type[0] = 2;
  h.bc_entries[0] = {1};
  const double held = layout.upstream_bed - nc * fall + layout.held_depth;
  h.boundaries.harmonic = {{held, 0, 0, 0, 0, 0, 0.0}};
  h.bc_type[static_cast<std::size_t>(nn - 1)] = 1;
  h.bc_entries[static_cast<std::size_t>(nn - 1)] = {1};
  return {1, nn};
}

inline FixtureNodes build_two_tank_network(const TwoTankLayout& layout) {
  using namespace network_fixture_detail;
  start(2, 1);
  nr::Network1d& net = nr::network_1d();
  const double mean = layout.bed + layout.mean_depth, half = 0.5 * layout.level_difference;
  add_node(net, 1, "T1", layout.bed, layout.channel.height, layout.area_1, mean + half, 0.0);
  add_node(net, 2, "T2", layout.bed - layout.channel.slope * layout.channel.length, layout.channel.height,
           layout.area_2, mean - half, layout.channel.length);
  add_channel(net, 1, "Link", 1, 2, layout.bed, layout.channel);
  finish(layout.dt);
  return {1, 2};
}

}  // namespace kivran::testing
