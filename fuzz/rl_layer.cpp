// Reporting-location layers: the input is a .mif and its .mid (cut at the part marker),
// counted, then read into the room the count asked for and tied to a small network of three
// nodes and two channels.

#include <array>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/network_tables.h"
#include "network_reader/reporting_location_layer.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("rl_layer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mif = harness->write_layer("2d_rl", data, size);
  nr::reporting_locations().reset();
  std::array<std::int32_t, 3> counted{};
  bool ok = false;
  harness->run([&] {
    kivran::gis::reset_gis_exits_guard();
    kivran::gis::gis_layer_table().reset();
    nr::RlLayerCall call;
    call.file = mif;
    call.counting = true;
    call.running = &counted;
    bool error = false;
    nr::check_1d2d_links(call, error);
    ok = !error;
  });
  if (ok && counted[0] <= 10000 && counted[1] <= 10000 && counted[2] <= 10000) {
    nr::ReportingLocations& rl = nr::reporting_locations();
    for (int k = 0; k < 3; ++k) rl.tables[static_cast<std::size_t>(k)].resize(static_cast<std::size_t>(counted[k]));
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      kivran::gis::gis_layer_table().reset();
      nr::RlLayerCall call;
      call.file = mif;
      call.running = &rl.read;
      call.node_ids = {"N1", "N2", "N3"};
      call.node_x = {0.0, 20.0, 40.0};
      call.node_y = {0.0, 0.0, 10.0};
      call.channel_ids = {"C1", "C2"};
      call.channel_x = {{0.0, 20.0}, {20.0, 30.0, 40.0}};
      call.channel_y = {{0.0, 0.0}, {0.0, 5.0, 10.0}};
      bool error = false;
      nr::check_1d2d_links(call, error);
    });
  }
  nr::reporting_locations().reset();
  return 0;
}
