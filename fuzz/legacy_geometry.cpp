// Legacy geometry files (.kgf): the input is the file, read onto a domain of 3 by 2 cells
// with every optional block (waves, wind, weirs) asked for and with none.

#include <cstdint>
#include <string>
#include <vector>

#include "boundaries_2d/legacy_geometry.h"
#include "core/units.h"
#include "fuzz_support.h"
#include "gis/gis_exits.h"

namespace kf = kivran::fuzz;
namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;
using kivran::real;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("legacy_geometry");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("model.kgf");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const bool all : {true, false}) {
    harness->run([&] {
      kivran::gis::reset_gis_exits_guard();
      gc::Domain2D d;
      d.set_grid(0, 0, 0, 10, 3, 2);
      const std::size_t plane = static_cast<std::size_t>(d.nx) * static_cast<std::size_t>(d.ny);
      std::vector<std::int32_t> code(plane, 0);
      std::vector<std::vector<real>> f(16, std::vector<real>(plane, real(0)));
      b2::KgfGrids g{code, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], {f[8], f[9], f[10], f[11]},
                     {f[12], f[13]}, f[14], f[15]};
      const b2::KgfOptions o{all, all, all};
      int unit = 0;
      kivran::core::open_unit(unit, "UI", file, 0);
      b2::kdrdgeof(unit, 0, d, g, o);
    });
  }
  return 0;
}
