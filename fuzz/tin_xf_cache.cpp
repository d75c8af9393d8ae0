// TIN caches: the input is the cache of a TIN made over a region, read back onto a 12 by 8
// grid for the two sources it must name.

#include <string>

#include "fuzz_support.h"
#include "tin_support.h"

namespace kf = kivran::fuzz;
namespace el = kivran::elevation;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("tin_xf_cache");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("shapes_T0001" + el::TinXfState{}.extension);
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    el::tin_xf_state().reset();
    kf::TinGrids t(file, 0, 8, 12);
    el::TinReadArgs& a = t.args;
    a.input_files = {"layers\\shapes.shp", "layers\\points.shp"};
    el::read_tin_surface(a);
  });
  return 0;
}
