// MapInfo layers written and read back: the .mif/.mid text against golden files, the
// objects and records our readers deliver, and what the outside reader makes of them.

#include <cmath>

#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis/mif_header.h"
#include "gis/mif_object_writer.h"
#include "gis/mif_reader.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

using gis::GisObject;

class MifLayer : public GisTest {
 protected:
  // A layer of a point, a two-part line, a region with a hole, a polyline and a text.
  void write_sample(const std::string& file) {
    // Has to be in place before gisWriteHeader, which writes the coordinate system line into the
    // .mif.
    gis::gis_settings().gis_coordsys_line = std::string(gis::kNonEarthCoordSys);
    int id = gis::OpenGIS(file, "", "O ", false);
    ASSERT_EQ(id, 1);
    // The schema is shared and not tied to a layer id, so the columns are added after the open and
    // before gisWriteHeader writes them out.
    auto& schema = gis::gis_field_schema();
    schema.add("Name", "Char", 20);
    schema.add("Value", "Float");
    schema.add("Code", "Integer");
    gis::gisWriteHeader(id);
    gis::gis_layer_table()[id].mif.style1 = "Pen (1,2,0)";

    // Coordinates are passed through shared storage: each set_coords replaces the last set, and
    // the write that follows takes its vertices from there.
    set_coords({{1234.5, 6789.25}});
    write_object(id, make_object(&GisObject::is_point), "\"pt1\",1.5,7");
    set_coords({{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}});
    // The list gives the first vertex of each part, counted from 1: {1, 4} splits six vertices
    // into 1 to 3 and 4 to 6. The region below uses {1, 6} for an outer ring of five and a hole of
    // five.
    write_object(id, make_object(&GisObject::is_pline_multiple, {1, 4}), "\"line, two\",2.25,8");
    set_coords({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {20, 20}, {40, 20}, {40, 40}, {20, 40}, {20, 20}});
    write_object(id, make_object(&GisObject::is_region, {1, 6}), "\"reg1\",3,9");
    set_coords({{5, 5}, {6, 7}, {8, 9}});
    write_object(id, make_object(&GisObject::is_pline), "\"pl\",-1.5,10");
    set_coords({{0, 0}, {1, 1}, {3, 2}});
    // The record text serves twice for a text object: first as the string shown on the map, then
    // as the attribute record. The object and the record are therefore written by separate calls,
    // with the text changed between them.
    gis::gis_record_text() = "\"Hello\"";
    GisObject text = make_object(&GisObject::is_text);
    gis::gisWriteObject(id, text);
    gis::gis_record_text() = "\"txt\",0,11";
    gis::gisWriteRecord(id, text);
    gis::gisCloseLayer(id);
    // Closing clears the caller's id as a sign that the layer is gone.
    EXPECT_EQ(id, 0);
  }
};

TEST_F(MifLayer, WrittenTextMatchesGoldenFiles) {
  write_sample(path("sample.mif"));
  EXPECT_EQ(read_text(path("sample.mif")), read_text(data_dir() / "mif_sample.mif"));
  EXPECT_EQ(read_text(path("sample.mid")), read_text(data_dir() / "mif_sample.mid"));
}

// One group of vertices as delivered by a single gisReadObject call. An object in several parts
// gives several of these, and its record is stored with the last one.
struct ReadBack {
  std::string type;
  int n_points;
  std::vector<double> xy;  // x1, y1, x2, y2 ... of the group
  std::string record;
};

