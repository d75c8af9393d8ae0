// The soils file, read through the SOILS FILE command. The first byte of an input picks
// the units (its bit 1: US units; the seeds use '0' and '2'); the rest is the file.

#include "command_files.h"

namespace kf = kivran::fuzz;

namespace {
kf::CommandFileTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target = new kf::CommandFileTarget("soils_file", "Soils File");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  target->run("soils.csv", body, "soils.csv", (data[0] & 2) != 0);
  return 0;
}
