// Shapefile layers written and read back: header fields and record counts byte for byte,
// the outside reader's view, our readers with and without the index, deleted records and
// null shapes, and malformed files that must end with a numbered error.

#include <filesystem>

#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

using gis::GisObject;
namespace fs = std::filesystem;

// One file name stands for a family of sets: writing out.shp with the letters P, L and R gives
// out_P, out_L and out_R, each with a .shp, a .shx and a .dbf. Tests write with write_sample or
// write_object, may damage bytes with patch, and read one set back with read_all.
class ShpLayer : public GisTest {
 protected:
  // The field schema is shared state, so it is emptied before the three fields are added. It has
  // to be filled before gisWriteHeader, which lays out the .dbf from it: widths 20, 16 and 8.
  void schema() {
    auto& s = gis::gis_field_schema();
    s.reset();
    s.add("Name", "Char", 20);
    s.add("Value", "Float");
    s.add("Code", "Integer");
  }

  // Points (one of them a text object), a two-part line and two regions, one with a hole.
  void write_sample(const std::string& file) {
    int id = gis::OpenGIS(file, "PLR", "O ", false);
    ASSERT_EQ(id, 1);
    schema();
    gis::gisWriteHeader(id);
    // The coordinates go into a shared buffer that the next object written takes its vertices
    // from, so they are set before each write.
    set_coords({{1, 2}});
    write_object(id, make_object(&GisObject::is_point), "\"pt1\",1.5,7");
    set_coords({{3, 4}});
    write_object(id, make_object(&GisObject::is_point), "\"pt2\",2,8");
    set_coords({{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}});
    // The list holds the first vertex of each section, counted from 1: vertices 1 to 3 form one
    // part and 4 to 6 the other. The comma inside the quoted name checks that the record is not
    // split there.
    write_object(id, make_object(&GisObject::is_pline_multiple, {1, 4}), "\"line, two\",2.25,9");
    // Vertices 1 to 5 are the closed outer ring, clockwise; 6 to 10 are the hole, which runs the
    // other way.
    set_coords({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}, {20, 20}, {40, 20}, {40, 40}, {20, 40}, {20, 20}});
    write_object(id, make_object(&GisObject::is_region, {1, 6}), "\"reg1\",3,10");
    set_coords({{200, 200}, {200, 300}, {300, 300}, {300, 200}, {200, 200}});
    write_object(id, make_object(&GisObject::is_region), rec("reg2", "4", "11"));
    set_coords({{5, 6}, {5, 6}, {7, 8}});
    // Written step by step, without write_object, because gisWriteObject changes the object's type
    // flags in place and the test has to see them before the record goes out. The stored point is
    // (5,6); the third vertex (7,8) is dropped.
    GisObject text = make_object(&GisObject::is_text);
    gis::gisWriteObject(id, text);
    EXPECT_TRUE(text.is_point);  // a text object is stored as a point
    EXPECT_FALSE(text.is_text);
    gis::gis_record_text() = rec("txt", "0", "12");
    gis::gisWriteRecord(id, text);
    // Closing puts the final lengths, record counts and extents into the headers, so the files are
    // complete only after this call.
    gis::gisCloseLayer(id);
  }

  // One section as read. For an object with several sections, only the last entry carries the
  // record.
  struct Obj {
    std::string type;
    std::vector<double> xy;
    std::vector<int> ir;
    std::string record;
    bool has_record;
  };

  // Reads a set the way a caller must: type first, then the sections, then the record, for each
  // object in turn. A set that cannot be opened fails the check and gives an empty list.
  std::vector<Obj> read_all(const std::string& file, const std::string& suffix) {
    std::vector<Obj> got;
    int id = gis::OpenGIS(file, suffix, "I ", false);
    EXPECT_GT(id, 0);
    if (id == 0) return got;
    gis::gisReadHeader(id);
    std::vector<double> x(100), y(100);
    GisObject obj;
    while (!gis::gis_layer_table()[id].end_of_data && gis::gisObjectType(id, obj)) {
      // A null shape still gets one pass, so it leaves an entry in the list that its record can be
      // attached to.
      for (int s = 1; s <= std::max(obj.n_sections, obj.is_none ? 1 : 0); ++s) {
        int n = 0;
        double xc, yc, a, l;
        gis::gisReadObject(id, obj, x, y, 100, n, xc, yc, a, l, true);
        Obj o{obj.type_name, {}, {}, {}, false};
        // Vertices fill x and y from index 0, whereas the ring ends in obj.ir are read from index
        // 1.
        for (int k = 0; k < n && !obj.is_none; ++k) {
          o.xy.push_back(x[static_cast<std::size_t>(k)]);
          o.xy.push_back(y[static_cast<std::size_t>(k)]);
        }
        if (obj.is_region)
          for (int k = 1; k <= obj.nr; ++k) o.ir.push_back(obj.ir[static_cast<std::size_t>(k)]);
        got.push_back(o);
      }
      std::string rec;
      // For the two-part line this fills got[1] and leaves the record of got[0] empty.
      got.back().has_record = gis::gisReadRecord(id, obj, rec, 1000);
      got.back().record = rec;
    }
    gis::gisCloseLayer(id);
    return got;
  }

  // Overwrites bytes in place. The file keeps its length as long as the patch ends inside it, so
  // later offsets stay valid.
  void patch(const std::string& file, std::size_t at, const std::string& bytes) {
    std::string b = read_text(file);
    b.replace(at, bytes.size(), bytes);
    write_text(file, b);
  }
  // A record as the reader gives it: numeric fields keep the blanks they are padded with.
  static std::string rec(const std::string& name, const std::string& value, const std::string& code) {
    // rec("pt1", "1.5", "7") puts 13 blanks before 1.5 and 7 before 7. Texts longer than 16 or 8
    // characters must not be passed: the unsigned subtraction would wrap round.
    return "\"" + name + "\"," + std::string(16 - value.size(), ' ') + value + "," +
           std::string(8 - code.size(), ' ') + code;
  }
  static std::string be32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
  }
  // The shifts work on an unsigned copy, so negative values keep their bit pattern: -5 becomes FB
  // FF FF FF.
  static std::string le32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  }
};

