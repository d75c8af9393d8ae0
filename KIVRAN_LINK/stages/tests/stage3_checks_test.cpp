// Set-up stage 3's boundary cell check with the installed wiring: the one-domain model of 6
// rows (along y) by 9 columns (along x) with an HT line down column 1 (rows 2-4) and a QT
// line down column 9 (rows 1-3) runs through stage 1, stage s2 and stage 3, with lines added
// to its .kbc layer where a case needs them.

#include <algorithm>
#include <cmath>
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
    stages::classic_domain_grids().clear();
    stages::auto_hq_cells().clear();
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
  // in. A run without faults goes on past the checks to the first step not built.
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
    // The checks count the flow-constriction rows of each geometry read through the reader
    // installed before them.
    if (count_fc_rows_) stages::install_s3_checks();
    s.create_plot_layers = [](const std::string&, int) {};
    s.define_output_zones = [](int, int, const stages::Workspace5&) {};
    s.instability_elevations = [](int, const stages::Workspace5&) { return std::vector<real>{real(-5)}; };
    EXPECT_EQ(s.check_2d_input, &stages::check_domain_2d_input) << "stage 1 did not install the check";
    EXPECT_EQ(s.write_link_check_layers, &stages::write_domain_link_checks) << "stage 1 did not install the links";
    if (stub_check) s.check_2d_input = [](int, int, const stages::Workspace5&, bool&) {};
    const stages::Workspace5 w{a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()};
    logical4 check_only = kFalse4;
    stages::kivran_s3(w, check_only, {});
  }
  bool count_fc_rows_ = false;
  std::vector<real> a_;
  std::vector<std::int32_t> ia_;
  std::vector<logical4> l_;
  std::vector<double> d_;
  std::vector<char> c_;
};

constexpr const char* kPastChecks = "Checking any 1D/2D and 2D/2D Link Elevations...";
constexpr const char* kCheckStop = "ERRORs found during checking process";

