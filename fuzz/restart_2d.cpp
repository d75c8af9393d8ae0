// 2D restart files (.krf): the input is the file, read as the one domain of a model of
// 3 by 2 cells in the layout the file names and in both layouts.

#include <cstdint>
#include <string>
#include <vector>

#include "boundaries_2d/restart_2d.h"
#include "fuzz_support.h"
#include "gis/gis_exits.h"

namespace kf = kivran::fuzz;
namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;
using kivran::real;

namespace {

kf::Harness* harness = nullptr;

// A domain's fields over its padded grid, with two HQ boundary entries.
struct Domain {
  gc::Domain2D d;
  std::vector<std::vector<real>> reals = std::vector<std::vector<real>>(12);
  std::vector<std::vector<std::int8_t>> byte_flags = std::vector<std::vector<std::int8_t>>(4);  // dry, active, u, v
  std::vector<std::vector<std::int32_t>> flags = std::vector<std::vector<std::int32_t>>(1);      // wet
  std::vector<real> hq = std::vector<real>(2);
  std::vector<std::int32_t> code, null_code;
  b2::RestartFields f;

  Domain() {
    d.name = "Upper";
    d.set_grid(0, 0, 0, 10, 3, 2);
    const std::size_t plane = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
    for (auto& r : reals) r.assign(plane, real(0));
    for (auto& g : byte_flags) g.assign(plane, 0);
    for (auto& g : flags) g.assign(plane, 0);
    code.assign(plane, 1);
    null_code.assign(plane, 0);
    f = {reals[0], reals[1], reals[2], reals[3],  reals[4],  reals[5], reals[6], reals[7], reals[8], reals[9],
         reals[10], reals[11], byte_flags[0], byte_flags[1], flags[0], byte_flags[2], byte_flags[3], hq, code, null_code};
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("restart_2d");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("run.krf");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  int named = 0;
  harness->run([&] { named = b2::restart_file_version(file); });
  for (int version : {named, 1, 2}) {
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      b2::restart_read_state().reset();
      Domain s;
      b2::read_restart_2d(0, 1, 1, file, version, s.d, s.f);
    });
  }
  b2::restart_read_state().reset();
  return 0;
}
