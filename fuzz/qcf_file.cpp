// The quadtree control file with the geometry control file it takes its grid from and the
// nesting layer "nest_R" it may name, then the boundary control file with the layer "bc_L"
// it may name: the input is a .qcf, the .kgc, the layer's .mif and .mid, the .kbc, and
// bc_L's .mif and .mid. The levels are made as a model's are (selection, buffering, domain
// layers), then the boundary file, the geometry file and the boundary file again are read
// over them; the mesh is built and the boundary file is read by the quadtree boundary
// reader, counted and then read into its tables.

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
#include "quadtree_results/qt_bc_reader.h"
#include "quadtree_results/qt_bc_tables.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/units.h"

namespace kf = kivran::fuzz;
namespace qs = kivran::quadtree_setup;
namespace qr = kivran::quadtree_results;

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
    qs::generate_quadtree_mesh(0);
    if (kivran::cell_selection::qt_model().cells.empty()) return;
    qr::qt_bc_sizing().reset();
    qr::qt_bc_table_state().reset();
    kivran::boundary_database::sizing_state().reset();
    qr::QtBcSettings s;
    s.kbc_folder = harness->path("");
    s.scenarios.assign(9, "");
    s.events.assign(9, "");
    qr::QtBcNetwork net;
    for (bool sizing : {true, false}) {
      int unit = 0;
      kivran::core::open_unit(unit, "I ", kbc, 0);
      qr::ortis_rdbcf(unit, 0, sizing, net, s);
      kivran::core::close_unit(unit);
      if (sizing && qr::ortis_allocate_bc_tables(0) != 0) return;
    }
  });
  qs::mesh_library().free_mesh();
  return 0;
}
