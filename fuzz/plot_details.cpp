// Plot details: the input is a plot file's name and the plot-detail text that names one of
// its plots (cut at the part marker), as a fixed-field boundary line's table line gives
// them. The plot-file readers are stand-ins that check what they are handed and fill the
// arrays to the limit they are given.

#include <cstdlib>
#include <string>
#include <vector>

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/plot_details.h"
#include "fuzz_support.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;
using kivran::real;

namespace {

kf::Harness* harness = nullptr;
constexpr int kLimit = 8;

void fill(std::span<real> x, std::span<real> y, int limit, int& count) {
  if (limit > static_cast<int>(x.size()) || limit > static_cast<int>(y.size())) std::abort();
  for (int k = 0; k < limit; ++k) x[static_cast<std::size_t>(k)] = y[static_cast<std::size_t>(k)] = real(k);
  count = limit;
}
void formatted(const std::string&, const std::string& detail, const std::string&, std::span<real> x,
               std::span<real> y, int limit, int& count, bool&) {
  if (detail.size() != bd::kPlotDetailLength) std::abort();
  fill(x, y, limit, count);
}
void numbered(const std::string&, const std::string& kind, const std::string&, int, std::span<real> x,
              std::span<real> y, int limit, int& count, bool&) {
  if (kind.size() != 2) std::abort();
  fill(x, y, limit, count);
}
void unformatted(const std::string&, const std::string& detail, std::span<real> x, std::span<real> y, int limit,
                 int& count, bool&) {
  if (detail.size() != bd::kPlotDetailLength) std::abort();
  fill(x, y, limit, count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("plot_details");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  harness->run([&] {
    bd::bc_1d_services().reset();
    bd::bc_1d_services().read_plot_file = &formatted;
    bd::bc_1d_services().find_plot_in_file = &numbered;
    bd::bc_1d_services().rdunfd = &unformatted;
    std::vector<real> x(kLimit), y(kLimit);
    int count = -1;
    bd::pltdet(parts[0], parts[1], x, y, kLimit, count);
  });
  bd::bc_1d_services().reset();
  return 0;
}
