// The depth maps of a grid-solver run, read back as a modeller opens them: each depth is the
// level less the bed in every format the model writes, at every output time up to and
// including the last, and in the maximum depth. The corners along the domain's edge (which
// the output grids take their west column from) are the ones the library leaves to the
// engine: they once came back with the bed's sign reversed at every other pull.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kBed = 5.0;  // the grid solver model's flat bed

// Depth minus (level - bed), cell by cell, for the cells both values hold.
void expect_depth_is_level_over_bed(const std::vector<double>& h, const std::vector<double>& d, double tol,
                                    const std::string& what) {
  ASSERT_EQ(h.size(), d.size()) << what;
  ASSERT_FALSE(h.empty()) << what;
  int bad = 0;
  for (std::size_t k = 0; k < h.size(); ++k)
    if (h[k] > -900.0 && std::fabs(d[k] - (h[k] - kBed)) > tol && ++bad <= 5)
      ADD_FAILURE() << what << " value " << k << ": depth " << d[k] << " over level " << h[k];
  EXPECT_EQ(bad, 0) << what;
}

std::vector<double> last(const std::vector<double>& all, std::size_t n) {
  return n <= all.size() ? std::vector<double>(all.end() - static_cast<std::ptrdiff_t>(n), all.end()) : all;
}