struct HeaderExpect {
  const char* set;
  int shape_type;
  int shp_words;  // file length of the .shp in 16-bit words
  int records;
  // In file order: lowest x, lowest y, highest x, highest y.
  double box[4];
};

TEST_F(ShpLayer, HeadersAndRecordCountsAreFinalByteForByte) {
  write_sample(path("out.shp"));
  // Lengths in words: 50 for the header, then 4 for each record header plus the content. A point
  // has 20 bytes of content, so 14 words in all. The line has 44 fixed bytes, 2 part starts and 6
  // points: 44 + 8 + 96 = 148 bytes, or 74 words. The regions come to 106 + 4 and 64 + 4.
  const HeaderExpect sets[] = {
      {"P", 1, 50 + 3 * 14, 3, {1, 2, 5, 6}},
      {"L", 3, 50 + 74 + 4, 1, {0, 0, 30, 30}},
      {"R", 5, 50 + 110 + 68, 2, {0, 0, 300, 300}},
  };
  for (const auto& e : sets) {
    SCOPED_TRACE(e.set);
    const std::string shp = bytes_of(path(std::string("out_") + e.set + ".shp"));
    const std::string shx = bytes_of(path(std::string("out_") + e.set + ".shx"));
    const std::string dbf = bytes_of(path(std::string("out_") + e.set + ".dbf"));
    // Both files open with the same 100 bytes, apart from the length at byte 24, which is checked
    // separately below.
    for (const std::string* h : {&shp, &shx}) {
      EXPECT_EQ(be32_at(*h, 0), 9994);
      EXPECT_EQ(le32_at(*h, 28), 1000);
      EXPECT_EQ(le32_at(*h, 32), e.shape_type);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(le64f_at(*h, 36 + 8 * static_cast<std::size_t>(i)), e.box[i]);
      // The Z and M ranges, unused by these plain 2D types.
      for (std::size_t at = 68; at < 100; ++at) EXPECT_EQ((*h)[at], '\0');
    }
    EXPECT_EQ(be32_at(shp, 24), e.shp_words);
    EXPECT_EQ(shp.size(), 2u * static_cast<std::size_t>(e.shp_words));
    // An index entry is 8 bytes, offset and length, hence 4 words a record.
    EXPECT_EQ(be32_at(shx, 24), 50 + 4 * e.records);
    EXPECT_EQ(shx.size(), 100u + 8u * static_cast<std::size_t>(e.records));
    // The index entries point at the records and carry their lengths.
    int offset = 50;
    for (int r = 0; r < e.records; ++r) {
      const std::size_t at = 100 + 8 * static_cast<std::size_t>(r);
      EXPECT_EQ(be32_at(shx, at), offset);
      EXPECT_EQ(be32_at(shp, 2 * static_cast<std::size_t>(offset)), r + 1);
      // The indexed length leaves out the record's own 4-word header. For the points the offsets
      // run 50, 64, 78 and end at 92, the file length.
      offset += be32_at(shx, at + 4) + 4;
    }
    EXPECT_EQ(offset, e.shp_words);
    EXPECT_EQ(dbf[0], 3);
    EXPECT_EQ(le32_at(dbf, 4), e.records);
    // 129 is 32 bytes of head, three descriptors of 32 and the closing byte; 45 is the deletion
    // flag plus 20 + 16 + 8. The casts keep bytes above 127 from turning negative.
    EXPECT_EQ(std::uint8_t(dbf[8]) | (std::uint8_t(dbf[9]) << 8), 129);
    EXPECT_EQ(std::uint8_t(dbf[10]) | (std::uint8_t(dbf[11]) << 8), 45);
    EXPECT_EQ(dbf[128], '\r');
    // The last byte is the end-of-file marker, checked on the next line.
    EXPECT_EQ(dbf.size(), 129u + 45u * static_cast<std::size_t>(e.records) + 1u);
    EXPECT_EQ(dbf.back(), '\x1a');
  }
  // The first .dbf record: deletion flag, C(20), N(16) and N(8) right-justified.
  const std::string dbf = bytes_of(path("out_P.dbf"));
  // 17 blanks fill up the name and 13 pad the value, so with the flag the pieces add up to 45.
  EXPECT_EQ(dbf.substr(129, 45), " pt1" + std::string(17 + 13, ' ') + "1.5" + std::string(7, ' ') + "7");
}

