// A closed lake of 8 columns by 5 rows of 10 m, filled to 10 m by its control file inside an
// If Scenario block, with materials placed off the diagonal: the start state and the check
// DEMs as GDAL's readers see them.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

#include "model_run.h"

namespace kivran::testing {
namespace {

std::string output_of(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct CheckCell {
  int code = 0, material = 0;
  double zc = 0, iwl = 0;
};
using Cell = std::pair<int, int>;  // (n, m): row from the south, column from the west

// The cells of the grid check layer as ogrinfo lists them.
std::map<Cell, CheckCell> grid_check_cells(const fs::path& layer) {
  std::map<Cell, CheckCell> cells;
  std::istringstream in(output_of("ogrinfo -q -al '" + layer.string() + "'"));
  std::map<std::string, double> f;
  auto keep = [&] {
    if (f.count("n") != 0)
      cells[{static_cast<int>(f["n"]), static_cast<int>(f["m"])}] = {
          static_cast<int>(f["Code"]), static_cast<int>(f["Material"]), f["ZC"], f["IWL"]};
    f.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) keep();
    const std::size_t eq = line.find(" = ");
    const std::size_t paren = line.find(" (");
    if (eq == std::string::npos || paren == std::string::npos || paren > eq) continue;
    const std::string name = line.substr(line.find_first_not_of(' '), paren - line.find_first_not_of(' '));
    f[name] = std::stod(line.substr(eq + 3));
  }
  keep();
  return cells;
}

// Every cell centre of a raster with its value, as gdal_translate lists them.
std::vector<std::array<double, 3>> raster_points(const fs::path& grid) {
  std::vector<std::array<double, 3>> points;
  std::istringstream in(output_of("gdal_translate -q -of XYZ '" + grid.string() + "' /vsistdout/"));
  std::array<double, 3> p{};
  while (in >> p[0] >> p[1] >> p[2]) points.push_back(p);
  return points;
}

// The materials by hand: 7 under the point (55, 15), 5 under (15, 35), 3 elsewhere. A grid
// written with its rows and columns swapped puts neither where it belongs.
int expected_material(const Cell& c) {
  if (c == Cell{2, 6}) return 7;
  if (c == Cell{4, 2}) return 5;
  return 3;
}

const Cell kIsland{3, 4};  // its bed stands at 10.4, above the lake

ModelRun run_lake(const std::string& control_file = "lake.kcf") {
  return run_model("lake", control_file, "-b -nmb -t -s1 LAKE");
}

TEST(LakeModel, ScenarioLevelOfTheControlFileFillsEveryWetCell) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const ModelRun r = run_lake();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  // The scenario's branch only: the other branch's 12 m would stand last.
  EXPECT_TRUE(contains_line(r.lines("lake_LAKE.klf"), "Initial water levels (IWL) globally set to 10."));

  const std::map<Cell, CheckCell> cells = grid_check_cells(r.file("check/lake_LAKE_grd_check.mif"));
  ASSERT_EQ(cells.size(), 40u);
  for (const auto& [at, c] : cells) {
    const std::string where = std::to_string(at.first) + "," + std::to_string(at.second);
    EXPECT_EQ(c.code, 1) << where;
    EXPECT_EQ(c.material, expected_material(at)) << where;
    if (at == kIsland) {
      // Dry at the start: the bed and the wet/dry film (2 mm less 0.1 mm).
      EXPECT_NEAR(c.zc, 10.4, 1e-6) << where;
      EXPECT_NEAR(c.iwl, 10.402, 1e-6) << where;
    } else {
      EXPECT_LT(c.zc, 10.0) << where;
      EXPECT_NEAR(c.iwl, 10.0, 1e-6) << where;
    }
  }
}

TEST(LakeModel, MaterialCheckDemHoldsTheMaterialIdsOfItsCells) {
  if (!have_program("gdal_translate")) GTEST_SKIP() << "gdal_translate is not installed";
  const ModelRun r = run_lake();
  ASSERT_EQ(r.status, 0) << r.console;
  // Map output at half the cell size: 16 columns by 10 rows over the 80 m by 50 m lake.
  const std::vector<std::array<double, 3>> points = raster_points(r.file("check/lake_LAKE_DEM_M.flt"));
  ASSERT_EQ(points.size(), 160u);
  std::map<int, int> count;
  for (const auto& [x, y, v] : points) {
    const Cell at{static_cast<int>(std::floor(y / 10)) + 1, static_cast<int>(std::floor(x / 10)) + 1};
    EXPECT_EQ(v, expected_material(at)) << "x " << x << ", y " << y;
    ++count[static_cast<int>(v)];
  }
  EXPECT_EQ(count, (std::map<int, int>{{3, 152}, {5, 4}, {7, 4}}));
}

// Without "Grid Format" the check DEMs are float grids, whatever the map output format (ASC
// here); the command makes them ASCII grids.
struct FormatCase {
  const char* control_file;
  const char* run_name;
  const char* written;
  const char* not_written;
};

class LakeCheckDemFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LakeCheckDemFormat, FollowsTheGridFormat) {
  const FormatCase& c = GetParam();
  const ModelRun r = run_lake(c.control_file);
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* dem : {"_DEM_Z", "_DEM_M"}) {
    const std::string base = std::string("check/") + c.run_name + dem;
    EXPECT_TRUE(r.has(base + c.written)) << base << c.written;
    EXPECT_FALSE(r.has(base + c.not_written)) << base << c.not_written;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, LakeCheckDemFormat,
                         ::testing::Values(FormatCase{"lake.kcf", "lake_LAKE", ".flt", ".asc"},
                                           FormatCase{"lake_asc.kcf", "lake_asc_LAKE", ".asc", ".flt"}),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Ascii"; });

}  // namespace
}  // namespace kivran::testing
