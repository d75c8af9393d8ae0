// 1D node layers: the input is a .mif and its .mid (cut at the part marker), read as a node
// layer and as a manhole layer, each counted then stored into room for 200 nodes.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/network_tables.h"
#include "network_reader/node_reader.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("node_layer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mif = harness->write_layer("1d_nd", data, size);
  for (bool manhole : {false, true}) {
    nr::network_1d().reset();
    nr::network_1d().allocate(200, 200, 8);
    for (bool counting : {true, false}) {
      harness->run([&] {
        kivran::gis::reset_gis_exits_guard();
        kivran::gis::gis_layer_table().reset();
        nr::NodeLayerCall call;
        call.folder = harness->dir().string() + "/";
        call.file = mif;
        call.manhole = manhole;
        call.node = !manhole;
        call.counting = counting;
        call.layer_number = 1;
        std::int32_t storage_level = 1;
        bool error = false;
        nr::read_node_layer(call, nr::network_1d(), storage_level, error);
      });
    }
  }
  nr::network_1d().reset();
  return 0;
}