TEST_F(ShpLayer, OutsideReaderSeesEverySet) {
  if (!have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  write_sample(path("out.shp"));
  auto csv = [&](const char* set) {
    auto lines = ogr_csv(path(std::string("out_") + set + ".shp"));
    // Quotes are dropped so that the expected lines don't depend on how the tool quotes its
    // fields; the comma in "line, two" is then bare.
    for (auto& l : lines) std::erase(l, '"');
    return lines;
  };
  const auto p = csv("P");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], "WKT,Name,Value,Code");
  // The .dbf holds 1.5 as it was given; the five decimals appear in the outside reader's output.
  EXPECT_EQ(p[1], "POINT (1 2),pt1,1.50000,7");
  EXPECT_EQ(p[2], "POINT (3 4),pt2,2.00000,8");
  EXPECT_EQ(p[3], "POINT (5 6),txt,0.00000,12");
  const auto l = csv("L");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], "MULTILINESTRING ((0 0,10 0,10 10),(20 20,30 20,30 30)),line, two,2.25000,9");
  const auto r = csv("R");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1], "POLYGON ((0 0,0 100,100 100,100 0,0 0),(20 20,40 20,40 40,20 40,20 20)),reg1,3.00000,10");
  EXPECT_EQ(r[2], "POLYGON ((200 200,200 300,300 300,300 200,200 200)),reg2,4.00000,11");
}

