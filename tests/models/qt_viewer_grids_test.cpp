// The floodplain's first 12 minutes written as the flood viewer's grid file (.wrr) and as
// binary grids (.kgo) of the level, beside ASCII grids of the same output, on the quadtree
// (20 m base cells, 10 m and 5 m levels around the breach: viewer_grids.kcf) and on the grid
// solver (5 m cells: viewer_grids_grid.kcf). Both files cover the grid output of the whole
// plain, 2000 m by 1000 m at 10 m: 200 columns by 100 rows from the origin (0, 0), and hold
// the ASCII grid's level at every cell, at each output time (0, 6 and 12 minutes) and in
// the maxima. Where the map shows a cell dry (the ASCII depth 0) the files hold the
// level of the film under the map's cut-off, within a centimetre of the bed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

constexpr int kCols = 200, kRows = 100;
constexpr double kCell = 10.0;
constexpr double kGridPrecision = 6e-4;  // the ASCII grid's three decimals
constexpr double kFilm = 0.01;           // a dry cell's film under the map's cut-off
const std::vector<std::string> kTimes{"000_00", "000_06", "000_12"};
const std::vector<float> kHours{0.0f, 0.1f, 0.2f};

// Every cell of a file's plane (rows from the north, each from the west) against the ASCII
// grids of the level and the depth; the count of cells the map shows wet.
int expect_grid(const std::vector<float>& plane, const AscGrid& h, const AscGrid& d, const std::string& what) {
  int wet = 0, off = 0;
  for (std::size_t k = 0; k < h.v.size() && k < plane.size(); ++k) {
    const bool dry = d.v[k] == d.nodata || d.v[k] <= 0.0;
    wet += dry ? 0 : 1;
    const double gap = std::abs(static_cast<double>(plane[k]) - h.v[k]);
    if (gap > (dry ? kFilm : kGridPrecision) && ++off <= 5)
      ADD_FAILURE() << what << " cell " << k << ": " << plane[k] << " against the grid's " << h.v[k];
  }
  EXPECT_EQ(off, 0) << what;
  return wet;
}

TEST(QtViewerGrids, TheGridFileAndTheBinaryGridHoldTheAsciiGridOnEveryScheme) {
  // The control files of tests/models/qt_floodplain: the quadtree's, the grid solver's.
  for (const std::string base : {"viewer_grids", "viewer_grids_grid"}) {
    SCOPED_TRACE(base);
    const fs::path dir = scratch_dir() / base;
    fs::copy(data_dir() / "qt_floodplain", dir, fs::copy_options::recursive);
    const ModelRun r = run_model_in(dir, base + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    auto grid = [&](const std::string& type, const std::string& time) {
      return read_asc(r.file("grids/" + base + "_" + type + "_" + time + ".asc"));
    };
    const AscGrid first = grid("h", kTimes[0]);
    ASSERT_EQ(first.cols, kCols);
    ASSERT_EQ(first.rows, kRows);

    const WrrGrid w = read_wrr(r.file(base + ".wrr"));
    EXPECT_EQ(w.header.kind, 2);
    EXPECT_EQ(w.header.cols, kCols);
    EXPECT_EQ(w.header.rows, kRows);
    EXPECT_EQ(w.header.x0, 0.0);
    EXPECT_EQ(w.header.y0, 0.0);
    EXPECT_EQ(w.header.dx, kCell);
    EXPECT_EQ(w.header.dy, kCell);
    ASSERT_EQ(w.steps.size(), kTimes.size());
    EXPECT_EQ(w.trailing, 0u);

    const KgoFile k = read_kgo(r.file(base + "_h.kgo"));
    EXPECT_EQ(k.kind, 1001);
    EXPECT_EQ(k.nx, kCols);
    EXPECT_EQ(k.ny, kRows);
    EXPECT_EQ(k.cells, kCols * kRows);
    EXPECT_EQ(k.x0, 0.0);
    EXPECT_EQ(k.y0, 0.0);
    EXPECT_EQ(k.cell, kCell);
    ASSERT_EQ(k.records.size(), kTimes.size() + 1);  // the output times, then the maxima
    EXPECT_EQ(k.trailing, 0u);
    // The binary grid lists y fastest from the south; the ASCII grid rows from the north.
    auto kgo_plane = [&](const KgoFile::Record& rec) {
      std::vector<float> p;
      for (int row = 1; row <= kRows; ++row)
        for (int col = 1; col <= kCols; ++col) p.push_back(k.value(rec, col, kRows + 1 - row));
      return p;
    };

    std::vector<int> wet;
    for (std::size_t t = 0; t < kTimes.size(); ++t) {
      const AscGrid h = grid("h", kTimes[t]), d = grid("d", kTimes[t]);
      EXPECT_NEAR(w.steps[t].time, kHours[t], 1e-6);
      EXPECT_NEAR(k.records[t].time, kHours[t], 1e-6);
      wet.push_back(expect_grid(w.steps[t].planes[0], h, d, ".wrr at " + kTimes[t]));
      expect_grid(kgo_plane(k.records[t]), h, d, ".kgo at " + kTimes[t]);
    }
    // The plain is dry at the start; the breach has wet some cells by 12 minutes.
    EXPECT_EQ(wet.front(), 0);
    EXPECT_GT(wet.back(), 20);
    const AscGrid h_max = grid("h", "Max"), d_max = grid("d", "Max");
    expect_grid(w.maxima[1], h_max, d_max, ".wrr maxima");
    expect_grid(kgo_plane(k.records.back()), h_max, d_max, ".kgo maxima");
  }
}

}  // namespace
}  // namespace kivran::testing
