// The cyclone track reader: two parts, the layer's .mif and .mid, read as the control-file
// passes read it (counting the track's vertices, then the full reading).

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gis_layers.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "output_formats/cyclone_track.h"

namespace kf = kivran::fuzz;
namespace of = kivran::output_formats;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("cyclone_track");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->dir() / "track.mif", parts[0]);
  kf::Harness::write(harness->dir() / "track.mid", parts[1]);
  harness->run([&] {
    kf::clear_used_layers();
    kivran::gis::gis_settings().reset();
    kivran::gis::gis_field_schema().reset();
    std::vector<of::CycloneTrackRow> table;
    std::int32_t counted = 0;
    bool error = false;
    of::read_cyclone_track(0, harness->path("track.mif"), 0.001, true, table, counted, error);
    of::read_cyclone_track(0, harness->path("track.mif"), 0.001, false, table, counted, error);
  });
  return 0;
}
