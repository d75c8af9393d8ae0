// External stress files (.kesf): the input is the file and, after the part marker, an index
// of gridded stress that its "Read Gridded Tau" may name (tau_index.csv, listing gx.asc and
// gy.asc). Read over the wind gauges of the gridded inputs' tests (two gauges with their
// point and polygon layers and the boundary database of their series) on a domain of 20 by
// 40 cells of 10 m; a stress that was set up is then applied to the domain at its first two
// times.

#include <algorithm>
#include <string>
#include <vector>

#include "gauge_model.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/gauge_records.h"
#include "gridded_inputs/stress_input.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;
using kivran::real;

namespace {

kf::Harness* harness = nullptr;

// A 40 by 20 ESRI grid of 10 m over the domain, every cell `v`.
std::string uniform_grid(double v) {
  std::string s = "ncols 40\nnrows 20\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  for (int r = 0; r < 20; ++r) {
    for (int c = 0; c < 40; ++c) s += (c > 0 ? " " : "") + std::to_string(v);
    s += "\n";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("stress_file");
  kf::copy_gauge_model(*harness);
  kf::Harness::write(harness->dir() / "gx.asc", uniform_grid(2.0));
  kf::Harness::write(harness->dir() / "gy.asc", uniform_grid(-1.0));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  std::error_code ec;
  kf::fs::remove_all(harness->dir() / "TAU", ec);
  kf::Harness::write(harness->path("wind.kesf"), parts[0]);
  kf::Harness::write(harness->path("tau_index.csv"), parts[1]);
  harness->run([&] {
    kf::reset_gauge_model(*harness);
    gi::stress_state().reset();
    gi::read_stress_file(harness->path("wind.kesf"), 0);
    const std::size_t cells = static_cast<std::size_t>(gc::domain_2d().nx * gc::domain_2d().ny);
    std::vector<real> tx(cells), ty(cells);
    const gi::StressState& st = gi::stress_state();
    const std::int32_t times = st.mode == 1 ? st.global.n() : st.mode == 2 ? st.list.count : 0;
    for (std::int32_t k = 1; k <= std::min(times, 2); ++k) {
      real t = 0;
      gi::stress_set_tau(0, k, t, tx, ty);
    }
  });
  gi::stress_state().reset();
  return 0;
}
