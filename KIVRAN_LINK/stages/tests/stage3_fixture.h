#pragma once
// Fixture for set-up stage 3 run on a small model folder with the installed wiring: the
// model runs through stage 1 (which sizes it in stage s2) and stage 3, whose geometry is
// read by the real geometry reader into grids of its own and whose boundary file is read by
// the real boundary reader. Which other steps of stage 3 run for real is the test's choice:
// by default the start state does and the steps after it stand in; with installed_steps_
// every step runs as stage 1 installed it.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "boundaries_2d/sa_regions.h"
#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "cell_selection/po_regions.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/build_identity.h"
#include "control_passes/later_passes.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/terminator.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "map_output/map_output_services.h"
#include "output_formats/output_zone_cells.h"
#include "setup_s2_test_support.h"
#include "domain_binding/bc_reader_adapter.h"
#include "stages/end_of_run.h"
#include "domain_binding/init_2d_adapter.h"
#include "core/interrupt.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "run_state/setup_s2_state.h"
#include "stages/setup_s3.h"
#include "stages/setup_s3_checks.h"
#include "stages/setup_s3_outputs.h"
#include "stages/stage_services.h"
#include "stages/wiring_list.h"
#include "run_state/summaries.h"

namespace kivran::testing {

// The grids the geometry step reads each domain into; they live until the fixture ends.
inline std::vector<std::unique_ptr<geometry_control::KgcGridStore>>& stage3_geometry_stores() {
  static std::vector<std::unique_ptr<geometry_control::KgcGridStore>> stores;
  return stores;
}

// The geometry step as stage 3 will run it: the domain placed on the grid stage s2 worked
// out, its .kgc read into grids of its own, and those grids left for the boundary reader.
inline void stage3_read_geometry(int d, int log_unit, const run_state::Workspace5&) {
  namespace gc = geometry_control;
  const run_state::DomainGrid& g = run_state::setup_s2_state().grids.at(static_cast<std::size_t>(d - 1));
  gc::Domain2D& dom = gc::domain_2d();
  dom.set_grid(g.x0, g.y0, g.rotation * 180.0 / std::numbers::pi, g.cell_x, g.n, g.m);
  dom.name = g.label;
  gc::load_kgc_run_settings();
  auto& stores = stage3_geometry_stores();
  stores.push_back(std::make_unique<gc::KgcGridStore>(dom.nx, dom.ny));
  gc::kdrdgcf(stores.back()->grids(), log_unit);
  domain_binding::keep_domain_geometry_tables(d, true);
  auto& grids = domain_binding::domain_geometry_grids();
  grids.resize(static_cast<std::size_t>(d));
  grids[static_cast<std::size_t>(d - 1)] = stores.back()->grids();
}

// The steps of stage 3 after the start state, each standing in for its owner; a 6 x 9 grid
// of 54 active cells with Zpts at 5.
inline void stand_in_later_stage3_steps(stages::S3Services& s) {
  s.check_2d_input = [](int, int, const run_state::Workspace5&, bool&) {};
  s.set_start_faces = [](int, const run_state::Workspace5&) {};
  s.write_link_check_layers = [](int, const run_state::Workspace5&, bool&) {};
  s.setup_structure_groups = [](int, int, const run_state::Workspace5&, std::int32_t&) {};
  s.check_zpt_values = [](int, const run_state::Workspace5&, double, double, const std::string&,
                          stages::ZptRange& r) {
    r.minimum = 5;
    r.maximum = 5;
  };
  s.trim_2d_grid_extent = [](int, int, const run_state::Workspace5&) {};
  s.write_mesh_files = [](int, const run_state::Workspace5&) {};
  s.setup_grid_output = [](int, const run_state::Workspace5&) {};
  s.start_map_output = [](int, const run_state::Workspace5&) {};
  s.setup_run_outputs = [] {};
  s.write_check_files = [](int, const run_state::Workspace5&) {};
  s.cell_counts = [](std::int64_t& total, std::int64_t& active) { total = active = 54; };
}

class Stage3ModelTest : public InterpreterTest {
 protected:
  // model: a folder under the test data, copied to <scratch>/model.
  explicit Stage3ModelTest(std::string model) : model_(std::move(model)) {}

