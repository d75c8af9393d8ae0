// M and QO channel matrix files: the input is a flow matrix csv and an area matrix csv (cut at
// the part marker), read for an M channel and for a QO channel, each counted then stored.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "network_reader/channel_structures.h"
#include "network_reader/network_tables.h"
#include "network_reader/nwk_object.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("flow_matrix");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->path("flow.csv"), parts[0]);
  kf::Harness::write(harness->path("area.csv"), parts[1]);
  for (bool m : {true, false}) {
    nr::structure_tables().reset();
    nr::network_1d().reset();
    nr::network_1d().allocate(4, 4, 2);
    nr::network_1d().channel_count = 1;
    nr::NwkTypeFlags f;
    nr::NwkObject o;
    o.x = {0.0, 10.0};
    o.y = {0.0, 0.0};
    o.a.id = "M1";
    o.a.inlet_type = m ? "flow.csv|area.csv" : "Gate Control|flow.csv|area.csv";
    o.a.us_invert = 10;
    o.a.ds_invert = 9;
    o.a.width_or_dia = 2;
    o.layer_folder = harness->dir().string() + "/";
    if (m) {
      f.m = true;
    } else {
      f.q = f.o = true;
    }
    for (bool reading : {false, true}) {
      harness->run([&] {
        kivran::gis::reset_gis_exits_guard();
        nr::read_flow_matrix(o, f, reading ? 1 : 0, reading);
      });
    }
  }
  nr::structure_tables().reset();
  nr::network_1d().reset();
  return 0;
}
