/*
 * Moves the network's node table into separate columns, lets the structure package's layer reader
 * extend them from one GIS layer, and copies the result back. Settings are pushed into the
 * package's shared settings object first, because the package takes them from there and not as
 * arguments. The same routine serves a counting and a storing pass. The counting pass brings back
 * names, connection codes and positions, and the storing pass also brings back levels, areas,
 * manhole records and connector levels.
 */
#include "network_reader/node_reader.h"

#include <algorithm>
#include <vector>

#include "commands/control_settings.h"
#include "core/numbers.h"
#include "core/text.h"
#include "network_reader/jolda_options.h"
#include "network_reader/phase_services.h"
#include "structure_hydraulics/node_layers.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::network_reader {

namespace {

namespace sh = kivran::structure_hydraulics;

// The node reader's settings as the 1D options and this layer give them.
void set_reader_settings(const NodeLayerCall& call) {
  // These settings are shared state of the structure package, so they are written again before
  // each layer and stay in force after the call returns.
  const JoldaOptions& o = jolda_options();
  sh::StructureSettings& set = sh::structure_settings();
  set.log_unit_1d = call.log_unit;
  set.input_folder_1d = call.folder;
  set.point_tolerance = static_cast<real>(one_d_settings().snap_tolerance);
  set.defaults_year = o.level.year;
  set.merge_nodes = !o.level.pre_2010_10();
  set.conn_2d_on = !o.level.pre_2008_08();
  set.pit_search_on = o.pit_search_on;
  set.pit_default_conn_2d = o.pit_default_connection;
  set.progress_report_on = commands::control_settings().files.verbose_not_low;
  // The switch is raised for a manhole layer and not lowered for others, so once set it holds for
  // the layers that follow.
  if (call.manhole) set.manhole_switch = true;
}

}  // namespace

