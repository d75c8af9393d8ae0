// XF Zpt caches: the input is the cache file, read for each kind of cache on a 5 by 4 grid
// and, when accepted, assigned to the grids.

#include <string>

#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_assign.h"
#include "geometry_control/xf_cache.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("xf_zpt_cache");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string cache = harness->path("points.asc.xf8");
  kf::Harness::write(cache, std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    // Unrotated 10 m cells in five rows and four columns. This comes before the store, which takes
    // its size from the domain's nx and ny.
    gc::domain_2d().set_grid(0, 0, 0, 10, 5, 4);
    gc::kgc_run_settings().reset();
    gc::kgc_run_state().reset();
    gc::KgcGridStore store(gc::domain_2d().nx, gc::domain_2d().ny);
    // The same bytes are tried as each kind in turn. The grids are shared, so values assigned
    // under one kind are still there for the next.
    for (std::int32_t kind : {1, 2, 4}) {
      gc::XfCacheState& s = gc::xf_cache_state();
      // Clears what the previous kind left; the flag and file name are set afterwards so that the
      // reset cannot wipe them.
      s.reset();
      s.xf_valid = true;
      s.xf_file_name = cache;
      // A refusal skips only this kind.
      if (!gc::open_xf_zpt_cache(kind, 0)) continue;
      gc::XfTargets t;
      const gc::KgcGrids& g = store.grids();
      t.reals = {g.zc, g.zu, g.zv, g.zh};
      gc::asssign_xf_zpts(2, gc::kModeElevations, t, "", 0);
    }
  });
  return 0;
}
