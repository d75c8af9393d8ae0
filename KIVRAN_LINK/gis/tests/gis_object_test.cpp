// The object record, region compaction, the part check of the writer, and the .dbf
// record and header forms the writer builds from a schema and a record text.

#include "gis/dbf_writer.h"
#include "gis/gis_open.h"
#include "gis/mif_freeform.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

using gis::GisObject;

class GisObjectTest : public GisTest {};

// Flags, counts and the type name go back to their defaults, while coords_read survives. Of the
// part starts, ir[1] alone is reset; ir[2] keeps its 12, which does no harm because nr is back to
// 1.
TEST_F(GisObjectTest, InitialiseClearsTypesButKeepsCoordsRead) {
  GisObject o;
  o.is_region = true;
  o.spare = true;
  o.has_center = true;
  o.coords_read = true;
  o.n_sections = 4;
  o.nr = 3;
  o.ir[1] = 9;
  o.ir[2] = 12;
  o.type_name = "REGION";
  gis::gisInitialiseObject(o);
  EXPECT_FALSE(o.is_region || o.spare || o.has_center);
  EXPECT_TRUE(o.coords_read);
  EXPECT_EQ(o.n_sections, 1);
  EXPECT_EQ(o.nr, 1);
  EXPECT_EQ(o.ir[1], 1);
  EXPECT_EQ(o.ir[2], 12);
  EXPECT_EQ(o.type_name, "");
}

struct CompactCase {
  const char* name;
  // Read layout: the last vertex of each ring, counted from 1, with one separator vertex stored
  // after it. {4, 9} means vertices 1 to 4, separator 5, vertices 6 to 9, separator 10.
  std::vector<int> ir_in;
  int vertices_in;
  // Write layout: the first vertex of each ring once the separators are gone. {4, 9} becomes {1,
  // 5}.
  std::vector<int> ir_out;
  std::vector<int> kept;  // source vertex of each vertex after compaction
};

