#include "stages/setup_s3_quadtree.h"

#include <memory>
#include <vector>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "quadtree_results/qt_bc_reader.h"
#include "quadtree_results/qt_grid_handover.h"
#include "stages/setup_s2_quadtree_bc.h"

namespace kivran::stages {

namespace gc = geometry_control;
namespace qr = quadtree_results;
namespace cp = control_passes;

namespace {

// The working grid's border: two cells on every side of a level.
constexpr int kBorder = 2;

void both(int log, const std::string& text) { core::write_console_and_log(log, text); }

[[noreturn]] void stop_with(const std::string& message) {
  core::post_message(1, message);
  core::gis_exits();
}

// Level n as the working grid: the domain slot carries the level's placement and name.
void make_level_current(int level, const std::string& name) {
  cell_selection::qt_model().current_level = level;
  gc::Domain2D d = cell_selection::select_quadtree_level();
  d.name = name;
  d.cell_size = d.cell_a;
  gc::Domains2D& all = gc::domains_2d();
  while (static_cast<int>(all.list.size()) < level) {
    all.list.emplace_back();
    all.list.back().number = static_cast<int>(all.list.size());
  }
  core::at1(all.list, level) = d;
  all.current = level;
}

// Each level's .kgc read onto a grid of its own, the level's elements taken from it. The one
// geometry control file of the model serves every level.
void read_level_geometries(int log) {
  const commands::ControlSettings& cs = commands::control_settings();
  const int levels = static_cast<int>(cell_selection::qt_model().levels.size());
  const std::string kgc = core::at1(cs.files.geometry_control_file, std::size_t{1});
  gc::load_kgc_run_settings();
  for (int level = 1; level <= levels; ++level) gc::kgc_run_settings().kgc_file_name[level] = kgc;
  for (int level = 1; level <= levels; ++level) {
    const std::string name = quadtree_level_name(level, levels);
    make_level_current(level, name);
    const gc::Domain2D& dom = gc::domain_2d();
    core::startup_timer_stage("Reading Geometry File " + name);
    core::console_line();
    both(log, "");
    both(log, name + ": Reading Geometry File ... " + kgc);
    // The level's grids live only while its values go to the mesh.
    const auto store = std::make_unique<gc::KgcGridStore>(dom.nx, dom.ny);
    gc::kdrdgcf(store->grids(), log);
    const gc::KgcGrids& g = store->grids();
    qr::ortis_cell_data_from_grid(g, kBorder, kBorder);
    qr::ortis_ufaces_from_grid(g, kBorder, kBorder);
    qr::ortis_vfaces_from_grid(g, kBorder, kBorder);
    qr::ortis_corners_from_grid(g, kBorder, kBorder);
    both(log, "...Finished Reading Geometry File");
    core::startup_timer_stage("Finished Reading Geometry File " + name);
    if (cs.extras.sgs) core::not_available("Sub-grid depth output elevations on the quadtree mesh are");
  }
  if (cs.modules.morphology_active) stop_with("ERROR 2815 - Quadtree solver does not yet support morphology module.");
  if (cs.modules.ad_active)
    stop_with("ERROR 2815 - Quadtree solver does not yet support Advection-Disperion module.");
}

}  // namespace

void read_quadtree_boundaries(int log) {
  const commands::ControlSettings& cs = commands::control_settings();
  const std::string kbc = core::at1(cs.files.bc_control_file, std::size_t{1});
  if (core::str_is_blank(kbc)) stop_with("ERROR 2129 - No Boundary File Specified for 2D Domain " +
                                               std::string(core::trim(gc::domain_2d().name)) + ".");
  core::startup_timer_stage("Reading Boundary File for ORTIS simulation.");
  both(log, "");
  both(log, "Reading Boundary file: " + kbc + " for Quadtree simulation.");
  const cp::FirstPassSettings& fp = cp::first_pass_settings();
  qr::QtBcSettings s = quadtree_bc_settings(1);
  s.check_prefix = std::string(core::trim(fp.check_file_prefix));
  s.gis_extension = fp.gis_output_extension;
  s.bcc_layer = cp::check_file_wanted("<BCC>", 0);
  qr::QtBcNetwork net = quadtree_bc_network_read();
  int unit = 0;
  core::open_unit(unit, "I ", kbc, 0);
  qr::ortis_rdbcf(unit, log, false, net, s);
  core::close_unit(unit);
  return_quadtree_bc_levels(net);
  core::startup_timer_stage("Finished reading Boundary File for ORTIS simulation.");
}

std::string quadtree_level_name(int level, int levels) {
  return "Qtree_L" + (levels < 1000 ? core::int_to_text_zero_padded(level, 3) : std::to_string(level));
}

void quadtree_setup(int log_unit, const Workspace5& w, bool& errors) {
  (void)w;
  (void)errors;
  read_level_geometries(log_unit);
}

}  // namespace kivran::stages
