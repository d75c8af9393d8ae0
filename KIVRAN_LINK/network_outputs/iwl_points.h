#pragma once
// Initial water levels of 1D nodes from a point layer: each point on a node gives that node's
// initial level as its first attribute; a later point (or layer) at the same node wins.

#include <string>

namespace kivran::network_outputs {

// Reads the layer `file` (already resolved) into the heads of network_1d()'s nodes. A level
// that cannot be read sets `error` and ends the layer; a point on no node is warned of.
void read_iwl_points(int log_unit, const std::string& file, bool& error);


}  // namespace kivran::network_outputs
