// Set-up stage 3's boundary cell check with the installed wiring: the one-domain model of 6
// rows (along y) by 9 columns (along x) with an HT line down column 1 (rows 2-4) and a QT
// line down column 9 (rows 1-3) runs through stage 1, stage s2 and stage 3, with lines added
// to its .kbc layer where a case needs them.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

#include "boundaries_2d/bc_reader.h"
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
#include "stages/end_of_run.h"
#include "stages/init_2d_adapter.h"
#include "stages/interrupt.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "stages/setup_s2_state.h"
#include "stages/setup_s3.h"
#include "stages/setup_s3_checks.h"
#include "stages/stage_services.h"
#include "stages/stage_wiring.h"
#include "stages/summaries.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;

std::vector<std::unique_ptr<gc::KgcGridStore>> g_stores;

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

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Stage3Checks : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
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
    stages::bc_check_results().clear();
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
    InterpreterTest::TearDown();
  }

  // Appends a vertical line at x over y0..y1 to the boundary layer.
  void add_line(const std::string& type, const std::string& flags, const std::string& name, int x, int y0, int y1) {
    std::ofstream(dir_ / "model" / "2d_bc_strip_L.mif", std::ios::app)
        << "Pline 2\n" << x << " " << y0 << "\n" << x << " " << y1 << "\n";
    std::ofstream(dir_ / "model" / "2d_bc_strip_L.mid", std::ios::app)
        << "\"" << type << "\",\"" << flags << "\",\"" << name << "\",0,0,0,0,0\n";
  }
  void add_command(const std::string& line) {
    std::ofstream(dir_ / "model" / "model.kcf", std::ios::app) << line << "\n";
  }

  // Stage 1, stage s2 and stage 3 with the real check; the steps of other subsystems stand
  // in. The model uses the classic scheme, whose face flags are not set up here, so a run
  // without faults still ends right after the check.
  std::string run_stages(bool stub_check = false) {
    return fatal_console_text(out_, [&] { stages_to_check(stub_check); });
  }
  void stages_to_check(bool stub_check = false) {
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
    s.read_domain_geometry = &read_geometry;
    s.create_plot_layers = [](const std::string&, int) {};
    s.define_output_zones = [](int, int, const stages::Workspace5&) {};
    s.instability_elevations = [](int, const stages::Workspace5&) { return std::vector<real>{real(-5)}; };
    EXPECT_EQ(s.check_2d_input, &stages::check_domain_2d_input) << "stage 1 did not install the check";
    EXPECT_EQ(s.write_link_check_layers, &stages::write_domain_link_checks) << "stage 1 did not install the links";
    // The classic scheme stops inside the input check; the later steps are reached past it.
    if (stub_check) s.check_2d_input = [](int, int, const stages::Workspace5&, bool&) {};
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

constexpr const char* kClassicStop =
    "ERROR 0090 - The classic scheme's cell and face flag set-up is not available in this build.";
constexpr const char* kCheckStop = "ERRORs found during checking process";

TEST_F(Stage3Checks, LinesOnTheGridEdgeMakeTheCombinedListAndMarkers) {
  // The padding around the grid is null, so the edge lines pass the null-cell check.
  add_command("Null Cell Checks == ON");
  const std::string text = run_stages();
  EXPECT_EQ(count(text, "ERROR 20"), 0u) << text;
  EXPECT_EQ(count(text, kCheckStop), 0u) << text;
  EXPECT_NE(text.find(kClassicStop), std::string::npos) << text;

  ASSERT_EQ(stages::bc_check_results().size(), 1u);
  const stages::BcCheckResult& r = stages::bc_check_results()[0];
  // HT first (code 1), then QT (code 3); padded (i, j) = (row + 2, column + 2).
  const std::vector<std::array<std::int32_t, 4>> expected = {
      {1, 1, 4, 3}, {1, 2, 5, 3}, {1, 3, 6, 3}, {3, 1, 3, 11}, {3, 2, 4, 11}, {3, 3, 5, 11}};
  EXPECT_EQ(r.combined, expected);
  const stages::Workspace5 none{};
  const classic_solver::SolverGrid& g = stages::init_2d_domain(1, none).g;
  ASSERT_EQ(r.level.size(), g.cells());
  for (int i = 1; i <= g.nx; ++i)
    for (int j = 1; j <= g.ny; ++j) {
      // The level markers stay on the HT cells under the classic scheme: they are boundary
      // cells, not computed ones.
      EXPECT_EQ(r.level[g.at(i, j)] != 0, j == 3 && i >= 4 && i <= 6) << i << "," << j;
      EXPECT_EQ(r.flow[g.at(i, j)] != 0, j == 11 && i >= 3 && i <= 5) << i << "," << j;
    }
}

TEST_F(Stage3Checks, ModelWithoutLinksOrGroupsGetsAnEmptyLinkLayerAndGoesOn) {
  const std::string text = run_stages(true);
  EXPECT_NE(text.find("Checking any 1D/2D and 2D/2D Link Elevations..."), std::string::npos) << text;
  // No plot-output items: no structure group, and the stage goes on past its check files to
  // the mesh files.
  EXPECT_NE(text.find("Found a total of 0 structure groups."), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 0090 - The mesh files are not available in this build."), std::string::npos) << text;
  const fs::path layer = dir_ / "model" / "check" / "model_1d_to_2d_check.mif";
  ASSERT_TRUE(fs::exists(layer)) << text;
  std::ifstream in(layer);
  const std::string mif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Header only: no linked cell is drawn.
  EXPECT_NE(mif.find("Data"), std::string::npos);
  EXPECT_EQ(mif.find("Region"), std::string::npos) << mif;
  EXPECT_FALSE(fs::exists(dir_ / "model" / "check" / "model_2d_to_2d_check.mif"));
}

// A vertical line down rows 2-4 of the column at x, and the ERROR 2007 lines it must give.
// (Overlapping boundaries are refused by the boundary reader before the check sees them.)
struct FaultCase {
  int x;
  const char* type;
  const char* flags;
  const char* name;
  bool null_checks;
  std::size_t e2007;
};

class Stage3CheckFaults : public Stage3Checks, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Stage3CheckFaults, NullCellRuleIsReportedAtEveryCellAndStopsTheStage) {
  const FaultCase& c = GetParam();
  add_line(c.type, c.flags, c.name, c.x, 15, 35);
  if (c.null_checks) add_command("Null Cell Checks == ON");
  const std::string text = run_stages();
  EXPECT_EQ(count(text, "ERROR 2007 - No NULL cell found adjacent to boundary condition at "), c.e2007) << text;
  const bool faults = c.e2007 > 0;
  EXPECT_EQ(text.find(kCheckStop) != std::string::npos, faults) << text;
  EXPECT_EQ(text.find(kClassicStop) != std::string::npos, !faults) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Stage3CheckFaults,
    ::testing::Values(
        // An HT line inside the grid has no null neighbour; only checked when asked.
        FaultCase{45, "HT", "", "Tide", true, 3}, FaultCase{45, "HT", "", "Tide", false, 0}));

}  // namespace
}  // namespace kivran::testing
