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
#include "viewer_readers.h"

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

// The constant velocity on the high-resolution mesh: the east faces of the line's cells lie on
// the grid's edge, beside no cell that is wet, yet the boundary drives them, so their face
// points and the corners between them carry the imposed 0.1 m/s into the pond (-x), where
// they showed no flow while only wet faces counted.
TEST(FlowEdges, TheHighResolutionMeshCarriesTheVelocityTheEdgeImposes) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("flow_edges", "velocity_high_res.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const MeshNodes nodes = read_2dm_nodes(r.file("velocity_high_res.2dm"));
  const std::size_t n = nodes.size();
  const std::vector<double> v =
      h5dump_values(r.file("velocity_high_res.xmdf"), "/velocity_high_res/Temporal/Vector Velocity/Values");
  ASSERT_EQ(v.size(), 2 * 2 * n);
  for (const double y : {15.0, 20.0, 25.0, 30.0, 35.0}) {
    const int k = node_at(nodes.x, nodes.y, 80.0, y);
    ASSERT_GE(k, 0) << y;
    const std::size_t at = 2 * n + 2 * static_cast<std::size_t>(k);
    EXPECT_NEAR(v[at], -0.1, 1e-5) << "x 80, y " << y;
    EXPECT_NEAR(v[at + 1], 0.0, 0.02) << "x 80, y " << y;
  }
}

}  // namespace
}  // namespace kivran::testing
