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

  // The plot-objects list: each location with a type, its codes (one-letter codes padded).
  EXPECT_EQ(r.lines("plot/gis/po_PLOT.csv"),
            (std::vector<std::string>{"\"Gauge\",\"2D\",\"H_V_\",\"P\"", "\"Fine\",\"2D\",\"D_\",\"P\"",
                                      "\"XS\",\"2D\",\"Q_\",\"L\"", "\"VXS\",\"2D\",\"V_\",\"L\"",
                                      "\"HLine\",\"2D\",\"H_\",\"L\"", "\"Pond\",\"2D\",\"HAVL\",\"R\"",
                                      "\"RLp\",\"2D\",\"H#\",\"P\"", "\"RLq\",\"2D\",\"Q#\",\"L\"",
                                      "\"RLr\",\"2D\",\"RV\",\"R\""}));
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
