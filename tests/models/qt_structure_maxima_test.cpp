// Structure maxima of a quadtree model, through the program: the culvert floodplain of
// velix_culvert as a one-level quadtree model of 5 m cells. The QS line at x = 100 m with its
// HU and HD lines (qs_qt.kcf) is handed to the library as its evaluation groups (flow, flow
// within the constriction layers, flow area, area within the layers, upstream and downstream
// level), whose values after every exchange give the line's row of _SHmx.csv; the QS line
// along the embankment (qs_culvert_qt.kcf) has no level lines and takes the culvert's flow.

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

enum ShmxColumn { kId = 1, kQBelow, kQAbove, kQTotal, kABelow, kAAbove, kATotal, kHUs = 11, kHDs, kTimeOfMax = 14 };

struct Maxima {
  ModelRun run;
  std::vector<std::vector<std::string>> rows;  // after the heading
  // The structure flow series and the level lines' plot output, read before another run
  // of the folder.
  std::map<std::string, std::vector<double>> sq, hu, hd;
  double at(std::size_t row, int column) const { return std::stod(rows.at(row).at(static_cast<std::size_t>(column))); }
};

Maxima maxima_of(const std::string& name) {
  Maxima m;
  m.run = run_model("velix_culvert", name + ".kcf", "-b -nmb");
  const std::vector<std::string> lines = m.run.lines("plot/csv/" + name + "_SHmx.csv");
  for (std::size_t k = 1; k < lines.size(); ++k) m.rows.push_back(csv_cells(lines[k]));
  m.sq = csv_columns(m.run.lines("plot/csv/" + name + "_SQ.csv"));
  m.hu = csv_columns(m.run.lines("plot/csv/" + name + "_2d_HU.csv"));
  m.hd = csv_columns(m.run.lines("plot/csv/" + name + "_2d_HD.csv"));
  return m;
}

// The largest value of a column and the time it was first reached.
std::pair<double, double> peak(const std::map<std::string, std::vector<double>>& c, const std::string& column) {
  const std::vector<double>& v = c.at(column);
  const auto k = static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
  return {v[k], c.at("Time (h)")[k]};
}

TEST(QtStructureMaxima, TheLinesGroupsGiveTheGridSolversRow) {
  const Maxima qt = maxima_of("qs_qt"), grid = maxima_of("qs_grid");
  ASSERT_TRUE(finished_clean(qt.run));
  ASSERT_TRUE(finished_clean(grid.run));
  // Six groups for the line with both level lines, numbered in turn.
  for (int g = 1; g <= 6; ++g)
    EXPECT_TRUE(qt.run.console.find("Adding evaluation group " + std::to_string(g) + " with") != std::string::npos) << g;
  EXPECT_EQ(qt.run.console.find("Adding evaluation group 7 with"), std::string::npos);
  ASSERT_EQ(qt.rows.size(), 2u);
  ASSERT_EQ(grid.rows.size(), 2u);
  EXPECT_EQ(qt.rows[0][kId], "Across");
  EXPECT_EQ(qt.rows[1][kId], "CUL1");
  // Row by row the grid solver's: the culvert's steady 1 m3/s crosses the line over the
  // floodplain (none below a deck) through 6.5 m2, the levels to the file's millimetres.
  for (std::size_t r = 0; r < 2; ++r) {
    for (const int k : {kQBelow, kQAbove, kQTotal, kABelow, kAAbove, kATotal})
      EXPECT_NEAR(qt.at(r, k), grid.at(r, k), 0.05 + 0.02 * std::abs(grid.at(r, k))) << "row " << r << " column " << k;
    EXPECT_NEAR(qt.at(r, kHUs), grid.at(r, kHUs), 0.003) << r;
    EXPECT_NEAR(qt.at(r, kHDs), grid.at(r, kHDs), 0.003) << r;
    EXPECT_NEAR(qt.at(r, kTimeOfMax), grid.at(r, kTimeOfMax), 0.02) << r;
  }
  EXPECT_EQ(qt.at(0, kQBelow), 0.0);
  EXPECT_NEAR(qt.at(0, kAAbove), 6.5, 0.15);
  // The line's own series: its largest flow and the time of it, and the HU and HD lines'
  // levels then.
  const auto& sq = qt.sq;
  const auto& hu = qt.hu;
  const auto& hd = qt.hd;
  ASSERT_EQ(sq.count("SQ Across [qs_qt]"), 1u);
  ASSERT_EQ(hu.count("HU Across [qs_qt]"), 1u);
  ASSERT_EQ(hd.count("HD Across [qs_qt]"), 1u);
  const auto [q_max, t_max] = peak(sq, "SQ Across [qs_qt]");
  EXPECT_NEAR(qt.at(0, kQTotal), q_max, 0.05 + 1e-9);
  EXPECT_NEAR(qt.at(0, kTimeOfMax), t_max, 0.0005 + 1e-9);
  const std::vector<double>& t = hu.at("Time (h)");
  const auto row = static_cast<std::size_t>(std::find(t.begin(), t.end(), t_max) - t.begin());
  ASSERT_LT(row, t.size());
  EXPECT_NEAR(qt.at(0, kHUs), hu.at("HU Across [qs_qt]")[row], 0.0015);
  EXPECT_NEAR(qt.at(0, kHDs), hd.at("HD Across [qs_qt]")[row], 0.0015);
}

TEST(QtStructureMaxima, ALineAcrossTheCulvertWithoutLevelLinesTakesTheCulvertsRow) {
  const Maxima qt = maxima_of("qs_culvert_qt");
  ASSERT_TRUE(finished_clean(qt.run));
  // Four groups: no level lines of the line's name.
  EXPECT_NE(qt.run.console.find("Adding evaluation group 4 with"), std::string::npos);
  EXPECT_EQ(qt.run.console.find("Adding evaluation group 5 with"), std::string::npos);
  ASSERT_EQ(qt.rows.size(), 2u);
  EXPECT_EQ(qt.rows[0][kId], "Embankment");
  // The mesh's faces along the crest carry nothing; the culvert below it carries 1 m3/s
  // through its 0.5 m2.
  for (const int k : {kQBelow, kQAbove, kQTotal, kABelow, kAAbove, kATotal, kTimeOfMax})
    EXPECT_EQ(qt.rows[0][static_cast<std::size_t>(k)], qt.rows[1][static_cast<std::size_t>(k)]) << k;
  EXPECT_NEAR(qt.at(0, kQBelow), 1.0, 0.05);
  EXPECT_NEAR(qt.at(0, kABelow), 0.5, 0.05);
  // No level lines: the levels read 0, as on the grid solver.
  EXPECT_EQ(qt.at(0, kHUs), 0.0);
  EXPECT_EQ(qt.at(0, kHDs), 0.0);
}

}  // namespace
}  // namespace kivran::testing