  void SetUp() override {
    InterpreterTest::SetUp();
    boundary_database::reset_boundary_database();
    boundary_database::sizing_state().reset();
    boundaries_2d::bc_reader_settings().reset();
    boundaries_2d::bc_reader_context().reset();
    boundaries_2d::sa_region_store().reset();
    boundaries_2d::sa_stage_state().reset();
    geometry_control::domains_2d().reset();
    geometry_control::kgc_run_state().reset();
    geometry_control::kgc_services().reset();
    domain_binding::domain_bc_slots().clear();
    domain_binding::domain_geometry_grids().clear();
    output_formats::output_zone_cells().reset();
    stage3_geometry_stores().clear();
    fs::copy(fs::path(KIVRAN_TEST_DATA) / model_, dir_ / "model", fs::copy_options::recursive);
    fs::create_directories(dir_ / "model" / "check");
  }
  void TearDown() override {
    core::remove_interrupt_handler();
    stages::set_command_line({});
    stages::s3_services().reset();
    stages::reset_stage_services();
    stages::reset_s2_services();
    domain_binding::domain_bc_slots().clear();
    domain_binding::domain_geometry_grids().clear();
    domain_binding::reset_init_2d_domains();
    domain_binding::reset_domain_geometry_tables();
    domain_binding::reset_oblique_grids();
    stages::bc_check_results().clear();
    stages::classic_domain_grids().clear();
    run_state::auto_hq_cells().clear();
    stages::trimmed_windows().clear();
    output_formats::output_zone_cells().reset();
    stage3_geometry_stores().clear();
    control_passes::later_passes() = {};
    control_passes::zone_outputs().reset();
    control_passes::zone_output_services() = control_passes::ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    control_passes::build_default_hooks() = control_passes::BuildDefaultHooks{};
    control_passes::set_command_interpreter(nullptr);
    commands::domain_plot_outputs().reset();
    cell_selection::po_region_store().reset();
    boundaries_2d::sa_region_store().reset();
    boundaries_2d::sa_stage_state().reset();
    run_state::run_report_data().reset();
    run_state::end_of_run_settings().reset();
    core::close_all_units();
    // The run leaves its messages layer and log behind; later fixtures do not clear them.
    gis::gis_layer_table().reset();
    gis::gis_settings().reset();
    gis::reset_gis_message_services();
    core::reset_run_options();
    control_passes::run_logs().reset();
    InterpreterTest::TearDown();
  }

  // Stage 1 over the model, then stage 3. The geometry and boundary files are read for real,
  // the plot layers, output zones and instability levels stand in; then the start state runs
  // for real and the later steps stand in, unless `steps` says otherwise (it sees the
  // installed steps first and may replace any of them). With installed_steps_ nothing but
  // passes 2 and 3 stands in and `steps` sees every step as installed.
  void run_stages(const std::function<void(stages::S3Services&)>& steps = {}) {
    std::vector<std::string> command_line{"/opt/kivran/KIVRAN_iDP_w64"};
    command_line.insert(command_line.end(), command_options_.begin(), command_options_.end());
    command_line.push_back((dir_ / "model" / "model.kcf").string());
    stages::set_command_line(command_line);
    stages::WorkspaceSizes sizes;
    std::string options(100, ' ');
    real t0 = 0, t1 = 0, dt = 0;
    stages::kivran_s1("NO_CONSOLE", "", options, t0, t1, dt, sizes);
    a_.assign(static_cast<std::size_t>(sizes.mmc), 0);
    ia_.assign(static_cast<std::size_t>(sizes.mmci), 0);
    l_.assign(static_cast<std::size_t>(sizes.mmcl), kFalse4);
    d_.assign(static_cast<std::size_t>(sizes.mmc8), 0);
    c_.assign(static_cast<std::size_t>(sizes.mmcc) * 4, ' ');

    if (!real_pass2_)
      control_passes::later_passes().pass2 = [](int, int, int, int, gis_objects::BcCellPicker&) {};
    if (!real_pass3_) control_passes::later_passes().pass3 = [](int, int) {};
    stages::S3Services& s = stages::s3_services();
    ASSERT_NE(s.read_boundary_file, nullptr) << "stage 1 did not install the boundary file step";
    ASSERT_NE(s.init_2d_data, nullptr) << "stage 1 did not install the start-state step";
    if (!installed_steps_) {
      if (!real_geometry_) s.read_domain_geometry = &stage3_read_geometry;
      s.create_plot_layers = [](const std::string&, int) {};
      s.define_output_zones = [](int, int, const run_state::Workspace5&) {};
      s.instability_elevations = [](int, const run_state::Workspace5&) { return std::vector<real>{real(-5)}; };
    }
    if (steps)
      steps(s);
    else if (!installed_steps_)
      stand_in_later_stage3_steps(s);
    const run_state::Workspace5 w{a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()};
    check_only_ = kFalse4;
    stages::kivran_s3(w, check_only_, {});
  }

  // run_stages' console text, whether the run stopped on a fault or went on.
  std::string run_stages_text(const std::function<void(stages::S3Services&)>& steps = {}) {
    const std::size_t before = out_.str().size();
    core::ScopedTerminator guard(&core::throwing_terminator);
    try {
      run_stages(steps);
    } catch (const core::ProcessExit&) {
    }
    return out_.str().substr(before);
  }

  fs::path model_dir() const { return dir_ / "model"; }

  // Adds lines to a file of the copied model, or writes a new one.
  void append(const std::string& name, const std::string& text) const {
    std::ofstream f(model_dir() / name, std::ios::app | std::ios::binary);
    f << text;
  }
  // Adds a line to the model's control file.
  void add_command(const std::string& line) const { append("model.kcf", line + "\n"); }

  std::string model_;
  bool real_pass2_ = false;     // pass 2 reads the plot-output layers of the control file
  bool real_pass3_ = false;     // pass 3 reads the control file's meteorological inputs
  bool real_geometry_ = false;  // the installed geometry step in place of the stand-in below
  bool installed_steps_ = false;  // every step of stage 3 as stage 1 installed it
  std::vector<std::string> command_options_;  // given before the control file, e.g. "-t"
  logical4 check_only_ = kFalse4;             // what stage 3 made of the run
  std::vector<real> a_;
  std::vector<std::int32_t> ia_;
  std::vector<logical4> l_;
  std::vector<double> d_;
  std::vector<char> c_;
};

}  // namespace kivran::testing
