/*
 * Builds two small 1D networks in the shared network tables and loads the solver's state from
 * them. Both builders keep one order: `start` empties the shared objects and sizes the tables,
 * nodes and channels are written in, and `finish` completes the storage tables and loads the
 * state. The chain adds its boundaries after that load, straight into the head solve's data. Since
 * all of it is global, a second build replaces the first.
 */
#include "network_fixture.h"

#include <cmath>
#include <string>

#include "network_hydraulics/network_state.h"
#include "network_reader/jolda_options.h"
#include "network_reader/storage_tables.h"

namespace kivran::testing {

namespace {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;

// A channel as the layer reader and the section finishing leave it: a rectangle of the
// spec's width from its mid-length invert up by its height.
void add_channel(nr::Network1d& net, std::int32_t c, const std::string& id, std::int32_t us, std::int32_t ds,
                 double us_invert, const RectChannelSpec& spec) {
  nr::Channel1d& ch = net.channel(c);
  ch.id = id;
  ch.us_node = us;
  ch.ds_node = ds;
  ch.kind = -1;
  ch.type_label = "  ";
  ch.length = static_cast<real>(spec.length);
  ch.slope = static_cast<real>(spec.slope);
  ch.gradient = spec.slope;
  ch.manning_n = static_cast<real>(spec.n);
  ch.us_invert = static_cast<real>(us_invert);
  ch.ds_invert = static_cast<real>(us_invert - spec.slope * spec.length);
  // The section table starts at the mid-length bed: with an upstream invert of 10, slope 0.001 and
  // length 100, the downstream invert is 9.9 and the table starts at 9.95.
  const double mid = us_invert - 0.5 * spec.slope * spec.length;
  ch.section.flags = "  ";
  ch.section.level = {static_cast<real>(mid), static_cast<real>(mid + spec.height)};
  ch.section.columns = {{static_cast<real>(spec.width), static_cast<real>(spec.width)}};
  ch.flow = 0.0;
  for (const std::int32_t n : {us, ds}) {
    nr::Node1d& node = net.node(n);
    // The old count is the free slot, so each end node lists the channel once; the counts must
    // start from a freshly reset network.
    node.channels[static_cast<std::size_t>(node.channel_count++)] = c;
  }
}

// A node of constant plan area from its bed up by `height`, at `level`.
void add_node(nr::Network1d& net, std::int32_t n, const std::string& id, double bed, double height, double area,
              double level, double x) {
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

void start(std::int32_t nodes, std::int32_t channels) {
  nr::Network1d& net = nr::network_1d();
  net.reset();
  net.allocate(nodes, channels, 4);
  net.read_node_count = net.total_node_count = nodes;
  net.channel_count = channels;
  nh::jolda_state().reset();
  nh::head_solve_data().reset();
}

// The set-up's finishing of the tables, then the run-start load.
void finish(double dt) {
  bool error = false;
  nr::set_node_storage(false, "CS", error);
  nr::set_node_storage(true, "NA", error);
  // A copy, so the fixture's time step does not leak into the shared options.
  nr::JoldaOptions o = nr::jolda_options();
  o.timestep = dt;
  nh::load_jolda_state(nr::network_1d(), o, 1, 0, nh::jolda_state(), nh::head_solve_data());
  // Set after the load, which fills this same state.
  nh::jolda_state().empty_depth = 0.001;
}

}  // namespace

// Frictionless small-amplitude period. With width 10, depth 2, length 1000 and areas 10000 and
// 5000, omega2 is 9.81 x 20 / 1000 x 0.0003 = 5.886e-5, a period of about 819 s.
double two_tank_period(const TwoTankSpec& spec, double g) {
  const double a = spec.channel.width * spec.mean_depth;
  const double omega2 = g * a / spec.channel.length * (1.0 / spec.area_1 + 1.0 / spec.area_2);
  return 2.0 * 3.14159265358979323846 / std::sqrt(omega2);
}

FixtureNodes build_chain_network(const ChainSpec& spec) {
  const std::int32_t nc = spec.channels, nn = spec.channels + 1;
  start(nn, nc);
  nr::Network1d& net = nr::network_1d();
  const RectChannelSpec& c = spec.channel;
  const double fall = c.slope * c.length;
  for (std::int32_t n = 1; n <= nn; ++n) {
    const double bed = spec.upstream_bed - (n - 1) * fall;
    // End nodes join one channel and inner nodes two, so for 10 x 100 channels they get 500 and
    // 1000, and the areas add up to the channels' whole surface.
    const int joined = (n == 1 || n == nn) ? 1 : 2;
    add_node(net, n, "N" + std::to_string(n), bed, c.height, 0.5 * joined * c.width * c.length,
             bed + spec.initial_depth, (n - 1) * c.length);
  }
  for (std::int32_t k = 1; k <= nc; ++k)
    add_channel(net, k, "C" + std::to_string(k), k, k + 1, spec.upstream_bed - (k - 1) * fall, c);
  // `add_channel` zeroes the flow, so this must follow it, yet precede the load in `finish`.
  for (std::int32_t k = 1; k <= nc; ++k) net.channel(k).flow = spec.initial_velocity;
  finish(spec.dt);

  nh::HeadSolveData& h = nh::head_solve_data();
  h.boundaries.constant_flow = {{spec.inflow, 0.0}};
  h.bc_type[0] = 2;
  h.bc_entries[0] = {1};
  // Ten channels falling 0.1 each from a bed of 10 put the last bed at 9; a held depth of 1.045
  // gives level 10.045.
  const double held = spec.upstream_bed - nc * fall + spec.held_depth;
  h.boundaries.harmonic = {{held, 0, 0, 0, 0, 0, 0.0}};
  h.bc_type[static_cast<std::size_t>(nn - 1)] = 1;
  h.bc_entries[static_cast<std::size_t>(nn - 1)] = {1};
  return {1, nn};
}

FixtureNodes build_two_tank_network(const TwoTankSpec& spec) {
  start(2, 1);
  nr::Network1d& net = nr::network_1d();
  const double mean = spec.bed + spec.mean_depth, half = 0.5 * spec.level_difference;
  // The tanks start half the difference either side of the mean: 2.05 and 1.95 for a mean of 2 and
  // a difference of 0.1.
  add_node(net, 1, "T1", spec.bed, spec.channel.height, spec.area_1, mean + half, 0.0);
  add_node(net, 2, "T2", spec.bed - spec.channel.slope * spec.channel.length, spec.channel.height, spec.area_2,
           mean - half, spec.channel.length);
  add_channel(net, 1, "Link", 1, 2, spec.bed, spec.channel);
  finish(spec.dt);
  return {1, 2};
}

}  // namespace kivran::testing
