// A still basin split by a thin wall, through the console program: 10 by 5 cells of 10 m
// on a flat bed at 10 m under sub-grid Method C, the wall's crest at 12 m on the cell line
// x = 60, the water at 11 m west of it and 10.5 m east. The high-resolution level grid
// (1 m) must keep each side's level up to the wall: the corners on the wall take the level
// of the side each triangle lies on, not the blend of both sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct WallCase {
  const char* adjust;  // "HR Thin Z Line Output Adjust"
  bool sides_kept;
};

class SgsWall : public ::testing::TestWithParam<WallCase> {};

TEST_P(SgsWall, HighResolutionLevelsKeepEachSideOfTheWall) {
  const WallCase& c = GetParam();
  const fs::path dir = scratch_dir() / "sgs_wall";
  fs::copy(data_dir() / "sgs_wall", dir, fs::copy_options::recursive);
  std::string kcf = read_text(dir / "wall.kcf");
  const std::string key = "HR Thin Z Line Output Adjust == ON CELL SIDES";
  kcf.replace(kcf.find(key), key.size(), std::string("HR Thin Z Line Output Adjust == ") + c.adjust);
  std::ofstream(dir / "run.kcf") << kcf;
  const ModelRun r = run_model_in(dir, "run.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const fs::path hr_level = dir / "grids" / "run_h_HR_000_01_00.asc";
  if (have_program("gdalinfo")) {
    const std::string info = program_output("gdalinfo '" + hr_level.string() + "' 2>&1");
    EXPECT_NE(info.find("Size is 101, 51"), std::string::npos) << info;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
  }
  const AscGrid h = read_asc(hr_level), d = read_asc(dir / "grids" / "run_d_HR_000_01_00.asc");
  ASSERT_EQ(h.cols, 101);
  ASSERT_EQ(h.rows, 51);
  ASSERT_EQ(d.v.size(), h.v.size());
  // Point (row, col) stands at x = col - 0.5, y = 49.5 - row. At three samples a cell the
  // ground is flat to the samples at x = 55 and 65 and rises to the wall's 12 m at x = 60.
  const auto ground = [](double x) { return 10.0 + std::max(0.0, 2.0 * (1.0 - std::fabs(x - 60.0) / 5.0)); };
  int west = 0, east = 0, dry = 0;
  double worst_west = 0, worst_east = 0;
  for (int row = 0; row < h.rows; ++row)
    for (int col = 0; col < h.cols; ++col) {
      const double x = col - 0.5, y = 49.5 - row;
      if (x < 0 || x > 100 || y < 0 || y > 50) continue;
      const std::size_t k = static_cast<std::size_t>(row * h.cols + col);
      const double level = h.v[k], side = x < 60 ? 11.0 : 10.5;
      if (ground(x) > side + 0.01) {
        // The wall's slopes above the water on their side (blended corners may wet them).
        if (c.sides_kept) EXPECT_EQ(level, -999.0) << x << " " << y;
        dry += level == -999.0;
        continue;
      }
      if (ground(x) > side - 0.3) continue;  // where the corners' blend may dry the point
      ASSERT_NE(level, -999.0) << x << " " << y;
      EXPECT_NEAR(d.v[k], level - ground(x), 0.001) << x << " " << y;
      (x < 60 ? worst_west : worst_east) = std::max(x < 60 ? worst_west : worst_east, std::fabs(level - side));
      ++(x < 60 ? west : east);
    }
  if (c.sides_kept) EXPECT_EQ(dry, 6 * 50);  // x = 58.5 .. 63.5
  EXPECT_EQ(west, 57 * 50);
  EXPECT_EQ(east, 36 * 50);
  if (c.sides_kept) {
    EXPECT_LT(worst_west, 0.001);
    EXPECT_LT(worst_east, 0.001);
  } else {
    // Without the adjustment the wall's corners stand at the mean of the four cells round
    // them, 10.75 m, and the points beside the wall lean towards it.
    EXPECT_GT(worst_west, 0.05);
    EXPECT_GT(worst_east, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Adjust, SgsWall,
                         ::testing::Values(WallCase{"ON CELL SIDES", true}, WallCase{"OFF", false}),
                         [](const auto& i) { return std::string(i.param.sides_kept ? "On" : "Off"); });

// The same wall with the west basin at 12.6 m, over its crest, at the start of the run (the
// first map output, before any water has crossed). East at 10.5 m the overflow is free (the
// low side stands at no depth over the crest, below 2/3 of the high side's 0.6 m): the wall's
// corners show the high side at the crest plus 2/3 of its depth, 12.4 m, and the low side at
// its own level. East at 12.5 m the overflow is drowned (0.5 m is not below 0.4 m): each
// side keeps its level up to the wall. Across the cells west of the wall the high-resolution
// level runs straight from the cell's level at its centre (x = 55) to the wall's (x = 60)
// along the cells' centre lines, where the points lie in the triangles on the wall.
struct OverflowCase {
  const char* name;
  double east, west_at_wall;
};

class SgsWallOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(SgsWallOverflow, BreaklineCornersShowTheOverflowingSide) {
  const OverflowCase& c = GetParam();
  const fs::path dir = scratch_dir() / "sgs_wall";
  fs::copy(data_dir() / "sgs_wall", dir, fs::copy_options::recursive);
  std::ofstream(dir / "gis" / "2d_iwl_west.mid") << "12.6\n";
  std::string kgc = read_text(dir / "wall.kgc");
  const std::string iwl = "Set IWL == 10.5";
  kgc.replace(kgc.find(iwl), iwl.size(), "Set IWL == " + std::to_string(c.east));
  std::ofstream(dir / "wall.kgc") << kgc;
  std::string kcf = read_text(dir / "wall.kcf");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"End Time == 0.01666667", "End Time == 0.0002778"},
                                 {"Map Output Interval == 60", "Map Output Interval == 1"}})
    kcf.replace(kcf.find(from), from.size(), to);
  std::ofstream(dir / "run.kcf") << kcf;
  const ModelRun r = run_model_in(dir, "run.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const AscGrid h = read_asc(dir / "grids" / "run_h_HR_000_00_00.asc");
  ASSERT_EQ(h.cols, 101);
  const auto ground = [](double x) { return 10.0 + std::max(0.0, 2.0 * (1.0 - std::fabs(x - 60.0) / 5.0)); };
  int west = 0, east = 0;
  for (const double yc : {5.0, 15.0, 25.0, 35.0, 45.0})
    for (const double y : {yc - 0.5, yc + 0.5}) {
      const int row = static_cast<int>(std::lround(49.5 - y));
      for (int col = 56; col <= 70; ++col) {
        const double x = col - 0.5;
        const double level = h.v[static_cast<std::size_t>(row * h.cols + col)];
        if (x < 60) {
          EXPECT_NEAR(level, 12.6 - (12.6 - c.west_at_wall) * (x - 55.0) / 5.0, 0.001) << x << " " << y;
          ++west;
        } else if (ground(x) < c.east) {
          EXPECT_NEAR(level, c.east, 0.001) << x << " " << y;
          ++east;
        } else {
          EXPECT_EQ(level, -999.0) << x << " " << y;
        }
      }
    }
  EXPECT_EQ(west, 5 * 10);
  EXPECT_EQ(east, (c.east > 12 ? 10 : 6) * 10);
}

INSTANTIATE_TEST_SUITE_P(Sides, SgsWallOverflow,
                         ::testing::Values(OverflowCase{"Free", 10.5, 12.4}, OverflowCase{"Drowned", 12.5, 12.6}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
