// MapInfo objects read line by line: keywords, coordinates with label point, length and
// angle, the region's centre clause, and the first line crossing a polyline.

#include "gis_objects/read_mif_objects.h"

#include "core/units.h"
#include "gis/mif_reader.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

using go_record = kivran::gis_objects::MifObjectRecord;
namespace go = kivran::gis_objects;

class MifObjects : public GisObjTest {
 protected:
  // Returns the open unit, and the position in it is what successive walks share: a second walk on
  // the same unit goes on where the first one stopped.
  int open_mif(const std::string& text) {
    write_text(dir_ / "m.mif", text);
    int unit = 0;
    core::open_unit(unit, "I ", (dir_ / "m.mif").string(), 1);
    return unit;
  }
  // The caller's walk: a line, its keyword, then one geometry call per section.
  struct Read {
    std::string type;
    int n = 0;
    // False when the reader passed the object over; the entry is still recorded, so a test can see
    // that it was met.
    bool geometry = false;
    double x1 = 0, y1 = 0, label_x = 0, label_y = 0, angle = 0, length = 0;
  };
  std::vector<Read> walk(int unit, int max_objects = 20) {
    std::vector<Read> out;
    std::string line;
    // The arrays serve each object in turn, and their size must agree with the 100 passed as the
    // capacity below, since the reader checks vertex counts against that number.
    std::vector<double> x(100), y(100);
    // The limit is tested before a line is read, so stopping at it leaves the next line in the
    // file. It is not tested between the sections of one object, so a multiple object can carry
    // the list past it.
    while (static_cast<int>(out.size()) < max_objects && gis::mif_read_line(unit, line)) {
      go_record r;
      std::string rest;
      // Lines that start no object, such as pen, brush or centre lines, are skipped here.
      if (!go::mifObjectKeyword(line, rest, r)) continue;
      for (int s = 0; s < r.n_sections; ++s) {
        Read o;
        o.type = r.type_name;
        // The text behind the keyword goes in with the unit, because coordinates may stand on the
        // keyword's own line or on those below it. Each call reads one section: "MultiPoint 2"
        // takes two calls and gives two points.
        o.geometry = go::mifReadObjectGeometry(rest, unit, r, x, y, 100, o.n, o.label_x, o.label_y, o.angle, o.length);
        o.x1 = x[0];
        o.y1 = y[0];
        out.push_back(o);
      }
    }
    return out;
  }
};

struct KeywordCase {
  const char* name;
  const char* line;
  bool result;
  const char* type;
  int sections, polygons;
  // A pointer to a member, so that each row can name the one flag its line must set.
  bool go_record::*flag;
};

class Keyword : public MifObjects, public ::testing::WithParamInterface<KeywordCase> {};

// The number behind a keyword means different things. For "Pline Multiple 3" and "MultiPoint 2" it
// is the number of sections, for "Region 10000" it is the polygon count of a single section, and
// for "Pline 4" it is neither. A Center line sets its flag but returns false, because it belongs
// to a region and starts no object.
TEST_P(Keyword, Recognised) {
  const KeywordCase& c = GetParam();
  go_record r;
  std::string rest;
  EXPECT_EQ(go::mifObjectKeyword(c.line, rest, r), c.result);
  EXPECT_EQ(r.type_name, c.type);
  EXPECT_EQ(r.n_sections, c.sections);
  EXPECT_EQ(r.nr, c.polygons);
  EXPECT_TRUE(r.*(c.flag));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Keyword,
    ::testing::Values(KeywordCase{"PlineMultiple", "  pline multiple 3", true, "PLINE MULTIPLE", 3, 0,
                                  &go_record::is_pline_multiple},
                      KeywordCase{"Pline", "Pline 4", true, "PLINE", 1, 0, &go_record::is_pline},
                      KeywordCase{"MultiPoint", "MultiPoint 2", true, "MULTIPOINT", 2, 0, &go_record::is_multipoint},
                      KeywordCase{"Region", "Region 10000", true, "REGION", 1, 10000, &go_record::is_region},
                      KeywordCase{"Center", "  Center 5 6", false, "", 1, 0, &go_record::has_center},
                      KeywordCase{"Text", "TEXT", true, "TEXT", 1, 0, &go_record::is_text}),
    [](const auto& info) { return std::string(info.param.name); });

