// netCDF stress grids: the input is the .nc file, read as the gridded stress of a run
// (taux, tauy over time, y, x), then its grids at the first two times fetched in both
// components.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gridded_inputs/gauge_records.h"
#include "gridded_inputs/stress_input.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("netcdf_stress");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("stress.nc");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kivran::gis::reset_gis_exits_guard();
    gi::stress_state().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 20, 40);
    gi::read_tau_nc_info(0, file, "taux", "tauy", "time", "x", "y");
    gi::StressState& s = gi::stress_state();
    // The grids the file holds, as the run's sampling fetches them; a caller holds no more
    // than a million cells of them.
    const std::int64_t cells = static_cast<std::int64_t>(s.grid_m) * s.grid_n;
    if (cells < 1 || cells > 1000000) return;
    std::vector<double> grid(static_cast<std::size_t>(cells));
    for (std::int32_t k = 1; k <= std::min(s.list.count, 2); ++k) {
      s.time_index = k;
      for (std::int32_t component : {1, 2}) gi::kdrdncf_tau_get_grid(0, grid, s.grid_m, s.grid_n, component);
    }
  });
  gi::stress_state().reset();
  return 0;
}
