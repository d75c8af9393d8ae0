// A flow line on the west edge of the grid: its water enters the model. The pond's depth grid
// at the end holds the line's three minutes of 1 m3/s over the still water, spread over every
// cell, the edge column's own cells among them: they take their shares as computed cells and
// pass the water east through their open faces.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The values of an ASCII grid, north row first, after its six header lines.
std::vector<std::vector<double>> asc_rows(const std::vector<std::string>& lines) {
  std::vector<std::vector<double>> rows;
  for (std::size_t k = 6; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    std::vector<double> row;
    double v = 0;
    while (in >> v) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(QtEdgeModel, AFlowLineOnTheWestEdgeFeedsThePond) {
  const ModelRun r = run_model("qt_edge", "edge.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(r.has("grids/edge_d_000_03.asc")) << r.console;
  const std::vector<std::vector<double>> d = asc_rows(r.lines("grids/edge_d_000_03.asc"));
  ASSERT_EQ(d.size(), 5u);
  double added = 0;
  for (const std::vector<double>& row : d) {
    ASSERT_EQ(row.size(), 8u);
    for (std::size_t c = 0; c < row.size(); ++c) {
      EXPECT_GT(row[c], 0.53) << c;
      EXPECT_LT(row[c], 0.57) << c;
      added += (row[c] - 0.5) * 100.0;
    }
  }
  // 180 m3 in, written to three decimals over 40 cells of 100 m2.
  EXPECT_NEAR(added, 180.0, 2.0);
}

}  // namespace
}  // namespace kivran::testing
