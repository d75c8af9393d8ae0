// The 1d_ta layers read by the table-link reader: counted, then read into numbered entries
// across two layers; nodal-area points snapped to nodes or left for later; bridge and
// cross-section lines told apart; sections read at once for interpolation and drawn on the
// xsl check layer, which ogrinfo reads back.

#include <string>
#include <vector>

#include "gis/gis_close.h"
#include "gis_objects/check_layers.h"
#include "mif_layer.h"
#include "network_reader/table_links.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

void no_xs(const sh::TaObject&, sh::TaTable&, std::string_view, bool&) {}
void no_check(const sh::TaObject&, const sh::TaTable&, std::string_view, bool&) {}

const std::vector<std::string> kTaColumns = {
    "Source Char(50)",   "Type Char(2)",      "Flags Char(8)",     "Column_1 Char(20)", "Column_2 Char(20)",
    "Column_3 Char(20)", "Column_4 Char(20)", "Column_5 Char(20)", "Column_6 Char(20)", "Z_Increment Float",
    "Z_Maximum Float",   "Skew Float"};

class TableLinks : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    sh::ta_section_services().process_xs = &no_xs;
    sh::ta_section_services().check_conveyance = &no_check;
    write(dir_ / "tables" / "cs.csv", "Z,W\n0,2\n1,4\n");
    write(dir_ / "tables" / "bg.csv", "Z,pBlockage\n0,0\n1,0.2\n2,0.5\n");
    write(dir_ / "tables" / "na.csv", "Z,A\n0,10\n1,20\n2,40\n3,80\n");
    // Layer 1: an NA point on node N1, a cross-section line, a bridge line typed in lower case.
    write_mif_layer(dir_ / "gis" / "1d_ta_a.mif", kTaColumns,
                    {{MifObject::point, {{10, 5}}, "\"..\\tables\\na.csv\",\"NA\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,0"},
                     {MifObject::line, {{0, 0}, {0, 10}}, "\"../tables/cs.csv\",\"CS\",\"\",\"Z\",\"W\",\"\",\"\",\"\",\"\",0,0,0"},
                     {MifObject::text, {{3, 3}}, "\"x\",\"CS\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,0"},
                     {MifObject::pline, {{5, 0}, {5, 5}, {5, 10}}, "../tables/bg.csv,bg,,,,,,,,0,0,0"}});
    // Layer 2: an NA point away from every node and a second cross-section line.
    write_mif_layer(dir_ / "gis" / "1d_ta_b.mif", kTaColumns,
                    {{MifObject::point, {{50, 50}}, "\"../tables/na.csv\",\"NA\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,0"},
                     {MifObject::line, {{20, 0}, {20, 10}}, "\"../tables/cs.csv\",\"XZ\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,0"}});
  }
  std::string layer(const std::string& name) { return path("gis/" + name + ".mif"); }
  nr::TableLinkCall call(bool counting, nr::TableLinkCounts* counts = nullptr) {
    nr::TableLinkCall c;
    c.counting = counting;
    c.counts = counts;
    c.node_x = {10};
    c.node_y = {5};
    c.node_ids = {"N1"};
    return c;
  }
};