TEST_F(ShpLayer, ReadBackWithAndWithoutTheIndex) {
  write_sample(path("out.shp"));
  // The indexed pass has to come first, since the second one deletes the .shx files.
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "sequential");
    if (!indexed) {
      for (const char* s : {"P", "L", "R"}) fs::remove(path(std::string("out_") + s + ".shx"));
    }
    const auto p = read_all(path("out.shp"), "P");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].type, "Point");
    EXPECT_EQ(p[0].xy, (std::vector<double>{1, 2}));
    EXPECT_EQ(p[0].record, rec("pt1", "1.5", "7"));
    EXPECT_EQ(p[2].xy, (std::vector<double>{5, 6}));
    EXPECT_EQ(p[2].record, rec("txt", "0", "12"));
    const auto l = read_all(path("out.shp"), "L");
    ASSERT_EQ(l.size(), 2u);  // one group per part
    EXPECT_EQ(l[0].type, "Polyline");
    EXPECT_EQ(l[0].xy, (std::vector<double>{0, 0, 10, 0, 10, 10}));
    EXPECT_EQ(l[1].xy, (std::vector<double>{20, 20, 30, 20, 30, 30}));
    EXPECT_EQ(l[1].record, rec("line, two", "2.25", "9"));
    const auto r = read_all(path("out.shp"), "R");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, "Polygon");
    // Ring ends count vertices from 1. The reader repeats a ring's second vertex after its closing
    // one, so the outer ring closes at 5, vertex 6 is the repeat, the hole takes 7 to 11 and
    // vertex 12 is its repeat.
    EXPECT_EQ(r[0].ir, (std::vector<int>{5, 11}));
    EXPECT_EQ(r[0].xy, (std::vector<double>{0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0, 100,
                                            20, 20, 40, 20, 40, 40, 20, 40, 20, 20, 40, 20}));
    EXPECT_EQ(r[1].record, rec("reg2", "4", "11"));
    EXPECT_EQ(out().find("No .shx file found.") != std::string::npos, !indexed);
  }
  EXPECT_EQ(gis::OpenGIS(path("out.shp"), "Q", "I ", false), 0);  // no out_Q set
  // A failed open leaves no layer marked open in slot 1.
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
}

TEST_F(ShpLayer, EmptyLayerKeepsItsCreationHeaders) {
  int id = gis::OpenGIS(path("e.shp"), "P", "O ", false);
  schema();
  gis::gisWriteHeader(id);
  gis::gisCloseLayer(id);
  const std::string shp = bytes_of(path("e_P.shp"));
  ASSERT_EQ(shp.size(), 100u);
  EXPECT_EQ(be32_at(shp, 24), 50);
  EXPECT_EQ(le64f_at(shp, 36), 0.0);
  // The highest x lies below the lowest one at byte 36: the box of a layer that never received an
  // object.
  EXPECT_EQ(le64f_at(shp, 52), -1.0);
  const std::string dbf = bytes_of(path("e_P.dbf"));
  EXPECT_EQ(le32_at(dbf, 4), 0);
  // 129 bytes of header and the end marker, with no records between.
  EXPECT_EQ(dbf.size(), 130u);
  EXPECT_EQ(dbf.back(), '\x1a');
}

TEST_F(ShpLayer, NullShapesAndDeletedRecords) {
  int id = gis::OpenGIS(path("n.shp"), "PR", "O ", false);
  schema();
  gis::gisWriteHeader(id);
  set_coords({{1, 1}});
  write_object(id, make_object(&GisObject::is_point), "\"a\",1,1");
  write_object(id, make_object(&GisObject::is_none), rec("null", "0", "0"));
  set_coords({{2, 2}});
  write_object(id, make_object(&GisObject::is_point), "\"b\",2,2");
  set_coords({{3, 3}});
  write_object(id, make_object(&GisObject::is_point), rec("c", "3", "3"));
  // The points set still gets four records, as the null object takes a place in it.
  EXPECT_EQ(gis::gis_layer_table()[id].object_count, 3);  // the null object is not counted
  gis::gisCloseLayer(id);
  // The null object went to both sets that have a .dbf.
  EXPECT_EQ(le32_at(bytes_of(path("n_R.dbf")), 4), 1);
  const std::string rshp = bytes_of(path("n_R.shp"));
  // Two words hold the shape type and nothing else.
  EXPECT_EQ(be32_at(rshp, 104), 2);  // content length of a null record
  EXPECT_EQ(le32_at(rshp, 108), 0);
  // Record 3 of the points set ("b") is marked deleted.
  patch(path("n_P.dbf"), 129 + 2 * 45, "*");
  const auto p = read_all(path("n.shp"), "P");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1].type, "Null Shape");
  EXPECT_TRUE(p[1].xy.empty());
  EXPECT_EQ(p[1].record, rec("null", "0", "0"));
  // The shape of a deleted record is still returned, only its attributes are withheld. The reader
  // steps over the record, so the next shape still pairs with "c".
  EXPECT_FALSE(p[2].has_record);
  EXPECT_EQ(p[2].record, "");
  EXPECT_EQ(p[3].record, rec("c", "3", "3"));
}

