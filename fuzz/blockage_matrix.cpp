// The culvert blockage matrix: the input is the matrix file, read with the event column as
// AEPs (with a PMF's ARI) and as ARIs.

#include <string>

#include "boundary_database/blockage_matrix.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("blockage_matrix");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = harness->path("blockage.csv");
  kf::Harness::write(file, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const bd::BlockageSettings s : {bd::BlockageSettings{true, 10000.0}, bd::BlockageSettings{false, 0.0}}) {
    harness->run([&] {
      bd::blockage_matrix().reset();
      bd::read_blockage_matrix(file, 0, s);
    });
  }
  return 0;
}
