// Hooks of the 2D start state that stage 3 installs: source-area inflow cells and initial
// water levels, run through stage 1, stage s2 and stage 3 on a copy of the start-state model
// (6 rows along y by 9 columns along x, 10 m cells, Zpts 5) with a few lines added.

#include <fstream>

#include "core/terminator.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"

#include <algorithm>
#include <memory>
#include <numbers>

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
#include "control_passes/zone_outputs.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "map_output/map_output_services.h"
#include "output_formats/output_services.h"
#include "setup_s2_test_support.h"
#include "stages/bc_reader_adapter.h"
#include "stages/init_2d_adapter.h"
#include "stages/end_of_run.h"
#include "stages/interrupt.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "stages/setup_s2_state.h"
#include "stages/setup_s3.h"
#include "stages/stage_services.h"
#include "stages/stage_wiring.h"
#include "stages/summaries.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;

constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

std::vector<std::unique_ptr<gc::KgcGridStore>> g_stores;

// The geometry step as stage 3 will run it: the domain placed on the grid stage s2 worked
// out, its .kgc read into grids of its own, and those grids left for the boundary reader.
void read_geometry(int d, int log_unit, const stages::Workspace5&) {
  const stages::DomainGrid& g = stages::setup_s2_state().grids.at(static_cast<std::size_t>(d - 1));
  gc::Domain2D& dom = gc::domain_2d();
  dom.set_grid(g.x0, g.y0, g.rotation * 180.0 / std::numbers::pi, g.cell_x, g.n, g.m);
  dom.name = g.label;
  gc::load_kgc_run_settings();
  g_stores.push_back(std::make_unique<gc::KgcGridStore>(dom.nx, dom.ny));
  gc::kdrdgcf(g_stores.back()->grids(), log_unit);
  auto& grids = stages::domain_geometry_grids();
  grids.resize(static_cast<std::size_t>(d));
  grids[static_cast<std::size_t>(d - 1)] = g_stores.back()->grids();
}

class Stage3StartHooks : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
    b2::sa_region_store().reset();
    b2::sa_stage_state().reset();
    gc::domains_2d().reset();
    gc::kgc_run_state().reset();
    gc::kgc_services().reset();
    stages::domain_bc_slots().clear();
    stages::domain_geometry_grids().clear();
    g_stores.clear();
    fs::copy(fs::path(KIVRAN_TEST_DATA) / "init2d_model", dir_ / "model", fs::copy_options::recursive);
    fs::create_directories(dir_ / "model" / "check");
  }
  void TearDown() override {
    stages::remove_interrupt_handler();
    stages::set_command_line({});
    stages::s3_services().reset();
    stages::reset_stage_services();
    stages::s2_services() = stages::S2Services{};
    stages::domain_bc_slots().clear();
    stages::domain_geometry_grids().clear();
    stages::reset_init_2d_domains();
    g_stores.clear();
    control_passes::later_passes() = {};
    control_passes::zone_outputs().reset();
    control_passes::zone_output_services() = control_passes::ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    control_passes::build_default_hooks() = control_passes::BuildDefaultHooks{};
    control_passes::set_command_interpreter(nullptr);
    commands::domain_plot_outputs().reset();
    cell_selection::po_region_store().reset();
    stages::run_report_data().reset();
    stages::end_of_run_settings().reset();
    core::close_all_units();
    // The run leaves its messages layer and log behind; later fixtures do not clear them.
    gis::gis_layer_table().reset();
    gis::gis_settings().reset();
    gis::reset_gis_message_services();
    core::reset_run_options();
    control_passes::run_logs().reset();
    InterpreterTest::TearDown();
  }

  // Stage 1 over the model, then stage 3 with every step but the geometry and the boundary
  // files recorded only.
  void run_stages() {
    stages::set_command_line({"/opt/kivran/KIVRAN_iDP_w64", (dir_ / "model" / "model.kcf").string()});
    stages::WorkspaceSizes sizes;
    std::string options(100, ' ');
    real t0 = 0, t1 = 0, dt = 0;
    stages::kivran_s1("NO_CONSOLE", "", options, t0, t1, dt, sizes);
    a_.assign(static_cast<std::size_t>(sizes.mmc), 0);
    ia_.assign(static_cast<std::size_t>(sizes.mmci), 0);
    l_.assign(static_cast<std::size_t>(sizes.mmcl), kFalse4);
    d_.assign(static_cast<std::size_t>(sizes.mmc8), 0);
    c_.assign(static_cast<std::size_t>(sizes.mmcc) * 4, ' ');

    control_passes::later_passes().pass2 = [](int, int, int, int) {};
    control_passes::later_passes().pass3 = [](int, int) {};
    stages::S3Services& s = stages::s3_services();
    ASSERT_NE(s.read_boundary_file, nullptr) << "stage 1 did not install the boundary file step";
    s.read_domain_geometry = &read_geometry;
    s.create_plot_layers = [](const std::string&, int) {};
    s.define_output_zones = [](int, int, const stages::Workspace5&) {};
    s.instability_elevations = [](int, const stages::Workspace5&) { return std::vector<real>{real(-5)}; };
    ASSERT_NE(s.init_2d_data, nullptr) << "stage 1 did not install the start-state step";
    s.check_2d_input = [](int, int, const stages::Workspace5&, bool&) {};
    s.write_link_check_layers = [](int, const stages::Workspace5&, bool&) {};
    s.setup_structure_groups = [](int, int, const stages::Workspace5&, std::int32_t&) {};
    s.check_zpt_values = [](int, const stages::Workspace5&, double, double, const std::string&,
                            stages::ZptRange& r) {
      r.minimum = 5;
      r.maximum = 5;
    };
    s.trim_2d_grid_extent = [](int, int, const stages::Workspace5&) {};
    s.write_mesh_files = [](int, const stages::Workspace5&) {};
    s.setup_grid_output = [](int, const stages::Workspace5&) {};
    s.start_map_output = [](int, const stages::Workspace5&) {};
    s.write_check_files = [](int, const stages::Workspace5&) {};
    s.cell_counts = [](std::int64_t& total, std::int64_t& active) { total = active = 54; };
    const stages::Workspace5 w{a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()};
    logical4 check_only = kFalse4;
    stages::kivran_s3(w, check_only, {});
  }
  std::vector<real> a_;
  std::vector<std::int32_t> ia_;
  std::vector<logical4> l_;
  std::vector<double> d_;
  std::vector<char> c_;
};

