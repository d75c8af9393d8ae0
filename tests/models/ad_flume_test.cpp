// The advection-dispersion module through the program: a classic flume of 20 by 3 wet cells
// with two constituents carried in at its head, checked only (-t). The module's own log,
// messages layer and check layer are read back beside the engine's, the check layer by
// ogrinfo in MapInfo and shapefile form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& flume_run() {
  static const ModelRun r = run_model("ad_flume", "flume.kcf", "-b -nmb -t");
  return r;
}
const ModelRun& layer_run() {
  static const ModelRun r = run_model("ad_flume", "layer.kcf", "-b -nmb -t");
  return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AdFlume, CheckRunEndsTestedOkWithTheModulesOwnLogAndMessages) {
  const ModelRun& r = flume_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains(r.text("_ KIVRAN Simulations.log"), "Tested OK: flume   flume.kcf")) << r.console;
  const std::string adlf = r.text("flume.adlf");
  for (const char* line : {"KIVRAN AD Module Build 2019-08-QB", "AD Control file successfully checked for integrity.",
                           "Setting AD BC Database to: ", "Found 4 AD BC line segments",
                           "Processed 6 AD BC cells", "Number of Constituents Found: 2",
                           "WARNING 4005 - Longitudinal dispersion coefficient for constituent is unusually high."})
    EXPECT_TRUE(contains(adlf, line)) << line;
  // Six boundary cells per constituent, twelve in all.
  EXPECT_TRUE(contains(r.console, "Number of BC cells is: 6\n12\n"));
  // Each log is its own: the module's lines stay out of the engine's and back.
  const std::string klf = r.text("flume.klf");
  EXPECT_FALSE(contains(klf, "KIVRAN AD Module Build"));
  EXPECT_FALSE(contains(klf, "WARNING 4005"));
  EXPECT_FALSE(contains(adlf, "Reading .kcf File"));
  // The warning is placed in the module's messages layer, not the engine's.
  EXPECT_TRUE(contains(r.text("flume_AD_messages.mid"), "\"WARNING 4005 - Longitudinal dispersion coefficient"));
  EXPECT_TRUE(contains(r.text("flume_AD_messages.mid"), "KIVRAN_Message_4005\""));
  EXPECT_FALSE(contains(r.text("flume_messages.mid"), "4005"));
  EXPECT_TRUE(contains(r.text("flume_AD_messages.csv"), " 4005,"));
  // Mass output switched on: its file is there from set-up.
  EXPECT_TRUE(r.has("flume_ADmass.csv"));
  EXPECT_FALSE(r.has("flume_ADcfl.csv"));
}

TEST(AdFlume, CheckLayerHoldsEveryWetCellWithItsNumberingAndStartConcentration) {
  const ModelRun& r = flume_run();
  ASSERT_EQ(r.status, 0) << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> cells = ogr_records(r.file("check/flume_ad_check.mif"), true);
  ASSERT_EQ(cells.size(), 60u);  // 20 by 3: the land row is left out
  int boundary = 0;
  for (const Record& c : cells) {
    EXPECT_NE(c.at("Code"), "0");
    boundary += c.at("Code") == "2";
    EXPECT_EQ(c.at("Grid_Ref"), c.at("n") + "," + c.at("m"));
    EXPECT_GE(std::stoi(c.at("n")), 2);
    EXPECT_EQ(std::stod(c.at("ZC")), 0.25);  // the bed's elevation, not its depth below datum
    EXPECT_EQ(c.at("Domain_Index"), "1");
    EXPECT_EQ(std::stod(c.at("Init_Conc")), 2.5);  // the salt's number
  }
  EXPECT_GT(boundary, 0);
  // Row 2, column 1: the cell from x 0 to 5 and y 5 to 10, corners in the layer's order.
  EXPECT_EQ(cells.front().at("Grid_Ref"), "2,1");
  EXPECT_EQ(cells.front().at("geometry"), "POLYGON ((5 10,0 10,0 5,5 5,5 10))");
}

TEST(AdFlume, StartConcentrationFromALayerAndMetPolygonsInShapefileForm) {
  const ModelRun& r = layer_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains(r.text("_ KIVRAN Simulations.log"), "Tested OK: layer   layer.kcf"));
  const std::string adlf = r.text("layer.adlf");
  for (const char* line : {"Number of meteorological polygon bounday conditions is: 1", "Found 1 AD Met BC polygons",
                           "Heat solution activated. Heat constituent is number: 2",
                           "Tracer spatially set using ", "Processed 80 AD Met BC cells"})
    EXPECT_TRUE(contains(adlf, line)) << line;
  // The database names the layer IC_R.MIF; the file beside it is IC_R.mif.
  EXPECT_TRUE(contains(adlf, "Opening IC file with name \"" + r.file("IC_R.mif").string() + "\"..."));
  EXPECT_TRUE(r.has("layer_AD_messages_P.shp"));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::vector<Record> cells = ogr_records(r.file("check/layer_ad_check_R.shp"));
  ASSERT_EQ(cells.size(), 60u);
  for (const Record& c : cells) {
    EXPECT_EQ(c.at("Grid_Ref"), c.at("n") + "," + c.at("m"));
    // The layer's region covers x 50 to 100: columns 11 to 20.
    EXPECT_EQ(std::stod(c.at("Init_Conc")), std::stoi(c.at("m")) >= 11 ? 7.5 : 0.0) << c.at("Grid_Ref");
  }
}

}  // namespace
}  // namespace kivran::testing
