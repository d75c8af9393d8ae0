// Set-up stage 3's boundary cell check with the installed wiring: the one-domain model of 6
// rows (along y) by 9 columns (along x) with an HT line down column 1 (rows 2-4) and a QT
// line down column 9 (rows 1-3) runs through stage 1, stage s2 and stage 3, with lines added
// to its .kbc layer where a case needs them.

#include <cmath>
#include <fstream>
#include <iterator>

#include "stage3_fixture.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Stage3Checks : public Stage3ModelTest {
 protected:
  Stage3Checks() : Stage3ModelTest("init2d_model") {}

  // Appends a vertical line at x over y0..y1 to the boundary layer.
  void add_line(const std::string& type, const std::string& flags, const std::string& name, int x, int y0,
                int y1) {
    append("2d_bc_strip_L.mif", "Pline 2\n" + std::to_string(x) + " " + std::to_string(y0) + "\n" +
                                    std::to_string(x) + " " + std::to_string(y1) + "\n");
    append("2d_bc_strip_L.mid", "\"" + type + "\",\"" + flags + "\",\"" + name + "\",0,0,0,0,0\n");
  }

  // Stage 1, stage s2 and stage 3 with the real check and the steps after it. A run without
  // faults goes on past the checks.
  std::string run_stages(bool stub_check = false) {
    return fatal_console_text(out_, [&] {
      Stage3ModelTest::run_stages([&](stages::S3Services& s) {
        EXPECT_EQ(s.check_2d_input, &stages::check_domain_2d_input) << "stage 1 did not install the check";
        EXPECT_EQ(s.write_link_check_layers, &stages::write_domain_link_checks)
            << "stage 1 did not install the links";
        if (stub_check) {
          s.check_2d_input = [](int, int, const rs::Workspace5&, bool&) {};
          s.set_start_faces = [](int, const rs::Workspace5&) {};
        }
      });
    });
  }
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
  const std::vector<std::array<std::int32_t, 4>> expected = {{1, 1, 4, 3},  {1, 2, 5, 3},  {1, 3, 6, 3},
                                                             {3, 1, 3, 11}, {3, 2, 4, 11}, {3, 3, 5, 11}};
  EXPECT_EQ(r.combined, expected);
  const rs::Workspace5 none{};
  const classic_solver::SolverGrid& g = domain_binding::init_2d_domain(1, none).g;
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

    const rs::Workspace5 none{};
    const boundaries_2d::Init2dDomain& d = domain_binding::init_2d_domain(1, none);
    const boundaries_2d::Init2dGrids& G = d.grids;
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
        {3, 11, false, true, true},  // QT on the last column: a wet computed cell, its U face
                                     // to the padding shut, its V face open to the next QT cell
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

  ASSERT_EQ(rs::auto_hq_cells().size(), 1u);
  boundaries_2d::HqCells& c = rs::auto_hq_cells()[0];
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
  EXPECT_EQ(count(text, "ERROR 2007 - No NULL cell found adjacent to boundary condition at "), c.e2007)
      << text;
  const bool faults = c.e2007 > 0;
  EXPECT_EQ(text.find(kCheckStop) != std::string::npos, faults) << text;
  EXPECT_EQ(text.find(kPastChecks) != std::string::npos, !faults) << text;
}

INSTANTIATE_TEST_SUITE_P(Lines, Stage3CheckFaults,
                         ::testing::Values(
                             // An HT line inside the grid has no null neighbour; only checked when asked.
                             FaultCase{45, "HT", "", "Tide", true, 3},
                             FaultCase{45, "HT", "", "Tide", false, 0}));

}  // namespace
}  // namespace kivran::testing
