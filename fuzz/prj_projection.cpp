// The .prj comparison of a shapefile set: two parts, the model's projection (as the SHP
// Projection setting parses it) and the layer's .prj line (as the layer opener reads it:
// upper case, left-justified, parsed and compared property by property).

#include <string>

#include "core/text.h"
#include "fuzz_support.h"
#include "gis/gis_layer_table.h"
#include "gis/prj_projection.h"

namespace kf = kivran::fuzz;
namespace gis = kivran::gis;
namespace core = kivran::core;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("prj_projection");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  harness->run([&] {
    gis::gis_settings().reset();
    gis::PrjFile& model = gis::gis_settings().model_projection;
    gis::prjReadProjection(parts[0], model);
    std::string line = parts[1].substr(0, parts[1].find('\n'));
    if (line.size() > static_cast<std::size_t>(gis::kPrjTextLength)) line.resize(gis::kPrjTextLength);
    line = core::str_adjustl_trim(core::str_upper(line));
    gis::PrjFile layer;
    gis::prjReadProjection(line, layer);
    // Both ways round: the reference is the first argument.
    const bool same = gis::prjEqual(model, layer);
    const bool same_back = gis::prjEqual(layer, model);
    (void)same;
    (void)same_back;
    gis::prjRelease(layer);
    gis::prjRelease(model);
  });
  return 0;
}