TEST_F(ShpLayer, EndMarkerBeforeTheHeaderCountWarns) {
  int id = gis::OpenGIS(path("w.shp"), "P", "O ", false);
  schema();
  gis::gisWriteHeader(id);
  set_coords({{1, 1}});
  write_object(id, make_object(&GisObject::is_point), "\"a\",1,1");
  gis::gisCloseLayer(id);
  // The header now promises three records while the file holds one, followed by the end marker.
  patch(path("w_P.dbf"), 4, le32(3));
  id = gis::OpenGIS(path("w.shp"), "P", "I ", false);
  gis::gisReadHeader(id);
  EXPECT_EQ(gis::gisNumberRecords(id), 3);
  GisObject obj;
  std::string rec;
  EXPECT_TRUE(gis::gisReadRecord(id, obj, rec, 100));
  // Meeting the marker early is no fatal error: the read returns false, the layer is flagged as
  // ended and a warning gives both counts.
  EXPECT_FALSE(gis::gisReadRecord(id, obj, rec, 100));
  EXPECT_TRUE(gis::gis_layer_table()[id].end_of_data);
  EXPECT_NE(out().find("WARNING 0405"), std::string::npos);
  EXPECT_NE(out().find("Found 1, expecting 3."), std::string::npos);
  // A record asked for after the end of a file without its marker.
  gis::gisCloseLayer(id);
  std::string dbf = bytes_of(path("w_P.dbf"));
  // With the marker gone, the second read finds no byte at all where a record is due, and that
  // does end the run.
  dbf.pop_back();
  write_text(path("w_P.dbf"), dbf);
  id = gis::OpenGIS(path("w.shp"), "P", "I ", false);
  gis::gisReadHeader(id);
  gis::gisReadRecord(id, obj, rec, 100);
  EXPECT_NE(fatal([&] { gis::gisReadRecord(id, obj, rec, 100); }).find("ERROR 0408"), std::string::npos);
}

// One kind of damage to one file of the sample. `value` and `big` matter only for a patch, `cut`
// only for a truncation; `message` is a part of the expected error text.
struct Malformed {
  const char* name;
  const char* set;       // which sample set is damaged
  const char* file;      // extension of the damaged file
  std::size_t at;        // byte offset of the patch; npos: truncate to `cut` bytes
  std::int32_t value;    // written little-endian (or big-endian for big)
  bool big;
  std::size_t cut;
  bool no_index;
  const char* message;
};

class ShpMalformed : public ShpLayer, public ::testing::WithParamInterface<Malformed> {};

TEST_P(ShpMalformed, EndsWithANumberedError) {
  const Malformed& m = GetParam();
  write_sample(path("out.shp"));
  const std::string base = path(std::string("out_") + m.set);
  const std::string damaged = base + m.file;
  if (m.at != std::string::npos) {
    // Four bytes are written even where the field is shorter. Offset 8 in a .dbf sets the header
    // length and also zeroes the record length behind it; offset 48 is the length byte of the
    // first descriptor (32 + 16). In the .shx, 108 is the second entry's offset, and 5000 words
    // lie far past the end.
    patch(damaged, m.at, m.big ? be32(m.value) : le32(m.value));
  } else {
    // For the line set, 170 bytes cut the file inside its first point, which fills bytes 160 to
    // 175.
    write_text(damaged, bytes_of(damaged).substr(0, m.cut));
  }
  // Without the index the reader has to go through the .shp in sequence, so the same damage is met
  // on both paths.
  if (m.no_index) fs::remove(base + ".shx");
  const std::string text = fatal([&] { read_all(path("out.shp"), m.set); });
  EXPECT_NE(text.find(m.message), std::string::npos) << text;
}

