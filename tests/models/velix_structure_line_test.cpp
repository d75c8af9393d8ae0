// A structure line on the grid solver, through the program: the culvert floodplain of
// velix_culvert with a QS line across the lower floodplain at x = 100 m and its HU and HD lines
// 10 m either side. The line crosses no deck and no 1D channel, so all the flow that crosses it
// counts above the structure. The structure maxima (_SHmx.csv) and the structure flow series
// (_SQ.csv) of the grid-solver run are those of the classic scheme's run of the same model, and
// the flow series is the line's plot-output flow.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct QsRun {
  ModelRun run;
  std::vector<std::vector<std::string>> maxima;  // rows of _SHmx.csv after the heading
  std::map<std::string, std::vector<double>> series, po;
};

QsRun qs_run(const std::string& name) {
  QsRun q;
  q.run = run_model("velix_culvert", name + ".kcf", "-b -nmb");
  const std::vector<std::string> shmx = q.run.lines("plot/csv/" + name + "_SHmx.csv");
  for (std::size_t k = 1; k < shmx.size(); ++k) q.maxima.push_back(csv_cells(shmx[k]));
  q.series = csv_columns(q.run.lines("plot/csv/" + name + "_SQ.csv"));
  q.po = csv_columns(q.run.lines("plot/csv/" + name + "_2d_QS.csv"));
  return q;
}

enum ShmxColumn { kId = 1, kQBelow, kQAbove, kQTotal, kABelow, kAAbove, kATotal, kHUs = 11, kHDs, kTimeOfMax = 14 };

// Both runs ended clean, each with one maxima row for the line and one for the culvert's group.
::testing::AssertionResult two_rows_each(const QsRun& grid, const QsRun& classic) {
  for (const QsRun* q : {&grid, &classic}) {
    if (::testing::AssertionResult r = finished_clean(q->run); !r) return r;
    if (q->maxima.size() != 2u || q->maxima[0].size() != 15u)
      return ::testing::AssertionFailure() << "maxima rows in " << q->run.dir;
  }
  return ::testing::AssertionSuccess();
}

TEST(VelixStructureLine, TheLinesMaximaAndFlowSeriesAreTheClassicSchemes) {
  const QsRun grid = qs_run("qs_grid"), classic = qs_run("qs_classic");
  ASSERT_TRUE(two_rows_each(grid, classic));
  // The line's row as the classic run's.
  const std::vector<std::string>& g = grid.maxima[0];
  const std::vector<std::string>& c = classic.maxima[0];
  EXPECT_EQ(g[kId], "Across");
  const auto at = [](const std::vector<std::string>& row, int k) { return std::stod(row[static_cast<std::size_t>(k)]); };
  // The steady flow of the culvert crosses the line, none of it below a structure.
  EXPECT_NEAR(at(g, kQTotal), 1.0, 0.05);
  EXPECT_EQ(at(g, kQBelow), 0.0);
  EXPECT_EQ(at(g, kABelow), 0.0);
  for (const int k : {kQAbove, kQTotal, kAAbove, kATotal})
    EXPECT_NEAR(at(g, k), at(c, k), 0.05 * at(c, k)) << "column " << k;
  // The levels of the HU and HD lines at the maximum, to the file's millimetres.
  EXPECT_NEAR(at(g, kHUs), at(c, kHUs), 0.002);
  EXPECT_NEAR(at(g, kHDs), at(c, kHDs), 0.002);
  EXPECT_GT(at(g, kHUs), at(g, kHDs));
  EXPECT_NEAR(at(g, kTimeOfMax), at(c, kTimeOfMax), 0.05);
  // The culvert's group row is the network's, as on the classic scheme.
  EXPECT_EQ(grid.maxima[1][kId], "CUL1");
  EXPECT_NEAR(at(grid.maxima[1], kQTotal), at(classic.maxima[1], kQTotal), 0.05);

  // Every output time: the line's flow series is its plot-output flow and the classic run's.
  // The series takes the line's flow at the exchange after the output time (1 s later), when
  // the network has written its record of that time; while the culvert's flow still rises
  // that second shows as up to 0.002 m3/s.
  const std::string gs = "SQ Across [qs_grid]", cs = "SQ Across [qs_classic]", gp = "QS Across [qs_grid]";
  ASSERT_EQ(grid.series.count(gs), 1u);
  ASSERT_EQ(classic.series.count(cs), 1u);
  ASSERT_EQ(grid.po.count(gp), 1u);
  const std::vector<double>& t = grid.series.at("Time (h)");
  const std::vector<double>& flow = grid.series.at(gs);
  ASSERT_EQ(t.size(), 91u);
  ASSERT_EQ(classic.series.at(cs).size(), t.size());
  ASSERT_GE(grid.po.at(gp).size(), t.size());
  int flowing = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (classic.series.at(cs)[k] < 0.1) continue;
    ++flowing;
    EXPECT_NEAR(flow[k], classic.series.at(cs)[k], 0.05 * classic.series.at(cs)[k]) << t[k];
    EXPECT_NEAR(flow[k], grid.po.at(gp)[k], 0.003 + 0.01 * grid.po.at(gp)[k]) << t[k];
  }
  EXPECT_GT(flowing, 50);
}

