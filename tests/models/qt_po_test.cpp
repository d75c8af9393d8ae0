// Plot-output and reporting locations of a quadtree model through the console program: the
// sloping channel on 20 m base cells, a 10 m level along y 20 to 40 (x 0 to 130 and 260 to
// 390, and around the 5 m level at y 0 to 20 and 40 to 60) and a 5 m level at x 140 to 260,
// y 20 to 35. A check run reads the locations onto the mesh in stage s2 and draws them on the
// plot-output layers and the face check layer in stage 3.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Counted by hand: the gauge's H and V (2), the fine point's D (1), the Q line along x 300 from
// y 0 to 60 (a 20 m face, two 10 m faces, a 20 m face: 4), the V_ line along x 100 (4 faces,
// flow and area each: 8), the H_ line at y 31 from x 151 to 189 (eight 5 m faces: 8) and the
// pond's HAVG and VOL over four 20 m cells (8): 31. The point off the mesh is no location; the
// one with no valid type is a location without entries. The RL point (1), line along x 360
// from y 60 to 100 (2 faces) and region over four 20 m cells (4): 7.
TEST(QtPlotOutput, ACheckRunReadsTheLocationsOntoTheMesh) {
  const ModelRun r = run_model("qt_po", "po.kcf");
  const std::string klf = r.text("po.klf");
  for (const char* line : {"Counting PO Timeseries locations in 2d_po_qt.mif\n",
                           "Found 7 Timeseries locations with a total of 31 cells/faces.\n",
                           "Counting RL Timeseries locations in 2d_rl_qt.mif\n",
                           "Found 3 Timeseries locations with a total of 7 cells/faces.\n",
                           "Reading PO Timeseries locations in 2d_po_qt.mif\n",
                           "Reading RL Timeseries locations in 2d_rl_qt.mif\n"})
    EXPECT_NE(klf.find(line), std::string::npos) << line;
  // Reading stores what counting counted, or the run stops.
  EXPECT_EQ(r.console.find("Should not be here"), std::string::npos) << r.console;

  // Both passes report the point off the mesh and the point with no valid type.
  const std::string messages = r.text("po_messages.csv");
  EXPECT_EQ(count_of(messages, "CHECK 2821 - Plot output / RL point does not select active Quadtree cell faces."), 2);
  EXPECT_EQ(count_of(messages, "WARNING 2822 - No valid PO types specified for PO point."), 2);
  EXPECT_EQ(count_of(messages, "WARNING 2073 - Object ignored."), 2);

  // The plot-objects list below its heading: each location with a type, its codes
  // (one-letter codes padded).
  EXPECT_EQ(r.lines("plot/gis/po_PLOT.csv"),
            (std::vector<std::string>{"\"ID\",\"Type\",\"Source\",\"Geometry\"", "\"Gauge\",\"2D\",\"H_V_\",\"P\"", "\"Fine\",\"2D\",\"D_\",\"P\"",
                                      "\"XS\",\"2D\",\"Q_\",\"L\"", "\"VXS\",\"2D\",\"V_\",\"L\"",
                                      "\"HLine\",\"2D\",\"H_\",\"L\"", "\"Pond\",\"2D\",\"HAVL\",\"R\"",
                                      "\"RLp\",\"2D\",\"H#\",\"P\"", "\"RLq\",\"2D\",\"Q#\",\"L\"",
                                      "\"RLr\",\"2D\",\"RV\",\"R\""}));
}

// The plot-output layers of the check run: each location with a type once, on the layer of
// its kind, drawn as it was read, with its label and codes; a region as its one closed ring.
TEST(QtPlotOutput, ThePlotLayersDrawEachLocationAsRead) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_po", "po.kcf");
  const std::map<std::string, std::vector<std::string>> expected = {
      {"P", {"Gauge H_V_ POINT (30 70)", "Fine D_ POINT (202 27)", "RLp H# POINT (370 90)"}},
      {"L",
       {"XS Q_ LINESTRING (300 5,300 55)", "VXS V_ LINESTRING (100 5,100 55)", "HLine H_ LINESTRING (151 31,189 31)",
        "RLq Q# LINESTRING (360 65,360 95)"}},
      {"R",
       {"Pond HAVL POLYGON ((300 60,340 60,340 100,300 100,300 60))",
        "RLr RV POLYGON ((0 60,40 60,40 100,0 100,0 60))"}},
  };
  for (const auto& [kind, features] : expected) {
    std::vector<std::string> got;
    for (const Record& f : ogr_records(r.file("plot/gis/po_PLOT_" + kind + ".mif"), true)) {
      EXPECT_EQ(f.at("Type"), "2D");
      got.push_back(f.at("ID") + " " + f.at("Source") + " " + f.at("geometry"));
    }
    EXPECT_EQ(got, features) << kind;
  }
}

