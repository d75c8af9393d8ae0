// Gauge files of gauge-level output: one elevation per line, comments and variables as in
// control files.

#include <string>

#include "commands/pass2_objects.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace kc = kivran::commands;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("gauge_file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  kf::Harness::write(harness->dir() / "gauges.txt", body);
  harness->run([&] {
    kivran::gis_objects::GloRecord r;
    r.datafile = "gauges.txt";
    std::string layer = harness->path("glo.mif");
    kc::gauge_elevations(r, layer, 0, true);
  });
  return 0;
}
