// netCDF gridded rainfall: the input is the .nc file; its information is read, then the
// first grids are brought to a small domain as boundary grids.

#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/first_pass.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/raster_grids.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("netcdf_rain");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kf::Harness::write(harness->path("rain.nc"), std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kivran::commands::reset_control_settings();
    kivran::control_passes::control_file_run().reset();
    // The reads below name the file as a bare "rain.nc", while it was written by its full path, so
    // the folder is given here, after the reset that would clear it.
    kivran::control_passes::control_file_run().control_folder = harness->dir().string() + "/";
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 3, 4);
    // Sized from the domain's own nx and ny, so it must come after set_grid.
    std::vector<kivran::real> cells(static_cast<std::size_t>(gc::domain_2d().nx * gc::domain_2d().ny));
    gi::kdrdncf_rf_info("rain.nc", 0);
    // The times only go forward, the last far beyond the rest. A time that rf_nc_advance turns
    // down skips its sampling, but the later ones are still tried.
    for (double t : {0.0, 0.5, 1.5, 1e9}) {
      if (!gi::rf_nc_advance(t)) continue;
      // Declared inside the loop, so each read starts from the netCDF format whatever the previous
      // call left in it.
      std::int32_t format = gi::kFormatNetcdf;
      gi::read_bc_grid("rain.nc", 0, true, cells, format, gi::kGridBcRain);
    }
  });
  // The information is global; clearing it here keeps one input's file from showing in the next.
  gi::rf_nc_info().reset();
  return 0;
}
