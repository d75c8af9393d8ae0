// 1D restart files (.jrf): the input is the file, read in the layout it names and in the
// older one into a network of 10 read and 2 generated nodes and three channels.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "network_reader/network_tables.h"
#include "network_reader/restart_1d.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {

kf::Harness* harness = nullptr;

void network() {
  nr::network_1d().reset();
  nr::Network1d& net = nr::network_1d();
  net.allocate(12, 3, 4);
  for (int n = 1; n <= 10; ++n) net.node(n).id = "N" + std::to_string(n);
  net.node(11).id = "ZZ00000001";
  net.node(12).id = "ZZ00000002";
  for (int c = 1; c <= 3; ++c) net.channel(c).id = "C" + std::to_string(c);
  net.total_node_count = 12;
  net.channel_count = 3;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("restart_1d");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("run.jrf");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  for (int version : {2, 1}) {
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      nr::one_d_settings().reset();
      nr::one_d_settings().restart_1d_file = file;
      nr::one_d_settings().restart_file_version = version;
      network();
      nr::read_1d_restart();
    });
  }
  nr::network_1d().reset();
  return 0;
}
