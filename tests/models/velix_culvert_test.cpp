// A 1D network on the grid solver, through the program: a box culvert (1.0 x 1.0 m, inverts
// 10.0 and 9.0 m over 15 m, width contraction 1.0) under an embankment takes a breach's
// 1 m3/s from the upper pond of a floodplain to its lower part, which stands at 8.2 m from the
// start and drains over that level along its eastern edge. Each culvert end takes its head
// from, and gives its flow to, the 2D cells along an SX line.
//
// By hand, the culvert under inlet control: with its outlet free and the headwater H over
// its invert below 1.2 D, the inlet is a weir of width W, Q = 0.6666 W H sqrt(2 g H / 3), so
// the pond settles where 1 m3/s stands at H = 0.7008 m. The same model on the classic scheme
// passes the same flow.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr double kG = 9.81, kWidth = 1.0, kInvert = 10.0, kInflow = 1.0 * 1.5 * 3600.0;

double inlet_weir_flow(double h) { return 0.6666 * kWidth * h * std::sqrt(2 * kG * h / 3); }

struct CulvertRun {
  ModelRun run;
  std::vector<double> t, flow, headwater;
  std::map<std::string, std::vector<double>> account;  // the 1D and 2D volume account
};

CulvertRun culvert_run(const std::string& name) {
  CulvertRun c;
  c.run = run_model("velix_culvert", name + ".kcf", "-b -nmb");
  const auto h = csv_columns(c.run.lines("plot/csv/" + name + "_1d_H.csv"));
  const auto q = csv_columns(c.run.lines("plot/csv/" + name + "_1d_Q.csv"));
  const std::string tag = " [" + name + "]";
  if (h.count("Time (h)") == 1 && h.count("H CUL1.1" + tag) == 1 && q.count("Q CUL1" + tag) == 1) {
    c.t = h.at("Time (h)");
    c.headwater = h.at("H CUL1.1" + tag);
    c.flow = q.at("Q CUL1" + tag);
  }
  c.account = csv_columns(c.run.lines(name + "_MB.csv"));
  return c;
}

// The model's account (1D and 2D together): the breach's inflow came in, and what the model
// holds at the end is what it held at the start with the inflow less the outflow.
void expect_account_holds_inflow(const std::map<std::string, std::vector<double>>& a) {
  for (const char* c : {"Tot Vol In", "Tot Vol Out", "Tot Vol", "Cum Vol Err"}) ASSERT_EQ(a.count(c), 1u) << c;
  EXPECT_NEAR(sum_of(a.at("Tot Vol In")), kInflow, 0.001 * kInflow);
  const double held = a.at("Tot Vol").front() + sum_of(a.at("Tot Vol In")) - sum_of(a.at("Tot Vol Out"));
  EXPECT_NEAR(a.at("Tot Vol").back(), held, 0.001 * kInflow);
  EXPECT_LT(std::fabs(a.at("Cum Vol Err").back()), 0.001 * kInflow);
}

TEST(VelixCulvert, TheCulvertRunsUnderInletControlAndTheAccountHoldsTheInflow) {
  const CulvertRun grid = culvert_run("grid");
  ASSERT_TRUE(finished_clean(grid.run));
  EXPECT_EQ(grid.run.console.find("ERROR"), std::string::npos) << grid.run.console;
  EXPECT_NE(grid.run.console.find("...Finished sending 6 non-VP SX locations."), std::string::npos);
  // The library tells the culvert's two nodes from nodes of 2D-2D links by this count.
  EXPECT_NE(grid.run.console.find("VELIX: Number of JOLDA 1D nodes == 2\n"), std::string::npos);
  // Every minute of an hour and a half, the end time's record included.
  ASSERT_EQ(grid.t.size(), 91u);
  EXPECT_NEAR(grid.t.back(), 1.5, 1e-6);
  ASSERT_EQ(grid.flow.size(), grid.t.size());
  // From the first hour the pond is near its steady level: the culvert passes what the weir
  // of its inlet allows at the headwater, close to the inflow.
  int steady = 0;
  for (std::size_t k = 0; k < grid.t.size(); ++k) {
    if (grid.t[k] < 1.0) continue;
    ++steady;
    EXPECT_NEAR(grid.flow[k], inlet_weir_flow(grid.headwater[k] - kInvert), 0.05 * grid.flow[k]) << grid.t[k];
    EXPECT_NEAR(grid.flow[k], 1.0, 0.05) << grid.t[k];
  }
  EXPECT_GT(steady, 25);
  EXPECT_NEAR(grid.headwater.back() - kInvert, 0.7008, 0.02);

  // The account closes on the inflow; the lower part starts at 8.2 m.
  const auto& a = grid.account;
  expect_account_holds_inflow(a);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_NEAR(a.at("Tot Vol").front(), 80 * 30 * 0.2, 0.1 * 80 * 30 * 0.2);  // the lower part at 8.2 m

  // The classic scheme's run of the same model: the same start and the same culvert flow.
  const CulvertRun classic = culvert_run("classic");
  ASSERT_TRUE(finished_clean(classic.run));
  ASSERT_EQ(classic.account.count("Tot Vol"), 1u);
  EXPECT_NEAR(classic.account.at("Tot Vol").front(), a.at("Tot Vol").front(), 0.001 * kInflow);
  const std::size_t n = std::min(classic.t.size(), grid.t.size());
  ASSERT_GE(n, 85u);
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_NEAR(classic.t[k], grid.t[k], 1e-6);
    if (grid.t[k] >= 1.0) EXPECT_NEAR(grid.flow[k], classic.flow[k], 0.05 * classic.flow[k]) << grid.t[k];
  }
}