// Offsets in the line set's record: 100 header, 8 record header, 4 type, 32 box,
// 4 NumParts (144), 4 NumPoints (148), parts from 152.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShpMalformed,
    ::testing::Values(
        Malformed{"PartBeyondPoints", "L", ".shp", 156, 7, false, 0, false, "ERROR 0429"},
        Malformed{"FirstPartNotZero", "L", ".shp", 152, 1, false, 0, false, "ERROR 0429"},
        Malformed{"NegativePointCount", "L", ".shp", 148, -5, false, 0, false, "ERROR 0429"},
        Malformed{"TooManyParts", "L", ".shp", 144, 10000, false, 0, false, "ERROR 0421"},
        Malformed{"RegionPartsLimit", "R", ".shp", 144, 10000, false, 0, false, "ERROR 0422"},
        Malformed{"UnsupportedType", "P", ".shp", 108, 13, false, 0, false,
                  "ERROR 0423 - Unsupported .shp object type PolyLineZ [13]."},
        Malformed{"InvalidType", "P", ".shp", 108, 99, false, 0, false,
                  "ERROR 0423 - Invalid .shp object type encountered [shpType = 99]."},
        Malformed{"TruncatedRecord", "L", ".shp", std::string::npos, 0, false, 170, true, "ERROR 0430"},
        Malformed{"TruncatedIndexedRecord", "L", ".shp", std::string::npos, 0, false, 170, false, "ERROR 0430"},
        Malformed{"IndexPastTheEnd", "P", ".shx", 108, 5000, true, 0, false, "ERROR 0425"},
        Malformed{"DbfHeaderLengthShort", "P", ".dbf", 8, 97, false, 0, false, "ERROR 0403"},
        Malformed{"DbfRecordLengthWrong", "P", ".dbf", 10, 40, false, 0, false, "ERROR 0403"},
        Malformed{"DbfFieldLengthZero", "P", ".dbf", 48, 0, false, 0, false, "ERROR 0402 - dbf field length of 0"},
        Malformed{"DbfTruncatedHeader", "P", ".dbf", std::string::npos, 0, false, 60, false, "ERROR 0404"},
        Malformed{"DbfTruncatedRecord", "P", ".dbf", std::string::npos, 0, false, 150, false, "ERROR 0408"},
        Malformed{"DbfBadRecordFlag", "P", ".dbf", 129, 0x41, false, 0, false, "ERROR 0406"},
        Malformed{"ShpTruncatedHeader", "P", ".shp", std::string::npos, 0, false, 60, false, "ERROR 0428"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShpLayer, DbfFieldLimits) {
  // 255 fields are read; a 256th descriptor ends the run.
  for (int n : {255, 256}) {
    std::string dbf(32, '\0');
    dbf[0] = 3;
    // Head and closing byte make 33, plus 32 a field: 8193 for 255 fields. That needs both length
    // bytes, as does the record length of one flag and n single characters.
    const int header = 32 * n + 33;
    dbf[8] = char(header & 0xFF);
    dbf[9] = char(header >> 8);
    dbf[10] = char((n + 1) & 0xFF);
    dbf[11] = char((n + 1) >> 8);
    for (int k = 0; k < n; ++k) {
      std::string d(32, '\0');
      d.replace(0, 5, "BC-" + std::to_string(k % 10) + "X");
      d[11] = 'C';
      d[16] = 1;
      dbf += d;
    }
    dbf += '\r';
    dbf += '\x1a';
    write_text(path("t.dbf"), dbf);
    int id = gis::OpenGIS(path("t.dbf"), "", "I ", true);
    if (n == 255) {
      gis::gisReadHeader(id);
      EXPECT_EQ(gis::gisNumberAttributes(id), 255);
      EXPECT_EQ(gis::gis_layer_table()[id].dbf[1].name[1], "BC0X");  // the hyphen is dropped
      gis::gisCloseLayer(id);
    } else {
      // The limit is met while the header is read; opening the file does not check it.
      EXPECT_NE(fatal([&] { gis::gisReadHeader(id); }).find("ERROR 0401"), std::string::npos);
    }
  }
}

TEST_F(ShpLayer, FieldNamesAlikeAfterTheCutStayApart) {
  int id = gis::OpenGIS(path("links.shp"), "P", "O ", false);
  auto& s = gis::gis_field_schema();
  s.reset();
  s.add("Weight_to_P_Node", "Float");
  s.add("Weight_to_S_Node", "Float");
  s.add("Weight_to_2", "Float");
  s.add("Bed Level (m)", "Float");
  gis::gisWriteHeader(id);
  const auto& dbf = gis::gis_layer_table()[id].dbf[1];
  // Names are cut to ten characters, which makes the first three alike. The first keeps its cut
  // name, and the next two give up their tenth character for a digit. Blanks and brackets are
  // dropped from the fourth.
  EXPECT_EQ(dbf.name[1], "Weight_to_");
  EXPECT_EQ(dbf.name[2], "Weight_to2");
  EXPECT_EQ(dbf.name[3], "Weight_to3");  // its own cut collides with the renamed second
  EXPECT_EQ(dbf.name[4], "BedLevelm");
  gis::gisCloseLayer(id);
}

TEST_F(ShpLayer, GotoBeginningRereadsTheLayer) {
  write_sample(path("out.shp"));
  int id = gis::OpenGIS(path("out.shp"), "P", "I ", false);
  gis::gisReadHeader(id);
  GisObject obj;
  std::vector<double> x(10), y(10);
  int n;
  double xc, yc, a, l;
  std::string record;
  for (int pass = 0; pass < 2; ++pass) {
    gis::gisObjectType(id, obj);
    gis::gisReadObject(id, obj, x, y, 10, n, xc, yc, a, l, true);
    gis::gisReadRecord(id, obj, record, 100);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(record, rec("pt1", "1.5", "7"));
    // Rewinding has to move the shapes and the records together, or the second pass would not get
    // both the first point and its record again.
    gis::gisGotoBeginningOfData(id);
  }
  EXPECT_NE(out().find("Rewinding GIS Layer 1..."), std::string::npos);
  // 62 words is the length of the .shx: 50 for the header and 4 for each of three points.
  EXPECT_NE(out().find("ShapefileX Code: 9994  Length: 62"), std::string::npos);
}

TEST_F(ShpLayer, RewritingALayerReplacesItsOlderFiles) {
  write_sample(path("out.shp"));
  gis::gis_layer_table().reset();
  int id = gis::OpenGIS(path("out.shp"), "R", "O ", false);
  schema();
  gis::gisWriteHeader(id);
  set_coords({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
  write_object(id, make_object(&GisObject::is_region), "\"small\",1,1");
  gis::gisCloseLayer(id);
  // No bytes of the older, longer files are left behind.
  const std::string shp = bytes_of(path("out_R.shp"));
  // The length in the header has to agree with the size on disk, which it would not if the old
  // tail remained.
  EXPECT_EQ(shp.size(), 2u * static_cast<std::size_t>(be32_at(shp, 24)));
  EXPECT_EQ(bytes_of(path("out_R.shx")).size(), 108u);
  EXPECT_EQ(bytes_of(path("out_R.dbf")).size(), 129u + 45u + 1u);
}

TEST_F(ShpLayer, FailedReopenAtCloseIsANumberedWarning) {
  int id = gis::OpenGIS(path("f.shp"), "P", "O ", false);
  schema();
  gis::gisWriteHeader(id);
  set_coords({{1, 1}});
  write_object(id, make_object(&GisObject::is_point), "\"a\",1,1");
  // The .dbf disappears while the layer is open: its header cannot be finished.
  fs::remove(path("f_P.dbf"));
  gis::gisCloseLayer(id);
  // The close carries on past the file it cannot open again, with one warning for the whole set.
  EXPECT_EQ(core::message_counts().total_warnings, 1);
  EXPECT_NE(out().find("WARNING 0413 - Rewriting .shp/.dbf file headers with final information."),
            std::string::npos);
  EXPECT_NE(out().find("f_P.dbf"), std::string::npos);
  // The other files of the set were still finished.
  EXPECT_EQ(be32_at(bytes_of(path("f_P.shp")), 24), 64);
  EXPECT_EQ(be32_at(bytes_of(path("f_P.shx")), 24), 54);
}

}  // namespace
}  // namespace kivran::testing
