// Map output of a run on the grid solver: the basin's level and depth grids and its KMO
// levels at each output time read, where the plot output samples the level, what the plot
// output reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The value of a raster at (x, y), as GDAL reads it.
double raster_value(const fs::path& grid, double x, double y) {
  const std::string v = program_output("gdallocationinfo -valonly -geoloc '" + grid.string() + "' " +
                                       std::to_string(x) + " " + std::to_string(y));
  return std::stod(v);
}

// The plot-output point "North" sits at the centre of a 10 m cell, the corner shared by four
// cells of the 5 m output grid; their mean is the cell's value up to the interpolation.
double around_north(const fs::path& grid) {
  double sum = 0;
  for (const double x : {22.5, 27.5})
    for (const double y : {42.5, 47.5}) sum += raster_value(grid, x, y);
  return sum / 4;
}

// The plot output's level at the time of row k (one row a minute after its two header lines).
double po_level(const std::vector<std::string>& po, int minute) {
  const std::string& line = po.at(static_cast<std::size_t>(2 + minute));
  const std::size_t quote = line.rfind('"');
  std::size_t at = line.find(',', quote == std::string::npos ? 0 : quote);
  at = line.find(',', at + 1);
  return std::stod(line.substr(at + 1));
}

TEST(VelixMapOutput, GridsHoldThePulledLevelsAndDepths) {
  if (!have_program("gdallocationinfo")) GTEST_SKIP() << "GDAL not installed";
  const ModelRun r = run_model("velix_basin", "grids.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::vector<std::string> po = r.lines("grids_PO.csv");
  ASSERT_EQ(po.size(), 2u + 31u + 1u);
  // From the first output after the start the basin is wet: levels above the 5 m bed, and
  // depths that are the levels less the bed.
  for (const int minute : {5, 10, 20, 30}) {
    const std::string stamp = "_000_" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ".asc";
    const double level = po_level(po, minute);
    ASSERT_GT(level, 5.4) << minute;
    EXPECT_NEAR(around_north(r.file("grids/grids_h" + stamp)), level, 0.005) << minute;
    EXPECT_NEAR(around_north(r.file("grids/grids_d" + stamp)), level - 5.0, 0.005) << minute;
  }
  // The basin fills throughout, so its maxima are the last levels and depths.
  EXPECT_NEAR(around_north(r.file("grids/grids_h_Max.asc")), po_level(po, 30), 0.005);
  EXPECT_NEAR(around_north(r.file("grids/grids_d_Max.asc")), po_level(po, 30) - 5.0, 0.005);
}

// The library's levels reach the KMO file as the solver's results: the cell of the plot-output
// point holds its level at each output time (none while the basin is still dry at the start),
// then the maximum.
TEST(VelixMapOutput, KmoLevelsAreThePulledLevels) {
  const ModelRun r = run_model("velix_basin", "kmo.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  std::ifstream in(r.file("kmo_hc.tmo"), std::ios::binary);
  const std::vector<char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto f32 = [&](std::size_t at) {
    float v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  // 9 columns by 6 rows, 54 values padded to 64; 7 output times declared, then the maxima.
  constexpr std::size_t kRecord = 64 + 64 * 4 + 64;
  ASSERT_EQ(b.size(), 384 + 8 * kRecord);
  const std::vector<std::string> po = r.lines("kmo_PO.csv");
  const std::size_t north = (5 - 1) * 9 + (3 - 1);  // row 5, column 3
  for (int k = 0; k < 8; ++k) {
    const std::size_t rec = 384 + static_cast<std::size_t>(k) * kRecord;
    const float level = f32(rec + 64 + 4 * north);
    if (k == 0) {
      EXPECT_EQ(level, -99999.0f);
    } else {
      EXPECT_NEAR(f32(rec), k < 7 ? k * 5 / 60.0 : 99999.0, 1e-4) << k;
      EXPECT_NEAR(level, po_level(po, k < 7 ? 5 * k : 30), 1e-4) << k;
    }
  }
}

}  // namespace
}  // namespace kivran::testing