void read_node_layer(const NodeLayerCall& call, Network1d& net, std::int32_t& storage_level, bool& error) {
  set_reader_settings(call);
  const std::int32_t cap = net.node_capacity;
  // The table is brought up to full capacity first, since the copy loop below visits entries 1 to
  // cap and not just the nodes read so far. It is never shrunk.
  if (static_cast<std::int32_t>(net.nodes.size()) < cap) net.nodes.resize(static_cast<std::size_t>(cap));
  const auto n_cap = static_cast<std::size_t>(std::max(cap, 0));
  // The reader works on columns; the nodes read so far go in and come back with the new ones.
  std::vector<std::string> id(n_cap), conn(n_cap);
  // The width column has three places per node, and this routine carries the first of them in and
  // out. Node 2 has index 1, so its width stands at position 3.
  std::vector<real> x(n_cap), y(n_cap), bed(n_cap), upper(n_cap), area(n_cap), loss(n_cap), width(3 * n_cap);
  std::vector<std::int32_t> layer(n_cap), conn_no(n_cap);
  std::vector<sh::ManholeData> manhole(n_cap);
  // Every entry goes in, so that new nodes keep the state the set-up gave them (manholes).
  for (std::int32_t n = 1; n <= cap; ++n) {
    const Node1d& s = net.node(n);
    const std::size_t k = core::index0(n);
    id[k] = s.id;
    conn[k] = s.connection_code;
    x[k] = static_cast<real>(s.x);
    y[k] = static_cast<real>(s.y);
    bed[k] = s.bed_level;
    upper[k] = static_cast<real>(s.top_level);
    area[k] = s.ana;
    loss[k] = s.pit_loss_coefficient;
    width[3 * k] = s.sx[0];
    layer[k] = s.layer;
    conn_no[k] = s.conn_no;
    sh::ManholeData& m = manhole[k];
    m.type_code = s.manhole.ints[0];
    m.loss_code = s.manhole.ints[1];
    m.k_fixed = static_cast<real>(s.manhole.reals[0]);
    m.km = static_cast<real>(s.manhole.reals[1]);
    m.reserved = static_cast<real>(s.manhole.reals[2]);
    m.flow_width = static_cast<real>(s.manhole.reals[3]);
    m.flow_length = static_cast<real>(s.manhole.reals[4]);
  }
  // Connector and channel ends are flattened with start and end side by side: connector 3 has its
  // start at position 4 and its end at position 5 of cx and cy.
  std::vector<real> cx, cy, level, lx, ly;
  for (std::int32_t k = 1; k <= net.connector_count; ++k) {
    const NwkLineEnds& c = core::at1(net.connectors, k);
    for (std::size_t e : {std::size_t{0}, std::size_t{1}}) {
      cx.push_back(static_cast<real>(c.x[e]));
      cy.push_back(static_cast<real>(c.y[e]));
    }
    level.push_back(static_cast<real>(c.level));
  }
  for (std::int32_t m = 1; m <= net.channel_end_count; ++m)
    for (std::size_t e : {std::size_t{0}, std::size_t{1}}) {
      lx.push_back(static_cast<real>(core::at1(net.channel_ends, m).x[e]));
      ly.push_back(static_cast<real>(core::at1(net.channel_ends, m).y[e]));
    }
  sh::NodeArrays arrays;
  arrays.id = id;
  arrays.conn_2d = conn;
  arrays.x = x;
  arrays.y = y;
  arrays.bed = bed;
  arrays.upper = upper;
  arrays.area = area;
  arrays.form_loss = loss;
  arrays.conn_width = width;
  arrays.source_layer = layer;
  arrays.connection_no = conn_no;
  arrays.manhole = manhole;
  const sh::ConnectorEnds connectors{cx, cy, level, net.connector_count};
  const sh::LineEnds ends{lx, ly, net.channel_end_count};
  std::string file(core::trim(call.file));
  const sh::NodeLayerKind kind = call.manhole ? sh::NodeLayerKind::manhole
                                 : call.node  ? sh::NodeLayerKind::node
                                              : sh::NodeLayerKind::network;
  std::int32_t count = net.read_node_count;
  sh::jordmi_nodes(file, arrays, cap, count, storage_level, connectors, ends, call.layer_number, kind, call.counting,
                   error);
  for (std::int32_t n = 1; n <= count; ++n) {
    Node1d& d = net.node(n);
    const std::size_t k = core::index0(n);
    d.id = id[k];
    // An empty code from the reader leaves the node's earlier connection code as it was; the other
    // columns overwrite without such a test.
    if (!conn[k].empty()) d.connection_code = conn[k];
    d.x = static_cast<double>(x[k]);
    d.y = static_cast<double>(y[k]);
    // Names and positions must survive the counting pass so that later layers can find these
    // nodes, while the remaining values wait for the storing pass.
    if (call.counting) continue;
    d.bed_level = bed[k];
    d.top_level = static_cast<double>(upper[k]);
    d.ana = area[k];
    d.pit_loss_coefficient = loss[k];
    d.sx[0] = width[3 * k];
    d.layer = layer[k];
    d.conn_no = conn_no[k];
    const sh::ManholeData& m = manhole[k];
    d.manhole.ints = {m.type_code, m.loss_code};
    d.manhole.reals[0] = static_cast<double>(m.k_fixed);
    d.manhole.reals[1] = static_cast<double>(m.km);
    d.manhole.reals[2] = static_cast<double>(m.reserved);
    d.manhole.reals[3] = static_cast<double>(m.flow_width);
    d.manhole.reals[4] = static_cast<double>(m.flow_length);
  }
  // The package changes connector levels in the flat column, so they have to be copied back to the
  // connectors by hand.
  if (!call.counting)
    for (std::int32_t k = 1; k <= net.connector_count; ++k)
      core::at1(net.connectors, k).level = static_cast<double>(core::at1(level, k));
  net.read_node_count = count;
}

// The set-up's reading of one node, manhole or network layer into network_1d().
void read_nodes_into_network(int log_unit, const std::string& file, bool manhole, bool node, bool& error) {
  Network1d& net = network_1d();
  NodeLayerCall call;
  call.log_unit = log_unit;
  call.file = file;
  call.manhole = manhole;
  call.node = node;
  call.counting = false;
  call.layer_number = net.nwk_layer_count;
  // The storage level is needed by the call but goes no further than this routine.
  std::int32_t storage_level = 0;
  read_node_layer(call, net, storage_level, error);
  note_found_network(net);
}

}  // namespace kivran::network_reader
