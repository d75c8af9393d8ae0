// MetDesk grid series: the input is the file; its geometry is derived, then up to three
// blocks are sampled onto a small domain as boundary grids.

#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/raster_grids.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("metdesk_grid");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("rain.metdesk");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kivran::commands::reset_control_settings();
    gi::metdesk_grid_cache().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 500, 4, 5);
    std::vector<kivran::real> cells(static_cast<std::size_t>(gc::domain_2d().nx * gc::domain_2d().ny));
    std::int32_t format = 0;
    for (int call = 0; call < 4; ++call) gi::read_bc_grid(file, 0, true, cells, format, gi::kGridBcRain);
  });
  gi::metdesk_grid_cache() = gi::MetDeskGridCache{};  // its unit went with the run's units
  return 0;
}
