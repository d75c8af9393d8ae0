#pragma once
// Small 1D networks built in code the way the set-up leaves them: nodes with storage tables,
// rectangular channels with their finished section tables in network_1d(), and from them the
// step's state (jolda_state()) and the head solve's data (head_solve_data()) loaded by the
// run-start loader, boundaries included. Three shapes: a chain of channels from an inflow node
// down to a node held at a level (or closed at both ends), two tanks joined by one channel,
// and a branching tree of channels whose heads take a flood hydrograph. Header only, so that
// the benchmarks and other folders' tests build the same networks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "network_hydraulics/channel_pass_data.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/network_state.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/restart_1d.h"
#include "network_reader/storage_tables.h"

namespace kivran::testing {

// A rectangular channel: its width, length, Manning's n and bed slope (falling from its
// upstream to its downstream node), and the height of its section table above the bed; an S
// channel (sloping, with its regime tracked) when `sloping`.
struct RectChannel {
  double width = 10.0, length = 100.0, n = 0.03, slope = 0.001, height = 5.0;
  bool sloping = false;
};

// Channels 1 .. `channels`, channel k from node k to node k + 1 ("C<k>", "N<k>"). Node 1 takes
// `inflow` (a constant flow boundary), the last node is held at its bed + `held_depth` (a
// level boundary). Each node stores half the surface of the channels it joins, constant with
// level up to its bed + the channel height; every node starts at its bed + `initial_depth`,
// every channel at `initial_velocity`. A `closed` chain has no boundaries at all. With a
// `restart_file` the levels and velocities are read from that .jrf (layout `restart_version`)
// into the network before the state is loaded, as the set-up does.
struct ChainLayout {
  std::int32_t channels = 10;
  RectChannel channel;
  double upstream_bed = 10.0;  // node 1's bed; each node lower by slope x length
  double inflow = 10.0;        // m3/s
  double held_depth = 1.045;   // m
  double initial_depth = 1.045;
  double initial_velocity = 0.0;
  double dt = 1.0;  // the 1D step, seconds
  bool closed = false;
  std::string restart_file;
  std::int32_t restart_version = 2;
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

// A branching tree: tree node j (1 .. channels) drains by channel j ("C<j>") into node j / 2,
// node 1 into the outlet node channels + 1, which is held at its bed + the normal depth of
// channel 1's base flow. Nodes above channels / 2 are the heads; each takes the same flood
// hydrograph (a flow time series): base flow, rising linearly from `wave_start` to `peak_flow`
// at `wave_peak`, falling back to base flow at `wave_end` (hours). Each channel's slope falls
// from `head_slope` at the heads to `outlet_slope` at the outlet, its width grows with the
// square root of the heads it drains, and both vary from channel to channel by up to
// +-`variation` (a fixed pattern); every node starts at the normal depth of its outflow channel's
// base flow, every channel at its normal velocity.
struct DendriticLayout {
  std::int32_t channels = 1000;
  double base_flow = 0.5, peak_flow = 2.5;  // m3/s at each head
  double wave_start = 2.0, wave_peak = 3.0, wave_end = 6.0;
  double head_width = 3.0, head_slope = 0.05, outlet_slope = 0.02;
  double length = 300.0, n = 0.035, height = 6.0;
  double variation = 0.25;
  bool sloping = true;  // S channels
  double dt = 5.0;
};

// The heads' inflow at `hours`.
inline double dendritic_head_inflow(const DendriticLayout& layout, double hours);
// Manning's normal depth of a rectangular channel carrying `q`.
inline double rect_normal_depth(const RectChannel& c, double q);

// omega^2 = g A / L (1 / S1 + 1 / S2), A the channel's flow area at the mean depth.
inline double two_tank_period(const TwoTankLayout& layout, double g = 9.81);

// The node numbers of a built network.
struct FixtureNodes {
  std::int32_t inflow = 0, held = 0;  // the chain's ends; the tanks: T1 and T2
};

// Each resets network_1d(), jolda_state(), head_solve_data() and the variants' channel data
// (which a network of the same size would otherwise inherit) and builds into them (the 1D
// options as they stand, one 2D domain, no output slots); the phases are left alone.
inline FixtureNodes build_chain_network(const ChainLayout& layout = {});
inline FixtureNodes build_two_tank_network(const TwoTankLayout& layout = {});
// The tree's outlet is `held`; `inflow` is its first head.
inline FixtureNodes build_dendritic_network(const DendriticLayout& layout = {});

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
  ch.kind = layout.sloping ? -2 : -1;
  ch.sloping_mode = layout.sloping ? 1 : 0;
  ch.type_label = layout.sloping ? "S " : "  ";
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
  nh::channel_pass_data().reset();
  nh::legacy_variant_data().reset();
}

// The set-up's finishing of the tables, a restart file read, then the run-start load.
inline void finish(double dt, const std::string& restart_file = {}, std::int32_t restart_version = 2) {
  bool error = false;
  nr::set_node_storage(false, "CS", error);
  nr::set_node_storage(true, "NA", error);
  if (!restart_file.empty()) {
    nr::one_d_settings().restart_1d_file = restart_file;
    nr::one_d_settings().restart_file_version = restart_version;
    nr::read_1d_restart();
  }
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
  finish(layout.dt, layout.restart_file, layout.restart_version);
  if (layout.closed) return {1, nn};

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

inline double dendritic_head_inflow(const DendriticLayout& l, double hours) {
  const double rise = l.peak_flow - l.base_flow;
  if (hours <= l.wave_start || hours >= l.wave_end) return l.base_flow;
  if (hours <= l.wave_peak) return l.base_flow + rise * (hours - l.wave_start) / (l.wave_peak - l.wave_start);
  return l.base_flow + rise * (l.wave_end - hours) / (l.wave_end - l.wave_peak);
}

inline double rect_normal_depth(const RectChannel& c, double q) {
  const auto flow = [&](double h) {
    const double a = c.width * h;
    return a * std::pow(a / (c.width + 2.0 * h), 2.0 / 3.0) * std::sqrt(c.slope) / c.n;
  };
  double lo = 0.0, hi = c.height;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (flow(mid) < q ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

inline FixtureNodes build_dendritic_network(const DendriticLayout& l) {
  using namespace network_fixture_detail;
  const std::int32_t nc = l.channels, nn = nc + 1, outlet = nn, first_head = nc / 2 + 1;
  start(nn, nc);
  nr::Network1d& net = nr::network_1d();
  // Heads drained and channels from the outlet, per tree node.
  std::vector<std::int32_t> heads(static_cast<std::size_t>(nn) + 1, 0), rank(static_cast<std::size_t>(nn) + 1, 1);
  for (std::int32_t j = nc; j >= 1; --j) {
    if (j >= first_head) heads[static_cast<std::size_t>(j)] += 1;
    if (j > 1) heads[static_cast<std::size_t>(j / 2)] += heads[static_cast<std::size_t>(j)];
  }
  std::int32_t deepest = 1;
  for (std::int32_t j = 2; j <= nc; ++j) {
    rank[static_cast<std::size_t>(j)] = rank[static_cast<std::size_t>(j / 2)] + 1;
    deepest = std::max(deepest, rank[static_cast<std::size_t>(j)]);
  }
  std::vector<RectChannel> ch(static_cast<std::size_t>(nc) + 1);
  std::vector<double> bed(static_cast<std::size_t>(nn) + 1, 0.0), depth(static_cast<std::size_t>(nn) + 1, 0.0),
      area(static_cast<std::size_t>(nn) + 1, 0.0);
  for (std::int32_t j = 1; j <= nc; ++j) {
    const auto i = static_cast<std::size_t>(j);
    const double wobble = l.variation * std::sin(2.399963 * j);  // golden-angle steps: no two alike
    const double toward_head = deepest > 1 ? (rank[i] - 1.0) / (deepest - 1.0) : 1.0;
    RectChannel& c = ch[i];
    c.width = l.head_width * std::sqrt(static_cast<double>(heads[i])) * (1.0 + wobble);
    c.slope = (l.outlet_slope + (l.head_slope - l.outlet_slope) * toward_head) * (1.0 - wobble);
    c.length = l.length * (1.0 + 0.5 * wobble);
    c.n = l.n;
    c.height = l.height;
    c.sloping = l.sloping;
    depth[i] = rect_normal_depth(c, l.base_flow * heads[i]);
    const std::size_t down = static_cast<std::size_t>(j == 1 ? outlet : j / 2);
    area[i] += 0.5 * c.width * c.length;
    area[down] += 0.5 * c.width * c.length;
  }
  // Beds rise from the outlet (bed 0) up each channel's fall.
  for (std::int32_t j = 1; j <= nc; ++j) {
    const auto i = static_cast<std::size_t>(j);
    bed[i] = bed[static_cast<std::size_t>(j == 1 ? outlet : j / 2)] + ch[i].slope * ch[i].length;
  }
  depth[static_cast<std::size_t>(outlet)] = depth[1];
  for (std::int32_t n = 1; n <= nn; ++n) {
    const auto i = static_cast<std::size_t>(n);
    add_node(net, n, "N" + std::to_string(n), bed[i], l.height, area[i], bed[i] + depth[i], static_cast<double>(n));
  }
  for (std::int32_t j = 1; j <= nc; ++j) {
    const auto i = static_cast<std::size_t>(j);
    add_channel(net, j, "C" + std::to_string(j), j, j == 1 ? outlet : j / 2, bed[i], ch[i]);
    net.channel(j).flow = l.base_flow * heads[i] / (ch[i].width * depth[i]);
  }
  finish(l.dt);

  nh::HeadSolveData& h = nh::head_solve_data();
  // The hydrograph, with a row at every change of slope and at either end of the run.
  const std::vector<double> hours{0.0, l.wave_start, l.wave_peak, l.wave_end, std::max(48.0, l.wave_end + 1.0)};
  nh::HeadCurve wave;
  for (const double t : hours) {
    wave.x.push_back(static_cast<real>(t));
    wave.v.push_back(static_cast<real>(dendritic_head_inflow(l, t)));
  }
  wave.b.assign(hours.size(), real(0));
  for (std::size_t k = 0; k + 1 < hours.size(); ++k)
    wave.b[k] = (wave.v[k + 1] - wave.v[k]) / (wave.x[k + 1] - wave.x[k]);
  wave.c.assign(hours.size(), real(0));
  wave.d.assign(hours.size(), real(0));
  h.boundaries.flow_series = {wave};
  for (std::int32_t n = first_head; n <= nc; ++n) {
    h.bc_type[static_cast<std::size_t>(n - 1)] = 2;
    h.bc_entries[static_cast<std::size_t>(n - 1)] = {1};
  }
  h.boundaries.harmonic = {{bed[static_cast<std::size_t>(outlet)] + depth[static_cast<std::size_t>(outlet)], 0, 0, 0,
                            0, 0, 0.0}};
  h.bc_type[static_cast<std::size_t>(outlet - 1)] = 1;
  h.bc_entries[static_cast<std::size_t>(outlet - 1)] = {1};
  return {first_head, outlet};
}

}  // namespace kivran::testing
