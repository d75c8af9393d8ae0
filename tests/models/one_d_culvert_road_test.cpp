// A creek crossing a road in its floodplain, through the program: the creek (10 m wide, bed
// 8.0 m above the road, 7.2 m below it) passes under the road embankment in a 2.0 x 1.0 m
// box culvert (inverts 8.0 and 7.4 over 20 m, height contraction 0.6, width contraction 1.0)
// and over the road beside it in a 20 m weir whose crest is 9.5 m. The floodplain (10.0 m)
// is linked to both banks by HX lines, whose CN lines reach the outlet node, held by a rating
// (HQ); the creek's head takes a flow series (QT): 2 m3/s to 1.5 h, then 9 m3/s from 2 h.
//
// By hand, the culvert under inlet control: while the headwater H over its invert stays
// below 1.2 D the inlet is a weir of width W, Q = 0.6666 W H sqrt(2 g H / 3), so 2 m3/s
// stands at H = 0.7008 m; with the inlet drowned past 1.5 D it is an orifice of the
// contracted height, Q = W 0.6 D sqrt(2 g (H - 0.6 D)). The weir carries nothing until the
// headwater passes the road's crest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kivran_testing.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr double kG = 9.81, kWidth = 2.0, kHeight = 1.0, kInvert = 8.0, kCrest = 9.5;

double inlet_weir_flow(double h) { return 0.6666 * kWidth * h * std::sqrt(2 * kG * h / 3); }
double inlet_orifice_flow(double h) { return kWidth * 0.6 * kHeight * std::sqrt(2 * kG * (h - 0.6 * kHeight)); }

TEST(OneDCulvertRoad, TheCulvertRunsUnderInletControlAndTheRoadOvertopsPastItsCrest) {
  const ModelRun r = run_model("one_d_culvert_road", "model/road.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> lines = r.console_lines();
  // The outlet's level boundary meets the bank lines' last CN connections: its HX cells are
  // marked as held by the boundary, and the run goes on.
  EXPECT_NE(r.console.find("CHECK 1284 - Connecting a 1D H boundary to 2D HX link."), std::string::npos);

  const auto h = csv_columns(r.lines("model/results/plot/csv/road_1d_H.csv"));
  const auto q = csv_columns(r.lines("model/results/plot/csv/road_1d_Q.csv"));
  for (const char* c : {"Time (h)", "H C1.2 [road]", "H C2.2 [road]"}) ASSERT_EQ(h.count(c), 1u) << c;
  for (const char* c : {"Q CUL1 [road]", "Q W1 [road]", "Q C2 [road]"}) ASSERT_EQ(q.count(c), 1u) << c;
  const std::vector<double>& t = h.at("Time (h)");
  const std::vector<double>& hw = h.at("H C1.2 [road]");
  const std::vector<double>& culvert = q.at("Q CUL1 [road]");
  const std::vector<double>& weir = q.at("Q W1 [road]");
  ASSERT_EQ(t.size(), 181u);  // every minute of three hours

  // Steady at 2 m3/s (0.8 h to 1.5 h): the inlet's weir control sets the headwater.
  int steady = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] < 0.8 || t[k] > 1.5) continue;
    ++steady;
    EXPECT_NEAR(culvert[k], 2.0, 0.01) << t[k];
    EXPECT_NEAR(hw[k] - kInvert, 0.7008, 0.03) << t[k];
    EXPECT_NEAR(culvert[k], inlet_weir_flow(hw[k] - kInvert), 0.05 * culvert[k]) << t[k];
    EXPECT_EQ(weir[k], 0.0) << t[k];
  }
  EXPECT_GT(steady, 40);
  // Steady at 9 m3/s (2.5 h on): the drowned inlet passes what its orifice allows at the
  // headwater, and the road takes the rest.
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] < 2.5) continue;
    const double head = hw[k] - kInvert;
    EXPECT_GT(head, 1.5 * kHeight) << t[k];
    EXPECT_NEAR(culvert[k], inlet_orifice_flow(head), 0.05 * culvert[k]) << t[k];
    EXPECT_NEAR(culvert[k] + weir[k], 9.0, 0.05) << t[k];
    EXPECT_GT(weir[k], 3.0) << t[k];
  }
  // The weir takes water only once the headwater stands above the road's crest.
  for (std::size_t k = 1; k < t.size(); ++k) {
    if (hw[k] < kCrest && hw[k - 1] < kCrest) EXPECT_EQ(weir[k], 0.0) << t[k];
    if (hw[k] > kCrest + 0.02) EXPECT_GT(weir[k], 0.0) << t[k];
  }
  EXPECT_GT(*std::max_element(hw.begin(), hw.end()), kCrest + 0.1);
  // The outlet stands on its rating: 7.57 m at 2 m3/s, 8.13 m at 9 m3/s.
  EXPECT_NEAR(h.at("H C2.2 [road]")[60], 7.57, 0.005);
  EXPECT_NEAR(h.at("H C2.2 [road]").back(), 8.13, 0.005);

  // The inflow by hand: 0.1 h ramp to 2, 1.4 h at 2, 0.5 h ramp to 9 and 1 h at 9 m3/s, 52740 m3.
  constexpr double kInflow = 52740.0;
  const auto both = csv_columns(r.lines("model/results/road_MB.csv"));
  ASSERT_EQ(both.count("Cum Vol Err"), 1u);
  EXPECT_NEAR(sum_of(both.at("Tot Vol In")), kInflow, 0.005 * kInflow);
  EXPECT_NEAR(sum_of(both.at("Tot Vol In")) - sum_of(both.at("Tot Vol Out")), both.at("Tot Vol").back(),
              0.005 * kInflow);
  EXPECT_LT(std::fabs(both.at("Cum Vol Err").back()), 0.005 * kInflow);

  // Every 1D file names the 1D control file its results come from.
  for (const char* file : {"road_1d_H.csv", "road_1d_Q.csv", "road_1d_V.csv"})
    EXPECT_EQ(r.lines(std::string("model/results/plot/csv/") + file).at(0).rfind("\"road [model/road.jcf]\",", 0),
              0u)
        << file;
  EXPECT_EQ(r.lines("model/results/road_1d_MB.csv").at(1).rfind("\"model/road.jcf\",\"Cum %ME\"", 0), 0u);
  // The culvert's record in the surcharge layer carries the run's cut-off depth.
  const std::vector<std::string> cca = r.lines("model/results/road_1d_ccA.mid");
  ASSERT_EQ(cca.size(), 1u);
  std::vector<std::string> fields;
  std::stringstream in(cca[0]);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  ASSERT_EQ(fields.size(), 11u) << cca[0];
  EXPECT_EQ(fields[0], "\"CUL1\"");
  EXPECT_NEAR(std::stod(fields[7]), 0.3, 1e-6) << cca[0];
}

}  // namespace
}  // namespace kivran::testing
