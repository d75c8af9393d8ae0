// Rainfall control files (.krfcf): the input is the file, read over the gauge model of the
// gridded inputs' tests (three rain gauges with their point, polygon and triangle layers and
// the boundary database of their series) on a domain of 20 by 40 cells of 10 m.

#include <string>

#include "gauge_model.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/rainfall_control.h"

namespace kf = kivran::fuzz;
namespace gi = kivran::gridded_inputs;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("rainfall_control");
  kf::copy_gauge_model(*harness);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  kf::fs::remove_all(harness->dir() / "RFG", ec);
  kf::Harness::write(harness->path("rain.krfcf"), std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kf::reset_gauge_model(*harness);
    gi::rainfall_null_value() = -99.0;
    kivran::commands::RainfallGridList list;
    gi::read_rainfall_control_file(harness->path("rain.krfcf"), 0, list);
  });
  gi::rf_nc_info().reset();
  return 0;
}
