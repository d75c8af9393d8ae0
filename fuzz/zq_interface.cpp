// Interface files of the outside drainage package, through the export ZQREADSWMMINTFILE:
// the input is the file. As a boundary source calls it: a sizing call, then reading calls
// into arrays of the sized length, for one named location and for all of them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kivran/export.h"
#include "kivran/real.h"

extern "C" void ZQREADSWMMINTFILE(const char* file_name, kivran::logical4* all_locations, char* location_names,
                                  kivran::real* times, kivran::real* values, std::int32_t* max_steps,
                                  std::int32_t* max_locations, std::int32_t* step_count,
                                  std::int32_t* location_count, kivran::logical4* found, kivran::logical4* size_only,
                                  std::size_t file_name_len, std::size_t location_names_len);

namespace kf = kivran::fuzz;
using kivran::real;

namespace {

kf::Harness* harness = nullptr;
constexpr std::size_t kNameWidth = 20;
// The arrays a caller could hold: larger counts are refused by the reader with its message.
constexpr std::int32_t kMaxSteps = 2000;
constexpr std::int32_t kMaxLocations = 50;

void call(std::string file, bool all, const std::string& sought, std::int32_t max_steps,
          std::int32_t max_locations, bool size_only, std::int32_t& steps) {
  file.resize(256, ' ');
  const std::size_t n_names = all ? static_cast<std::size_t>(std::max(max_locations, 1)) : 1;
  std::string names(n_names * kNameWidth, ' ');
  names.replace(0, std::min(sought.size(), kNameWidth), sought.substr(0, kNameWidth));
  const std::size_t n_steps = static_cast<std::size_t>(std::max(max_steps, 1));
  std::vector<real> times(n_steps), values(n_steps * n_names);
  kivran::logical4 a = kivran::to_logical4(all), z = kivran::to_logical4(size_only), found = kivran::kFalse4;
  std::int32_t ms = max_steps, ml = max_locations, n_loc = 0;
  steps = 0;
  ZQREADSWMMINTFILE(file.data(), &a, names.data(), times.data(), values.data(), &ms, &ml, &steps, &n_loc, &found, &z,
                    file.size(), kNameWidth);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("zq_interface");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("flows.int");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    std::int32_t steps = 0;
    call(file, false, "INLET_A", 0, 1, true, steps);
    const std::int32_t sized = std::clamp(steps, 0, kMaxSteps);
    call(file, false, "INLET_A", sized, 1, false, steps);
    call(file, true, "", sized, kMaxLocations, false, steps);
    // Arrays one step short: the reader must refuse rather than write past them.
    if (sized > 0) call(file, true, "", sized - 1, kMaxLocations, false, steps);
  });
  return 0;
}
