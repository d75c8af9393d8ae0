// The MIF object reader of the modules: the input is a .mif file walked as the advection
// and morphology modules walk it (a line, its keyword, one geometry call per section).

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_reader.h"
#include "gis_objects/read_mif_objects.h"

namespace kf = kivran::fuzz;
namespace go = kivran::gis_objects;

namespace {
kf::Harness* harness = nullptr;
constexpr int kCapacity = 100000;  // what the module readers pass
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("read_mif_objects");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("objects.mif");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  static std::vector<double> x(kCapacity), y(kCapacity);
  harness->run([&] {
    int unit = 0;
    kivran::core::open_unit(unit, "I ", file, 1);
    std::string line;
    // Every section reads at least one line, so the walk ends with the file.
    while (kivran::gis::mif_read_line(unit, line)) {
      go::MifObjectRecord r;
      std::string rest;
      if (!go::mifObjectKeyword(line, rest, r)) continue;
      for (int s = 0; s < r.n_sections; ++s) {
        int n = 0;
        double lx = 0, ly = 0, angle = 0, length = 0;
        go::mifReadObjectGeometry(rest, unit, r, x, y, kCapacity, n, lx, ly, angle, length);
      }
    }
  });
  return 0;
}
