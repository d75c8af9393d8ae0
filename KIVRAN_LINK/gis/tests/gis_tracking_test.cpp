#include "gis/gis_tracking.h"

#include <gtest/gtest.h>

#include <chrono>

#include "gis/gis_close.h"
#include "gis/gis_workspace.h"
#include "gis2_test_support.h"
#include "kivran_testing.h"

namespace kivran::testing {
namespace {

class Tracking : public GisServicesTest {
 protected:
  // The workspace in log/, the input-layers layer in check/, as a run writes them.
  void start_workspace() { gis::gisWriteWorkspace(0, "run1", path("log/run1"), path("check/run1")); }
  std::vector<std::string> body(const std::string& file, std::size_t head) {
    auto lines = read_lines(dir_ / file);
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(head, lines.size())), lines.end()};
  }
  int ref(int id) { return gis::gis_layer_table()[id].input_layer_ref; }
};

constexpr std::size_t kWorHead = 4;
constexpr std::size_t kInputMifHead = 9;

TEST_F(Tracking, SameFileUnderOtherSpellingsIsOneEntry) {
  write_text(dir_ / "gis/Roads.mif", "");
  write_text(dir_ / "gis/Roads.mid", "");
  start_workspace();
  gis::track_opened_layer(1, path("gis/Roads.mif"), false);
  gis::track_opened_layer(2, path("GIS/ROADS.MIF"), false);
  const std::string quoted = std::string(1, '"').append(path("gis/Roads.mid")).append(1, '"');
  gis::track_opened_layer(3, quoted, false);
  gis::gisCloseWorkspace(0);

  EXPECT_EQ(gis::tracked_layer_list().count, 1);
  EXPECT_EQ(ref(1), 1);
  EXPECT_EQ(ref(2), 1);
  EXPECT_EQ(ref(3), 1);
  EXPECT_EQ(body("log/run1.wor", kWorHead),
            std::vector<std::string>{"! .mif/.mid Layer with no .tab Layer \"../gis/Roads.mif\""});
  EXPECT_EQ(body("check/run1_input_layers.mif", kInputMifHead), std::vector<std::string>{"none"});
  EXPECT_EQ(read_lines(dir_ / "check/run1_input_layers.mid"),
            std::vector<std::string>{"    1,    1, \"" + path("gis/Roads") + ".mif\""});
}

TEST_F(Tracking, EntryWhoseStateIsPositiveGivesNegativeReferences) {
  bool stored = false;
  const int k = gis::add_tracked_layer(path("gis/zpts"), gis::kTrackedRecorded, stored);
  ASSERT_TRUE(stored);
  gis::track_opened_layer(4, path("gis/zpts.shp"), false);
  EXPECT_EQ(ref(4), -k);

  gis::track_opened_layer(5, path("gis/other.mif"), false);
  EXPECT_EQ(ref(5), 2);
  EXPECT_EQ(gis::tracked_layer_list().states[2], gis::kTrackedNewInput);
}

TEST_F(Tracking, OutputLayersAreListedButNotWritten) {
  start_workspace();
  gis::track_opened_layer(1, path("check/run1_zpt_check.shp"), true);
  gis::gisCloseWorkspace(0);
  EXPECT_EQ(ref(1), 1);
  EXPECT_EQ(gis::tracked_layer_list().states[1], gis::kTrackedNewOutput);
  EXPECT_TRUE(body("log/run1.wor", kWorHead).empty());
  EXPECT_TRUE(read_lines(dir_ / "check/run1_input_layers.mid").empty());
}

struct WorCase {
  const char* name;
  const char* opened;        // the layer's file, under the test folder
  const char* beside;        // a file created next to it ("" none)
  bool relative;
  const char* expected;      // @ stands for the test folder
};

class WorLines : public Tracking, public ::testing::WithParamInterface<WorCase> {};