// The same floodplain and culvert as a quadtree model of one level of 5 m cells (qt_grid.kcf):
// the culvert's ends take their heads from, and give their flows to, the mesh cells along the
// SX lines. It passes the breach's flow through the culvert as the grid does: from the first
// hour the pond stands within 1 % of its depth over the inlet on the grid, and the culvert's
// flow and the account agree.
TEST(VelixCulvert, OnAQuadtreeMeshOfTheSameCellsTheCulvertRunsAsOnTheGrid) {
  const CulvertRun qt = culvert_run("qt_grid");
  ASSERT_TRUE(finished_clean(qt.run));
  EXPECT_FALSE(std::regex_search(qt.run.console, std::regex("ERROR [0-9]{4}"))) << qt.run.console;
  EXPECT_NE(qt.run.console.find("Finished Quadtree Solution."), std::string::npos);
  ASSERT_EQ(qt.t.size(), 91u);
  ASSERT_EQ(qt.flow.size(), qt.t.size());
  const CulvertRun grid = culvert_run("grid");
  ASSERT_TRUE(finished_clean(grid.run));
  ASSERT_EQ(grid.t.size(), qt.t.size());
  int steady = 0;
  for (std::size_t k = 0; k < qt.t.size(); ++k) {
    ASSERT_NEAR(qt.t[k], grid.t[k], 1e-6);
    if (qt.t[k] < 1.0) continue;
    ++steady;
    const double depth = grid.headwater[k] - kInvert;
    EXPECT_NEAR(qt.headwater[k] - kInvert, depth, 0.01 * depth) << qt.t[k];
    EXPECT_NEAR(qt.flow[k], inlet_weir_flow(qt.headwater[k] - kInvert), 0.05 * qt.flow[k]) << qt.t[k];
    EXPECT_NEAR(qt.flow[k], grid.flow[k], 0.02 * grid.flow[k]) << qt.t[k];
  }
  EXPECT_GT(steady, 25);
  EXPECT_NEAR(qt.headwater.back() - kInvert, 0.7008, 0.02);
  expect_account_holds_inflow(qt.account);
  // The water the model holds, record by record, within 1 % of the grid's.
  ASSERT_EQ(qt.account.at("Tot Vol").size(), grid.account.at("Tot Vol").size());
  for (std::size_t k = 0; k < qt.account.at("Tot Vol").size(); ++k)
    EXPECT_NEAR(qt.account.at("Tot Vol")[k], grid.account.at("Tot Vol")[k], 0.01 * grid.account.at("Tot Vol")[k]) << k;
}

