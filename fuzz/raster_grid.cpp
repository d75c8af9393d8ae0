// External raster grids: the input is an ESRI ASCII grid, then (after the part marker) the
// data of a binary float grid whose header is the first part. Both are read and sampled
// onto a small turned domain by both methods.

#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/raster_grids.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("raster_grid");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->path("g.asc"), parts[0]);
  kf::Harness::write(harness->path("g.hdr"), parts[0]);
  kf::Harness::write(harness->path("g.flt"), parts[1]);
  for (const char* name : {"g.asc", "g.flt"}) {
    for (auto method : {gi::GridMethod::kA, gi::GridMethod::kB}) {
      harness->run([&] {
        kivran::commands::reset_control_settings();
        kivran::commands::control_settings().extras.process_all_grid = false;
        gi::model_extent().reset();
        gc::domains_2d().reset();
        gc::kdinit_2d_domain(1);
        gc::domain_2d().set_grid(0, 0, 30, 10, 5, 4);
        std::vector<gi::ZptSample> list;
        int count = 0;
        std::int32_t format = 0;
        gi::read_grid_points(method, harness->path(name), 0, true, {true, true, true, true}, list, count, format);
      });
    }
  }
  return 0;
}
