// Pit inlet (depth-discharge) databases: the input is the database and the curve file its
// entries may name ("curve.csv"), cut at the part marker; counted, then stored.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "network_outputs/pit_inlet_tables.h"

namespace kf = kivran::fuzz;
namespace no = kivran::network_outputs;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("pit_inlet_tables");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->path("pits.csv"), parts[0]);
  kf::Harness::write(harness->path("curve.csv"), parts[1]);
  std::int32_t counted = 0;
  for (const bool counting : {true, false}) {
    harness->run([&] {
      std::vector<no::PitInletCurve> curves;
      no::PitInletCall call;
      call.database_file = "pits.csv";
      call.folder = harness->dir().string() + "/";
      call.control_file = "model.jcf";
      call.counting = counting;
      call.curves = &curves;
      no::read_pit_inlet_tables(call);
      if (counting) counted = call.curve_count;
      // The storing pass finds the curves the counting pass counted.
      if (!counting && call.curve_count != counted) std::abort();
    });
  }
  return 0;
}
