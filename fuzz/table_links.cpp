// 1D table-link layers: the input is a .mif, its .mid and one table csv (cut at the part
// marker; the layer's records may name "xs.csv"), counted, then read with its sections read
// at once for interpolation, and points snapped to a node.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/table_links.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("table_links");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const std::string mif = harness->path("1d_ta.mif");
  kf::Harness::write(mif, parts[0]);
  kf::Harness::write(harness->path("1d_ta.mid"), parts[1]);
  kf::Harness::write(harness->path("xs.csv"), parts[2]);
  for (bool counting : {true, false}) {
    if (counting) nr::table_links().reset();
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      kivran::gis::gis_layer_table().reset();
      nr::TableLinkCounts counts;
      nr::TableLinkCall call;
      call.file = mif;
      call.counting = counting;
      call.counts = &counts;
      call.layer_number = 1;
      call.interpolate_sections = true;
      call.node_x = {10.0};
      call.node_y = {5.0};
      call.node_ids = {"N1"};
      bool error = false;
      nr::read_table_links(call, error);
    });
  }
  nr::table_links().reset();
  return 0;
}
