// Stage 1's view of the connector and network layer readers: the stage-1 scratch tables
// handed to the readers as network tables and taken back, so that the counting and the
// storing of set-up stage 3 go through one reader each.

#include "network_outputs/connector_count.h"

#include <algorithm>
#include <cstdlib>

#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/node_reader.h"
#include "network_reader/nwk_layer_reader.h"

namespace kivran::network_outputs {

namespace {

namespace nr = kivran::network_reader;

// Replaces the target outright, so no line of an earlier call survives; `from` must hold at least
// `count` entries, since the index is unchecked.
void lines_in(const std::vector<StageOneLine>& from, std::int32_t count, std::vector<nr::NwkLineEnds>& to) {
  to.assign(static_cast<std::size_t>(count), nr::NwkLineEnds{});
  for (std::int32_t k = 0; k < count; ++k) {
    const StageOneLine& l = from[static_cast<std::size_t>(k)];
    nr::NwkLineEnds& e = to[static_cast<std::size_t>(k)];
    e.x = l.x;
    e.y = l.y;
    e.start_snaps = l.start_snaps;
  }
}

// Unlike lines_in this does not size its target: `to` must already have room for `count` lines,
// and entries past `count` keep their old contents.
void lines_out(const std::vector<nr::NwkLineEnds>& from, std::int32_t count, std::vector<StageOneLine>& to) {
  for (std::int32_t k = 0; k < count; ++k) {
    const nr::NwkLineEnds& e = from[static_cast<std::size_t>(k)];
    StageOneLine& l = to[static_cast<std::size_t>(k)];
    l.x = e.x;
    l.y = e.y;
    l.start_snaps = e.start_snaps;
  }
}

// The connector and channel-end tables of the stage-1 pass as the readers take them.
void lists_in(const StageOneTables& t, nr::Network1d& w) {
  lines_in(t.connectors, t.connector_count, w.connectors);
  lines_in(t.channel_ends, t.channel_end_count, w.channel_ends);
  w.connector_count = t.connector_count;
  w.channel_end_count = t.channel_end_count;
  // The capacities travel with the counts because the reader works on this temporary network and
  // not on the stage-1 tables, whose fixed room its results must fit when lists_out copies them
  // back.
  w.connector_capacity = t.connector_capacity();
  w.channel_end_capacity = t.channel_end_capacity();
}
void lists_out(const nr::Network1d& w, StageOneTables& t) {
  lines_out(w.connectors, w.connector_count, t.connectors);
  lines_out(w.channel_ends, w.channel_end_count, t.channel_ends);
  t.connector_count = w.connector_count;
  t.channel_end_count = w.channel_end_count;
}

// The stage-1 nodes as the readers take them, and back.
void nodes_in(const StageOneTables& t, nr::Network1d& w) {
  // Rows 1 to node_count are filled before the reader runs, so nodes counted from earlier layers
  // are there when the next layer is read.
  w.read_node_count = t.node_count;
  w.nodes.resize(static_cast<std::size_t>(t.node_count));
  for (std::int32_t n = 1; n <= t.node_count; ++n) {
    const StageOneNode& s = core::at1(t.nodes, n);
    nr::Node1d& d = w.node(n);
    d.id = s.id;
    d.x = s.x;
    d.y = s.y;
    d.connection_code = s.conn_2d;
    d.channel_count = s.channel_ends;
    d.named_by = s.named_by;
    d.pit_inlet_mark = s.pit_inlet_mark;
  }
}
// The loop runs to the reader's count, which may exceed t.node_count; that total is updated last.
void nodes_out(const nr::Network1d& w, StageOneTables& t) {
  for (std::int32_t n = 1; n <= w.read_node_count; ++n) {
    const nr::Node1d& s = core::at1(w.nodes, n);
    StageOneNode& d = t.node(n);
    d.id = s.id;
    d.x = s.x;
    d.y = s.y;
    // An empty code from the reader leaves the stage-1 code alone: a node holding "SX" keeps it
    // when the reader returns "", and takes "HX" when it returns that.
    d.conn_2d = s.connection_code.empty() ? d.conn_2d : s.connection_code;
    d.channel_ends = s.channel_count;
    d.named_by = s.named_by;
    d.pit_inlet_mark = s.pit_inlet_mark;
  }
  t.node_count = w.read_node_count;
}

std::string layer_file(const nr::JcfLine& line) { return core::path_join(line.folder, core::trim(line.value)); }

}  // namespace

// Each call builds a new network, so whatever must carry over between layers passes through `t`:
// the lists go in, the reader works on them, and the lists and their counts come back. No nodes or
// channels are handed over.
void count_1d_connectors(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts&) {
  nr::Network1d w;
  lists_in(t, w);
  network_setup::read_1d_connectors(nr::one_d_settings().log_unit, layer_file(line), w,
                                    nr::jolda_options().pit_search_on, t.low_y, t.high_y, true, t.error);
  lists_out(w, t);
}

// Runs in three steps: the stage-1 tables are copied into a temporary network, the layer reader
// runs in counting mode, and the results are copied back. Tallies seeded into the counters return
// by assignment, while the unseeded ones are merged into the stage-1 totals.
void count_1d_element_data(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts& sizes) {
  nr::Network1d w;
  w.node_capacity = t.node_capacity();
  w.channel_capacity = t.channel_capacity();
  w.max_channels_per_node = t.node_capacity();
  w.channel_count = t.channel_count;
  nodes_in(t, w);
  w.channels.resize(static_cast<std::size_t>(t.channel_count));
  for (std::int32_t c = 1; c <= t.channel_count; ++c) {
    const StageOneChannel& s = t.channel(c);
    nr::Channel1d& d = w.channel(c);
    d.id = s.id;
    d.us_node = s.us_node;
    d.ds_node = s.ds_node;
    d.type = s.type;
    d.pit_channel = s.pit;
    // Worked out here from two stage-1 values: a pit channel whose trimmed ID is the placeholder
    // $$PIT$$ counts as having no ID, but an ordinary channel with that text does not.
    d.pit_without_id = s.pit && core::trim(s.id) == "$$PIT$$";
  }
  lists_in(t, w);
  // Only the number of pits is carried between layers, as default entries; their contents are not
  // kept in `t`.
  w.virtual_pits.resize(static_cast<std::size_t>(t.virtual_pit_count));
  // The temporary network starts without these file names, so they are taken from the run's own
  // network.
  w.xs_database_file = nr::network_1d().xs_database_file;
  w.m11_network_file = nr::network_1d().m11_network_file;

  nr::NwkCounters counters;
  // Seeded with the totals so far, so the reader continues from earlier layers.
  counters.tables_to_reserve = t.further[0];
  counters.uses_storage = t.further[1] != 0;
  counters.vpo_count = t.further[2];
  counters.largest_table = sizes.channel_table_length;
  counters.max_vertices = sizes.max_line_vertices;
  counters.operated_count = t.operational_channel_count;
  nr::NwkReadCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.file = layer_file(line);
  call.layer_kind = nr::one_d_settings().network_layer_kind;
  call.counting = true;
  call.points_only = t.pit_search_pass;
  nr::read_1d_element_data(call, w, counters, t.error);

  t.further = {counters.tables_to_reserve, counters.uses_storage ? 1 : 0, counters.vpo_count};
  // The maximum keeps the longest table found so far: with 40 stored and 25 returned, 40 stays.
  sizes.channel_table_length = std::max(sizes.channel_table_length, counters.largest_table);
  sizes.max_line_vertices = counters.max_vertices;
  t.operational_channel_count = counters.operated_count;
  // These two were not seeded, so they describe this layer alone: the count is added and the point
  // maximum compared. Assigning them would lose the earlier layers.
  t.auto_wll_count += counters.auto_wll_count;
  t.auto_wll_max_points = std::max(t.auto_wll_max_points, counters.auto_wll_max_points);
  t.virtual_pit_count = static_cast<std::int32_t>(w.virtual_pits.size());
  // Covers channels handed in as well as those the reader added. The pit link is stored negative
  // whatever the sign of the index, so 4 and -4 both give -4; a zero index leaves the link as it
  // was.
  for (std::int32_t c = 1; c <= w.channel_count; ++c) {
    const nr::Channel1d& s = w.channel(c);
    StageOneChannel& d = t.channel(c);
    d.id = s.id;
    d.us_node = s.us_node;
    d.ds_node = s.ds_node;
    d.type = s.type;
    d.pit = s.pit_channel;
    // A virtual pipe pit reaches the network through its pipe, not a channel end.
    if (s.vp_index != 0) d.pit_link = -std::abs(s.vp_index);
  }
  lists_out(w, t);
  nodes_out(w, t);
  t.channel_count = w.channel_count;
}

// The connector and channel-end lists are handed to the reader but not copied back, so changes it
// makes to them end with this call. Only the nodes, the table length and the error flag return.
void count_1d_nodes(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts& sizes) {
  nr::Network1d w;
  w.node_capacity = t.node_capacity();
  nodes_in(t, w);
  lists_in(t, w);
  nr::NodeLayerCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.folder = line.folder;
  call.file = core::trim(line.value);
  call.manhole = t.manhole_layer;
  call.node = t.node_layer;
  call.counting = true;
  nr::read_node_layer(call, w, sizes.na_table_length, t.error);
  nodes_out(w, t);
}

}  // namespace kivran::network_outputs
