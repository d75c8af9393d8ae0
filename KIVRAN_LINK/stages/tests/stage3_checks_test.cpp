// Set-up stage 3's boundary cell check with the installed wiring: the one-domain model of 6
// rows (along y) by 9 columns (along x) with an HT line down column 1 (rows 2-4) and a QT
// line down column 9 (rows 1-3) runs through stage 1, stage s2 and stage 3, with lines added
// to its .kbc layer where a case needs them.

#include <iterator>

#include "stage3_fixture.h"

namespace kivran::testing {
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
  void add_command(const std::string& line) { append("model.kcf", line + "\n"); }

  // Stage 1, stage s2 and stage 3 with the real check and the steps after it. The model uses
  // the classic scheme, whose face flags are not set up here, so a run without faults still
  // ends right after the check.
  std::string run_stages(bool stub_check = false) {
    return fatal_console_text(out_, [&] {
      Stage3ModelTest::run_stages([&](stages::S3Services& s) {
        EXPECT_EQ(s.check_2d_input, &stages::check_domain_2d_input) << "stage 1 did not install the check";
        EXPECT_EQ(s.write_link_check_layers, &stages::write_domain_link_checks)
            << "stage 1 did not install the links";
        // The classic scheme stops inside the input check; the later steps are reached past it.
        if (stub_check) s.check_2d_input = [](int, int, const stages::Workspace5&, bool&) {};
      });
    });
  }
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
  const std::vector<std::array<std::int32_t, 4>> expected = {{1, 1, 4, 3},  {1, 2, 5, 3},  {1, 3, 6, 3},
                                                             {3, 1, 3, 11}, {3, 2, 4, 11}, {3, 3, 5, 11}};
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
  // No plot-output items: no structure group, and the stage goes on to its check files.
  EXPECT_NE(text.find("Found a total of 0 structure groups."), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 0090 - The remaining check files are not available in this build."),
            std::string::npos)
      << text;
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
  EXPECT_EQ(count(text, "ERROR 2007 - No NULL cell found adjacent to boundary condition at "), c.e2007)
      << text;
  const bool faults = c.e2007 > 0;
  EXPECT_EQ(text.find(kCheckStop) != std::string::npos, faults) << text;
  EXPECT_EQ(text.find(kClassicStop) != std::string::npos, !faults) << text;
}

INSTANTIATE_TEST_SUITE_P(Lines, Stage3CheckFaults,
                         ::testing::Values(
                             // An HT line inside the grid has no null neighbour; only checked when asked.
                             FaultCase{45, "HT", "", "Tide", true, 3},
                             FaultCase{45, "HT", "", "Tide", false, 0}));

}  // namespace
}  // namespace kivran::testing
