// The plot-output layers of the time-series set-up: the three layers the plot control file
// names exist under those names, in MapInfo and shapefile form, and they and the plot-object
// list are the ones the plot-object writers draw into.

#include <cstdio>

#include "cell_selection/po_regions.h"
#include "commands/pass2_records.h"
#include "core/terminator.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "gis/gis_close.h"
#include "stages/setup_s3.h"
#include "stages/wiring_list.h"

namespace kivran::testing {
namespace {

// Calls write_time_series_setup for simulation M01, once per GIS format, and checks its results
// first in memory and then on disk. The fixture picks the format, clears the layer ids and
// installs create_plot_layers as the stage 3 service that set-up draws on. The test reads the ids
// while the layers are open, closes layers and units, and only then reads the files. Ids, naming,
// settings and services are global, so state left by one case would reach the next. run_ogrinfo
// supplies a second reading of the line layer by an outside tool.
std::string run_ogrinfo(const fs::path& layer) {
  const std::string cmd = "ogrinfo -ro -al -so '" + layer.string() + "' 2>&1";
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) text += buf;
    pclose(p);
  }
  return text;
}

struct LayerCase {
  const char* ext;
  const char* files[3];  // under gis/
};
class PlotLayers : public InterpreterTest, public ::testing::WithParamInterface<LayerCase> {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    commands::plot_object_layers().reset();
    // Starting from 0 lets the later check for an id above 0 show that this run made the region
    // layer.
    cell_selection::po_region_layer() = 0;
    naming().simulation_name = "M01";
    settings().gis_output_extension = GetParam().ext;
    stages::s3_services().create_plot_layers = &stages::create_plot_layers;
  }
  void TearDown() override {
    stages::s3_services().create_plot_layers = nullptr;
    bool closed = false;
    gis::gisCloseAllLayers(closed);
    core::close_all_units();
    commands::plot_object_layers().reset();
    cell_selection::po_region_layer() = 0;
    InterpreterTest::TearDown();
  }
};

TEST_P(PlotLayers, NamedByThePlotControlFileAndCurrentForTheWriters) {
  stages::PlotFiles files;
  {
    // With this terminator a program stop arrives as ProcessExit, so a fatal error fails the test
    // and shows the captured output; the inner block limits the guard to this call.
    core::ScopedTerminator guard(&core::throwing_terminator);
    try {
      files = stages::write_time_series_setup(dir_.string() + "/", 0);
    } catch (const core::ProcessExit&) {
      FAIL() << out();
    }
  }
  const commands::PlotObjectLayers& layers = commands::plot_object_layers();
  const int ids[3] = {layers.point_layer, layers.line_layer, cell_selection::po_region_layer()};
  for (int k = 0; k < 3; ++k) EXPECT_GT(ids[k], 0) << k;
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_GT(files.objects_unit, 0);
  // The writers must append to the very unit that set-up opened for the plot-object list.
  EXPECT_EQ(layers.list_unit, files.objects_unit);
  // The layers first: a shapefile rewrites its headers through its own units.
  bool closed = false;
  gis::gisCloseAllLayers(closed);
  core::close_all_units();

  const std::string kpc = read_text(dir_ / "M01.kpc");
  const char* keys[3] = {"GIS Plot Layer Points == ./gis/", "GIS Plot Layer Lines == ./gis/",
                         "GIS Plot Layer Regions == ./gis/"};
  for (int k = 0; k < 3; ++k) {
    const std::string name = GetParam().files[k];
    EXPECT_NE(kpc.find(std::string(keys[k]) + name), std::string::npos) << kpc;
    EXPECT_TRUE(fs::exists(dir_ / "gis" / name)) << name;
  }
  EXPECT_TRUE(fs::exists(dir_ / "gis" / "M01_PLOT.csv"));
  // The skip comes last, so the checks above still count on a machine without the tool.
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string info = run_ogrinfo(dir_ / "gis" / GetParam().files[1]);
  // Set-up creates the layer but draws nothing in it, hence zero features. The width patterns stop
  // before the closing bracket because ogrinfo prints a precision after the width.
  EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
  EXPECT_NE(info.find("ID: String (80"), std::string::npos) << info;
  EXPECT_NE(info.find("Type: String (16"), std::string::npos) << info;
  EXPECT_NE(info.find("Source: String (128"), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(Stage, PlotLayers,
                         ::testing::Values(LayerCase{".mif", {"M01_PLOT_P.mif", "M01_PLOT_L.mif", "M01_PLOT_R.mif"}},
                                           LayerCase{".shp", {"M01_PLOT_P.shp", "M01_PLOT_L.shp", "M01_PLOT_R.shp"}}),
                         [](const ::testing::TestParamInfo<LayerCase>& info) {
                           // Skips the dot, so ".mif" names the case "mif"; test names may not
                           // contain dots.
                           return std::string(info.param.ext + 1);
                         });

}  // namespace
}  // namespace kivran::testing
