#pragma once
// Small 1D networks built straight into the network tables: nodes at (10 n, 5) and channels
// by their end nodes at (100 c, 50), each listed at both of its nodes.

#include <string>
#include <utility>
#include <vector>

#include "network_reader_test.h"

namespace kivran::testing {

struct ChannelSpec {
  std::string id;
  int us = 0, ds = 0;
  std::int32_t kind = -1;  // an open channel
  double length = 10.0;
};

inline nr::Network1d& small_network(const std::vector<std::string>& nodes, const std::vector<ChannelSpec>& channels,
                                    std::int32_t per_node = 6) {
  nr::Network1d& net = nr::network_1d();
  net.allocate(static_cast<std::int32_t>(nodes.size()), static_cast<std::int32_t>(channels.size()), per_node);
  net.total_node_count = net.read_node_count = static_cast<std::int32_t>(nodes.size());
  net.channel_count = static_cast<std::int32_t>(channels.size());
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    net.nodes[n].id = nodes[n];
    net.nodes[n].x = 10.0 * static_cast<double>(n + 1);
    net.nodes[n].y = 5;
  }
  for (std::size_t c = 0; c < channels.size(); ++c) {
    nr::Channel1d& ch = net.channels[c];
    const ChannelSpec& s = channels[c];
    ch.id = s.id;
    ch.us_node = s.us;
    ch.ds_node = s.ds;
    ch.kind = s.kind;
    ch.length = static_cast<real>(s.length);
    ch.x = 100.0 * static_cast<double>(c + 1);
    ch.y = 50;
    for (int end : {ch.us_node, ch.ds_node}) {
      if (end < 1) continue;
      nr::Node1d& node = net.node(end);
      node.channels[static_cast<std::size_t>(node.channel_count++)] = static_cast<std::int32_t>(c + 1);
    }
  }
  return net;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace kivran::testing