// The culvert, virtual pipe and floodplain of vp_grid.kcf on the one-level quadtree mesh
// (qt_vp.kcf): the library moves the pipe's water between its pits' cells (the pit layer
// leaves the outlet's capacity open), the coupling step the culvert's through the six SX
// cells left to it, and from the first hour the grate, the outlet and the culvert pass what
// they pass on the grid.
TEST(VelixCulvert, OnTheQuadtreeMeshTheVirtualPipeRunsBesideTheCulvertAsOnTheGrid) {
  const CulvertRun qt = culvert_run("qt_vp");
  // The pits' CHECK 1625 names the command that would make their lone ends an ERROR.
  ASSERT_EQ(qt.run.status, 0) << qt.run.console;
  ASSERT_FALSE(line_starting(qt.run.console_lines(), "Run Finished ..... Steps completed: ").empty());
  EXPECT_FALSE(std::regex_search(qt.run.console, std::regex("ERROR [0-9]{4}"))) << qt.run.console;
  const std::string framed = "Initialising 1D Virtual Pipe data for Quadtree Solver...";
  EXPECT_NE(qt.run.console.find(framed), std::string::npos);
  EXPECT_EQ(qt.run.console.find(framed), qt.run.console.rfind(framed));
  EXPECT_NE(qt.run.console.find("Sending 2 virtual pipe pits to Quadtree Solver..."), std::string::npos);
  EXPECT_NE(qt.run.console.find("Indexed 6 non-VP SX cells from a total of 8 SX cells."), std::string::npos);
  // Each run's pipe flows, read before the next run takes the folder.
  std::map<std::string, std::vector<double>> q[2];
  q[0] = csv_columns(qt.run.lines("plot/csv/qt_vp_1d_Q.csv"));
  const CulvertRun grid = culvert_run("vp_grid");
  ASSERT_EQ(grid.run.status, 0) << grid.run.console;
  q[1] = csv_columns(grid.run.lines("plot/csv/vp_grid_1d_Q.csv"));
  ASSERT_EQ(qt.t.size(), 91u);
  ASSERT_EQ(grid.t.size(), qt.t.size());
  for (int k = 0; k < 2; ++k)
    for (const char* c : {"Q VPI1", "Q VPO1"})
      ASSERT_EQ(q[k].count(std::string(c) + (k == 0 ? " [qt_vp]" : " [vp_grid]")), 1u) << c << " " << k;
  const std::vector<double>& grate = q[0].at("Q VPI1 [qt_vp]");
  const std::vector<double>& outlet = q[0].at("Q VPO1 [qt_vp]");
  int steady = 0;
  for (std::size_t k = 0; k < qt.t.size(); ++k) {
    if (qt.t[k] < 1.0) continue;
    ++steady;
    EXPECT_GT(grate[k], 0.1) << qt.t[k];
    EXPECT_NEAR(outlet[k], -grate[k], 0.002) << qt.t[k];
    EXPECT_NEAR(grate[k], q[1].at("Q VPI1 [vp_grid]")[k], 0.02 * grate[k]) << qt.t[k];
    EXPECT_NEAR(qt.flow[k], grid.flow[k], 0.02 * grid.flow[k]) << qt.t[k];
    EXPECT_NEAR(qt.flow[k] + grate[k], 1.0, 0.05) << qt.t[k];
  }
  EXPECT_GT(steady, 25);
  expect_account_holds_inflow(qt.account);
}

