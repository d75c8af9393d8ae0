// A QT line without its "A" flag on the classic scheme, in a model with no 1D network of its
// own: 10 m3/s at the head of a channel 400 m long and 60 m wide (40 by 6 cells of 10 m),
// its bed falling 1 in 1000 from 10.4 m, Manning's n 0.03, drained at its foot by a
// stage-discharge table of the normal depth of each flow. The line's cells take its flow as
// an inflow; the node made for the line carries none of it, and "Reveal 1D Nodes" shows that
// node among the 1D results.
//
// By hand: q = 10 / 60 m2/s, and Manning's q = d^(5/3) sqrt(S) / n gives the normal depth
// d = (n q / sqrt(S))^(3/5) = 0.3307 m. After an hour the foot passes the line's 10 m3/s.
// The same line on the quadtree mesh (qt.kcf) is an inflow on its cells in the same way.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kFlow = 10.0, kWidth = 60.0, kN = 0.03, kSlope = 0.001, kInterval = 600.0;

const ModelRun& channel() {
  static const ModelRun r = run_model("node_qt_channel", "channel.kcf", "-b -nmb");
  return r;
}

TEST(NodeQtChannel, TheLinesNodeIsNamedPlacedAndListed) {
  const ModelRun& r = channel();
  ASSERT_TRUE(finished_clean(r));
  // The node the line needs is the 1D network's only node, named as generated nodes are.
  const std::vector<std::string> listing = r.lines("plot/csv/channel_1d_Node.csv");
  ASSERT_EQ(listing.size(), 2u) << r.text("plot/csv/channel_1d_Node.csv");
  const std::vector<std::string> node = csv_cells(listing[1]);
  ASSERT_GE(node.size(), 5u);
  EXPECT_EQ(node[0], "1");
  EXPECT_EQ(node[1], "ZZ00000001");
  EXPECT_EQ(node[4], "0");  // no channel
  EXPECT_NE(r.text("channel.jof").find("     1    ZZ00000001"), std::string::npos) << r.text("channel.jof");
  // The 1D node check layer: the node alone, at the first vertex of its QT line.
  const std::vector<std::pair<double, double>> at = mif_points(r.lines("check/channel_nwk_N_check.mif"));
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0], (std::pair<double, double>{5.0, 5.0}));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> nodes = ogr_records(r.file("check/channel_nwk_N_check.mif"));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].at("ID"), "ZZ00000001");
  EXPECT_EQ(nodes[0].at("No_Channels"), "0");
}

TEST(NodeQtChannel, TheLinesFlowComesInThroughItsNodeAndSettles) {
  const ModelRun& r = channel();
  ASSERT_TRUE(finished_clean(r));
  // The model's account, every 10 minutes: the line's flow enters its cells, and the foot
  // passes it once the channel has settled.
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("channel_MB.csv"));
  ASSERT_EQ(mb.at("Time (h)").size(), 7u);
  const double in = mb.at("Q Vol In").back() / kInterval, out = mb.at("H Vol Out").back() / kInterval;
  EXPECT_NEAR(in, kFlow, 0.01 * kFlow);
  EXPECT_NEAR(out, kFlow, 0.01 * kFlow);
  EXPECT_NEAR(sum_of(mb.at("Tot Vol In")), kFlow * 3600.0, 0.01 * kFlow * 3600.0);
  EXPECT_LT(sum_of(mb.at("H Vol In")), 1.0);  // the node's flow to its cells is not counted twice
  EXPECT_LT(std::fabs(mb.at("Cum ME (%)").back()), 0.5);

  // The middle third of the reach stands at the normal depth.
  const double d = std::pow(kN * (kFlow / kWidth) / std::sqrt(kSlope), 0.6);
  const AscGrid h = read_asc(r.file("grids/channel_h_001_00.asc"));
  ASSERT_EQ(h.cols, 80);
  int checked = 0;
  for (int row = 0; row < h.rows; ++row)
    for (int col = 27; col < 53; ++col) {
      const double x = (col + 0.5) * 5.0;
      EXPECT_NEAR(h.v[static_cast<std::size_t>(row * h.cols + col)] - (10.4 - kSlope * x), d, 0.03 * d) << x;
      ++checked;
    }
  EXPECT_EQ(checked, 12 * 26);

  // The network steps the node: its level, every 2 seconds, and its extremes are among the 1D
  // results. It carries none of the line's flow, so it stands all the run at its start, the
  // domain's initial level.
  std::map<std::string, std::vector<double>> h1d = csv_columns(r.lines("plot/csv/channel_1d_H.csv"));
  ASSERT_EQ(h1d.count("H ZZ00000001 [channel]"), 1u) << r.text("plot/csv/channel_1d_H.csv");
  ASSERT_EQ(h1d.at("Time (h)").size(), 1801u);
  EXPECT_NEAR(h1d.at("Time (h)").back(), 1.0, 1e-6);
  for (const double level : h1d.at("H ZZ00000001 [channel]")) ASSERT_NEAR(level, 10.8, 1e-6);
  EXPECT_NE(r.text("channel.jof").find("HEADS AT NODES (m)                      ZZ00000001"), std::string::npos);
  const std::vector<std::string> maxima = r.lines("plot/csv/channel_1d_Nmx.csv");
  ASSERT_EQ(maxima.size(), 2u);
  EXPECT_EQ(csv_cells(maxima[1])[1], "ZZ00000001");
}

