// Hooks of the 2D start state that stage 3 installs: source-area inflow cells and initial
// water levels, run through stage 1, stage s2 and stage 3 on a copy of the start-state model
// (6 rows along y by 9 columns along x, 10 m cells, Zpts 5) with a few lines added.

#include "stage3_fixture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

class Stage3StartHooks : public Stage3ModelTest {
 protected:
  Stage3StartHooks() : Stage3ModelTest("init2d_model") {}
};

// One source-area region over columns 4-5, rows 3-4 (x 30-50, y 20-40); the bed there is 5
// but for row 4, column 5 (2), and row 3, column 4 which is inactive. The lowest usable cell
// is row 4, column 5: padded (6, 7), first index along the rows.
TEST_F(Stage3StartHooks, SourceAreaRegionTakesItsLowestActiveCell) {
  append("model.kgc", "Read Grid Zpt == z.asc\nRead Grid Code == code.asc\n");
  const std::string head = "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  append("z.asc", head +
                      "5 5 5 5 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n5 5 5 5 2 5 5 5 5\n"
                      "5 5 5 1 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n");
  append("code.asc", head +
                         "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n"
                         "1 1 1 0 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n");
  append("bc_dbase.csv", "flow.csv,Catch,Q,Time,,,\n");
  append("sa.mif",
         "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(100)\nData\n\n"
         "Region 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n");
  append("sa.mid", "\"Catch\"\n");
  append("model.kbc", "Read GIS SA == sa.mif\n");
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
  append("model.kgc", "Set IWL == 7.5\nRead Grid IWL == iwl.asc\n");
  append("iwl.asc",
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
  append("model.kcf", "Read Restart File == start.krf\n");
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
