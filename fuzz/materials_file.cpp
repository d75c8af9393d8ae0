// The materials file, read through the MATERIALS FILE command. The first byte of an input
// picks the case (the seeds use the digits '0' to '7'): bit 0 the comma-separated form
// (a ".csv" file, else the free-format ".kmf"), bit 1 US units, bit 2 an n multiplier
// of 1.2 after the file name. The rest is the file.

#include "command_files.h"

namespace kf = kivran::fuzz;

namespace {
kf::CommandFileTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target = new kf::CommandFileTarget("materials_file", "Read Materials File");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kind = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string name = (kind & 1) != 0 ? "materials.csv" : "materials.kmf";
  target->run(name, body, (kind & 4) != 0 ? name + " | 1.2" : name, (kind & 2) != 0);
  return 0;
}