// 10000 polygons are still accepted in the keyword table above, so 10001 is the first count that
// fails.
TEST_F(MifObjects, FatalKeywordLines) {
  go_record r;
  std::string rest;
  EXPECT_NE(fatal([&] { go::mifObjectKeyword("Region 10001", rest, r); })
                .find("ERROR 0304 - Exceeded maximum number of polygons in region below of 10000\nRegion 10001"),
            std::string::npos);
  EXPECT_NE(fatal([&] { go::mifObjectKeyword("Collection 2", rest, r); })
                .find("ERROR 0303 - MIF \"Collection\" objects not supported.  Delete or disaggregate object."),
            std::string::npos);
}

TEST_F(MifObjects, ObjectsWithTheirLabelsLengthsAndAngles) {
  const int unit = open_mif(
      "Point 1 2\nPoint\n3 4\nMultiPoint 2\n5 6\n7 8\n"
      "Pline 3\n0 0\n1 0\n1 3\n"
      "Line 0 0 3 4\n"
      "Region 1\n  4\n0 0\n12 0\n0 12\n0 0\n    Pen (1,2,0)\n    Brush (2,0,0)\n    Center 5 6\n"
      "Region 1\n  5\n0 0\n4 0\n4 4\n0 4\n0 0\nPoint 9 9\n");
  // The eight objects are two points, two from the MultiPoint, the Pline, the Line and two
  // regions. Stopping there leaves the last Point line for the second walk.
  const auto r = walk(unit, 8);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].label_x, 1);
  EXPECT_EQ(r[1].label_y, 4);
  EXPECT_EQ(r[2].x1, 5);
  EXPECT_EQ(r[3].x1, 7);
  // The segments measure 1 and 3. Half of the total of 4 is 2, so the label point lies 1 along the
  // second segment, at (1, 1), and the angle is that segment's direction.
  EXPECT_EQ(r[4].length, 4);
  EXPECT_DOUBLE_EQ(r[4].label_x, 1);
  EXPECT_DOUBLE_EQ(r[4].label_y, 1);  // one unit past the middle vertex
  EXPECT_DOUBLE_EQ(r[4].angle, 90);
  EXPECT_DOUBLE_EQ(r[5].length, 5);
  EXPECT_NEAR(r[5].angle, 53.130102, 1e-6);
  // The file announces four vertices but five are counted, because the reader adds one to each
  // ring. The square further down goes from 5 to 6 in the same way.
  EXPECT_EQ(r[6].n, 5);
  EXPECT_EQ(r[6].label_x, 5);  // the centre clause
  EXPECT_EQ(r[6].label_y, 6);
  EXPECT_EQ(r[7].type, "REGION");
  // The mean leaves out the repeated closing corner: (0 + 4 + 4 + 0) / 4 = 2, whereas counting it
  // would give 1.6. Looking for a centre clause means reading one line too far, so that line has
  // to be handed back or the Point would be lost.
  EXPECT_EQ(r[7].label_x, 2);  // mean of the square's corners; the next Point is read again
  EXPECT_EQ(r[7].n, 6);
  ASSERT_EQ(walk(unit).size(), 1u);
}

// Three vertices are too few for a region, which costs a warning and a false result, and the walk
// goes on. The Pline has no count on its line, so the reader looks for it further on and meets the
// end of the file.
TEST_F(MifObjects, ShortRegionIsIgnoredAndCountlessPlineEndsTheRun) {
  const int unit = open_mif("Region 1\n  3\n0 0\n1 0\n0 1\nPline\n");
  const std::string text = fatal([&] {
    const auto r = walk(unit);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(r[0].geometry);
  });
  EXPECT_NE(text.find("WARNING 0318 - Insufficient points for Region object in mif file.  Region ignored."),
            std::string::npos);
  EXPECT_NE(text.find("ERROR 0309 - Unexpected end of .mif file encountered."), std::string::npos);
}

