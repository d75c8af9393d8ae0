// Plot files of earlier runs: the input is a plot file and the plot-detail text that names
// one of its plots (cut at the part marker). The same bytes are written as a formatted, a
// numbered and an unformatted plot file, and each is read through the plot-detail reader
// into arrays of a fixed capacity.

#include <cstdlib>
#include <string>
#include <vector>

#include "boundary_database/plot_details.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;
using kivran::real;

namespace {
kf::Harness* harness = nullptr;
constexpr int kLimit = 8;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("plot_details");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  for (const char* name : {"run_P_plot.txt", "run_I_plot.txt", "run_U_plot.bin"}) {
    const std::string file = harness->path(name);
    kf::Harness::write(file, parts[0]);
    harness->run([&] {
      std::vector<real> x(kLimit), y(kLimit);
      int count = -1;
      bd::pltdet(file, parts[1], x, y, kLimit, count);
      // A reader never reports more points than the arrays hold.
      if (count > kLimit) std::abort();
    });
  }
  return 0;
}
