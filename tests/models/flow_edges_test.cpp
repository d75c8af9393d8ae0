// Constant flows and velocities along the grid's own edges, through the program: a line along
// the west column hands its flow on through its cells' own faces, one along the east column
// takes the flow its faces bring in from outside into its cells. Either way the pond holds the
// three minutes of inflow, and the volume account books it as boundary inflow and closes.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The comma-separated fields of a line, blanks trimmed.
std::vector<double> csv_numbers(const std::string& line) {
  std::vector<double> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) {
    try {
      out.push_back(std::stod(field));
    } catch (...) {
      out.push_back(NAN);
    }
  }
  return out;
}

struct EdgeCase {
  const char* name;    // the control file, its grids and its account
  std::size_t column;  // the line's column in the depth grid's rows
  double inflow, tolerance;  // m3 over the three minutes
};

class FlowEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FlowEdges, TheInflowEntersThePondAndTheAccountBooksIt) {
  const EdgeCase& e = GetParam();
  const std::string side = e.name;
  const ModelRun r = run_model("flow_edges", side + ".kcf", "-b");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string grid = "grids/" + side + "_d_000_03.asc";
  ASSERT_TRUE(r.has(grid)) << r.console;
  const std::vector<std::string> lines = r.lines(grid);
  double added = 0;
  std::size_t rows = 0;
  for (std::size_t k = 6; k < lines.size(); ++k) {
    std::istringstream in(lines[k]);
    std::vector<double> row;
    for (double v = 0; in >> v;) row.push_back(v);
    if (row.empty()) continue;
    ASSERT_EQ(row.size(), 8u) << lines[k];
    ++rows;
    for (const double d : row) added += (d - 0.5) * 100.0;
    EXPECT_GT(row[7 - e.column], 0.51) << "the water reaches the far side, row " << rows;
  }
  EXPECT_EQ(rows, 5u);
  // Written to three decimals over 40 cells: within 2 m3 of what the account booked.
  EXPECT_NEAR(added, e.inflow, e.tolerance + 2.0);

  // The account's last row: the boundary inflow (third field) and the cumulative mass error in
  // percent (the next to last).
  const std::vector<std::string> mb = r.lines(side + "_MB.csv");
  ASSERT_GE(mb.size(), 3u);
  const std::vector<double> last = csv_numbers(mb.back());
  ASSERT_GE(last.size(), 17u) << mb.back();
  EXPECT_NEAR(last[2], e.inflow, e.tolerance) << mb.back();
  EXPECT_NEAR(added, last[2], 2.0) << mb.back();
  EXPECT_LT(std::abs(last[16]), 0.1) << mb.back();
}

// 0.2 m3/s in each of three cells for 180 s; 0.1 m/s over the faces of three 10 m cells whose
// depth rises from 0.5 m towards 0.58 m.
INSTANTIATE_TEST_SUITE_P(Sides, FlowEdges,
                         ::testing::Values(EdgeCase{"west", 0, 108.0, 1.0}, EdgeCase{"east", 7, 108.0, 1.0},
                                           EdgeCase{"velocity", 7, 290.0, 10.0}),
                         [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kivran::testing
