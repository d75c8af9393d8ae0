// The services the layer routines offer the rest of the GIS module: the hooks for the
// input-layer list and the QGIS project, attribute definitions, large records, a region's
// centre clause, and the save-date check of input MapInfo layers.

#include <filesystem>

#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

using gis::GisObject;

// One call to the QGIS writer hook. record_qgs fills it by position, so the fields must stay in
// the order of the hook's arguments.
struct HookCall {
  int id;
  int kind;
  bool input;
};
// The recorders are free functions with no state of their own, so what they collect lives here and
// SetUp empties it before a test.
std::vector<HookCall> g_qgs_calls;
std::vector<std::pair<int, bool>> g_tracked;

void record_qgs(int id, int kind, bool input) { g_qgs_calls.push_back({id, kind, input}); }
void record_track(int id, std::string_view, bool output) { g_tracked.emplace_back(id, output); }

class LayerServices : public GisTest {
 protected:
  // Setting a hook returns the one it replaces. Both are kept so that TearDown can put them back;
  // without that, later tests in the same process would go on writing into these vectors.
  void SetUp() override {
    GisTest::SetUp();
    g_qgs_calls.clear();
    g_tracked.clear();
    previous_qgs_ = gis::set_qgs_layer_writer(&record_qgs);
    previous_tracker_ = gis::set_input_layer_tracker(&record_track);
  }
  void TearDown() override {
    gis::set_qgs_layer_writer(previous_qgs_);
    gis::set_input_layer_tracker(previous_tracker_);
    GisTest::TearDown();
  }
  gis::QgsLayerWriter previous_qgs_ = nullptr;
  gis::InputLayerTracker previous_tracker_ = nullptr;
};