// Adds lines to a file of the copied model, or writes a new one.
void append(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::app | std::ios::binary);
  f << text;
}

// One source-area region over columns 4-5, rows 3-4 (x 30-50, y 20-40); the bed there is 5
// but for row 4, column 5 (2), and row 3, column 4 which is inactive. The lowest usable cell
// is row 4, column 5: padded (6, 7), first index along the rows.
TEST_F(Stage3StartHooks, SourceAreaRegionTakesItsLowestActiveCell) {
  const fs::path m = dir_ / "model";
  append(m / "model.kgc", "Read Grid Zpt == z.asc\nRead Grid Code == code.asc\n");
  const std::string head = "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  append(m / "z.asc", head +
                          "5 5 5 5 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n5 5 5 5 2 5 5 5 5\n"
                          "5 5 5 1 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n");
  append(m / "code.asc", head +
                             "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n"
                             "1 1 1 0 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n");
  append(m / "bc_dbase.csv", "flow.csv,Catch,Q,Time,,,\n");
  append(m / "sa.mif",
         "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(100)\nData\n\n"
         "Region 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n");
  append(m / "sa.mid", "\"Catch\"\n");
  append(m / "model.kbc", "Read GIS SA == sa.mif\n");
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("Pre-processing any SA regions..."), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR 2396"), std::string::npos) << text;

  const b2::SaRegionTable& t = b2::sa_region_store().domain(1);
  ASSERT_EQ(t.regions(), 1);
  EXPECT_EQ(t.t.cell_count[0], 4);
  const std::size_t slot = static_cast<std::size_t>(t.t.ncap - 1);
  EXPECT_EQ(t.t.cell_i[0][slot], 6);
  EXPECT_EQ(t.t.cell_j[0][slot], 7);
}

// The geometry's IWL (bed at 5): 7.5 everywhere but row 2, column 7 (6.25, read from a grid):
// padded (4, 9), first index along the rows. No constant level overwrites them.
TEST_F(Stage3StartHooks, GeometryInitialWaterLevelsStandInTheStartState) {
  const fs::path m = dir_ / "model";
  append(m / "model.kgc", "Set IWL == 7.5\nRead Grid IWL == iwl.asc\n");
  append(m / "iwl.asc",
         "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 6.25 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n");
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
  EXPECT_EQ(text.find("Setting constant initial water level"), std::string::npos) << text;

  const stages::Workspace5 none{};
  const b2::Init2dDomain& d = stages::init_2d_domain(1, none);
  EXPECT_FALSE(d.restart_read);
  for (int row = 1; row <= 6; ++row)
    for (int col = 1; col <= 9; ++col) {
      const std::size_t k = d.g.at(row + 2, col + 2);
      EXPECT_NEAR(d.grids.h[k], row == 2 && col == 7 ? 6.25 : 7.5, kTol) << row << "," << col;
    }
}

// A restart file cannot be read here: the run stops rather than starting from other levels.
TEST_F(Stage3StartHooks, RestartFileStopsTheRun) {
  fs::copy_file(fs::path(KIVRAN_TEST_DATA) / ".." / ".." / ".." / "boundaries_2d" / "tests" / "data" /
                    "init32_restart_v2.krf",
                dir_ / "model" / "start.krf");
  append(dir_ / "model" / "model.kcf", "Read Restart File == start.krf\n");
  try {
    run_stages();
    ADD_FAILURE() << "the run went on";
  } catch (const core::ProcessExit&) {
  }
  const std::string text = out_.str();
  EXPECT_NE(text.find("ERROR 2396"), std::string::npos) << text;
  EXPECT_NE(text.find("Service: 2D restart file"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
