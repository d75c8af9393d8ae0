// Virtual pipes on the grid solver, through the program: an upper basin (bed 10.0 m) held at
// 10.5 m along its western edge drains through one grated inlet pit of virtual pipe network 1
// to the network's outlet pit in a lower basin (bed 2.0 m) behind a wall. No pipe is modelled:
// the library moves what the inlet takes to the outlet.
//
// By hand: the grate's curve runs straight from (0, 0) to (0.6 m, 0.03 m3/s), so at the depth
// y over the inlet the pit takes 0.05 y, 0.025 m3/s at the basin's 0.5 m. The classic scheme's
// run of the same basins drains the same grate into a real pipe of 0.15 x 0.15 m; its pit
// sees the depth plus half the pipe's area as head (0.511 m), within 2.5 % of the same flow.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr double kBed = 10.0, kHeld = 10.5;

double grate_flow(double depth) { return depth <= 0.0 ? 0.0 : 0.03 * std::min(depth, 0.6) / 0.6; }

struct BasinRun {
  ModelRun run;
  std::map<std::string, std::vector<double>> q, h, account;
};

// The pits' CHECK 1625 names the command that would make their lone ends an ERROR; a
// numbered ERROR is what a clean run never shows.
::testing::AssertionResult ran_clean(const ModelRun& r) {
  if (r.status != 0) return ::testing::AssertionFailure() << "exit status " << r.status << "\n" << r.console;
  if (line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty())
    return ::testing::AssertionFailure() << "no finish line\n" << r.console;
  if (std::regex_search(r.console, std::regex("ERROR [0-9]{4}"))) return ::testing::AssertionFailure() << r.console;
  return ::testing::AssertionSuccess();
}

BasinRun basin_run(const std::string& name) {
  BasinRun b;
  b.run = run_model("velix_virtual_pipe", name + ".kcf", "-b -nmb");
  b.q = csv_columns(b.run.lines("plot/csv/" + name + "_1d_Q.csv"));
  b.h = csv_columns(b.run.lines("plot/csv/" + name + "_1d_H.csv"));
  b.account = csv_columns(b.run.lines(name + "_MB.csv"));
  return b;
}