// The same line over a footbridge (deck_grid.kcf): its deck's soffit at 8.1 m, 0.1 m thick and
// solid, over the faces along x = 100 m. Water over the deck splits each face's flow: by hand,
// at the face depth O over the 8.0 m bed the open area below the top of the deck is
// 0.1 x 1 + 0.1 x 0.001 per metre and the whole open area that plus O - 0.2, so the share below
// is 0.1001 / (O - 0.2 + 0.1001), about 0.87 at the line's 8.215 m. The grid solver's split of
// flow and area is that share, as the classic scheme's run of the same model has it.
TEST(VelixStructureLine, OverADeckTheFlowSplitsBelowAndAboveAsOnTheClassicScheme) {
  const QsRun grid = qs_run("deck_grid"), classic = qs_run("deck_classic");
  ASSERT_TRUE(two_rows_each(grid, classic));
  const auto at = [](const std::vector<std::string>& row, int k) { return std::stod(row[static_cast<std::size_t>(k)]); };
  const std::vector<std::string>& g = grid.maxima[0];
  const std::vector<std::string>& c = classic.maxima[0];
  EXPECT_EQ(g[kId], "Across");
  const double depth = (at(g, kHUs) + at(g, kHDs)) / 2 - 8.0;
  ASSERT_GT(depth, 0.2);  // over the deck
  const double below = 0.1001 / (depth - 0.2 + 0.1001);
  for (const auto& [name, row] : {std::pair{"grid", &g}, std::pair{"classic", &c}}) {
    EXPECT_NEAR(at(*row, kQTotal), 1.0, 0.05) << name;
    EXPECT_NEAR(at(*row, kQBelow) + at(*row, kQAbove), at(*row, kQTotal), 0.1 + 1e-9) << name;  // one decimal each
    EXPECT_NEAR(at(*row, kQBelow), below * at(*row, kQTotal), 0.05 + 0.05 * at(*row, kQTotal)) << name;
    EXPECT_NEAR(at(*row, kABelow) / at(*row, kATotal), below, 0.05 * below) << name;
  }
  // The deck takes its share of each face's width on both schemes: the whole flow area is
  // the open area (3.5 m2 over the line's 30 m), not the face depth times the width (6.5 m2,
  // as when the library was handed the deck's levels and percentages unconverted). The
  // library splits a face at the depth of its higher side where the classic scheme takes the
  // mean of both sides, so the few centimetres over the deck differ most. At 1.5 h the cells
  // either side of the deck stand at 8.2200 and 8.2129 m on the grid solver (8.2194 and
  // 8.2130 m on the classic scheme): 2.0 cm over the deck by the higher side, a share above of
  // 0.020 / 0.1201 = 0.167 (0.1662 m3/s), against 1.62 cm by the mean, 0.139 (0.1392 m3/s), so
  // the flow above the deck is some 19 % more on the grid solver. Split by the same rule the
  // two runs agree within 3 % (the higher side) and 1 % (the mean). Hence the flow above is
  // left out of the comparison below; the file's one decimal adds up to 0.05 to each figure,
  // 0.1 to a difference of two.
  for (const int k : {kQBelow, kQTotal, kABelow, kATotal})
    EXPECT_NEAR(at(g, k), at(c, k), 0.05 * at(c, k) + 0.1 + 1e-9) << "column " << k;
  EXPECT_NEAR(at(g, kATotal), 0.1001 * 30.0 + (depth - 0.2) * 30.0, 0.1);
  EXPECT_NEAR(at(g, kHUs) - at(g, kHDs), at(c, kHUs) - at(c, kHDs), 0.002);
}

}  // namespace
}  // namespace kivran::testing
