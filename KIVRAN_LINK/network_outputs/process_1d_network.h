#pragma once
// The counting pass of the 1D network in set-up stage 1. Before any 1D array exists the 1D
// commands are walked again, once per step; each step hands the layers and databases it is
// about to its reader in counting mode, keeps in scratch tables what the later steps need,
// checks what can be checked before the network is built (connector geometry, pit
// connections) and leaves the counts and largest sizes from which every 1D array is sized.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "core/numbers.h"
#include "network_reader/jcf_pass.h"
#include "network_reader/jolda_counts.h"
#include "network_reader/pit_reach.h"

namespace kivran::network_outputs {

inline constexpr int kMaxNetworkLayerNames = 100;
inline constexpr int kPitVirtualPipeLink = network_reader::kPitVirtualPipeRecord;

struct StageOneNode {
  std::string id;
  double x = 0.0, y = 0.0;
  std::string conn_2d = "----";
  std::int32_t channel_ends = 0;  // channel ends lying at the node
  std::int32_t pit_code = 0;      // 11, 12, 21 or 22 once the pit checks ran
  // What the network layer reader keeps between layers: the channel that named the node
  // and its pit-inlet mark.
  std::int32_t named_by = 0;
  std::int32_t pit_inlet_mark = 0;
};

struct StageOneChannel {
  std::string id;
  std::int32_t us_node = 0, ds_node = 0;
  std::string type;  // the type letters, 8 characters at most
  bool pit = false;
  std::int32_t pit_link = 0;  // 0 none; kPitVirtualPipeLink once a virtual pipe is assumed
  std::int32_t reader_value = 0;
};

// A connector, or the two ends of another network line: first and last vertex.
struct StageOneLine {
  std::array<double, 2> x{}, y{};
  std::int32_t start_snaps = 0;  // channels with an end at the connector's start
};

// The scratch tables of the pass with their capacities (1-based accessors), and what the
// readers count beside the tables.
struct StageOneTables {
  std::vector<StageOneNode> nodes;
  std::vector<StageOneChannel> channels;
  std::vector<StageOneLine> connectors, channel_ends;
  std::int32_t node_count = 0, channel_count = 0, connector_count = 0, channel_end_count = 0;
  std::int32_t auto_wll_count = 0, auto_wll_max_points = 0;
  std::int32_t m_channel_pass_count = 0;
  std::array<std::int32_t, 3> further{};  // the network reader's own counters
  std::array<std::int32_t, 3> rl{};       // reporting-location points, lines, regions
  double low_y = 9.0e29, high_y = -9.0e29;
  bool manhole_layer = false, node_layer = false;  // the layer the node reader is given
  bool pit_search_pass = false;                     // the channel reader's pass
  bool error = false;                               // the stage-1 error flag
  std::int32_t operational_channel_count = 0;
  std::int32_t virtual_pit_count = 0;  // virtual pipe pits of the pit layers so far

  StageOneTables(std::int32_t node_capacity, std::int32_t channel_capacity, std::int32_t connector_capacity,
                 std::int32_t channel_end_capacity);
  std::int32_t node_capacity() const { return static_cast<std::int32_t>(nodes.size()); }
  std::int32_t channel_capacity() const { return static_cast<std::int32_t>(channels.size()); }
  std::int32_t connector_capacity() const { return static_cast<std::int32_t>(connectors.size()); }
  std::int32_t channel_end_capacity() const { return static_cast<std::int32_t>(channel_ends.size()); }
  StageOneNode& node(std::int32_t n) { return core::at1(nodes, n); }
  StageOneChannel& channel(std::int32_t c) { return core::at1(channels, c); }
  StageOneLine& connector(std::int32_t k) { return core::at1(connectors, k); }
  StageOneLine& channel_end(std::int32_t m) { return core::at1(channel_ends, m); }
};

// The 1D layer and table readers in counting mode, stage 1's own from the start (a test may
// stand in for any); a step whose reader is missing ends the run with ERROR 0090 when the
// model asks for it. A reader resolves the line's value against the
// line's folder, counts into the tables and sizes, and sets `error` for what it reports.
struct StageOneReaders {
  using LayerCounter = void (*)(const network_reader::JcfLine& line, StageOneTables& t,
                                network_reader::JoldaCounts& sizes);
  LayerCounter read_1d_connectors = nullptr;
  LayerCounter jordmi_nodes = nullptr;         // t.manhole_layer / t.node_layer say which layer
  LayerCounter read_wll_layer = nullptr;       // WLLs, regions, largest WLL
  LayerCounter read_table_links = nullptr;     // objects, vertices, text width, table maxima
  LayerCounter read_1d_element_data = nullptr;  // t.pit_search_pass says which pass
  LayerCounter check_1d2d_links = nullptr;     // into t.rl
  // Back to stage 1's own counting readers.
  void reset();
};
StageOneReaders& stage_one_readers();
KIVRAN_SERVICES(stage_one_readers, read_1d_connectors, jordmi_nodes, read_wll_layer, read_table_links,
                read_1d_element_data, check_1d2d_links)

// The whole pass; fills the tables and `sizes`. Leaves the main file rewound.
void process_1d_network(StageOneTables& t, network_reader::JoldaCounts& sizes);

// The pit checks and totals of the pass on tables already filled (its step 11).
void network_totals_and_pit_checks(StageOneTables& t, network_reader::JoldaCounts& sizes);

// The stem and suffixes a pit without an ID takes from its node's ID: the pit's ID and its
// upstream node's.
struct PitIds {
  std::string pit, upstream;
};
PitIds pit_ids_from_node(const std::string& node_id);
// The node of a pit on a virtual pipe: ".2" behind the ID unless it has it (36 characters).
std::string virtual_pipe_node_id(const std::string& node_id);

// The structure groups of the channel types and the largest of the control-channel groups.
struct StructureCounts {
  std::int32_t culverts = 0, q_channels = 0, bridges = 0, weirs = 0, variable_geometry = 0, m_channels = 0,
               pumps = 0, radial_gates = 0, sluice_gates = 0, spillways = 0;
  std::int32_t max_control_channels() const;
};
StructureCounts count_structures(std::span<const StageOneChannel> channels);

// The pass over the 1D set-up's temporary storage of stage 1 (four sections of one size).
void process_1d_network_stage_one(std::span<double> temporary, network_reader::JoldaCounts& counts);

}  // namespace kivran::network_outputs
