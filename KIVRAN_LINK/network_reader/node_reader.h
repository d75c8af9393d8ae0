#pragma once
// The node, manhole and network layers' points read into the node table: counted in set-up
// stage 1 and stored in set-up stage 3 through one routine, so both passes number the nodes
// alike. Points at a connector's start give that connector its level only.

#include <string>

#include "network_reader/network_tables.h"

namespace kivran::network_reader {

struct NodeLayerCall {
  int log_unit = 0;
  std::string folder;  // the layer's name is resolved against it
  std::string file;
  bool manhole = false, node = false;  // the command names a manhole or a node layer
  bool counting = true;
  std::int32_t layer_number = 0;
};

// Appends the layer's new nodes after net.read_node_count (merging those that coincide with a
// node already read) and, when storing, fills their levels, areas, connection data and
// manhole records and the connectors' levels. `storage_level` grows to 2 when a point carries
// a nodal area. Value faults set `error`; a full table ends the run.
void read_node_layer(const NodeLayerCall& call, Network1d& net, std::int32_t& storage_level, bool& error);

// The storing reading of the set-up's node and manhole pass.
void read_nodes_into_network(int log_unit, const std::string& file, bool manhole, bool node, bool& error);

}  // namespace kivran::network_reader
