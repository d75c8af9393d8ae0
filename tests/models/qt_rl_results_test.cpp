// Reporting locations and a structure line of a quadtree model with a 1D network, through the
// program: the culvert floodplain of velix_culvert as a one-level quadtree model of 5 m cells
// (qt_grid.kcf), with the reporting line across the lower floodplain at x = 100 m and the
// reporting region over it (rl_qt.kcf), the reporting points in the upper pond and on the
// lower floodplain (rl_point_qt.kcf), the QS line at x = 100 m with its HU and HD lines
// (qs_qt.kcf) and a QS line along the embankment's crest across the culvert (qs_culvert_qt.kcf). The mesh's columns, evaluated at the end of the run, are the reporting
// locations' series and the structure line's flow series in the 1D results, record by record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

using Columns = std::map<std::string, std::vector<double>>;

Columns columns_of(const ModelRun& r, const std::string& file) { return csv_columns(r.lines(file)); }

// The reporting line's flow is the line's plot-output flow every minute and the grid solver's
// run of the same line (rl_grid.kcf) within 1 % once the water crosses it, the breach's 1 m3/s
// at the end. By hand the region starts with the lower floodplain's 96 cells of 25 m2 under
// 0.2 m of water (8.2 m over the 8.0 m bed): 480 m3; it holds the plot-output region's volume
// every minute. Each maximum is its series' own.
TEST(QtRlResults, TheReportingLineAndRegionTakeTheMeshColumns) {
  const ModelRun qt = run_model("velix_culvert", "rl_qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(qt));
  EXPECT_NE(qt.console.find("Copying Quadtree PO flow data to RL line \"Lower\"..."), std::string::npos);
  EXPECT_NE(qt.console.find("Copying Quadtree PO volume data to RL region \"LowerPond\"..."), std::string::npos);
  const Columns q = columns_of(qt, "plot/csv/rl_qt_RLL_Q.csv"), v = columns_of(qt, "plot/csv/rl_qt_RLR_Vol.csv");
  ASSERT_EQ(q.count("Q Lower [rl_qt]"), 1u);
  ASSERT_EQ(v.count("Vol LowerPond [rl_qt]"), 1u);
  const std::vector<double>& flow = q.at("Q Lower [rl_qt]");
  const std::vector<double>& volume = v.at("Vol LowerPond [rl_qt]");
  const std::vector<double>& t = q.at("Time (h)");
  ASSERT_EQ(flow.size(), 91u);
  ASSERT_EQ(volume.size(), flow.size());

  // The _PO.csv rows: time, the RL flow, the RL volume and the plot-output region's volume.
  const std::vector<std::vector<double>> po = po_rows(qt.lines("rl_qt_PO.csv"));
  ASSERT_EQ(po.size(), flow.size());
  for (std::size_t k = 0; k < po.size(); ++k) {
    ASSERT_EQ(po[k].size(), 4u);
    ASSERT_NEAR(po[k][0], t[k], 1e-6);
    EXPECT_NEAR(flow[k], po[k][1], 0.0006) << "t = " << t[k];
    EXPECT_NEAR(volume[k], po[k][2], 0.0006) << "t = " << t[k];
    EXPECT_NEAR(volume[k], po[k][3], 0.0006) << "t = " << t[k];
  }
  EXPECT_NEAR(volume.front(), 480.0, 0.001);
  EXPECT_NEAR(flow.back(), 1.0, 0.01);
  // Read before the grid solver's run takes the test's folder.
  const std::vector<std::string> qmx = qt.lines("plot/csv/rl_qt_RLL_Qmx.csv"),
                                 vmx = qt.lines("plot/csv/rl_qt_RLR_Volmx.csv");

  const ModelRun grid = run_model("velix_culvert", "rl_grid.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(grid));
  const std::vector<double> g = columns_of(grid, "plot/csv/rl_grid_RLL_Q.csv")["Q Lower [rl_grid]"];
  ASSERT_EQ(g.size(), flow.size());
  for (std::size_t k = 0; k < g.size(); ++k)
    if (t[k] >= 0.2) EXPECT_NEAR(flow[k], g[k], 0.01 * g[k]) << "t = " << t[k];

  ASSERT_EQ(qmx.size(), 2u);
  ASSERT_EQ(vmx.size(), 2u);
  const std::vector<std::string> qrow = csv_cells(qmx[1]), vrow = csv_cells(vmx[1]);
  const auto peak = [&](const std::vector<double>& s) { return std::max_element(s.begin(), s.end()) - s.begin(); };
  EXPECT_NEAR(std::stod(qrow.at(2)), flow[static_cast<std::size_t>(peak(flow))], 0.0006);
  EXPECT_NEAR(std::stod(qrow.at(3)), t[static_cast<std::size_t>(peak(flow))], 1e-4);
  EXPECT_NEAR(std::stod(vrow.at(2)), volume[static_cast<std::size_t>(peak(volume))], 0.0006);
  EXPECT_NEAR(std::stod(vrow.at(3)), t[static_cast<std::size_t>(peak(volume))], 1e-4);
}

// The reporting points, at no 1D node, report their cells' levels: the lower floodplain's
// 8.2 m at the start, the pond 0.70 m over the culvert's 10.0 m invert at the end, and the
// grid solver's levels (rl_point_grid.kcf) within 5 mm after its first record (where the
// grid solver's dry pond shows the null level).
TEST(QtRlResults, ReportingPointsTakeTheLevelsOfTheirCells) {
  const ModelRun qt = run_model("velix_culvert", "rl_point_qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(qt));
  const Columns h = columns_of(qt, "plot/csv/rl_point_qt_RLP_H.csv");
  ASSERT_EQ(h.count("H UpperH [rl_point_qt]"), 1u);
  ASSERT_EQ(h.count("H LowerH [rl_point_qt]"), 1u);
  const std::vector<double>& upper = h.at("H UpperH [rl_point_qt]");
  const std::vector<double>& lower = h.at("H LowerH [rl_point_qt]");
  ASSERT_EQ(upper.size(), 91u);
  EXPECT_NEAR(lower.front(), 8.2, 0.001);
  EXPECT_NEAR(upper.back(), 10.70, 0.02);
  const std::vector<double> hmax = columns_of(qt, "plot/csv/rl_point_qt_RLP_Hmx.csv")["Hmax"];
  const ModelRun grid = run_model("velix_culvert", "rl_point_grid.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(grid));
  const Columns gh = columns_of(grid, "plot/csv/rl_point_grid_RLP_H.csv");
  const std::vector<double>& gu = gh.at("H UpperH [rl_point_grid]");
  const std::vector<double>& gl = gh.at("H LowerH [rl_point_grid]");
  ASSERT_EQ(gu.size(), upper.size());
  for (std::size_t k = 1; k < upper.size(); ++k) {
    EXPECT_NEAR(upper[k], gu[k], 0.005) << "record " << k;
    EXPECT_NEAR(lower[k], gl[k], 0.005) << "record " << k;
  }
  ASSERT_EQ(hmax.size(), 2u);
  EXPECT_NEAR(hmax[0], *std::max_element(upper.begin(), upper.end()), 0.0001);
  EXPECT_NEAR(hmax[1], *std::max_element(lower.begin(), lower.end()), 0.0001);
}

// A reporting point on the culvert's inlet node keeps the network's levels of that node,
// record by record, and the mesh's column is not copied over them; the pond's point beside it
// takes its cell's.
TEST(QtRlResults, AReportingPointOnANodeKeepsTheNodesLevels) {
  const ModelRun qt = run_model("velix_culvert", "rl_node_qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(qt));
  EXPECT_EQ(qt.console.find("Copying Quadtree PO level data to RL point \"Inlet\""), std::string::npos);
  EXPECT_NE(qt.console.find("Copying Quadtree PO level data to RL point \"UpperH\"..."), std::string::npos);
  const Columns h = columns_of(qt, "plot/csv/rl_node_qt_RLP_H.csv"), n = columns_of(qt, "plot/csv/rl_node_qt_1d_H.csv");
  ASSERT_EQ(h.count("H Inlet [rl_node_qt]"), 1u);
  ASSERT_EQ(n.count("H CUL1.1 [rl_node_qt]"), 1u);
  const std::vector<double>& inlet = h.at("H Inlet [rl_node_qt]");
  const std::vector<double>& node = n.at("H CUL1.1 [rl_node_qt]");
  ASSERT_EQ(inlet.size(), 91u);
  ASSERT_EQ(node.size(), inlet.size());
  for (std::size_t k = 0; k < inlet.size(); ++k) EXPECT_EQ(inlet[k], node[k]) << "record " << k;
  EXPECT_NEAR(h.at("H UpperH [rl_node_qt]").back(), 10.70, 0.02);
}

// The QS line's record comes first in the structure table, the culvert's group after it: the
// line's flow series (_SQ.csv) is its plot-output flow (_2d_QS.csv) every minute, as it crosses
// no 1D channel; the culvert's is the network's, and both carry the breach's 1 m3/s at the end.
TEST(QtRlResults, TheStructureLinesFlowSeriesIsItsMeshFlow) {
  const ModelRun qt = run_model("velix_culvert", "qs_qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(qt));
  EXPECT_NE(qt.console.find("Found a total of 2 structure groups."), std::string::npos);
  const std::vector<std::string> sq_lines = qt.lines("plot/csv/qs_qt_SQ.csv");
  ASSERT_FALSE(sq_lines.empty());
  const std::vector<std::string> heading = csv_cells(sq_lines[0]);
  ASSERT_EQ(heading.size(), 4u);
  EXPECT_EQ(heading[2], "SQ Across [qs_qt]");
  EXPECT_EQ(heading[3], "SQ CUL1 [qs_qt]");
  const Columns sq = csv_columns(sq_lines), po = columns_of(qt, "plot/csv/qs_qt_2d_QS.csv");
  ASSERT_EQ(po.count("QS Across [qs_qt]"), 1u);
  const std::vector<double>& line = sq.at("SQ Across [qs_qt]");
  const std::vector<double>& mesh = po.at("QS Across [qs_qt]");
  ASSERT_EQ(line.size(), 91u);
  ASSERT_EQ(mesh.size(), line.size());
  for (std::size_t k = 0; k < line.size(); ++k) EXPECT_NEAR(line[k], mesh[k], 0.0001) << "record " << k;
  EXPECT_NEAR(line.back(), 1.0, 0.01);
  EXPECT_NEAR(sq.at("SQ CUL1 [qs_qt]").back(), 1.0, 0.01);
}

// The QS line along the embankment's crest at x = 65 m crosses the culvert's channel: its record
// lists the culvert's group, as the structure-group check file shows, the mesh carries nothing
// over the 13 m crest, and the line's flow series is the culvert's, record by record.
TEST(QtRlResults, AStructureLineAcrossTheCulvertCarriesItsFlow) {
  const ModelRun qt = run_model("velix_culvert", "qs_culvert_qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(qt));
  const std::vector<std::string> groups = qt.lines("check/qs_culvert_qt_Str_Grp_All.csv");
  EXPECT_EQ(groups, (std::vector<std::string>{
                        "\"Name\",\"Primary Channel\",\"Below\",\"Channels Below\",\"Above\",\"Channels Above\"",
                        "\"Embankment\",\"2D\",\"1\",\"CUL1\",\"0\",\"\"", "\"CUL1\",\"CUL1\",\"1\",\"CUL1\",\"0\",\"\""}));
  const Columns sq = columns_of(qt, "plot/csv/qs_culvert_qt_SQ.csv"),
                po = columns_of(qt, "plot/csv/qs_culvert_qt_2d_QS.csv");
  ASSERT_EQ(sq.count("SQ Embankment [qs_culvert_qt]"), 1u);
  ASSERT_EQ(sq.count("SQ CUL1 [qs_culvert_qt]"), 1u);
  ASSERT_EQ(po.count("QS Embankment [qs_culvert_qt]"), 1u);
  const std::vector<double>& line = sq.at("SQ Embankment [qs_culvert_qt]");
  const std::vector<double>& culvert = sq.at("SQ CUL1 [qs_culvert_qt]");
  ASSERT_EQ(line.size(), 91u);
  ASSERT_EQ(culvert.size(), line.size());
  for (const double q : po.at("QS Embankment [qs_culvert_qt]")) EXPECT_EQ(q, 0.0);
  for (std::size_t k = 0; k < line.size(); ++k) EXPECT_NEAR(line[k], culvert[k], 0.0001) << "record " << k;
  EXPECT_NEAR(line.back(), 1.0, 0.01);
}

// Two upstream level lines of one structure line's name: the set-up stops with its message
// before the run.
TEST(QtRlResults, AStructureLineWithTwoUpstreamLevelLinesStopsTheSetUp) {
  const ModelRun qt = run_model("velix_culvert", "qs_two_hu_qt.kcf", "-b -nmb");
  EXPECT_EQ(qt.status, 1);
  EXPECT_NE(qt.console.find("ERROR 2390 - QS PO object has more than one HU PO object by the same name."),
            std::string::npos);
  EXPECT_EQ(qt.console.find("Finished Quadtree Solution."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
