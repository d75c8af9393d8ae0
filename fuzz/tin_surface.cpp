// TIN files: the input is the TIN file, read onto a 5 by 4 grid turned 30 degrees with
// ADD on (the path with the most state). KIVRAN_FUZZ_TIN_EXT picks the format; a .px3a
// file is read by both read approaches.

#include <string>

#include "elevation/tin_surface.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"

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
      gc::domains_2d().reset();
      gc::kdinit_2d_domain(1);
      gc::domain_2d().set_grid(0, 0, 30, 10, 5, 4);
      gc::kgc_run_state().reset();
      gc::kgc_layer_state().reset();
      gc::kgc_layer_state().px3a_read_approach = method;
      gc::KgcGridStore store(gc::domain_2d().nx, gc::domain_2d().ny);
      const gc::KgcGrids& g = store.grids();
      el::TinReadArgs a;
      a.tin_file = file;
      a.zh = a.base_zh = g.zh;
      a.zc = a.base_zc = g.zc;
      a.zu = a.base_zu = g.zu;
      a.zv = a.base_zv = g.zv;
      a.nx = g.zc.nx;
      a.ny = g.zc.ny;
      a.opt_add = true;
      el::read_tin_surface(a);
    });
  }
  return 0;
}
