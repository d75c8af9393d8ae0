// TIN files: the input is the TIN file, read onto a 5 by 4 grid turned 30 degrees with
// ADD on (the path with the most state). KIVRAN_FUZZ_TIN_EXT picks the format; a .px3a
// file is read by both read approaches.

#include <string>

#include "fuzz_support.h"
#include "geometry_control/kgc_layer_state.h"
#include "tin_support.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace el = kivran::elevation;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness(std::string("tin") + KIVRAN_FUZZ_TIN_EXT);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path(std::string("surface") + KIVRAN_FUZZ_TIN_EXT);
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  const bool px3a = std::string(KIVRAN_FUZZ_TIN_EXT) == ".px3a";
  for (int method = 1; method <= (px3a ? 2 : 1); ++method) {
    harness->run([&] {
      kf::TinGrids t(file, 30, 5, 4);
      gc::kgc_layer_state().px3a_read_approach = method;
      el::TinReadArgs& a = t.args;
      a.opt_add = true;
      el::read_tin_surface(a);
    });
  }
  return 0;
}
