// HX links on the quadtree mesh, through the program: the creek of one_d_creek with its
// floodplain lowered to 9.2 m, below the creek's flood levels, run on the grid solver
// (low_grid.kcf) and as a one-level quadtree model of the same 5 m cells (low_qt.kcf). The
// floodplain takes the creek's water along both banks and gives it back; on the mesh the
// creek's levels, the water the banks exchange and what the floodplain holds are the grid's.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct CreekRun {
  ModelRun run;
  std::map<std::string, std::vector<double>> levels, account;
};

CreekRun creek_run(const std::string& name) {
  CreekRun c;
  c.run = run_model("one_d_creek", "model/" + name + ".kcf", "-b -nmb");
  c.levels = csv_columns(c.run.lines("model/results/plot/csv/" + name + "_1d_H.csv"));
  c.account = csv_columns(c.run.lines("model/results/" + name + "_MB_VELIX.csv"));
  return c;
}

TEST(QtCreekHx, TheBanksExchangeWithTheCreekAsOnTheGrid) {
  const CreekRun qt = creek_run("low_qt");
  ASSERT_TRUE(finished_clean(qt.run));
  EXPECT_NE(qt.run.console.find("Finished Quadtree Solution."), std::string::npos);
  const CreekRun grid = creek_run("low_grid");
  ASSERT_TRUE(finished_clean(grid.run));
  // The creek's nodes, minute by minute, within 1 cm of the grid's.
  for (const char* node : {"C1.1", "C1.2", "C2.1", "C2.2"}) {
    const std::string q = std::string("H ") + node + " [low_qt]", g = std::string("H ") + node + " [low_grid]";
    ASSERT_EQ(qt.levels.count(q), 1u) << q;
    ASSERT_EQ(grid.levels.count(g), 1u) << g;
    ASSERT_EQ(qt.levels.at(q).size(), 61u) << q;
    ASSERT_EQ(grid.levels.at(g).size(), qt.levels.at(q).size()) << g;
    for (std::size_t k = 0; k < qt.levels.at(q).size(); ++k)
      EXPECT_NEAR(qt.levels.at(q)[k], grid.levels.at(g)[k], 0.01) << node << " record " << k;
  }
  // The banks' exchange over the hour and what the floodplain holds at its end within 5 %.
  const auto total = [](const std::vector<double>& v) {
    double s = 0;
    for (const double x : v) s += x;
    return s;
  };
  for (const char* c : {"Jo HX V In", "Jo HX V Out", "Total V"}) {
    ASSERT_EQ(qt.account.count(c), 1u) << c;
    ASSERT_EQ(grid.account.count(c), 1u) << c;
  }
  const double in = total(grid.account.at("Jo HX V In")), out = total(grid.account.at("Jo HX V Out"));
  ASSERT_GT(in, 500.0);
  EXPECT_NEAR(total(qt.account.at("Jo HX V In")), in, 0.05 * in);
  EXPECT_NEAR(total(qt.account.at("Jo HX V Out")), out, 0.05 * out);
  const double held = grid.account.at("Total V").back();
  EXPECT_NEAR(qt.account.at("Total V").back(), held, 0.05 * held);
}

// The creek on the grid solver holds no NaN: the steps it repeats are those whose control
// numbers ran high as the floodplain, dry until then and stepping at its dry-state step, first
// took water from the HX cells. The WARNING 2550 count of the summary ("VELIX NaN WARNING
// 2550") counts the cells that held those steps down as well as NaN cells, so it is not zero.
TEST(QtCreekHx, TheGridSolversCreekRepeatsStepsForHighControlNumbersOnlyAndHoldsNoNaN) {
  const CreekRun grid = creek_run("low_grid");
  ASSERT_TRUE(finished_clean(grid.run));
  const std::vector<std::string> log = grid.run.lines("model/low_grid.klf");
  EXPECT_TRUE(contains_line(log, "VELIX NaN Repeated Timesteps: 0  ! NaN - Not a Number means an instability occurred"));
  ASSERT_EQ(grid.account.count("nRS_NaNs"), 1u);
  ASSERT_EQ(grid.account.count("nRS_HCNs"), 1u);
  for (const double n : grid.account.at("nRS_NaNs")) EXPECT_EQ(n, 0.0);
  const std::string library = grid.run.text("model/low_grid.velix.klf");
  EXPECT_EQ(library.find("due to instability"), std::string::npos);
  EXPECT_NE(library.find("due to high control numbers"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