TEST_F(LayerServices, LayersAreTrackedAndEnterTheProjectAtTheirFirstObject) {
  int out = gis::OpenGIS(path("o.shp"), "PR", "O ", false);
  gis::gis_field_schema().add("A", "Integer");
  gis::gisWriteHeader(out);
  set_coords({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
  write_object(out, make_object(&GisObject::is_region), "1");
  set_coords({{2, 2}});
  write_object(out, make_object(&GisObject::is_point), "2");
  gis::gisCloseLayer(out);
  ASSERT_EQ(g_qgs_calls.size(), 1u);  // once, at the first object written
  EXPECT_EQ(g_qgs_calls[0].kind, 5);
  EXPECT_FALSE(g_qgs_calls[0].input);

  int in = gis::OpenGIS(path("o.shp"), "R", "I ", false);
  gis::gisReadHeader(in);
  GisObject obj;
  std::vector<double> x(10), y(10);
  int n;
  double xc, yc, a, l;
  gis::gisObjectType(in, obj);
  gis::gisReadObject(in, obj, x, y, 10, n, xc, yc, a, l, true);
  // Opening the input layer and reading its header added no call; reading the first object takes
  // the count from 1 to 2.
  ASSERT_EQ(g_qgs_calls.size(), 2u);
  EXPECT_EQ(g_qgs_calls[1].id, in);
  EXPECT_TRUE(g_qgs_calls[1].input);
  // Both opens got id 1, because the output layer was closed before the input was opened and its
  // id was free again. The flag is true for the output.
  EXPECT_EQ(g_tracked, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
}

TEST_F(LayerServices, AttributeDefinitionsOfAMapInfoLayer) {
  write_text(path("a.mif"), "Version 300\nColumns 2\n  Name Char(20)\n  Z Float\nData\n");
  write_text(path("a.mid"), "");
  int id = gis::OpenGIS(path("a.mif"), "", "I ", false);
  int count = 0;
  // Leaves the reader at the first column line and returns the number from the Columns line, here
  // 2.
  ASSERT_TRUE(gis::gisGotoBeginningOfAttributes(id, count));
  EXPECT_EQ(count, 2);
  gis::gisReadAttributeDefinition(id);
  EXPECT_EQ(gis::gis_attribute_definition().name, "Name");
  EXPECT_EQ(gis::gis_attribute_definition().type, "Char(20)");
  gis::gisReadAttributeDefinition(id);
  EXPECT_EQ(gis::gis_attribute_definition().name, "Z");
  // The reader does not stop at the column count: a third read takes the "Data" line without
  // complaint, and the fourth finds the file at its end.
  gis::gisReadAttributeDefinition(id);  // the "Data" line
  EXPECT_NE(fatal([&] { gis::gisReadAttributeDefinition(id); }).find("ERROR 0316"), std::string::npos);
}

TEST_F(LayerServices, LargeRecordsReachBothFormats) {
  const std::string big(3000, 'x');
  for (const char* file : {"big.mif", "big.shp"}) {
    // The schema is shared by both passes. Without the reset the .shp layer would get a second
    // Text column.
    gis::gis_field_schema().reset();
    gis::gis_field_schema().add("Text", "Char", 254);
    int id = gis::OpenGIS(path(file), "P", "O ", false);
    gis::gisWriteHeader(id);
    set_coords({{1, 1}});
    GisObject obj = make_object(&GisObject::is_point);
    gis::gisWriteObject(id, obj);
    gis::gis_record_text_large() = "\"" + big + "\"";
    gis::gisWriteRecordLarge(id, obj);
    gis::gisCloseLayer(id);
  }
  // 3000 characters and the two quotes, uncut: the .mid takes the record text as it stands,
  // whatever the field width.
  EXPECT_EQ(read_lines(path("big.mid")).at(0).size(), 3002u);
  const std::string dbf = bytes_of(path("big_P.dbf"));
  // Records start at byte 65: a 32-byte file header, one 32-byte field descriptor and the
  // terminator. The leading blank is the record's deletion flag.
  EXPECT_EQ(dbf.substr(65, 255), " " + std::string(254, 'x'));  // cut to the field width
}

TEST_F(LayerServices, RegionCentreClauseIsHonoured) {
  write_text(path("c.mif"),
             "Version 300\nColumns 1\n  A Integer\nData\n"
             "Region 1\n 5\n0 0\n4 0\n4 4\n0 4\n0 0\n    Pen (1,2,0)\n    Brush (2,3,0)\n    Center 1.5 2.5\n"
             "Point 9 9\n");
  write_text(path("c.mid"), "1\n2\n");
  int id = gis::OpenGIS(path("c.mif"), "", "I ", false);
  gis::gisReadHeader(id);
  GisObject obj;
  std::vector<double> x(10), y(10);
  int n;
  double xc = 0, yc = 0, a, l;
  ASSERT_TRUE(gis::gisObjectType(id, obj));
  gis::gisReadObject(id, obj, x, y, 10, n, xc, yc, a, l, true);
  // The middle of this square is (2, 2), so 1.5 and 2.5 can come from the Center clause but not
  // from the vertices.
  EXPECT_EQ(xc, 1.5);
  EXPECT_EQ(yc, 2.5);
  std::string rec;
  gis::gisReadRecord(id, obj, rec, 10);
  // The line that ended the look-ahead is the next object.
  ASSERT_TRUE(gis::gisObjectType(id, obj));
  EXPECT_TRUE(obj.is_point);
  gis::gisReadObject(id, obj, x, y, 10, n, xc, yc, a, l, true);
  EXPECT_EQ(x[0], 9.0);
}

TEST_F(LayerServices, InputSuffixIsCutToEightCharacters) {
  // An input set named with a long suffix: only its first eight characters count.
  write_text(path("t_ABCDEFGH.shp"), std::string(100, '\0'));
  write_text(path("t_ABCDEFGH.dbf"), "");
  // The set name is the stem, an underscore and the cut suffix: t.shp with ABCDEFGHIJ gives
  // t_ABCDEFGH.shp, the name written above.
  EXPECT_GT(gis::OpenGIS(path("t.shp"), "ABCDEFGHIJ", "I ", false), 0);
}

TEST_F(LayerServices, SaveDateCheckOfInputMapInfoLayers) {
  write_text(path("s.mif"), "Version 300\nColumns 1\n  A Integer\nData\n");
  write_text(path("s.mid"), "");
  write_text(path("s.tab"), "newer");
  // Taken from the .tab file's own time, as files written one after another may carry the same
  // stamp. The .mid then counts as an hour older.
  const auto old_time = std::filesystem::last_write_time(path("s.tab")) - std::chrono::hours(1);
  std::filesystem::last_write_time(path("s.mid"), old_time);
  auto& s = gis::gis_settings();
  s.mi_save_date_check = true;
  s.mi_save_date_extension = ".tab";
  s.mi_save_date_error = false;
  int id = gis::OpenGIS(path("s.mif"), "", "I ", false);
  // With the error setting off, the older file gives a warning and the layer still opens.
  EXPECT_GT(id, 0);
  EXPECT_NE(out().find("Checking save date is later than that of "), std::string::npos);
  EXPECT_NE(out().find("WARNING 0004"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
