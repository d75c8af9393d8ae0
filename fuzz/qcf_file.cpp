// The quadtree control file with the geometry control file it takes its grid from and the
// nesting layer "nest_R" it may name, then the boundary control file with the layer "bc_L"
// it may name: the input is a .qcf, the .kgc, the layer's .mif and .mid, the .kbc, and
// bc_L's .mif and .mid. The levels are made as a model's are (selection, buffering, domain
// layers), then the boundary file, the geometry file and the boundary file again are read
// over them.

#include <string>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "control_passes/first_pass_settings.h"
#include "core/run_options.h"
#include "fuzz_support.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"
#include "quadtree_setup/qt_setup.h"

namespace kf = kivran::fuzz;
namespace qs = kivran::quadtree_setup;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("qcf_file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 7);
  const std::string qcf = harness->path("m.qcf"), kgc = harness->path("m.kgc"), kbc = harness->path("m.kbc");
  kf::Harness::write(qcf, parts[0]);
  kf::Harness::write(kgc, parts[1]);
  kf::Harness::write(harness->path("nest_R.mif"), parts[2]);
  kf::Harness::write(harness->path("nest_R.mid"), parts[3]);
  kf::Harness::write(kbc, parts[4]);
  kf::Harness::write(harness->path("bc_L.mif"), parts[5]);
  kf::Harness::write(harness->path("bc_L.mid"), parts[6]);
  harness->run([&] {
    kivran::gis::gis_layer_table().reset();
    kivran::gis::tracked_layer_list().reset();
    kivran::gis::workspace_files().reset();
    kivran::cell_selection::qt_model().reset();
    kivran::control_passes::scenario_event_slots().reset();
    kivran::control_passes::control_file_stack().reset();
    kivran::control_passes::first_pass_settings().check_file_prefix.clear();
    kivran::commands::control_settings().files.verbose_on = false;
    kivran::core::run_options().quadtree_preprocess_only = false;
    qs::kgc_scan_counts() = {};
    qs::read_quadtree_control_file(0, qcf, kgc);
    qs::read_code_layers(0, kbc, 0);
    qs::read_code_layers(0, kgc, 1);
    qs::read_code_layers(0, kbc, 2);
  });
  return 0;
}
