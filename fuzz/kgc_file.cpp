// The geometry control file of a 2D domain and the Z line / Z shape layers it reads: the
// input is a .kgc, then the .mif and .mid of the layer "layer" that its commands may name,
// read on a 5 by 4 grid through the reader a model uses.

#include <memory>
#include <string>

#include "control_passes/block_grammar.h"
#include "elevation/geometry_layer_reader.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"

namespace kf = kivran::fuzz;
namespace gc = kivran::geometry_control;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("kgc_file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const std::string kgc = harness->path("model.kgc");
  kf::Harness::write(kgc, parts[0]);
  kf::Harness::write(harness->path("layer.mif"), parts[1]);
  kf::Harness::write(harness->path("layer.mid"), parts[2]);
  harness->run([&] {
    kivran::gis::gis_layer_table().reset();
    kivran::gis::tracked_layer_list().reset();
    kivran::gis::workspace_files().reset();
    kivran::gis::input_tracking_settings().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 5, 4);
    gc::kgc_run_settings().reset();
    gc::kgc_run_settings().bed_resistance_interrogate = false;
    gc::kgc_run_settings().materials_file_given = true;
    gc::kgc_run_state().reset();
    gc::kgc_services().reset();
    gc::xf_cache_state().reset();
    kivran::control_passes::scenario_event_slots().reset();
    gc::kgc_layer_services().read_geometry_gis_layer = &kivran::elevation::read_geometry_gis_layer;
    auto store = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    gc::kgc_run_settings().kgc_file_name[1] = kgc;
    gc::kdrdgcf(store->grids(), 0);
  });
  return 0;
}
