// The user hazard file, read through the READ HAZARD FILE command: the input is the file.

#include "command_files.h"

namespace kf = kivran::fuzz;

namespace {
kf::CommandFileTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  target = new kf::CommandFileTarget("hazard_file", "Read Hazard File");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  target->run("hazard.csv", std::string_view(reinterpret_cast<const char*>(data), size), "hazard.csv", false);
  return 0;
}