TEST_F(TableLinks, CountedThenReadIntoNumberedEntriesAcrossLayers) {
  nr::TableLinkCounts counts;
  bool error = false;
  for (const char* name : {"1d_ta_a", "1d_ta_b"}) {
    nr::TableLinkCall c = call(true, &counts);
    c.file = layer(name);
    nr::read_table_links(c, error);
  }
  std::string o = out();
  EXPECT_NE(o.find("Found     3 new cross-section, nodal area and/or bridge objects.  Total found:     3"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Found     2 new cross-section, nodal area and/or bridge objects.  Total found:     5"),
            std::string::npos);
  EXPECT_EQ(counts.objects, 5);
  EXPECT_EQ(counts.max_vertices, 3);
  EXPECT_EQ(counts.max_section_rows, 2);
  EXPECT_EQ(counts.max_bridge_rows, 3);
  EXPECT_EQ(counts.max_na_rows, 4);
  EXPECT_TRUE(nr::table_links().entries.empty());  // counting stores nothing

  nr::table_links().total = counts.objects;
  for (int k = 1; k <= 2; ++k) {
    nr::TableLinkCall c = call(false);
    c.file = layer(k == 1 ? "1d_ta_a" : "1d_ta_b");
    c.layer_number = k;
    nr::read_table_links(c, error);
  }
  EXPECT_FALSE(error);
  o = out();
  EXPECT_NE(o.find(" Read JOLDA cross-section, nodal area and/or bridge objects     1 to     3 of     5."),
            std::string::npos)
      << o;
  EXPECT_NE(o.find(" Read JOLDA cross-section, nodal area and/or bridge objects     4 to     5 of     5."),
            std::string::npos);
  const nr::TableLinks& t = nr::table_links();
  ASSERT_EQ(t.count(), 5);
  const std::vector<std::int32_t> links{1, nr::kCrossSectionLine, nr::kBridgeLine, 0, nr::kCrossSectionLine};
  const std::vector<std::int32_t> layers{1, 1, 1, 2, 2}, vertices{0, 2, 3, 0, 2};
  for (std::int32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(t.entry(k).link, links[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(t.entry(k).layer, layers[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(t.entry(k).vertex_count, vertices[static_cast<std::size_t>(k - 1)]) << k;
  }
  // The Source is read without its quotes and taken from the layer's folder.
  EXPECT_EQ(t.entry(2).source_as_read, "../tables/cs.csv");
  EXPECT_EQ(t.entry(2).source, path("tables/cs.csv"));
  EXPECT_EQ(t.entry(3).attributes, "bg,,,,,,,,0,0,0");
  EXPECT_EQ(t.entry(3).x, (std::vector<double>{5, 5, 5}));
  EXPECT_EQ(t.entry(4).location_x(), 50.0);
  // Without interpolation no table is read.
  EXPECT_FALSE(t.entry(2).table_read);
}

struct UnsnappedCase {
  bool create_nodes;
  std::int32_t link;
  bool error;
};
class UnsnappedNaPoint : public TableLinks, public ::testing::WithParamInterface<UnsnappedCase> {};

TEST_P(UnsnappedNaPoint, IsLeftForLaterOnlyWhenNodesAreCreated) {
  nr::TableLinkCall c = call(false);
  c.file = layer("1d_ta_b");
  c.create_nodes = GetParam().create_nodes;
  bool error = false;
  nr::read_table_links(c, error);
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(nr::table_links().entry(1).link, GetParam().link);
  const std::string text = "ERROR 1232 - Could not find any node snapped to NA point at 50";
  EXPECT_EQ(out().find(text) != std::string::npos, GetParam().error) << out();
  const std::string m = messages_layer();
  if (!m.empty() && GetParam().error) {
    EXPECT_NE(m.find("Message (String) = ERROR 1232"), std::string::npos) << m;
  }
}
INSTANTIATE_TEST_SUITE_P(CreateNode, UnsnappedNaPoint,
                         ::testing::Values(UnsnappedCase{true, 0, false}, UnsnappedCase{false, -1, true}));

TEST_F(TableLinks, InterpolatedSectionsAreReadAndDrawnOnTheXslLayer) {
  int xsl = 0;
  gis_objects::write_files("xsl", path("check/model"), "_check", "L", ".mif", 0, xsl);
  nr::TableLinkCall c = call(false);
  c.file = layer("1d_ta_a");
  c.layer_number = 1;
  c.interpolate_sections = true;
  c.xsl_layer = xsl;
  bool error = false;
  nr::read_table_links(c, error);
  gis::gisCloseLayer(xsl);
  EXPECT_FALSE(error);
  const nr::TableLink& cs = nr::table_links().entry(2);
  ASSERT_TRUE(cs.table_read);
  EXPECT_EQ(cs.table.rows, 2);
  EXPECT_EQ(cs.bank_tops[0], real(1));
  // The bridge line and the point are not sections.
  EXPECT_FALSE(nr::table_links().entry(3).table_read);
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string o = program_output("ogrinfo -ro -al -q -geom=YES '" + path("check/model_xsl_check.mif") + "' 2>&1");
  // One feature: the cross-section line, its table's bed, top, depth and top row, its n.
  EXPECT_EQ(o.find("OGRFeature(model_xsl_check):2"), std::string::npos) << o;
  for (const std::string field :
       {"ID (String) = XS00002", "Manning_n (Real) = -1", "Elev_at_Bed (Real) = 0", "Elev_at_Top (Real) = 1",
        "Depth (Real) = 1", "Top_Flow_Width (Real) = 4", "Top_Storage_Width (Real) = 4", "Top_Flow_Area (Real) = 3.001",
        "Top_Wet_Perimeter (Real) = 4.8284", "Source_File (String) = ../tables/cs.csv",
        "Attributes (String) = \"CS\",\"\",\"Z\",\"W\"", "LINESTRING (0 0,0 10)"})
    EXPECT_NE(o.find(field), std::string::npos) << field << "\n" << o;
  EXPECT_NE(o.find("Source_Layer (String) = " + layer("1d_ta_a")), std::string::npos) << o;
}

TEST_F(TableLinks, ARecordWithoutACommaEndsTheRun) {
  write_mif_layer(dir_ / "gis" / "1d_ta_c.mif", {"Source Char(50)"}, {{MifObject::line, {{0, 0}, {1, 1}}, "\"cs.csv\""}});
  nr::TableLinkCall c = call(false);
  c.file = layer("1d_ta_c");
  bool error = false;
  const std::string o = ends([&] { nr::read_table_links(c, error); });
  EXPECT_NE(o.find("ERROR 1231 - 1d_ta_ .mid data inconsistent (no comma found)."), std::string::npos) << o;
}

}  // namespace
}  // namespace kivran::testing
