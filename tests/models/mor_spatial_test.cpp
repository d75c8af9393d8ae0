// The morphology control file through the program on a rotated grid of 6 by 5 cells: global
// values, a nested file, points, a line, regions with MAX and MIN and a table set the cells
// counted by hand in spatial.mcf; the check layer (ogrinfo), the workspace and the module's
// log are read back. Roughness 0 stops the run, without waiting under -b; the grid solver
// runs the model to its end with the module only started.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"
#include "model_run.h"
#include "result_readers.h"
#include "terminal_run.h"

namespace kivran::testing {
namespace {

const ModelRun& spatial_run() {
  static const ModelRun r = run_model("mor_spatial", "spatial.kcf", "-b -nmb");
  return r;
}

// The cells (n along the grid's y, m along its x) whose values differ from the global ones.
struct CellValues {
  double d50 = 0.0003, d90 = 0.0005, insitu = 0.4, limit = -99999;
};
std::map<std::pair<int, int>, CellValues> hand_cells() {
  std::map<std::pair<int, int>, CellValues> c;
  c[{2, 3}].d50 = 0.001;  // the first point
  c[{2, 3}].insitu = 0.35;  // the table's record inside the grid
  c[{4, 5}].d50 = 0.002;  // the second point
  for (int n : {3, 4})
    for (int m : {2, 3}) c[{n, m}].d90 = 0.0006;  // the patch's 0.0008, capped by the whole grid's 0.0006
  for (int m = 1; m <= 6; ++m) c[{1, m}].limit = -5;  // the line, added to -99999
  return c;
}

TEST(MorphologyControlFile, SpatialCommandsSetTheCellsCountedByHand) {
  const ModelRun& r = spatial_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("WARNING - Object below ignored.  Only Points, Lines, Polylines & Regions used.\nTEXT"),
            std::string::npos);
  EXPECT_NE(r.console.find("WARNING - Some/all values from last Read MID command are outside the 2D grid."),
            std::string::npos);
  EXPECT_NE(r.console.find("assigned a value of 99994. to     6 cells"), std::string::npos);

  // The nested file's values in the log's echo; each layer listed once in the workspace.
  const std::vector<std::string> log = r.lines("spatial.mlf");
  EXPECT_EQ(line_starting(log, "Morphology Fall Velocity == "),
            "Morphology Fall Velocity == 0.0439   ! Options [ {AUTO} | <value> ]");
  EXPECT_EQ(line_starting(log, "Morphology Reference Level == "),
            "Morphology Reference Level == AUTO   ! Options [ {AUTO} | <value> ]");
  EXPECT_NE(line_starting(log, "Morphology bed activity code globally set to 1.9"), "");
  const std::vector<std::string> wor = r.lines("spatial_mor.wor");
  ASSERT_EQ(wor.size(), 8u);
  for (std::size_t k = 0; k < 4; ++k) {
    const char* layer[] = {"points_P", "limit_L", "patch_R", "whole_R"};
    EXPECT_EQ(wor[4 + k], "Open Table \"" + (r.dir / layer[k]).string() + "\"");
  }

