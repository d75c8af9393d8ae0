// Initial water level point layers: the input is a .mif and its .mid (cut at the part
// marker), read onto a network of three nodes, two of them within snapping distance.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_outputs/iwl_points.h"
#include "network_reader/network_tables.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("iwl_points");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mif = harness->write_layer("1d_iwl", data, size);
  nr::Network1d& net = nr::network_1d();
  net.reset();
  net.allocate(3, 1, 2);
  net.total_node_count = 3;
  const double xy[3][2] = {{10, 20}, {10.0005, 20.0005}, {50, 60}};
  for (int n = 1; n <= 3; ++n) {
    net.node(n).id = "N" + std::to_string(n);
    net.node(n).x = xy[n - 1][0];
    net.node(n).y = xy[n - 1][1];
  }
  harness->run([&] {
    kivran::gis::reset_gis_exits_guard();
    kivran::gis::gis_layer_table().reset();
    bool error = false;
    kivran::network_outputs::read_iwl_points(0, mif, error);
  });
  net.reset();
  return 0;
}
