// The classic scheme's faces through the program: a dam break over a dry bed keeps its water
// (each face's flow is the one flow both its cells book), and a channel under a deck whose
// soffit lies just below the water carries the flow that Manning's formula gives for the
// depth under the deck; a short deck costs the flow its friction and form loss on both
// schemes, and a lid and a layered deck in one channel each narrow their own faces only.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model_run.h"
#include "restart_state.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// A closed flume of 40 by 4 cells of 5 m on a flat bed at 10 m, its western half holding 1 m
// of water behind a dam at the start: 2000 m3, 1996.2 m3 of it above the 1.9 mm film on which
// the dry half stands. The water runs out over the dry half, reaches the far wall and
// sloshes; in a quarter hour the account neither makes nor loses any of it (the scheme holds
// it to rounding: 1e-4 of the volume in either precision).
TEST(ClassicFaces, ADamBreakOverADryBedKeepsItsWater) {
  const ModelRun r = run_model("dam_break", "dam.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  std::map<std::string, std::vector<double>> mb = csv_columns(r.lines("dam_MB2D.csv"));
  ASSERT_EQ(mb["Total V"].size(), 16u) << r.text("dam_MB2D.csv");
  const double start = 2000.0 - 80 * 25.0 * 0.0019;
  EXPECT_NEAR(mb["Total V"].front(), start, 0.01);
  EXPECT_NEAR(mb["Total V"].back(), start, 1e-4 * start);
  EXPECT_LT(std::fabs(mb["Cum V Error"].back()), 1e-4 * start);
  // The flood has crossed the dry half: every cell at the far wall is wet, and the water
  // there stands well above the bed.
  const RestartState s = restart_state(r, "krf/dam_000_15_00.krf");
  for (int i = 3; i <= 6; ++i) {
    EXPECT_TRUE(wet(s.cwet[s.at(i, 42)])) << "row " << i;
    EXPECT_GT(s.h2[s.at(i, 42)], 10.2) << "row " << i;
  }
}

// A flat channel 25 m wide under a deck along its whole length (soffit 9.5 m over a bed at
// 9.0 m), driven by levels of 9.56 and 9.52 m at its ends: the water stands 2 to 6 cm above the
// soffit, so the flow fills the 0.5 m under the deck. Between the two level points, 200 m
// apart, the flow is Manning's for that depth, its hydraulic radius the depth under the deck
// (the deck adds no friction of its own): Q = B D D^(2/3) sqrt(S) / n with B = 25, D = 0.5,
// n = 0.03 and S the points' level difference over 200 m. An unmended deck took the radius
// as nothing and let through 0.007 m3/s of the 2.6.
TEST(ClassicFaces, AChannelUnderABarelyDrownedDeckFlowsAtTheDepthUnderTheDeck) {
  const ModelRun r = run_model("deck", "deck.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  const std::vector<std::vector<double>> po = po_rows(r.lines("deck_PO.csv"));
  ASSERT_EQ(po.size(), 61u) << r.text("deck_PO.csv");
  for (const std::vector<double>& row : po) {
    ASSERT_EQ(row.size(), 4u);
    if (row[0] < 0.5) continue;
    const double upper = row[1], lower = row[2], q = row[3];
    EXPECT_GT(lower, 9.51) << "t = " << row[0];  // the deck is drowned all along
    const double slope = (upper - lower) / 200.0;
    const double manning = 25.0 * 0.5 * std::pow(0.5, 0.66667) * std::sqrt(slope) / 0.03;
    EXPECT_NEAR(q, manning, 0.01 * manning) << "t = " << row[0];
    EXPECT_GT(q, 2.0) << "t = " << row[0];
  }
}

// The same channel under the same deck given as a layered constriction (open below the
// soffit, the 1 m deck above it blocking the whole width), on the classic scheme and on the
// grid solver. A layered deck narrows the flow to its open share of the depth and leaves the
// friction to the whole depth: Q = B (0.5 / D) D D^(2/3) sqrt(S) / n with D the mean depth
// between the two level points (about 0.54 m) and S their level difference over 200 m, some
// 2.76 m3/s. Both schemes carry it within 1 %, and within 1 % of each other.
TEST(LayeredDeck, CarriesTheFlowOfItsOpenDepthOnBothSchemes) {
  std::vector<double> last;
  for (const std::string name : {"layered", "layered_grid"}) {
    SCOPED_TRACE(name);
    const ModelRun r = run_model("deck", name + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r)) << r.console;
    const std::vector<std::vector<double>> po = po_rows(r.lines(name + "_PO.csv"));
    ASSERT_EQ(po.size(), 61u) << r.text(name + "_PO.csv");
    for (const std::vector<double>& row : po) {
      ASSERT_EQ(row.size(), 4u);
      if (row[0] < 0.5) continue;
      const double upper = row[1], lower = row[2], q = row[3];
      EXPECT_GT(lower, 9.51) << "t = " << row[0];  // the deck is drowned all along
      const double depth = (upper + lower) / 2 - 9.0, slope = (upper - lower) / 200.0;
      const double hand = 25.0 * 0.5 * std::pow(depth, 2.0 / 3.0) * std::sqrt(slope) / 0.03;
      EXPECT_NEAR(q, hand, 0.01 * hand) << "t = " << row[0];
    }
    last.push_back(po.back()[3]);
  }
  ASSERT_EQ(last.size(), 2u);
  EXPECT_NEAR(last[1], last[0], 0.01 * last[0]);
}

// A short deck across the same channel (short.kgc): 10 m long, over two faces, open only
// 0.1 m below its soffit at 9.1 m, its 1 m deck above blocking the whole width. Both schemes
// narrow the flow to the open depth (A = 2.51 m2 of the channel's 13.5) and carry its speed
// from face to face: the water drops as it speeds up into the opening and rises again as it
// slows behind it by the same head, so the deck costs its friction and its form loss, no
// more. Between the two level points, 200 m apart, their difference is then the friction of
// 190 m of open channel at the mean depth D and of 10 m under the deck at the opening's
// speed, its radius the whole depth, and the form loss F of each deck face:
//   dH = Q^2 (n^2 (190 / (B D)^2 + 10 / A^2) / D^(4/3) + 2 F / (2g A^2)),
// A = B (0.1 + 0.001 (D - 0.1)). Without a loss, some 2.3 m3/s; the loss of the flow widening
// behind the deck, (1 - A / (B D))^2 = 0.66 of the speed's head, is the modeller's to give,
// 0.33 on each face (short_loss.kgc): some 1.75 m3/s. Each scheme carries the hand figure of
// its own levels within 5 %, and the two carry the same within 4 %.
TEST(ShortDeck, CarriesTheFlowOfItsFrictionAndFormLossOnBothSchemes) {
  for (const auto& [model, loss, about] : {std::tuple{"short", 0.0, 2.3}, std::tuple{"short_loss", 0.33, 1.75}}) {
    std::vector<double> flows;
    for (const std::string name : {std::string(model), std::string(model) + "_grid"}) {
      SCOPED_TRACE(name);
      const ModelRun r = run_model("deck", name + ".kcf", "-b -nmb");
      ASSERT_TRUE(finished_clean(r)) << r.console;
      const std::vector<std::vector<double>> po = po_rows(r.lines(name + "_PO.csv"));
      ASSERT_EQ(po.size(), 61u) << r.text(name + "_PO.csv");
      const std::vector<double>& row = po.back();
      ASSERT_EQ(row.size(), 4u);
      const double upper = row[1], lower = row[2], q = row[3];
      const double depth = (upper + lower) / 2 - 9.0, open = 25.0 * (0.1 + 0.001 * (depth - 0.1));
      const double per_q2 = 0.03 * 0.03 * (190.0 / std::pow(25.0 * depth, 2) + 10.0 / (open * open)) /
                                std::pow(depth, 4.0 / 3.0) +
                            2 * loss / (2 * 9.81 * open * open);
      const double hand = std::sqrt((upper - lower) / per_q2);
      EXPECT_NEAR(q, hand, 0.05 * hand);
      EXPECT_NEAR(q, about, 0.05 * about);
      flows.push_back(q);
    }
    ASSERT_EQ(flows.size(), 2u);
    EXPECT_NEAR(flows[1], flows[0], 0.04 * flows[0]) << model;
  }
}

// Both decks of both.kgc on the classic scheme: the short layered deck of short.kgc (the
// faces of columns 40 and 41) and, 100 m downstream, a short flow-constriction deck with its
// soffit at 9.5 m (columns 60 and 61). The check layer shows the faces as the run starts:
// under the lid the depth to it, 9.5 - 9 = 0.5 m; under the layered deck the open share of
// the start depth D = 0.54 m, (0.1 + 0.001 (D - 0.1)) / D = 0.19; every other face its whole
// width and no lid (99999). Between the level points the flow then pays the short deck's
// friction and the open channel's, and 10 m under the lid at its depth of 0.5 m:
//   dH = Q^2 n^2 ((180 / (B D)^2 + 10 / A^2) / D^(4/3) + 10 / (0.5 B)^2 / 0.5^(4/3)),
// A = B (0.1 + 0.001 (D - 0.1)): some 2.3 m3/s, carried within 5 %.
TEST(ClassicFaces, ALidAndALayeredDeckEachNarrowTheirOwnFacesOnly) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("deck", "both.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;
  const std::vector<Record> faces = ogr_records(r.file("check/both_uvpt_check.mif"));
  std::map<std::string, int> seen;
  for (const Record& f : faces) {
    if (f.at("Type") != "U") continue;
    const int m = std::stoi(f.at("m"));
    const bool layered = m == 40 || m == 41, lid = m == 60 || m == 61;
    SCOPED_TRACE("n " + f.at("n") + " m " + f.at("m"));
    EXPECT_DOUBLE_EQ(std::stod(f.at("FC_Depth_to_Lid")), lid ? 0.5 : 99999.0);
    EXPECT_DOUBLE_EQ(std::stod(f.at("FC_Width_Factor")), layered ? 0.19 : 1.0);
    ++seen[layered ? "layered" : lid ? "lid" : "open"];
  }
  EXPECT_EQ(seen["layered"], 10);
  EXPECT_EQ(seen["lid"], 10);
  EXPECT_GT(seen["open"], 300);

  const std::vector<std::vector<double>> po = po_rows(r.lines("both_PO.csv"));
  ASSERT_EQ(po.size(), 61u) << r.text("both_PO.csv");
  const std::vector<double>& row = po.back();
  ASSERT_EQ(row.size(), 4u);
  const double upper = row[1], lower = row[2], q = row[3];
  const double n = 0.03, depth = (upper + lower) / 2 - 9.0, open = 25.0 * (0.1 + 0.001 * (depth - 0.1));
  const double per_q2 = n * n *
                        ((180.0 / std::pow(25.0 * depth, 2) + 10.0 / (open * open)) / std::pow(depth, 4.0 / 3.0) +
                         10.0 / std::pow(0.5 * 25.0, 2) / std::pow(0.5, 4.0 / 3.0));
  const double hand = std::sqrt((upper - lower) / per_q2);
  EXPECT_NEAR(q, hand, 0.05 * hand);
  EXPECT_NEAR(q, 2.3, 0.05 * 2.3);
}

}  // namespace
}  // namespace kivran::testing
