// Map output grids through the program: the lake at rest writes its water level and depth as
// ASCII and binary-float grids at every output time, read back with gdalinfo.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The band values of a grid as gdal_translate sees them, north row first.
std::vector<double> grid_values(const fs::path& file) {
  const std::string xyz = program_output("gdal_translate -q -of XYZ '" + file.string() + "' /vsistdout/");
  std::vector<double> v;
  std::istringstream in(xyz);
  double x = 0, y = 0, z = 0;
  while (in >> x >> y >> z) v.push_back(z);
  return v;
}

TEST(MapGridsModel, LakeAtRestWritesItsGridsAtEveryOutputTime) {
  if (!have_program("gdalinfo") || !have_program("gdal_translate")) GTEST_SKIP() << "GDAL not installed";
  const ModelRun r = run_model("map_grids", "grids.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  // Outputs every minute of a run of 3 minutes that ends before 999.9 hours.
  for (const char* t : {"000_00_00", "000_01_00", "000_02_00", "000_03_00"})
    for (const char* q : {"h", "d"})
      for (const char* ext : {".asc", ".flt", ".hdr"})
        EXPECT_TRUE(r.has(std::string("grids/grids_") + q + "_" + t + ext)) << q << " " << t << ext;
  for (const char* ext : {".asc", ".flt"}) {
    const fs::path h = r.file(std::string("grids/grids_h_000_03_00") + ext);
    const std::string info = program_output("gdalinfo '" + h.string() + "'");
    EXPECT_NE(info.find("Size is 8, 5"), std::string::npos) << info;
    EXPECT_NE(info.find("Origin = (0.000000000000000,50.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (10.000000000000000,-10.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
    // The lake stands at 10 m; the two islands show their own ground above it.
    const std::vector<double> level = grid_values(h);
    const std::vector<double> depth = grid_values(r.file(std::string("grids/grids_d_000_03_00") + ext));
    ASSERT_EQ(level.size(), 40u);
    ASSERT_EQ(depth.size(), 40u);
    for (int row = 1; row <= 5; ++row)
      for (int col = 1; col <= 8; ++col) {
        const std::size_t k = static_cast<std::size_t>((row - 1) * 8 + col - 1);
        // Cells (row 3, column 4) and (row 4, column 7) from the north are the islands.
        const bool island = (row == 3 && col == 4) || (row == 4 && col == 7);
        if (island) {
          EXPECT_GT(level[k], 10.1) << row << "," << col;
          EXPECT_LT(depth[k], 0.01) << row << "," << col;
        } else {
          EXPECT_NEAR(level[k], 10.0, 1e-3) << row << "," << col;
          EXPECT_GT(depth[k], 0.4) << row << "," << col;
        }
      }
  }
}

}  // namespace
}  // namespace kivran::testing