class Compact : public GisObjectTest, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(Compact, RegionReadLayoutToWriteLayout) {
  const CompactCase& c = GetParam();
  gis::GisCoords& g = gis::gis_coords();
  // Each vertex carries its own index as x and the negative as y, so the values left after
  // compaction tell where they came from. Slot 0 is not used.
  for (int k = 1; k <= c.vertices_in; ++k) {
    g.x[static_cast<std::size_t>(k)] = k;
    g.y[static_cast<std::size_t>(k)] = -k;
  }
  g.vertex_count = c.vertices_in;
  GisObject o;
  o.is_region = true;
  o.nr = static_cast<int>(c.ir_in.size());
  for (std::size_t k = 0; k < c.ir_in.size(); ++k) o.ir[k + 1] = c.ir_in[k];
  gis::gisCompactObjectParts(o);
  EXPECT_EQ(g.vertex_count, static_cast<int>(c.kept.size()));
  for (std::size_t k = 0; k < c.ir_out.size(); ++k) EXPECT_EQ(o.ir[k + 1], c.ir_out[k]);
  for (std::size_t k = 0; k < c.kept.size(); ++k) {
    EXPECT_EQ(g.x[k + 1], c.kept[k]);
    EXPECT_EQ(g.y[k + 1], -c.kept[k]);
  }
  // The slot behind the last kept vertex, and the one behind the last part start, must be zero so
  // that no old value is left there. With no parts this is slot 1: all seven vertices are dropped.
  EXPECT_EQ(g.x[c.kept.size() + 1], 0.0);
  EXPECT_EQ(o.ir[c.ir_out.size() + 1], 0);
  EXPECT_TRUE(o.is_region);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Compact,
    ::testing::Values(
        CompactCase{"TwoRings", {4, 9}, 10, {1, 5}, {1, 2, 3, 4, 6, 7, 8, 9}},
        CompactCase{"OneRing", {5}, 6, {1}, {1, 2, 3, 4, 5}},
        CompactCase{"ThreeRings", {5, 11, 15}, 16, {1, 6, 11}, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15}},
        CompactCase{"NoParts", {}, 7, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GisObjectTest, PartStartsMustRise) {
  int id = gis::OpenGIS(path("p.mif"), "", "O ", false);
  set_coords({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
  // The third part starts where the second does, which would leave the second part empty. The
  // check therefore stops at i = 3.
  GisObject o = make_object(&GisObject::is_pline_multiple, {1, 5, 5});
  const std::string text = fatal([&] { gis::gisWriteObject(id, o); });
  EXPECT_NE(text.find("Should not be here [gisO_%ir(i) <= gisO_%ir(i-1)]"), std::string::npos);
  EXPECT_NE(text.find("i           =    3"), std::string::npos);
  EXPECT_NE(text.find("gisO_%nr    =    3"), std::string::npos);
}

TEST_F(GisObjectTest, FreeformSplitting) {
  // Asks for up to ten items and gets seven, because the slash ends the list. A comma inside
  // quotes does not split, two commas in a row give an item without a value, a doubled apostrophe
  // stands for one, and 2*x gives x twice.
  auto items = gis::freeform_items("\"abc, def\" , 12.5,,7 'it''s' 2*x /ignored", 10);
  ASSERT_FALSE(items.malformed);
  ASSERT_EQ(items.items.size(), 7u);
  EXPECT_EQ(*items.items[0], "abc, def");
  EXPECT_EQ(*items.items[1], "12.5");
  EXPECT_FALSE(items.items[2].has_value());
  EXPECT_EQ(*items.items[3], "7");
  EXPECT_EQ(*items.items[4], "it's");
  EXPECT_EQ(*items.items[5], "x");
  EXPECT_EQ(*items.items[6], "x");
  EXPECT_TRUE(gis::freeform_items("\"open", 3).malformed);
}

struct RecordCase {
  const char* name;
  const char* text;
  // The expected record, beginning with the blank deletion flag.
  std::string bytes;
};

class DbfRecord : public GisObjectTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(DbfRecord, FieldsAreCutAndJustified) {
  // Filled by hand, without a layer or file. Fields count from 1, so index 0 stays unused.
  gis::DbfFileGroup t;
  t.n_fields = 3;
  t.width[1] = 10;
  t.type[1] = 'C';
  t.width[2] = 16;
  t.type[2] = 'N';
  t.width[3] = 8;
  t.type[3] = 'N';
  gis::FreeformItems f = gis::freeform_items(GetParam().text, 3);
  std::vector<std::string> values;
  // An item without a value becomes an empty string, which the record writer turns into a blank
  // field.
  for (const auto& i : f.items) values.push_back(i ? *i : "");
  EXPECT_EQ(gis::dbf_record_bytes(t, values), GetParam().bytes);
}

// Character fields are filled from the left and numeric ones from the right: 12.5 in 16 places has
// 12 blanks before it. Values that are too long lose their end, numbers too, so 123456789 in 8
// places becomes 12345678.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbfRecord,
    ::testing::Values(
        RecordCase{"QuotedCommaAndBlank", "\"abc, def\",12.5,7",
                   " abc, def  " + std::string(12, ' ') + "12.5" + std::string(7, ' ') + "7"},
        RecordCase{"TooLongValuesAreCut", "\"abcdefghijkl\",1,123456789",
                   " abcdefghij" + std::string(15, ' ') + "1" + "12345678"},
        RecordCase{"EmptyAndMissingFieldsAreBlank", "\"a\",,", " a         " + std::string(24, ' '),}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GisObjectTest, DbfHeaderFromSchema) {
  int id = gis::OpenGIS(path("h.shp"), "P", "O ", false);
  auto& s = gis::gis_field_schema();
  s.add("Type", "Char", 20);
  s.add("Label", "Char", 30);
  s.add("Comment", "Char", 250);
  s.add("Bed Level (m)", "Float");
  s.add("12345678901234", "Integer");
  s.add("(-)", "Logical");
  s.add("D", "decimal", 12);
  gis::gisWriteHeader(id);
  const gis::DbfFileGroup& t = gis::gis_layer_table()[id].dbf[1];
  // The sum of the seven widths, 337, without the deletion flag.
  EXPECT_EQ(t.record_length, 20 + 30 + 250 + 16 + 8 + 1 + 12);
  // Blanks and brackets are removed from a name, then it is cut to ten characters. If nothing is
  // left, as with "(-)", it becomes X.
  EXPECT_EQ(t.name[4], "BedLevelm");
  EXPECT_EQ(t.name[5], "1234567890");
  EXPECT_EQ(t.name[6], "X");
  EXPECT_EQ(t.type[4], 'N');
  EXPECT_EQ(t.decimals[4], 5);
  EXPECT_EQ(t.width[5], 8);
  EXPECT_EQ(t.type[6], 'C');
  EXPECT_EQ(t.width[6], 1);
  gis::gisCloseLayer(id);
  const std::string dbf = bytes_of(path("h_P.dbf"));
  // Header length, low byte first: 32 bytes for the file, 32 for each of the seven fields and 1
  // for the terminator, 257 in all.
  EXPECT_EQ(std::uint8_t(dbf[8]) | (std::uint8_t(dbf[9]) << 8), 32 * 7 + 33);
  // The length in the file counts the deletion flag, hence 337 + 1.
  EXPECT_EQ(std::uint8_t(dbf[10]) | (std::uint8_t(dbf[11]) << 8), 338);
  // The fourth descriptor starts at byte 128. Its name takes 11 bytes, filled up with nulls.
  EXPECT_EQ(dbf.substr(32 + 32 * 3, 11), std::string("BedLevelm\0\0", 11));
  EXPECT_EQ(dbf[32 + 32 * 3 + 11], 'N');
  // The width is one unsigned byte. Without the cast, 250 would read as negative where char is
  // signed.
  EXPECT_EQ(std::uint8_t(dbf[32 + 32 * 2 + 16]), 250);
}

struct SchemaFault {
  const char* name;
  int columns;
  const char* type;
  int width;
  // A part of the expected text is enough, as it is searched for in the output.
  const char* message;
};

class DbfSchemaFaults : public GisObjectTest, public ::testing::WithParamInterface<SchemaFault> {};

// The layer opens without trouble; the schema is not checked until the header is written.
TEST_P(DbfSchemaFaults, EndTheRun) {
  const SchemaFault& c = GetParam();
  int id = gis::OpenGIS(path("f.shp"), "P", "O ", false);
  for (int k = 0; k < c.columns; ++k) gis::gis_field_schema().add("C" + std::to_string(k), c.type, c.width);
  EXPECT_NE(fatal([&] { gis::gisWriteHeader(id); }).find(c.message), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbfSchemaFaults,
    ::testing::Values(
        SchemaFault{"CharWidthZero", 1, "Char", 0,
                    "ERROR 0412 - dbf field length of 0 is outside allowable range of 1 to 255 when writing dbf file."},
        SchemaFault{"CharWidth300", 1, "Char", 300, "ERROR 0412 - dbf field length of 300"},
        SchemaFault{"TooManyColumns", 256, "Integer", 0, "ERROR 0411"},
        SchemaFault{"NoColumns", 0, "Integer", 0, "ERROR 0319 - No attributes specified when writing .dbf file."},
        SchemaFault{"UnknownType", 1, "Date", 0, "Should not be here [Unrecognised DBF field]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GisObjectTest, WidthsOutsideTheByteRangeAreRefused) {
  int v = 255;
  // The value goes into a signed type of the same size, so 255 has the bits of -1 in one byte, as
  // 65535 has in two. Values up to 127 come back unchanged, and 256 no longer fits and ends the
  // run.
  EXPECT_EQ(gis::i1u(v), -1);
  v = 65535;
  EXPECT_EQ(gis::i2u(v), -1);
  v = 12;
  EXPECT_EQ(gis::i1u(v), 12);
  EXPECT_NE(fatal([&] { int w = 256; gis::i1u(w); }).find("Should not be here [i1u: i4 outside range]"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
