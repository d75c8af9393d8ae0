// 1D connectors of the network layers: the input is a .mif and its .mid (cut at the part
// marker), counted into the connector and channel-end capacities, then stored into tables of
// those capacities, with and without the pit search.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/network_tables.h"
#include "network_setup/connectors_1d.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("connectors");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mif = harness->write_layer("1d_nwk", data, size);
  nr::Network1d& net = nr::network_1d();
  for (const bool pit_search : {false, true}) {
    // One reading, counting or storing; true when it ended without an error.
    const auto read = [&](bool counting) {
      bool clean = false;
      harness->run([&] {
        kivran::gis::reset_gis_exits_guard();
        kivran::gis::gis_layer_table().reset();
        double low = 1e30, high = -1e30;
        bool error = false;
        kivran::network_setup::read_1d_connectors(0, mif, net, pit_search, low, high, counting, error);
        clean = !error;
      });
      return clean;
    };
    net.reset();
    if (!read(true)) continue;
    const std::int32_t connectors = net.connector_count, ends = net.channel_end_count;
    if (connectors > 100000 || ends > 100000) continue;
    net.reset();
    net.connector_capacity = connectors;
    net.channel_end_capacity = ends;
    // The stored layer holds what the counting found.
    if (read(false) && (net.connector_count != connectors || net.channel_end_count != ends)) std::abort();
  }
  net.reset();
  return 0;
}
