// Water level line layers: the input is a .mif and its .mid (cut at the part marker), read
// under Method A and Method B, counted then stored into the room the count asked for.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/wll_layer.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("wll_layer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mif = harness->write_layer("1d_wll", data, size);
  for (bool method_a : {false, true}) {
    nr::wll_tables().reset();
    nr::WllCounts counts;
    bool counted = false;
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      kivran::gis::gis_layer_table().reset();
      nr::WllLayerCall call;
      call.file = mif;
      call.method_a = method_a;
      call.counting = true;
      call.counts = &counts;
      bool error = false;
      nr::read_wll_layer(call, error);
      counted = !error;
    });
    // The set-up sizes the store from the count (bounded here to keep one input cheap).
    if (!counted || counts.wlls > 10000 || counts.max_points > 100000 || counts.regions > 10000) continue;
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      kivran::gis::gis_layer_table().reset();
      nr::wll_tables().size(counts.wlls, counts.max_points, counts.wlls, counts.regions);
      nr::WllLayerCall call;
      call.file = mif;
      call.method_a = method_a;
      bool error = false;
      nr::read_wll_layer(call, error);
    });
  }
  nr::wll_tables().reset();
  return 0;
}