TEST_P(WorLines, LineNamesTheTableOrTheLayerFile) {
  const WorCase& c = GetParam();
  write_text(dir_ / c.opened, "");
  if (*c.beside) write_text(dir_ / c.beside, "");
  gis::workspace_files().relative_paths = c.relative;
  start_workspace();
  gis::track_opened_layer(1, path(c.opened), false);
  gis::gisCloseWorkspace(0);
  std::string expected = c.expected;
  if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir_.string());
  EXPECT_EQ(body("log/run1.wor", kWorHead), std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Tracking, WorLines,
    ::testing::Values(
        WorCase{"MifWithTable", "gis/a.mif", "gis/a.tab", true, "Open Table \"../gis/a.tab\""},
        WorCase{"MidWithTableOfOtherCase", "gis/b.MID", "gis/b.TAB", true, "Open Table \"../gis/b.tab\""},
        WorCase{"MifWithoutTable", "gis/c.mif", "", true,
                "! .mif/.mid Layer with no .tab Layer \"../gis/c.mif\""},
        WorCase{"Shapefile", "gis/d.SHP", "gis/d.tab", true, "! Non-MapInfo .tab Layer \"../gis/d.shp\""},
        WorCase{"AbsolutePaths", "gis/e.mif", "gis/e.tab", false, "Open Table \"@/gis/e.tab\""},
        WorCase{"LayerBesideTheWorkspace", "log/f.mif", "", true,
                "! .mif/.mid Layer with no .tab Layer \"f.mif\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tracking, BeyondTheCapacityWarnsAndRefersToTheLastEntry) {
  start_workspace();
  bool stored = false;
  for (int k = 1; k < gis::kMaxTrackedLayers; ++k)
    ASSERT_EQ(gis::add_tracked_layer("layer" + std::to_string(k), gis::kTrackedNewInput, stored), k);
  clear_output();

  gis::track_opened_layer(7, path("gis/one_too_many.mif"), false);
  gis::track_opened_layer(8, path("gis/two_too_many.mif"), false);
  gis::gisCloseWorkspace(0);

  const std::string warning =
      "WARNING 0317 - Exceeded limit of input GIS layers that can be tracked (layer referencing may not be complete).";
  const std::string console = out();
  const auto first = console.find(warning);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(console.find(warning, first + 1), std::string::npos);
  EXPECT_EQ(gis::tracked_layer_list().count, gis::kMaxTrackedLayers);
  EXPECT_TRUE(gis::tracked_layer_list().names[gis::kMaxTrackedLayers].empty());
  EXPECT_EQ(ref(7), gis::kMaxTrackedLayers);
  EXPECT_EQ(ref(8), gis::kMaxTrackedLayers);
  // Rows still name the files; the workspace cannot open what it does not list.
  EXPECT_TRUE(body("log/run1.wor", kWorHead).empty());
  EXPECT_EQ(read_lines(dir_ / "check/run1_input_layers.mid"),
            (std::vector<std::string>{" 1000,    7, \"" + path("gis/one_too_many") + ".mif\"",
                                      " 1000,    8, \"" + path("gis/two_too_many") + ".mif\""}));
}

TEST_F(Tracking, OpeningALayerRecordsIt) {
  start_workspace();
  int id = open_roads_input();
  ASSERT_GT(id, 0);
  EXPECT_EQ(ref(id), 1);
  gis::gisCloseLayer(id);
  gis::gisCloseWorkspace(0);
  EXPECT_EQ(read_lines(dir_ / "check/run1_input_layers.mid"),
            std::vector<std::string>{"    1,    1, \"" + path("roads") + ".mif\""});
}

// An input named from the run's working folder whose cache is newer: both the input's line
// and the cache's name their files from the workspace's folder, as every other line does.
TEST_F(Tracking, ACachedInputNamedFromTheWorkingFolderIsNamedFromTheWorkspace) {
  write_text(dir_ / "gis/dem.asc", "ncols 1\n");
  write_text(dir_ / "gis/xf/dem.asc.xf8", std::string(64, 'x'));
  fs::last_write_time(dir_ / "gis/dem.asc", fs::last_write_time(dir_ / "gis/xf/dem.asc.xf8") - std::chrono::hours(1));
  start_workspace();
  {
    const WorkingFolder here(dir_);
    std::string cache;
    ASSERT_TRUE(gis::gisTrackInputLayer(0, "gis/dem.asc", cache, ".xf8", "", true));
  }
  gis::gisCloseWorkspace(0);
  EXPECT_EQ(body("log/run1.wor", kWorHead),
            (std::vector<std::string>{"! Non-MapInfo .tab Layer \"../gis/dem.asc\"",
                                      "! XF File with associated GIS Layer \"../gis/xf/dem.asc.xf8\""}));
}

}  // namespace
}  // namespace kivran::testing
