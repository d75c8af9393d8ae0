// The quadtree control file with the geometry control file it takes its grid from and the
// nesting layer "nest_R" it may name: the input is a .qcf, then the .kgc, then the layer's
// .mif and .mid, read through the reader a quadtree model uses (levels, selection,
// buffering and the domain layers).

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
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  const std::string qcf = harness->path("m.qcf"), kgc = harness->path("m.kgc");
  kf::Harness::write(qcf, parts[0]);
  kf::Harness::write(kgc, parts[1]);
  kf::Harness::write(harness->path("nest_R.mif"), parts[2]);
  kf::Harness::write(harness->path("nest_R.mid"), parts[3]);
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
  });
  return 0;
}