// Mass-balance records every 50 s, apart from the minute's outputs (mb_grid.kcf): the run
// exchanges with the 1D network and still records at each 50 s, each record with the
// breach's 50 m3 of its interval (an exchange past the time took 49.4 to 51.6 m3).
TEST(VelixCulvert, TheAccountIsRecordedAtEachOfItsOwnTimes) {
  const ModelRun r = run_model("velix_culvert", "mb_grid.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto a = csv_columns(r.lines("mb_grid_MB.csv"));
  ASSERT_EQ(a.count("Time (h)"), 1u);
  ASSERT_EQ(a.count("Q Vol In"), 1u);
  const std::vector<double>& t = a.at("Time (h)");
  ASSERT_EQ(t.size(), 109u);  // 0 to 1.5 h
  for (std::size_t k = 1; k < t.size(); ++k) {
    EXPECT_NEAR(t[k], 50.0 * static_cast<double>(k) / 3600.0, 0.0005 + 1e-9) << k;
    EXPECT_NEAR(a.at("Q Vol In")[k], 50.0, 0.001) << t[k];
  }
}

// The culvert model with four cell sides of the upper pond (along y = 7.5 m) lowered by
// 0.5 m once the culvert's inlet node stands above 10.5 m: the 1D network triggers the
// shape. On the grid solver the node's level goes to the library at every exchange, and the
// library moves the four sides at one step between the two mass-balance records that
// bracket the node's crossing of 10.5 m in the network's own results; the classic scheme's
// run moves them between the same two records.
TEST(VelixCulvert, ShapesTriggeredByTheInletNodeMoveWhenItsLevelPassesTheTrigger) {
  // The index of the first record after the node's level passes 10.5 m.
  const auto crossing = [](const ModelRun& r, const std::string& name, std::vector<double>& t) {
    auto h = csv_columns(r.lines("plot/csv/" + name + "_1d_H.csv"));
    const std::vector<double>& level = h["H CUL1.1 [" + name + "]"];
    t = h["Time (h)"];
    std::size_t k = 0;
    while (k < level.size() && !(level[k] > 10.5)) ++k;
    return k;
  };
  const ModelRun grid = run_model("velix_culvert", "vz_grid.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(grid));
  std::vector<double> t;
  const std::size_t k = crossing(grid, "vz_grid", t);
  ASSERT_GT(k, 0u);
  ASSERT_LT(k, t.size());
  const std::vector<std::string> log = grid.lines("vz_grid.velix.klf");
  std::vector<long> steps;
  for (const std::string& line : log)
    if (line.find("variable z-shape adjustment triggered") != std::string::npos)
      steps.push_back(std::stol(line.substr(line.find("iStep") + 5)));
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(*std::min_element(steps.begin(), steps.end()), *std::max_element(steps.begin(), steps.end()));
  auto mb = csv_columns(grid.lines("vz_grid_MB_VELIX.csv"));
  const std::vector<double>& times = mb["Time (h)"];
  const std::vector<double>& counted = mb["iStep"];
  ASSERT_EQ(times.size(), counted.size());
  const auto steps_at = [&](double when) {
    for (std::size_t r = 0; r < times.size(); ++r)
      if (std::fabs(times[r] - when) < 1e-3) return counted[r];
    return -1.0;
  };
  EXPECT_GT(steps[0], steps_at(t[k - 1]));
  EXPECT_LE(steps[0], steps_at(t[k]));

  const ModelRun classic = run_model("velix_culvert", "vz_classic.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(classic));
  const std::string fired = "CHECK 2650 - Variable Z Shape at ZV triggered at ";
  std::vector<double> at;
  for (const std::string& line : classic.console_lines())
    if (line.find(fired) != std::string::npos) at.push_back(std::stod(line.substr(line.find("Time = ") + 7)));
  ASSERT_EQ(at.size(), 4u);
  std::vector<double> tc;
  const std::size_t kc = crossing(classic, "vz_classic", tc);
  ASSERT_EQ(kc, k);
  EXPECT_GT(at[0], tc[kc - 1]);
  EXPECT_LE(at[0], tc[kc] + 1e-6);
}

// The culvert model with a virtual pipe beside the culvert (vp_grid.kcf): a grate in the upper
// pond (its curve straight from (0, 0) to (1.0 m, 0.2 m3/s)) drains through virtual pipe
// network 1 to an outlet pit on the lower floodplain. By hand, at the steady pond the grate
// takes 0.2 y at the depth y over its bed of 9.9 m and the culvert the weir flow of its inlet
// at the same level; together they pass the breach's 1 m3/s. The library moves the pipe's
// water, the 1D network the culvert's: the network's own account holds the culvert's flow
// alone, and the model's account closes on the inflow.
TEST(VelixCulvert, AVirtualPipeBesideTheLinkedCulvertRunsAndBothAccountsClose) {
  const CulvertRun mixed = culvert_run("vp_grid");
  // The pits' CHECK 1625 names the command that would make their lone ends an ERROR: a
  // numbered ERROR is what a clean run never shows.
  ASSERT_EQ(mixed.run.status, 0) << mixed.run.console;
  ASSERT_FALSE(line_starting(mixed.run.console_lines(), "Run Finished ..... Steps completed: ").empty());
  EXPECT_FALSE(std::regex_search(mixed.run.console, std::regex("ERROR [0-9]{4}"))) << mixed.run.console;
  EXPECT_NE(mixed.run.console.find(" Sending 2 virtual pipe pits to VELIX Solver..."), std::string::npos);
  EXPECT_NE(mixed.run.console.find(" Indexed 6 non-VP SX cells from a total of 8 SX cells."), std::string::npos);
  ASSERT_EQ(mixed.t.size(), 91u);
  const auto q = csv_columns(mixed.run.lines("plot/csv/vp_grid_1d_Q.csv"));
  const auto h = csv_columns(mixed.run.lines("plot/csv/vp_grid_1d_H.csv"));
  for (const char* c : {"Q VPI1 [vp_grid]", "Q VPO1 [vp_grid]"}) ASSERT_EQ(q.count(c), 1u) << c;
  ASSERT_EQ(h.count("H VPI1.1 [vp_grid]"), 1u);
  const std::vector<double>& grate = q.at("Q VPI1 [vp_grid]");
  const std::vector<double>& outlet = q.at("Q VPO1 [vp_grid]");
  const std::vector<double>& pond = h.at("H VPI1.1 [vp_grid]");
  int steady = 0;
  for (std::size_t k = 0; k < mixed.t.size(); ++k) {
    if (mixed.t[k] < 1.0) continue;
    ++steady;
    EXPECT_NEAR(grate[k], 0.2 * (pond[k] - 9.9), 0.05 * grate[k]) << mixed.t[k];
    EXPECT_NEAR(outlet[k], -grate[k], 0.002) << mixed.t[k];
    EXPECT_NEAR(mixed.flow[k], inlet_weir_flow(mixed.headwater[k] - kInvert), 0.05 * mixed.flow[k]) << mixed.t[k];
    EXPECT_NEAR(mixed.flow[k] + grate[k], 1.0, 0.05) << mixed.t[k];
    EXPECT_GT(grate[k], 0.1) << mixed.t[k];
  }
  EXPECT_GT(steady, 25);

  expect_account_holds_inflow(mixed.account);

  // The network's account: what its SX ends took from the pond and gave to the floodplain is
  // the culvert's volume (its minute samples summed), without the grate's.
  const auto one_d = csv_columns(mixed.run.lines("vp_grid_MB1D.csv"));
  for (const char* c : {"SX2D V In", "SX2D V Out", "Cum Vol Err"}) ASSERT_EQ(one_d.count(c), 1u) << c;
  const double culvert = sum_of(mixed.flow) * 60.0;
  EXPECT_NEAR(sum_of(one_d.at("SX2D V In")), culvert, 0.02 * culvert);
  EXPECT_NEAR(sum_of(one_d.at("SX2D V Out")), culvert, 0.02 * culvert);
  EXPECT_LT(std::fabs(one_d.at("Cum Vol Err").back()), 0.001 * culvert);
}

// rain_grid.kcf: the culvert model for three hours under rainfall grids whose last time is
// 1.5 h, their last interval dry. The run reaches its end (the exchanges arrive at the last
// grid's time a rounding short of it, and that time, taken as still ahead, was a target of no
// advance: "Should not be here", then ERROR 2982). Each record books the rain of its own
// interval beside the breach's 1 m3/s: 30 mm on the 4350 m2 the grids wet to 0.5 h
// (130.5 m3), 60 mm to 1.0 h (261 m3), 30 mm to 1.25 h, none after. Once the rain has passed,
// the culvert carries its inlet's weir flow at its headwater again.
TEST(VelixCulvert, RainfallGridsThatEndBeforeTheRunLeaveItRunningToItsEnd) {
  const CulvertRun r = culvert_run("rain_grid");
  ASSERT_TRUE(finished_clean(r.run));
  EXPECT_EQ(r.run.console.find("Should not be here"), std::string::npos);
  ASSERT_FALSE(r.t.empty());
  EXPECT_NEAR(r.t.back(), 3.0, 1e-6);
  const auto mb = csv_columns(r.run.lines("rain_grid_MB_VELIX.csv"));
  ASSERT_EQ(mb.count("Time (h)"), 1u);
  ASSERT_EQ(mb.count("S/RF Vol In"), 1u);
  const std::vector<double>& t = mb.at("Time (h)");
  const std::vector<double>& in = mb.at("S/RF Vol In");
  ASSERT_GE(t.size(), 2u);
  EXPECT_NEAR(t.back(), 3.0, 1e-6);
  const double area = 29 * 6 * 25.0;
  const double until[] = {0.5, 1.0, 1.25, 3.0}, depth[] = {0.030, 0.060, 0.030, 0.0};
  double rain[4] = {0, 0, 0, 0}, all = 0;
  for (std::size_t k = 1; k < t.size(); ++k) {
    const double booked = in[k] - 1.0 * 3600.0 * (t[k] - t[k - 1]);
    int i = 0;
    while (i < 3 && t[k] > until[i] + 1e-6) ++i;
    rain[i] += booked;
    all += booked;
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rain[i], depth[i] * area, 0.001 * 0.030 * area) << "to " << until[i] << " h";
  EXPECT_NEAR(all, 0.120 * area, 0.001 * 0.120 * area);
  int steady = 0;
  for (std::size_t k = 0; k < r.t.size(); ++k) {
    if (r.t[k] < 2.5) continue;
    ++steady;
    EXPECT_NEAR(r.flow[k], inlet_weir_flow(r.headwater[k] - kInvert), 0.05 * r.flow[k]) << r.t[k];
  }
  EXPECT_GT(steady, 25);
}

}  // namespace
}  // namespace kivran::testing