TEST_F(MifLayer, ReadBackGivesTheSameObjectsAndRecords) {
  write_sample(path("sample.mif"));
  int id = gis::OpenGIS(path("sample.mif"), "", "I ", false);
  gis::gisReadHeader(id);
  EXPECT_EQ(gis::gisNumberAttributes(id), 3);
  EXPECT_EQ(gis::gisNumberRecords(id), 5);
  const auto& mif = gis::gis_layer_table()[id].mif;
  // Columns are counted from 1, so the first column is at index 1.
  EXPECT_EQ(mif.column_names[1], "Name");
  EXPECT_EQ(mif.column_types[1], "Char(20)");
  EXPECT_EQ(mif.column_types[3], "Integer");

  std::vector<ReadBack> got;
  std::vector<double> x(100), y(100);
  GisObject obj;
  while (!gis::gis_layer_table()[id].end_of_data && gis::gisObjectType(id, obj)) {
    for (int s = 1; s <= obj.n_sections; ++s) {
      int n = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      // The section number is not passed: each call delivers the next section, so the loop must
      // make exactly n_sections calls before the record is read.
      gis::gisReadObject(id, obj, x, y, 100, n, xc, yc, angle, length, true);
      ReadBack r{obj.type_name, n, {}, {}};
      for (int k = 0; k < n; ++k) {
        r.xy.push_back(x[static_cast<std::size_t>(k)]);
        r.xy.push_back(y[static_cast<std::size_t>(k)]);
      }
      if (obj.is_region) {
        // ir holds the 1-based slot of each ring's last real vertex. Ring one fills slots 1 to 5
        // and its repeat slot 6; ring two fills 7 to 11 and its repeat slot 12.
        EXPECT_EQ(obj.ir[1], 5);
        EXPECT_EQ(obj.ir[2], 11);
        // The label point is the mean of the first (count - 2) stored vertices.
        EXPECT_DOUBLE_EQ(xc, 42.0);
        // Twelve slots less two leaves ten: their x values add up to 420 and their y values to
        // 320, giving 42 and 32. The first ring's repeat slot (100, 0) is part of the sum.
        EXPECT_DOUBLE_EQ(yc, 32.0);
      }
      got.push_back(r);
    }
    std::string record;
    gis::gisReadRecord(id, obj, record, 1000);
    // The record comes once per object, after its geometry, so the first group of the two-part
    // line keeps an empty record.
    got.back().record = record;
  }
  // Stops here on a wrong count, since the checks below index the groups directly. Point, region,
  // polyline and text give one group each and the line gives two.
  ASSERT_EQ(got.size(), 6u);  // the two-part line is delivered in two groups
  EXPECT_EQ(got[0].type, "POINT");
  EXPECT_EQ(got[0].xy, (std::vector<double>{1234.5, 6789.25}));
  EXPECT_EQ(got[0].record, "\"pt1\",1.5,7");
  EXPECT_EQ(got[1].type, "PLINE MULTIPLE");
  EXPECT_EQ(got[1].xy, (std::vector<double>{0, 0, 10, 0, 10, 10}));
  EXPECT_EQ(got[2].xy, (std::vector<double>{20, 20, 30, 20, 30, 30}));
  EXPECT_EQ(got[2].record, "\"line, two\",2.25,8");
  EXPECT_EQ(got[3].type, "REGION");
  // Each ring is followed by one slot that repeats its second vertex.
  EXPECT_EQ(got[3].xy, (std::vector<double>{0, 0, 100, 0, 100, 100, 0, 100, 0, 0, 100, 0,
                                            20, 20, 40, 20, 40, 40, 20, 40, 20, 20, 40, 20}));
  EXPECT_EQ(got[4].type, "PLINE");
  EXPECT_EQ(got[4].record, "\"pl\",-1.5,10");
  EXPECT_EQ(got[5].type, "TEXT");
  EXPECT_EQ(got[5].record, "\"txt\",0,11");
  gis::gisCloseLayer(id);
}

