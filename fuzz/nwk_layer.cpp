// 1D network and pit layers: the input is a .mif and its .mid (cut at the part marker), read
// as a network layer and as a pit layer, each counted then stored, into room for 200 nodes
// and channels.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/network_tables.h"
#include "network_reader/nwk_layer_reader.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("nwk_layer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mif = harness->write_layer("1d_nwk", data, size);
  for (int kind : {1, 2}) {
    nr::network_1d().reset();
    nr::network_1d().allocate(200, 200, 8);
    for (bool counting : {true, false}) {
      harness->run([&] {
        kivran::gis::reset_gis_exits_guard();
        kivran::gis::gis_layer_table().reset();
        nr::NwkReadCall call;
        call.file = mif;
        call.layer_kind = kind;
        call.counting = counting;
        call.layer_number = 1;
        nr::NwkCounters counters;
        bool error = false;
        nr::network_1d().channel_count = 0;
        nr::read_1d_element_data(call, nr::network_1d(), counters, error);
      });
    }
  }
  nr::network_1d().reset();
  return 0;
}