// The count is checked against the capacity before the vertices are read: the file holds only one
// of the 101, yet the error is about the capacity and not the end of the file.
TEST_F(MifObjects, TooManyVerticesEndTheRun) {
  const int unit = open_mif("Pline 101\n0 0\n");
  const std::string text = fatal([&] { walk(unit); });
  EXPECT_NE(text.find("ERROR 0310 - Exceeded number of allowable nodes in a single polyline or region.\n"
                      "             Requested     101        Limit     100"),
            std::string::npos)
      << text;
}

// Counts that are negative, not whole or beyond any capacity are the bad-line error, and
// rings that add up past the capacity the capacity error; none may reach the arrays.
struct BadCountCase {
  const char* name;
  const char* text;
  const char* message;
};

class BadCount : public MifObjects, public ::testing::WithParamInterface<BadCountCase> {};

// A count must be a whole number that is not negative before it is used as a size or a loop limit.
// 1e308 reads as a number but fits no integer, and 2.5 must not be cut to 2, so both give the
// bad-line error.
TEST_P(BadCount, EndsTheRunWithItsNumberedError) {
  const int unit = open_mif(GetParam().text);
  const std::string text = fatal([&] { walk(unit); });
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

// In the last case the capacity is checked against the running total of the region. The rings ask
// for 5 + 99999999 vertices and get one extra each, which makes 100000006. Its nine digits fill
// more than the eight-character field, so no blank is left after "Requested".
INSTANTIATE_TEST_SUITE_P(
    Files, BadCount,
    ::testing::Values(
        BadCountCase{"HugePline", "Pline 1e308\n0 0\n", "ERROR 0308 - Reading .mif file.  Erroneous line is:\n1e308"},
        BadCountCase{"NegativePline", "Pline -3\n0 0\n", "ERROR 0308"},
        BadCountCase{"FractionalPline", "Pline 2.5\n0 0\n1 1\n", "ERROR 0308"},
        BadCountCase{"HugeRegion", "Region 1e308\n", "ERROR 0308"},
        BadCountCase{"NegativeRegion", "Region -1\n", "ERROR 0308"},
        BadCountCase{"NegativeRing", "Region 1\n  -4\n7 7\n", "ERROR 0308"},
        BadCountCase{"NegativeSections", "Pline Multiple -2\n", "ERROR 0308"},
        BadCountCase{"RingBeyondTheCapacity", "Region 2\n  5\n0 0\n1 0\n1 1\n0 1\n0 0\n  99999999\n",
                     "ERROR 0310 - Exceeded number of allowable nodes in a single polyline or region.\n"
                     "             Requested100000006        Limit     100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MifObjects, FirstCrossedLine) {
  // Two lines of up to 3 vertices; only the second crosses the polyline.
  const std::vector<double> lx{0, 1, 0, 5, 5, 0}, ly{5, 5, 0, -1, 1, 0};
  // Each line owns three consecutive places in lx and ly, whatever its count. The second line
  // starts at index 3 and runs from (5, -1) to (5, 1); the zeros at indices 2 and 5 are filler
  // that these counts keep out of the test.
  const std::vector<int> counts{2, 2};
  const std::vector<std::string> names{"first", "second"};
  const std::vector<double> px{0, 10}, py{0, 0};
  std::string name = "x";
  // Lines are numbered from one in the result, so 2 means names[1].
  EXPECT_EQ(go::first_crossed_line(px, py, 2, lx, ly, counts, names, 3, 2, name), 2);
  EXPECT_EQ(name, "second");
  // Only the first line is offered this time. Finding no crossing gives -1 and clears the name, so
  // nothing is left over from the call before.
  EXPECT_EQ(go::first_crossed_line(px, py, 2, lx, ly, counts, names, 3, 1, name), -1);
  EXPECT_EQ(name, "");
}

}  // namespace
}  // namespace kivran::testing