  // Cell n 1 m 1 of the turned grid: corners (10, 10), (0, 10), (0, 0), (10, 0) and back, in
  // the grid's frame, at X = 100 + x cos 30 - y sin 30, Y = 200 + x sin 30 + y cos 30.
  const std::vector<std::string> mif = r.lines("check/spatial_mor_check.mif");
  const auto region = std::find(mif.begin(), mif.end(), "Region  1");
  ASSERT_LT(region + 7, mif.end());
  const std::vector<std::string> corners(region + 2, region + 7);
  EXPECT_EQ(corners, (std::vector<std::string>{"        103.660        213.660", "         95.000        208.660",
                                               "        100.000        200.000", "        108.660        205.000",
                                               "        103.660        213.660"}));

  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> cells = ogr_records(r.file("check/spatial_mor_check.mif"));
  ASSERT_EQ(cells.size(), 30u);
  const std::map<std::pair<int, int>, CellValues> hand = hand_cells();
  for (const Record& c : cells) {
    const std::pair<int, int> nm{std::stoi(c.at("n")), std::stoi(c.at("m"))};
    const auto it = hand.find(nm);
    const CellValues want = it == hand.end() ? CellValues{} : it->second;
    const std::string at = c.at("Grid_Ref");
    EXPECT_EQ(at, c.at("n") + "," + c.at("m"));
    EXPECT_DOUBLE_EQ(std::stod(c.at("mor_d50")), want.d50) << at;
    EXPECT_DOUBLE_EQ(std::stod(c.at("mor_d90")), want.d90) << at;
    EXPECT_DOUBLE_EQ(std::stod(c.at("mor_IVR")), want.insitu) << at;
    EXPECT_DOUBLE_EQ(std::stod(c.at("mor_DVR")), 0.4) << at;
    EXPECT_DOUBLE_EQ(std::stod(c.at("mor_Bed_Limit_Z")), want.limit) << at;
    EXPECT_EQ(c.at("mor_Bed_Code"), "1") << at;  // 1.9 taken to a whole code
    EXPECT_DOUBLE_EQ(std::stod(c.at("ZC")), 10.0) << at;
  }
}

// The check layer, the workspace (the model's folder written "<model>") and the bed-change
// dataset of the still water (every cell wet, no change, outputs at 0 and 0.01 h) against
// golden copies; KIVRAN_REGENERATE_GOLDEN=1 rewrites them.
TEST(MorphologyControlFile, CheckLayerWorkspaceAndBedChangeMatchTheirGoldenCopies) {
  const ModelRun& r = spatial_run();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* file : {"check/spatial_mor_check.mif", "check/spatial_mor_check.mid", "spatial_morDH.dat"})
    expect_golden(r.file(file).string(), std::string("mor_spatial/expected/") + r.file(file).filename().string());
  std::string wor = r.text("spatial_mor.wor");
  const std::string dir = r.dir.string() + "/";
  for (std::size_t at = wor.find(dir); at != std::string::npos; at = wor.find(dir, at))
    wor.replace(at, dir.size(), "<model>/");
  const fs::path written = r.dir / "spatial_mor_normalised.wor";
  write_text(written, wor);
  expect_golden(written.string(), "mor_spatial/expected/spatial_mor.wor");
}

// A setting the run cannot go on with ends it with the module's ERROR line; under -b, with a
// terminal on standard input that nobody types at, the module's closing prompt waits for
// nobody either and the run ends with status 1.
TEST(MorphologyControlFile, UnusableSettingsStopTheRunWithoutWaiting) {
  const std::string error = "ERROR - Morphology Current Related Roughness must be greater than zero (or AUTO).";
  const ModelRun r = run_model_in(spatial_run().dir, "zero_roughness.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find(error), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("Simulation FINISHED"), std::string::npos);
  for (const char* switches : {"-b -nmb", "-b"}) {
    SCOPED_TRACE(switches);
    const ModelRun t = run_in_terminal(spatial_run().dir, std::string(switches) + " zero_roughness.kcf");
    EXPECT_EQ(t.status, 1) << t.console;
    EXPECT_NE(t.console.find(error), std::string::npos) << t.console;
  }
}

// Slumping at the control file's slope (slump.kcf): still water over a block 5.06 m above the
// bed around it, on cells of 10 m. At a slump slope of 2 a side stands when it rises no more
// than 10 / 2 = 5 m, so each of the block's four neighbours takes 5.06 - 5 = 0.06 m of it
// (less than the limit of 0.1 m) in the first bed update, and the block falls by 0.24 m to
// 14.82 m; the sides then stand at 4.76 m and nothing moves again. The cells beside them
// corner to corner keep their bed.
TEST(MorphologyControlFile, ASteepBlockSlumpsToTheSlopeTheControlFileSets) {
  const ModelRun r = run_model_in(spatial_run().dir, "slump.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  const AscGrid start = read_asc(r.file("grids/slump_ZH_000_00_00.asc"));
  const AscGrid end = read_asc(r.file("grids/slump_ZH_000_00_36.asc"));
  EXPECT_NEAR(start.at(25, 25), 15.06, 1e-4);
  EXPECT_NEAR(end.at(25, 25), 14.82, 1e-4);
  for (const auto& [x, y] : {std::pair{15, 25}, {35, 25}, {25, 15}, {25, 35}}) EXPECT_NEAR(end.at(x, y), 10.06, 1e-4);
  for (const auto& [x, y] : {std::pair{15, 15}, {35, 35}, {5, 25}}) EXPECT_NEAR(end.at(x, y), 10.0, 1e-4);
}

// On the grid solver the module is started (its log, workspace and bed-change file) and
// moves no bed: the still water runs to its end.
TEST(MorphologyControlFile, TheGridSolverRunsTheModelToItsEnd) {
  const ModelRun r = run_model_in(spatial_run().dir, "grid_solver.kcf", "-b -nmb");
  EXPECT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("TRANSFERRED TO MORPHOLOGY MODULE"), std::string::npos);
  EXPECT_TRUE(r.has("grid_solver.mlf"));
  EXPECT_EQ(r.console.find("were never laid out"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
