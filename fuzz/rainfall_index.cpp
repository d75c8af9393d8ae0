// Rainfall grid index files: a header, then rows of a time and a grid file. The first grid
// named "g.asc" exists beside the index, so rows that name it are read through.

#include <string>

#include "commands/pass3.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace kc = kivran::commands;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("rainfall_index");
  kf::Harness::write(harness->dir() / "g.asc", "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string index = harness->path("index.csv");
  kf::Harness::write(index, body);
  harness->run([&] {
    kc::RainfallGridList list;
    kc::read_rainfall_index_file(index, 0, list);
  });
  return 0;
}
