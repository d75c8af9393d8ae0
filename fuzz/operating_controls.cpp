// Operating-control files: the input is the file, read with two depth-discharge curves, a
// 2D locator that finds a cell at one point and the weir defaults of one table; the
// definitions read are then evaluated once.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "network_hydraulics/oc_evaluation.h"
#include "network_hydraulics/oc_reader.h"
#include "network_reader/operating_controls.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;
namespace nh = kivran::network_hydraulics;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("operating_controls");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kf::Harness::write(harness->path("controls.toc"), std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    kivran::gis::reset_gis_exits_guard();
    nr::init_operating_controls(0.0);
    nh::OcReadContext ctx;
    ctx.folder = harness->dir().string() + "/";
    ctx.curve_names = {"curve_a", "curve_b"};
    ctx.errors_found = size % 7 == 0;
    ctx.locate_2d = [](nr::OcVariable& v, double x, double) {
      if (x < 0.0) return false;
      v.target_index = 3;
      v.cell_j = 3;
      v.domain_index = 1;
      return true;
    };
    ctx.weir_defaults = [](std::int32_t) { return nh::OcWeirDefaults{0.6, 1.5, 0.9, 0.3}; };
    bool in_file = false;
    int level = 0;
    nh::read_operating_controls(ctx, "controls.toc", in_file, level);
    nh::OcModel model;
    for (nr::OperatingControl& d : nr::operating_controls().definitions) {
      d.live_variables = d.variables;
      for (nr::OcVariable& v : d.live_variables)
        if (v.source == -1) v.source = 0;
      d.current_settings = d.default_settings;
      nh::oc_inputs().time_hours = 1.0;
      nh::eval_operating_control(d, model);
    }
  });
  nr::operating_controls().reset();
  return 0;
}