TEST_F(MifLayer, OutsideReaderSeesTheObjectsAndAttributes) {
  if (!have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  write_sample(path("sample.mif"));
  auto lines = ogr_csv(path("sample.mif"));
  // With the quotes removed, the comma inside "line, two" looks like a field separator, which is
  // why the expected text below reads line, two,2.25,8.
  for (auto& l : lines) std::erase(l, '"');  // quoting of the CSV fields varies
  ASSERT_GE(lines.size(), 5u);
  // Row 0 holds the column names, so the first object is in row 1.
  EXPECT_NE(lines[1].find("POINT (1234.5 6789.25)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("pt1,1.5,7"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("MULTILINESTRING ((0 0,10 0,10 10),(20 20,30 20,30 30))"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("line, two,2.25,8"), std::string::npos) << lines[2];
  // The hole appears as a second ring, and neither ring shows the repeated vertex that our own
  // reader adds in memory.
  EXPECT_NE(lines[3].find("POLYGON ((0 0,100 0,100 100,0 100,0 0),(20 20,40 20,40 40,20 40,20 20))"),
            std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("LINESTRING (5 5,6 7,8 9)"), std::string::npos) << lines[4];
}

TEST_F(MifLayer, ObjectScanTakesKeywordsByPrefixAndReadsCounts) {
  write_text(path("scan.mif"),
             "Version 300\nColumns 1\n  A Integer\nData\n\n"
             "   pline multiple 3\n 2\n0 0\n1 1\n 2\n2 2\n3 3\n 2\n4 4\n5 5\n"
             "Line 0 0 1 1\n"
             "Region 1\n 4\n0 0\n1 0\n1 1\n0 0\n"
             "MultiPoint 2\n1 2\n3 4\n"
             "Pointer 7 8\n"
             "Lineage\n");
  // One record for each of the six objects, as the loop reads a record even for the two whose
  // geometry it skips.
  write_text(path("scan.mid"), "1\n2\n3\n4\n5\n6\n");
  int id = gis::OpenGIS(path("scan.mif"), "", "I ", false);
  gis::gisReadHeader(id);
  std::vector<std::string> types;
  std::vector<double> x(20), y(20);
  GisObject obj;
  while (!gis::gis_layer_table()[id].end_of_data && gis::gisObjectType(id, obj)) {
    // Joins the type, the number of sections to read and the count nr. A polyline of three parts
    // gives 3/1, so the sections and nr are separate values.
    types.push_back(obj.type_name + "/" + std::to_string(obj.n_sections) + "/" + std::to_string(obj.nr));
    // Pointer and Lineage are only scanned: their keyword lines carry no coordinates.
    const bool read = types.size() <= 4;
    for (int s = 1; read && s <= obj.n_sections; ++s) {
      int n = 0;
      double xc, yc, a, l;
      gis::gisReadObject(id, obj, x, y, 20, n, xc, yc, a, l, true);
      if (obj.is_pline_multiple) {
        EXPECT_EQ(n, 2);
        // The parts start at x = 0, 2 and 4, so this fails if a call delivers the same part twice
        // or skips one.
        EXPECT_EQ(x[0], 2.0 * (s - 1));
      }
      if (obj.is_region) {
        // A closed triangle: four vertices and the extra slot repeating the second.
        EXPECT_EQ(n, 5);
        // The last real vertex is the fourth; the fifth slot lies beyond it and repeats vertex
        // two, (1, 0).
        EXPECT_EQ(obj.ir[1], 4);
        EXPECT_EQ(x[4], 1.0);
        EXPECT_EQ(y[4], 0.0);
      }
      if (obj.is_line) {
        // From (0, 0) to (1, 1): the angle is in degrees, the length is the square root of 2 and
        // the centre is the midpoint.
        EXPECT_DOUBLE_EQ(a, 45.0);
        EXPECT_NEAR(l, std::sqrt(2.0), 1e-6);
        EXPECT_DOUBLE_EQ(xc, 0.5);
      }
      if (obj.is_multipoint) {
        // A multipoint is delivered one point per section, so the value is at index 0 both times.
        EXPECT_EQ(x[0], s == 1 ? 1.0 : 3.0);
      }
    }
    std::string rec;
    gis::gisReadRecord(id, obj, rec, 100);
  }
  // Pointer is taken as POINT and Lineage as LINE because the keyword has only to begin the word.
  // The lower-case, indented first line shows that case and leading blanks do not matter.
  EXPECT_EQ(types, (std::vector<std::string>{"PLINE MULTIPLE/3/1", "LINE/1/1", "REGION/1/1",
                                             "MULTIPOINT/2/1", "POINT/1/1", "LINE/1/1"}));
}

// A broken object section and the error it must end with. The body follows a header that reads
// without error, so the fault lies in the objects.
struct MifFault {
  const char* name;
  const char* body;
  const char* message;
};

class MifFaults : public MifLayer, public ::testing::WithParamInterface<MifFault> {};

TEST_P(MifFaults, EndWithTheirNumberedError) {
  const MifFault& c = GetParam();
  write_text(path("bad.mif"), std::string("Version 300\nColumns 1\n  A Integer\nData\n") + c.body);
  write_text(path("bad.mid"), "1\n");
  int id = gis::OpenGIS(path("bad.mif"), "", "I ", false);
  const std::string text = fatal([&] {
    gis::gisReadHeader(id);
    GisObject obj;
    std::vector<double> x(10), y(10);
    // Unlike the reading loops above, this one has no end_of_data test, as each case is expected
    // to end the run inside it.
    while (gis::gisObjectType(id, obj)) {
      for (int s = 1; s <= obj.n_sections; ++s) {
        int n;
        double xc, yc, a, l;
        // The limit of 10 matches the buffers and is what the case with 11 vertices exceeds.
        gis::gisReadObject(id, obj, x, y, 10, n, xc, yc, a, l, true);
      }
    }
  });
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
}

// Pline 11 has no vertices after it, so getting 0310 and not the 0309 of a truncated object shows
// that the count is checked before any vertex is read. A ring of three vertices is refused, while
// the scan test above accepts one of four.
INSTANTIATE_TEST_SUITE_P(
    Cases, MifFaults,
    ::testing::Values(
        MifFault{"PlineWithoutCount", "Pline\n0 0\n", "ERROR 0309"},
        MifFault{"TriangleRingTooShort", "Region 1\n 3\n0 0\n1 0\n0 0\n", "ERROR 0318"},
        MifFault{"TooManyVertices", "Pline 11\n", "ERROR 0310"},
        MifFault{"BadCoordinate", "Point 1 x\n", "ERROR 0308"},
        MifFault{"TruncatedRegion", "Region 1\n 5\n0 0\n1 0\n", "ERROR 0309"},
        MifFault{"Collection", "Collection 2\n", "ERROR 0303"},
        MifFault{"RegionCountMissing", "Region\n", "ERROR 0309"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MifLayer, RegionLimitIsTenThousandPolygons) {
  for (int n : {10000, 10001}) {
    // Only the keyword line is written: gisObjectType reads the count and checks it without
    // needing the polygons themselves.
    write_text(path("big.mif"), "Version 300\nColumns 1\n  A Integer\nData\nRegion " + std::to_string(n) + "\n");
    write_text(path("big.mid"), "1\n");
    int id = gis::OpenGIS(path("big.mif"), "", "I ", false);
    gis::gisReadHeader(id);
    GisObject obj;
    if (n == 10000) {
      EXPECT_TRUE(gis::gisObjectType(id, obj));
      EXPECT_EQ(obj.nr, 10000);
      // The next pass writes the same file again, so the layer is closed first.
      gis::gisCloseLayer(id);
    } else {
      EXPECT_NE(fatal([&] { gis::gisObjectType(id, obj); }).find("ERROR 0304"), std::string::npos);
    }
  }
}

struct HeaderCase {
  const char* name;
  const char* head;
  const char* expect;  // message, or "" when the header reads
};

class MifHeaders : public MifLayer, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(MifHeaders, ColumnsBlock) {
  const HeaderCase& c = GetParam();
  write_text(path("h.mif"), c.head);
  write_text(path("h.mid"), "");
  int id = gis::OpenGIS(path("h.mif"), "", "I ", false);
  if (std::string(c.expect).empty()) {
    gis::gisReadHeader(id);
    EXPECT_EQ(gis::gisNumberAttributes(id), 2);
    EXPECT_EQ(gis::gis_layer_table()[id].mif.column_names[1], "Name");
    // One blank after the name is taken as the separator and the rest stay with the type: the
    // three blanks in "Name   Char(20)" leave two in front of Char(20). Elevation has a single
    // blank and gives a bare Float.
    EXPECT_EQ(gis::gis_layer_table()[id].mif.column_types[1], "  Char(20)");
    EXPECT_EQ(gis::gis_layer_table()[id].mif.column_names[2], "Elevation");
    EXPECT_EQ(gis::gis_layer_table()[id].mif.column_types[2], "Float");
  } else {
    EXPECT_NE(fatal([&] { gis::gisReadHeader(id); }).find(c.expect), std::string::npos);
  }
}

// Columns must start its line, so a single leading blank makes the block unrecognised. Fewer
// definitions than announced, a count of zero and a missing Data line each have their own error.
INSTANTIATE_TEST_SUITE_P(
    Cases, MifHeaders,
    ::testing::Values(
        HeaderCase{"Reads", "Version 300\nColumns 2\n  Name   Char(20)\n  Elevation Float\nData\n", ""},
        HeaderCase{"IndentedColumnsLine", "Version 300\n Columns 2\n  Name Char(20)\n  E Float\nData\n", "ERROR 0314"},
        HeaderCase{"NoColumns", "Version 300\nColumns 0\nData\n", "ERROR 0319"},
        HeaderCase{"ShortDefinitions", "Version 300\nColumns 2\n  Name Char(20)\n", "ERROR 0316"},
        HeaderCase{"NoData", "Version 300\nColumns 2\n  Name Char(20)\n  E Float\n", "ERROR 0313"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MifLayer, WriterFormsOfEachObjectKind) {
  // A blank setting still takes up a line in the header, which keeps the later header lines at
  // fixed places.
  gis::gis_settings().gis_coordsys_line = "";
  int id = gis::OpenGIS(path("w.mif"), "R", "O ", false);
  // The geometry letter given at the open sets the shape type, before any object is written.
  EXPECT_EQ(gis::gis_layer_table()[id].mif.shape_type, 5);
  gis::gis_field_schema().add("A", "Integer");
  gis::gisWriteHeader(id);
  const int unit = gis::gis_layer_table()[id].mif.mif_unit;
  set_coords({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  gis::mifWriteObject(make_object(&GisObject::is_region), unit, "", "Brush (2,3,0)");
  set_coords({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}});
  // Starts 1, 4 and 9 over twelve vertices give parts of 3, 5 and 4; the last part runs to the end
  // of the coordinates.
  gis::mifWriteObject(make_object(&GisObject::is_pline_multiple, {1, 4, 9}), unit, "", "");
  // The coordinates of the previous object are still set, yet this writes just the word none,
  // without vertices and without the pen style.
  gis::mifWriteObject(make_object(&GisObject::is_none), unit, "Pen (1,2,0)", "");
  set_coords({{2, 3}, {4, 5}});
  gis::mifWriteObject(make_object(&GisObject::is_multipoint), unit, "Symbol (35,0,12)", "");
  gis::gisCloseLayer(id);
  const auto lines = read_lines(path("w.mif"));
  // The header takes eight lines, with the coordinate system at index 3 and the column count at
  // index 4, so the objects start at index 8.
  const std::vector<std::string> body(lines.begin() + 8, lines.end());
  const std::vector<std::string> expected{
      "Region 1", " 5",
      "        0.000000        0.000000", "        1.000000        0.000000",
      "        1.000000        1.000000", "        0.000000        1.000000",
      "        0.000000        0.000000",
      // A blank first style line ends the object without either style line.
      "Pline Multiple 3", " 3", "        0.000000        0.000000", "        1.000000        1.000000",
      "        2.000000        2.000000", " 5", "        3.000000        3.000000",
      "        4.000000        4.000000", "        5.000000        5.000000", "        6.000000        6.000000",
      "        7.000000        7.000000", " 4", "        8.000000        8.000000",
      "        9.000000        9.000000", "       10.000000       10.000000", "       11.000000       11.000000",
      "none",
      "MultiPoint 2", "        2.000000        3.000000", "        4.000000        5.000000", "Symbol (35,0,12)"};
  EXPECT_EQ(body, expected);
  EXPECT_EQ(lines[3], "");  // a blank CoordSys line
  EXPECT_EQ(lines[4], "Columns 1");
}

TEST_F(MifLayer, UnsupportedObjectIsFatal) {
  int id = gis::OpenGIS(path("u.mif"), "", "O ", false);
  GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_arc = true;
  // No header has been written at this point, so the error comes from the kind of object alone.
  EXPECT_NE(fatal([&] { gis::gisWriteObject(id, obj); }).find("ERROR 0350"), std::string::npos);
}

TEST_F(MifLayer, CoordSysUtilities) {
  write_text(path("head.mif"), "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                               "coordsys Earth Projection 8, 33, \"m\", 147, 0\nColumns 1\n  A Integer\nData\n");
  // The keyword is found in any case, and the line comes back as it stands in the file.
  EXPECT_EQ(gis::mifReadCoordSysLine(path("head.mif")), "coordsys Earth Projection 8, 33, \"m\", 147, 0");
  // Normalising turns letters to capitals and drops blanks, tabs and quotes but keeps commas and
  // brackets, so two spellings of one system compare equal.
  EXPECT_EQ(gis::mif_normalise_coordsys(" CoordSys Earth Projection 8,\t33, \"m\" Bounds (1, 2) (3, 4)"),
            "COORDSYSEARTHPROJECTION8,33,MBOUNDS(1,2)(3,4)");
  // The two lines differ in spacing and in their bounds; once both are removed they name the same
  // system.
  EXPECT_EQ(gis::mif_coordsys_without_bounds(gis::mif_normalise_coordsys("CoordSys Earth Projection 8, 33 Bounds (1,2) (3,4)")),
            gis::mif_coordsys_without_bounds(gis::mif_normalise_coordsys("CoordSys Earth  Projection 8,33 Bounds (5,6) (7,8)")));
  int from = 0, to = 0;
  core::open_unit(from, "I ", path("head.mif"), 1);
  core::open_unit(to, "O ", path("copy.mif"), 1);
  gis::mifCopyHeader(from, to);
  // Both units are closed before the copy is read back, so that its lines are on disk.
  core::close_unit(from);
  core::close_unit(to);
  // Four of the seven lines are copied, as many as come before the Columns line.
  EXPECT_EQ(read_lines(path("copy.mif")).size(), 4u);
  EXPECT_EQ(gis::gis_trim_file_name("  abc.prj").substr(0, 8), "ABC.PRJ ");
  // The result has a fixed length of 1000, padded with blanks, so the eighth character above is
  // already padding.
  EXPECT_EQ(gis::gis_trim_file_name("  abc.prj").size(), 1000u);
}

TEST_F(MifLayer, MissingHeaderFileGivesTheNonEarthLineAfterAWarning) {
  // A missing file does not end the run here: the caller gets a usable coordinate system line and
  // the output carries the warning.
  EXPECT_EQ(gis::mifReadCoordSysLine(path("none.mif")), std::string(gis::kNonEarthCoordSys));
  EXPECT_NE(out().find("WARNING 0307"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
