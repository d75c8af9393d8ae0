#pragma once
// The connectors of the 1D network layers: lines whose type holds an X join the channel ends
// at their start to the network at their end. Read once to count (set-up stage 1) and once to
// store (set-up stage 3); with the pit search on, the ends of every other line are kept too.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "network_reader/network_tables.h"
#include "network_reader/x1d_channels.h"
#include "network_setup/x1d_check.h"

namespace kivran::network_setup {

// One network layer. Connectors and channel ends go behind those of earlier layers in
// `lists` (its connector and channel-end tables, counts and capacities); while counting the
// northing extent of the lines' reference points is folded into low_y and high_y. An
// attribute record that cannot be read sets `error` and leaves the counts as they were.
void read_1d_connectors(int log_unit, const std::string& file, network_reader::Network1d& lists, bool pit_search,
                        double& low_y, double& high_y, bool counting, bool& error);

// The middle of a two-vertex line, else the point at half its length.
void line_reference_point(std::span<const double> x, std::span<const double> y, int n, double& rx, double& ry);

// The storing reading of the set-up's connector pass.
void read_connectors_into_network(int log_unit, const std::string& file, bool& error);

// The nodes and channels of an external 1D scheme: counted by the first control-file pass,
// stored by the third into tables of what was counted.
struct X1dNodeTable {
  std::vector<std::string> name;  // 12 characters at most
  std::vector<double> x, y;
  std::int32_t count = 0;  // read so far (in/out)
};
struct X1dScheme {
  X1dNodeTable nodes;
  network_reader::X1dChannelTable channels;
  std::int32_t nodes_counted = 0, channels_counted = 0;
  // After set-up stage 3's checks against a host's lists: the items in the host's order
  // (the nodes are the link points of the links to the 1D network).
  X1dItems checked_nodes, checked_channels;
  void reset() { *this = X1dScheme{}; }
};
X1dScheme& x1d_scheme();

// One external 1D node layer (`file` already joined to its folder): its points counted
// (adding to `counted`), or stored behind the nodes read so far, at most `limit` of them.
// A record that cannot be read sets `error` and leaves the counts as they were.
void read_x1d_nodes(int log_unit, const std::string& file, X1dNodeTable& table, std::int32_t limit,
                    std::int32_t& counted, bool counting, bool& error);

// The external 1D scheme's node and channel layers: counted in the first control-file pass
// (`x1d_count` adds what they find, for the sizing of the 1D tables), stored in the third.
void count_x1d_nodes(int log_unit, const std::string& layer, const std::string& control_folder,
                     std::int32_t& x1d_count, bool& error);
void count_x1d_channels(int log_unit, const std::string& layer, const std::string& control_folder,
                        std::int32_t& x1d_count, bool& error);
void store_x1d_nodes(int log_unit, const std::string& layer, bool& error);
void store_x1d_channels(int log_unit, const std::string& layer, bool& error);

}  // namespace kivran::network_setup