TEST_F(Stage3Checks, LinesOnTheGridEdgeMakeTheCombinedListAndMarkers) {
  // The padding around the grid is null, so the edge lines pass the null-cell check.
  add_command("Null Cell Checks == ON");
  const std::string text = run_stages();
  EXPECT_EQ(count(text, "ERROR 20"), 0u) << text;
  EXPECT_EQ(count(text, kCheckStop), 0u) << text;
  EXPECT_NE(text.find(kPastChecks), std::string::npos) << text;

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
  // No plot-output items: no structure group, and the stage goes on past its check files.
  EXPECT_NE(text.find("Found a total of 0 structure groups."), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished writing any remaining check files"), std::string::npos) << text;
  const fs::path layer = dir_ / "model" / "check" / "model_1d_to_2d_check.mif";
  ASSERT_TRUE(fs::exists(layer)) << text;
  std::ifstream in(layer);
  const std::string mif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Header only: no linked cell is drawn.
  EXPECT_NE(mif.find("Data"), std::string::npos);
  EXPECT_EQ(mif.find("Region"), std::string::npos) << mif;
  EXPECT_FALSE(fs::exists(dir_ / "model" / "check" / "model_2d_to_2d_check.mif"));
}

// The classic start state's row lists and face flags, by hand. Water at 6 over a bed at 5
// everywhere but a null cell at row 2, column 7: padded (i, j) = (row + 2, column + 2), so
// (4, 9). The HT cells (4..6, 3) border the padding on -j; the QT cells (3..5, 11) lie on
// the window's last column. Each row is listed with null checks off and on.
class Stage3ClassicFlags : public Stage3Checks, public ::testing::WithParamInterface<bool> {};

TEST_P(Stage3ClassicFlags, StartStateGetsRowListsAndFaceFlags) {
  {
    const bool null_checks = GetParam();
    std::ofstream(dir_ / "model" / "model.kgc", std::ios::app) << "Set IWL == 6\nRead Grid Code == code.asc\n";
    std::ofstream(dir_ / "model" / "code.asc") << "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\n"
                                                  "NODATA_value -9999\n"
                                                  "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n"
                                                  "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 0 1 1\n1 1 1 1 1 1 1 1 1\n";
    if (null_checks) add_command("Null Cell Checks == ON");
    const std::string text = run_stages();
    EXPECT_NE(text.find(kPastChecks), std::string::npos) << text;
    // With the checks on, the two upper HT cells have no null cell along i: reported at
    // their centres, and set-up goes on.
    EXPECT_EQ(count(text, "ERROR 2178 - Null cell must be specified adjacent to BC cell."), null_checks ? 2u : 0u)
        << text;

    const stages::Workspace5 none{};
    const b2::Init2dDomain& d = stages::init_2d_domain(1, none);
    const b2::Init2dGrids& G = d.grids;
    ASSERT_EQ(stages::classic_domain_grids().size(), 1u);
    const stages::ClassicDomainGrids& k = stages::classic_domain_grids()[0];
    ASSERT_EQ(k.row_count.size(), static_cast<std::size_t>(d.g.ny));
    EXPECT_EQ(k.row_count[9 - 1], 5);  // column 7 without its null cell
    EXPECT_EQ(k.row_count[3 - 1], 6);
    EXPECT_EQ(k.row_count[2 - 1], 0);  // padding
    const int listed[] = {3, 5, 6, 7, 8};
    for (int m = 1; m <= 5; ++m) EXPECT_EQ(k.row_cells[d.g.at(m, 9)], listed[m - 1]) << m;

    struct Expect {
      int i, j;
      bool uwet, vwet, cwet;
    };
    const Expect cells[] = {
        {4, 8, false, true, true},    // row 2, column 6: the null cell across its U face
        {3, 9, true, false, true},    // row 1, column 7: across its V face
        {4, 9, false, false, false},  // the null cell, not listed
        {4, 10, true, true, true},    // towards the QT cell
        {8, 5, true, false, true},    // the top row: the padding across its V face
        {4, 3, true, false, false},   // HT: U from the wet cell across; V, an HT cell above
        {5, 3, true, false, false},
        {6, 3, true, true, false},    // the last HT cell takes the wet cell above
        {3, 11, false, false, false},  // QT on the last column: its faces stay closed
    };
    for (const Expect& e : cells) {
      const std::size_t c = d.g.at(e.i, e.j);
      EXPECT_EQ(G.u_face_flag[c], e.uwet ? -1 : 0) << e.i << "," << e.j;
      EXPECT_EQ(G.v_face_flag[c], e.vwet ? -1 : 0) << e.i << "," << e.j;
      EXPECT_EQ(G.further_cell_flag[c], e.cwet ? -1 : 0) << e.i << "," << e.j;
      EXPECT_EQ(k.upu[c], real(1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NullCellChecks, Stage3ClassicFlags, ::testing::Bool());

// An HQ line with a water-surface slope of 0.01 down rows 4-6 of the last column (padded
// (6..8, 11)), bed 5 under every cell: the table steps 0.01 from the bed, and each level's
// flow is sqrt(0.01) * 3 cells * M 25 (n 0.04) * width 10 (one computed neighbour, along j)
// * d^(5/3) = 75 d^(5/3); the top point sits 0.01 above the 101st (METHOD C, the default).
TEST_F(Stage3Checks, AutomaticHqTablesAreGeneratedBeforeTheCellCheck) {
  std::ofstream(dir_ / "model" / "2d_bc_strip_L.mif", std::ios::app) << "Pline 2\n85 35\n85 55\n";
  std::ofstream(dir_ / "model" / "2d_bc_strip_L.mid", std::ios::app) << "\"HQ\",\"\",\"Outlet\",0,0,0,0,0.01\n";
  const std::string text = run_stages();
  EXPECT_EQ(count(text, "ERROR 20"), 0u) << text;
  EXPECT_NE(text.find("Calculating any automatic HQ boundaries in Domain Strip"), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished calculating any automatic HQ boundaries in Domain Strip"), std::string::npos)
      << text;
  EXPECT_NE(text.find(kPastChecks), std::string::npos) << text;

  ASSERT_EQ(stages::auto_hq_cells().size(), 1u);
  b2::HqCells& c = stages::auto_hq_cells()[0];
  ASSERT_EQ(c.size(), 3);
  for (int h = 0; h < 3; ++h) {
    EXPECT_EQ(c.i[static_cast<std::size_t>(h)], 6 + h);
    EXPECT_EQ(c.j[static_cast<std::size_t>(h)], 11);
    EXPECT_EQ(c.points[static_cast<std::size_t>(h)], 102) << h;
    EXPECT_EQ(c.slope[static_cast<std::size_t>(h)], real(0));
    const real* z = c.row(c.levels, h);
    const real* q = c.row(c.flows, h);
    EXPECT_NEAR(z[0], 5.0, 1e-5);
    EXPECT_NEAR(q[0], 0.0, 1e-9);
    EXPECT_NEAR(z[1], 5.01, 1e-5);
    EXPECT_NEAR(q[1], 75 * std::pow(0.01, 5.0 / 3.0), 1e-5);
    EXPECT_NEAR(z[101], 6.02, 1e-4);
    EXPECT_NEAR(q[101], 75 * std::pow(1.02, 5.0 / 3.0), 1e-3);
  }
  // The table is in the boundary tables check file.
  std::ifstream in(dir_ / "model" / "check" / "model_2d_bc_tables_check.csv");
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(csv.find("HQ BC Automatically generated using a water surface slope of 0.01\""), std::string::npos)
      << csv;
}

// Flow constrictions the geometry reads must reach the start state; until they are handed
// over, a model with them stops at the checks rather than running without them.
TEST_F(Stage3Checks, GeometryFlowConstrictionsNotInTheStartStateStopTheRun) {
  std::ofstream(dir_ / "model" / "model.kgc", std::ios::app) << "Read GIS FC Shape == fc.mif\n";
  std::ofstream(dir_ / "model" / "fc.mif")
      << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 10\n  Invert Float\n"
         "  Obvert_or_BC_Height Float\n  Shape_Width_or_dMax Float\n  Shape_Options Char(100)\n"
         "  FC_Type Char(8)\n  pBlockage Float\n  FLC_below_Obvert Float\n  FLC_above_Obvert Float\n"
         "  Mannings_n Float\n  BC_Width Float\nData\n\nRegion 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n";
  std::ofstream(dir_ / "model" / "fc.mid") << "-99999,7,0,\"\",\"\",0,0.5,0.5,0,0\n";
  count_fc_rows_ = true;
  const std::string text = run_stages();
  EXPECT_NE(text.find("ERROR 0090 - Flow constrictions of the geometry in the 2D start state are not available in "
                      "this build."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(kPastChecks), std::string::npos) << text;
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
  EXPECT_EQ(text.find(kPastChecks) != std::string::npos, !faults) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Stage3CheckFaults,
    ::testing::Values(
        // An HT line inside the grid has no null neighbour; only checked when asked.
        FaultCase{45, "HT", "", "Tide", true, 3}, FaultCase{45, "HT", "", "Tide", false, 0}));

}  // namespace
}  // namespace kivran::testing