TEST(QtPlotOutput, TheFaceCheckLayerShowsTheElementsEachLocationSamples) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_po", "po.kcf");
  std::map<std::string, std::vector<Record>> by_label;
  for (const Record& rec : ogr_records(r.file("check/po_po_check.mif"), true)) by_label[rec.at("Label")].push_back(rec);
  // Points at the centre of their cell: a 20 m cell and a 5 m cell.
  ASSERT_EQ(by_label["Gauge"].size(), 1u);
  EXPECT_EQ(by_label["Gauge"][0].at("geometry"), "POINT (30 70)");
  EXPECT_EQ(by_label["Gauge"][0].at("Type"), "Water Level, Velocity");
  ASSERT_EQ(by_label["Fine"].size(), 1u);
  EXPECT_EQ(by_label["Fine"][0].at("geometry"), "POINT (202.5 27.5)");
  // Lines along the faces they cross.
  ASSERT_EQ(by_label["XS"].size(), 1u);
  EXPECT_EQ(by_label["XS"][0].at("geometry"), "LINESTRING (300 0,300 20,300 30,300 40,300 60)");
  EXPECT_EQ(by_label["XS"][0].at("Comment"), "No. Faces 4");
  ASSERT_EQ(by_label["VXS"].size(), 1u);
  EXPECT_EQ(by_label["VXS"][0].at("Comment"), "No. Faces 4");
  EXPECT_EQ(by_label["RLq"].at(0).at("Comment"), "No. Faces 2");
  // Regions as their cells.
  EXPECT_EQ(by_label["Pond"].at(0).at("Comment"), "No. Cells 4");
  EXPECT_EQ(by_label["RLr"].at(0).at("Comment"), "No. Cells 4");
  // The water-level line stands on the eight 5 m cells above the faces it walks.
  ASSERT_EQ(by_label["HLine"].size(), 8u);
  for (int k = 0; k < 8; ++k) {
    const int x = 150 + 5 * k;
    EXPECT_EQ(by_label["HLine"][static_cast<std::size_t>(k)].at("geometry"),
              "POLYGON ((" + std::to_string(x + 5) + " 35," + std::to_string(x + 5) + " 30," + std::to_string(x) +
                  " 30," + std::to_string(x) + " 35," + std::to_string(x + 5) + " 35))");
  }
  EXPECT_EQ(by_label.count("Off"), 0u);
  EXPECT_EQ(by_label.count("NoType"), 0u);
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The control file's initial water levels over the geometry's 10.8, in the order met: Set IWL
// 12.5 then a region at 14 over the pond's four 20 m cells, and the reverse, where the uniform
// level replaces the region's. The IWL layer's point is ignored with a warning; an automatic
// level stops the run.
TEST(QtPlotOutput, InitialWaterLevelsApplyInTheOrderMet) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  for (const auto& [kcf, in_pond] : {std::pair<std::string, double>{"iwl_region", 14.0}, {"iwl_reverse", 12.5}}) {
    const ModelRun r = run_model("qt_po", kcf + ".kcf");
    EXPECT_NE(r.console.find("WARNING 2073 - Object ignored."), std::string::npos) << kcf;
    std::map<double, int> levels;
    int pond = 0;
    for (const Record& c : ogr_records(r.file("check/" + kcf + "_grd_check.mif"), true)) {
      const double iwl = std::stod(c.at("IWL"));
      ++levels[iwl];
      const std::string& g = c.at("geometry");
      const bool inside = g == "POLYGON ((320 80,320 60,300 60,300 80,320 80))" ||
                          g == "POLYGON ((340 80,340 60,320 60,320 80,340 80))" ||
                          g == "POLYGON ((320 100,320 80,300 80,300 100,320 100))" ||
                          g == "POLYGON ((340 100,340 80,320 80,320 100,340 100))";
      if (inside) {
        ++pond;
        EXPECT_NEAR(iwl, in_pond, 1e-4) << kcf << " " << g;
      } else {
        EXPECT_NEAR(iwl, 12.5, 1e-4) << kcf << " " << g;
      }
    }
    EXPECT_EQ(pond, 4) << kcf;
    EXPECT_EQ(levels.size(), in_pond == 12.5 ? 1u : 2u) << kcf;
  }
  const ModelRun a = run_model("qt_po", "iwl_auto.kcf");
  EXPECT_NE(a.console.find("ERROR 2815 - \"Set IWL == AUTO\" not currently supported on Quadtree."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The channel's links on the mesh: the HX line along y 35 from x 52 to 108 over six 10 m
// cells between the creek's nodes (beds 9.6 and 9.5), its three flow-line cells hidden
// without "REVEAL 1D NODE"; the lateral's SX point on its lowered 20 m cell and the pit on
// its own cell, each node one region of its cells.
TEST(QtPlotOutput, TheLinkCheckLayerShowsEachConnectionCell) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("qt_channel", "boundaries.kcf");
  const std::vector<Record> links = ogr_records(r.file("check/boundaries_1d_to_2d_check.mif"), true);
  std::vector<Record> hx, sx;
  for (const Record& l : links) (l.at("Type_2D_Link") == "HX" ? hx : sx).push_back(l);
  ASSERT_EQ(hx.size(), 6u);
  for (std::size_t k = 0; k < hx.size(); ++k) {
    const Record& l = hx[k];
    // The cell's own bed under the creek: 10.4 falling 1 in 1000, at x 55, 65, .. 105.
    EXPECT_NEAR(std::stod(l.at("Lowest_ZC_2D")), 10.4 - 0.001 * (55 + 10.0 * static_cast<double>(k)), 5e-4);
    const double wp = std::stod(l.at("Weight_to_P_Node")), ws = std::stod(l.at("Weight_to_S_Node"));
    EXPECT_NEAR(wp + ws, 1.0, 0.011);
    const bool from_head = l.at("Primary_Node") == "Creek.1";
    EXPECT_EQ(l.at("Secondary_Node"), from_head ? "Creek.2" : "Creek.1");
    // The 1D level between the two beds by the weights (shown to two decimals, so within
    // 0.1 x 0.005 plus the level's own rounding).
    const double bed = from_head ? 9.6 - 0.1 * ws : 9.5 + 0.1 * ws;
    EXPECT_NEAR(std::stod(l.at("Z_Bed_1D")), bed, 0.0011) << l.at("geometry");
    EXPECT_EQ(l.at("Type_1D_Link"), "QX");
    EXPECT_EQ(l.at("Domain_Name"), "ORTIS");
    EXPECT_EQ(l.at("Use_Sec_Node"), "T");
  }
  EXPECT_EQ(hx.front().at("geometry"), "POLYGON ((60 40,60 30,50 30,50 40,60 40))");
  EXPECT_EQ(hx.back().at("geometry"), "POLYGON ((110 40,110 30,100 30,100 40,110 40))");
  ASSERT_EQ(sx.size(), 2u);
  for (const Record& l : sx) {
    EXPECT_EQ(l.at("Secondary_Node"), "N/A");
    EXPECT_EQ(l.at("Type_1D_Link"), "HX");
    EXPECT_EQ(std::stod(l.at("ZC_max")), -99999.0);
    EXPECT_EQ(l.at("Use_Sec_Node"), "F");
  }
  EXPECT_EQ(sx[0].at("Primary_Node"), "Lat.1");
  EXPECT_EQ(sx[0].at("geometry"), "POLYGON ((80 80,80 60,60 60,60 80,80 80))");
  EXPECT_NEAR(std::stod(sx[0].at("Lowest_ZC_2D")), 9.297, 5e-4);
  EXPECT_EQ(sx[1].at("Primary_Node"), "PIT1.1");
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

struct StopCase {
  const char* kcf;
  const char* message;  // the numbered message the run stops with
  const char* detail;   // its second line, "" for none
};

class QtPlotOutputStops : public ::testing::TestWithParam<StopCase> {};

// Faults the location reader stops on, in the counting pass: no reading pass follows.
TEST_P(QtPlotOutputStops, EndTheRunWithTheirMessage) {
  const StopCase& c = GetParam();
  const ModelRun r = run_model("qt_po", std::string(c.kcf) + ".kcf");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(c.detail), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("Reading PO Timeseries locations"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, QtPlotOutputStops,
    ::testing::Values(
        StopCase{"stop_domain", "ERROR 2820- Unexpected Start 2D Domain / End 2D Domain commands for Quadtree simulation.",
                 ""},
        StopCase{"stop_object", "ERROR 2073 - Object ignored.  Only Points, Lines, Polylines & Region Centers used.",
                 "GIS Object = TEXT"},
        StopCase{"stop_attributes", "ERROR 2823 - Reading PO / RL attribute data.", "GIS attributes\"H\""}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.kcf); });

}  // namespace
}  // namespace kivran::testing