// The run continued from the restart files written at half past: the node starts at the
// level the first run left it (not at its cells' bed) and both runs end alike.
TEST(NodeQtChannel, ARunContinuedFromItsRestartFilesTakesTheNodesLevel) {
  const ModelRun& full = channel();
  ASSERT_TRUE(finished_clean(full));
  ASSERT_TRUE(full.has("krf/channel_000_30_00.jrf"));
  const ModelRun cont = run_model_in(full.dir, "continued.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(cont));
  EXPECT_TRUE(contains_line(cont.console_lines(),
                            "Reading 1D Restart File (Version 2) " + full.file("krf/channel_000_30_00.jrf").string()))
      << cont.console;
  std::map<std::string, std::vector<double>> a = csv_columns(full.lines("plot/csv/channel_1d_H.csv"));
  std::map<std::string, std::vector<double>> b = csv_columns(cont.lines("plot/csv/continued_1d_H.csv"));
  const std::vector<double>& ha = a.at("H ZZ00000001 [channel]");
  const std::vector<double>& hb = b.at("H ZZ00000001 [continued]");
  ASSERT_EQ(ha.size(), 1801u);
  ASSERT_EQ(hb.size(), 901u);
  EXPECT_NEAR(b.at("Time (h)").front(), 0.5, 1e-6);
  EXPECT_NEAR(hb.front(), ha[900], 0.002);
  EXPECT_GT(hb.front(), 10.7);  // the bed at the line is 10.4 m
  EXPECT_NEAR(hb.back(), ha.back(), 0.005);
}

// The same channel as a one-level quadtree model of 10 m cells (qt.kcf), its foot let go by a
// stage-discharge line of the bed slope. The line's six cells take its flow as an inflow over
// their area, as a source area does; the line's node is stepped with the mesh but carries
// none of it, and the library holds no HX cell for it. The accounts book the flow as the line
// stands for it: the mesh's as the inflow of its HX links, the whole model's as its node's
// inflow. The channel settles at the normal depth.
TEST(NodeQtChannel, OnTheQuadtreeTheLinesCellsTakeItsFlow) {
  const ModelRun r = run_model("node_qt_channel", "qt.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("Found 6 HX Boundaries for Quadtree Model"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("Sending HX locations..."), std::string::npos);

  // The mesh's account every 5 minutes, each time once: over the settled last half hour the
  // line's cells take its 18,000 m3 through its HX links and the foot passes it; no source
  // comes in, and nothing leaves through an HX link.
  std::map<std::string, std::vector<double>> all = csv_columns(r.lines("qt_MB_VELIX.csv")), mb;
  std::set<double> seen;
  for (std::size_t k = 0; k < all.at("Time (h)").size(); ++k)
    if (seen.insert(all.at("Time (h)")[k]).second)
      for (const auto& [label, column] : all) mb[label].push_back(column[k]);
  ASSERT_EQ(mb.at("Time (h)").size(), 13u);
  const auto last_half_hour = [&](const char* column) {
    const std::vector<double>& v = mb.at(column);
    return std::accumulate(v.end() - 6, v.end(), 0.0);
  };
  const double settled = kFlow * 1800.0;
  EXPECT_NEAR(last_half_hour("Jo HX V In"), settled, 0.001 * settled);
  EXPECT_NEAR(last_half_hour("H V Out"), settled, 0.01 * settled);
  EXPECT_LT(sum_of(mb.at("S/RF Vol In")) + sum_of(mb.at("Jo HX V Out")), 0.01);
  // Over the hour the model takes the line's 36,000 m3 as its node's inflow, and the whole
  // model's account (the node and the mesh) closes.
  std::map<std::string, std::vector<double>> whole = csv_columns(r.lines("qt_MB.csv"));
  EXPECT_NEAR(sum_of(whole.at("Q Vol In")), kFlow * 3600.0, 0.001 * kFlow * 3600.0);
  EXPECT_NEAR(sum_of(whole.at("Tot Vol In")), kFlow * 3600.0, 0.001 * kFlow * 3600.0);
  EXPECT_LT(std::fabs(whole.at("Cum ME (%)").back()), 0.1);

  // Every cell of the middle third at the normal depth.
  const double d = std::pow(kN * (kFlow / kWidth) / std::sqrt(kSlope), 0.6);
  const AscGrid depth = read_asc(r.file("grids/qt_d_001_00.asc"));
  int checked = 0;
  for (double x = 135; x < 270; x += 10)
    for (double y = 5; y < 60; y += 10) {
      EXPECT_NEAR(depth.at(x, y), d, 0.03 * d) << x << ", " << y;
      ++checked;
    }
  EXPECT_EQ(checked, 14 * 6);

  // The node among the 1D results every 2 seconds, standing at its start (the bed of the
  // line's cells, 10.4 m), as it carries nothing.
  std::map<std::string, std::vector<double>> h1d = csv_columns(r.lines("plot/csv/qt_1d_H.csv"));
  ASSERT_EQ(h1d.count("H ZZ00000001 [qt]"), 1u) << r.text("plot/csv/qt_1d_H.csv");
  ASSERT_EQ(h1d.at("Time (h)").size(), 1801u);
  for (const double level : h1d.at("H ZZ00000001 [qt]"))
    ASSERT_NEAR(level, h1d.at("H ZZ00000001 [qt]").front(), 1e-6);
  EXPECT_NEAR(h1d.at("H ZZ00000001 [qt]").front(), 10.4, 0.01);
}

}  // namespace
}  // namespace kivran::testing