TEST(GridSolverDepthMaps, DepthIsLevelLessBedInEveryFormatToTheLastTime) {
  const ModelRun r = run_model("grid_solver", "depth_formats.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  // The grids: every output time (the last one and the one before it among them) and the
  // maxima; levels and depths are printed to 3 decimals.
  for (const char* t : {"000_00", "000_05", "000_10", "000_15", "Max"}) {
    const AscGrid h = read_asc(r.file(std::string("grids/depth_formats_h_") + t + ".asc"));
    const AscGrid d = read_asc(r.file(std::string("grids/depth_formats_d_") + t + ".asc"));
    ASSERT_EQ(d.cols, 18) << t;
    ASSERT_EQ(d.rows, 12) << t;
    expect_depth_is_level_over_bed(h.v, d.v, 0.0015, std::string("ASC ") + t);
  }
  // Hand-checked at the last time (0.25 h): the west column sits on the boundary level,
  // 5.5 + 0.25 / 0.5 * 0.3 = 5.65 m, so 0.65 m deep, on the north row and on the sixth row
  // from the north; and a cell off the diagonal (third row from the north, eleventh column).
  const AscGrid h = read_asc(r.file("grids/depth_formats_h_000_15.asc"));
  const AscGrid d = read_asc(r.file("grids/depth_formats_d_000_15.asc"));
  const auto at = [](const AscGrid& g, int row, int col) { return g.v[static_cast<std::size_t>((row - 1) * g.cols + col - 1)]; };
  EXPECT_NEAR(at(d, 1, 1), 0.650, 0.0015);
  EXPECT_NEAR(at(d, 6, 1), 0.650, 0.0015);
  EXPECT_NEAR(at(d, 3, 11), at(h, 3, 11) - kBed, 0.0015);
  EXPECT_GT(at(d, 3, 11), 0.5);
  EXPECT_LT(at(d, 3, 11), 0.7);
  // The maximum depth at the west column: the boundary rises all quarter hour.
  const AscGrid d_max = read_asc(r.file("grids/depth_formats_d_Max.asc"));
  EXPECT_NEAR(at(d_max, 6, 1), 0.650, 0.0015);

  if (have_program("ncdump")) {
    const std::vector<double> nh = ncdump_values(r.file("depth_formats.nc"), "water_level", "-p 9,17");
    const std::vector<double> nd = ncdump_values(r.file("depth_formats.nc"), "depth", "-p 9,17");
    ASSERT_EQ(nd.size(), 4u * 18u * 12u);
    expect_depth_is_level_over_bed(nh, nd, 1.0e-4, "netCDF (all times)");
    expect_depth_is_level_over_bed(ncdump_values(r.file("depth_formats.nc"), "maximum_water_level", "-p 9,17"),
                                   ncdump_values(r.file("depth_formats.nc"), "maximum_depth", "-p 9,17"), 1.0e-4,
                                   "netCDF maxima");
    // The final row of the last time, from the west.
    EXPECT_NEAR(nd[3 * 18 * 12], 0.65, 0.001);
  }
  if (have_program("h5dump")) {
    const fs::path x = r.file("depth_formats.xmdf");
    const std::vector<double> xh = h5dump_values(x, "/depth_formats/Temporal/Water Level/Values");
    const std::vector<double> xd = h5dump_values(x, "/depth_formats/Temporal/Depth/Values");
    ASSERT_EQ(xd.size(), 4u * 70u);  // the 10 by 7 corners of the 9 by 6 cells at 4 times
    expect_depth_is_level_over_bed(xh, xd, 1.0e-4, "XMDF (all times)");
    expect_depth_is_level_over_bed(h5dump_values(x, "/depth_formats/Maximums/Water Level/Values"),
                                   h5dump_values(x, "/depth_formats/Maximums/Depth/Values"), 1.0e-4, "XMDF maxima");
    // Every corner of the last time, those along the domain's edge too, about 0.6 m deep.
    for (double v : last(xd, 70)) {
      EXPECT_GT(v, 0.5);
      EXPECT_LT(v, 0.7);
    }
  }
}

// A lake at rest over a bumpy bed: its last depths are those of the time before, in every
// format, and its maximum depth is that same depth (never the level).
TEST(GridSolverDepthMaps, SettledLakeKeepsItsDepthToTheLastTime) {
  const ModelRun r = run_model("lake_at_rest", "velix_depth.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  const AscGrid before = read_asc(r.file("grids/velix_depth_d_000_02_00.asc"));
  const AscGrid final = read_asc(r.file("grids/velix_depth_d_000_03_00.asc"));
  const AscGrid d_max = read_asc(r.file("grids/velix_depth_d_Max.asc"));
  ASSERT_EQ(final.v.size(), 16u * 10u);
  ASSERT_EQ(before.v.size(), final.v.size());
  ASSERT_EQ(d_max.v.size(), final.v.size());
  for (std::size_t k = 0; k < final.v.size(); ++k) {
    EXPECT_NEAR(final.v[k], before.v[k], 0.0015) << "cell " << k;
    EXPECT_NEAR(d_max.v[k], final.v[k], 0.0015) << "cell " << k;
    // Never the level of 10 m: the lake is under 2 m deep wherever it is wet.
    if (final.v[k] > final.nodata) EXPECT_LT(final.v[k], 2.0) << "cell " << k;
  }
  if (have_program("ncdump")) {
    const std::vector<double> nd = ncdump_values(r.file("velix_depth.nc"), "depth", "-p 9,17");
    const std::vector<double> nd_max = ncdump_values(r.file("velix_depth.nc"), "maximum_depth", "-p 9,17");
    ASSERT_EQ(nd.size(), 4u * 160u);
    const std::vector<double> a(nd.begin() + 2 * 160, nd.begin() + 3 * 160), b = last(nd, 160);
    for (std::size_t k = 0; k < b.size(); ++k) {
      EXPECT_NEAR(b[k], a[k], 1.0e-3) << "netCDF cell " << k;
      EXPECT_NEAR(nd_max[k], b[k], 1.0e-3) << "netCDF cell " << k;
    }
  }
  if (have_program("h5dump")) {
    const fs::path x = r.file("velix_depth.xmdf");
    const std::vector<double> xd = h5dump_values(x, "/velix_depth/Temporal/Depth/Values");
    const std::vector<double> xd_max = h5dump_values(x, "/velix_depth/Maximums/Depth/Values");
    ASSERT_EQ(xd.size() % 4u, 0u);
    const std::size_t n = xd.size() / 4;
    ASSERT_EQ(xd_max.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(xd[3 * n + k], xd[2 * n + k], 1.0e-3) << "XMDF node " << k;
      EXPECT_NEAR(xd_max[k], xd[3 * n + k], 1.0e-3) << "XMDF node " << k;
    }
  }
}

}  // namespace
}  // namespace kivran::testing