TEST(VelixVirtualPipe, TheInletTakesItsCurvesFlowToTheOutletAndTheAccountCloses) {
  const BasinRun grid = basin_run("grid");
  ASSERT_TRUE(ran_clean(grid.run));
  // One curve, one entry for each pit's SX cell, and no SX cell left for the network.
  EXPECT_NE(grid.run.console.find(" Sent 1 virtual pipe pit depth-discharge curves to VELIX Solver."),
            std::string::npos);
  EXPECT_NE(grid.run.console.find(" Sending 2 virtual pipe pits to VELIX Solver..."), std::string::npos);
  EXPECT_NE(grid.run.console.find(" Indexed 0 non-VP SX cells from a total of 2 SX cells."), std::string::npos);

  const std::string tag = " [grid]";
  for (const std::string c : {"Q VPI1", "Q VPO1"}) ASSERT_EQ(grid.q.count(c + tag), 1u) << c;
  ASSERT_EQ(grid.h.count("H VPI1.1" + tag), 1u);
  const std::vector<double>& t = grid.q.at("Time (h)");
  const std::vector<double>& inlet = grid.q.at("Q VPI1" + tag);
  const std::vector<double>& outlet = grid.q.at("Q VPO1" + tag);
  const std::vector<double>& level = grid.h.at("H VPI1.1" + tag);
  ASSERT_EQ(t.size(), 61u);
  ASSERT_EQ(level.size(), t.size());
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] < 0.05) continue;
    // The inlet's level is the basin's, and its flow the curve's at the depth there.
    EXPECT_NEAR(level[k], kHeld, 0.01) << t[k];
    EXPECT_NEAR(inlet[k], grate_flow(level[k] - kBed), 0.05 * 0.025) << t[k];
    EXPECT_NEAR(inlet[k], 0.025, 0.05 * 0.025) << t[k];
    // The outlet gives back what the inlet takes: a flow out of the pit, towards its cells.
    EXPECT_NEAR(outlet[k], -inlet[k], 0.0015) << t[k];
  }

  // The account: what the western edge gave, the basins hold.
  const auto& a = grid.account;
  for (const char* c : {"Tot Vol In", "Tot Vol Out", "Tot Vol", "Cum Vol Err"}) ASSERT_EQ(a.count(c), 1u) << c;
  const double in = 0.025 * 3600.0;
  EXPECT_NEAR(sum_of(a.at("Tot Vol In")) - sum_of(a.at("Tot Vol Out")), in, 0.05 * in);
  const double held = a.at("Tot Vol").front() + sum_of(a.at("Tot Vol In")) - sum_of(a.at("Tot Vol Out"));
  EXPECT_NEAR(a.at("Tot Vol").back(), held, 0.001 * in);
  EXPECT_LT(std::fabs(a.at("Cum Vol Err").back()), 0.001 * in);
  // The network's own account: the library moved the pits' water, so the 1D network took in,
  // gave out and held nothing (its pits counted there would add the pipe's flow twice).
  const auto one_d = csv_columns(grid.run.lines("grid_MB1D.csv"));
  ASSERT_EQ(one_d.count("Time (h)"), 1u);
  EXPECT_EQ(one_d.at("Time (h)").size(), t.size());
  for (const char* c : {"SX2D V In", "SX2D V Out", "H V In", "H V Out", "Total Vol", "Cum Vol I+O"}) {
    ASSERT_EQ(one_d.count(c), 1u) << c;
    for (double v : one_d.at(c)) EXPECT_EQ(v, 0.0) << c;
  }
  // The lower basin (45 x 30 m, dry at the start) holds what the outlet gave.
  ASSERT_EQ(grid.h.count("H VPO1.1" + tag), 1u);
  EXPECT_GT(grid.h.at("H VPO1.1" + tag).back(), 2.0 + 0.9 * 0.025 * 3500.0 / 1350.0);

  // The classic scheme's run of the same basins through a real pipe passes the same flow.
  const BasinRun classic = basin_run("classic");
  ASSERT_TRUE(ran_clean(classic.run));
  ASSERT_EQ(classic.q.count("Q PIT1 [classic]"), 1u);
  const std::vector<double>& pit = classic.q.at("Q PIT1 [classic]");
  ASSERT_EQ(pit.size(), t.size());
  for (std::size_t k = 0; k < t.size(); ++k)
    if (t[k] >= 0.05) EXPECT_NEAR(inlet[k], pit[k], 0.05 * pit[k]) << t[k];
}

// With "Write PO Online" the pits' series reach the network's results at every output time
// (each 20 minutes) while the run goes, not only at its end; the end holds the same flows.
TEST(VelixVirtualPipe, OnlineWritesTakeThePitsSeriesAsTheRunGoes) {
  ModelRun run = run_model("velix_virtual_pipe", "grid_online.kcf", "-b -nmb");
  ASSERT_TRUE(ran_clean(run));
  const std::vector<std::string> lines = run.console_lines();
  std::vector<std::string> writes;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("Writing VELIX Output at: ", 0) == 0) writes.push_back(lines[k].substr(25, 7));
    if (lines[k].find("containing 1D output...") != std::string::npos) writes.push_back("pits");
    if (lines[k] == "No pit time-series data available from VELIX Solver.") writes.push_back("none");
  }
  // At the start the library has no samples yet; the end of the run takes them once more.
  const std::vector<std::string> expected{"0:00:00", "none", "0:20:00", "pits", "0:40:00", "pits",
                                          "1:00:00", "pits", "pits"};
  EXPECT_EQ(writes, expected);
  const auto q = csv_columns(run.lines("plot/csv/grid_online_1d_Q.csv"));
  ASSERT_EQ(q.count("Q VPI1 [grid_online]"), 1u);
  EXPECT_NEAR(q.at("Q VPI1 [grid_online]").back(), 0.025, 0.05 * 0.025);
}

}  // namespace
}  // namespace kivran::testing
