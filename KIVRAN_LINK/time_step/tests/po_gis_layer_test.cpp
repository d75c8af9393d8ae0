// The "<TS>" layer of a domain's locations, written as MapInfo and as shapefiles and read
// back with GDAL's ogrinfo: the styles and places of each kind, the two lines named "Q1" as
// one two-part polyline with one record, a flow line crossing no face, a location without a
// last cell (neither object nor record), and 1000 samples thinned to the format's columns.

#include <gtest/gtest.h>

#include <regex>

#include "po_test_support.h"
#include "time_step/po_gis_layer.h"

namespace kivran::testing {
namespace {

double lx(double q) { return (q - 2.5) * 10; }  // local x of a column position
double ly(double r) { return (r - 2.5) * 10; }

class PoGisLayer : public PoWriterTest {
 protected:
  void locations() {
    domains({{po_entry(24, 4, 4, 4, 4, "North"), po_entry(24, 3, 3, 3, 7, "Row"),
              po_entry(30, 3, 4, 4, 4, "Q1", lx(4.4), ly(3), lx(4.4), ly(4)),
              po_entry(30, 3, 6, 5, 6, "q1", lx(6.4), ly(3), lx(6.4), ly(5)),
              po_entry(30, 4, 5, 5, 5, "Qnone", lx(5.1), ly(4.1), lx(5.2), ly(4.2)),
              po_entry(10, 4, 8, 0, 8, "NoEnd"), po_entry(11, 5, 5, 5, 5, "Gauge"), po_entry(1001, 6, 8, 6, 8, "U1")}},
            1000, 0.0, 60.0);
    std::vector<double> v(1000);
    for (int k = 0; k < 1000; ++k) v[static_cast<std::size_t>(k)] = k + 1;
    for (int p = 1; p <= 8; ++p) samples(1, p, v);
    ts::po_run().count = 1000;
    settings.extremes = false;
  }
  // ogrinfo's features of one file: their text blocks.
  std::vector<std::string> features(const std::string& file) {
    const std::string text = run_command("ogrinfo -ro -al '" + file + "' 2>/dev/null");
    std::vector<std::string> out;
    std::size_t at = text.find("OGRFeature(");
    while (at != std::string::npos) {
      const std::size_t next = text.find("OGRFeature(", at + 1);
      out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    return out;
  }
  static int value_columns(const std::string& feature) {
    const std::regex column(R"(\n  t[0-9_]+ \(Real\) = )");
    return static_cast<int>(std::distance(std::sregex_iterator(feature.begin(), feature.end(), column),
                                          std::sregex_iterator()));
  }
  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(PoGisLayer, MapInfoObjectsStylesAndRecords) {
  locations();
  write(true);
  const std::string mif = path("plot/gis/run1_TS.mif");
  const std::vector<std::string> lines = left_trimmed_lines(mif);
  const auto data = std::find(lines.begin(), lines.end(), "Data");
  ASSERT_NE(data, lines.end());
  write_text(dir_ / "objects.txt", [&] {
    std::string s;
    for (auto l = data + 1; l != lines.end(); ++l) s += *l + "\n";
    return s;
  }());
  expect_golden("objects.txt", "po/ts_objects.txt");
  // the flow line that crosses no face now ends in its first cell
  EXPECT_EQ(commands::domain_plot_outputs().tables[0].entries[4].i2, 4);
  EXPECT_EQ(commands::domain_plot_outputs().tables[0].entries[4].j2, 5);

  const std::vector<std::string> mid = read_lines(path("plot/gis/run1_TS.mid"));
  ASSERT_EQ(mid.size(), 6u);  // one record per object: "q1" and "NoEnd" have none
  EXPECT_EQ(mid[0].substr(0, 64), "\"Vv North\",       1000.0000,    16.65,          1.0000,     0.00");
  EXPECT_TRUE(mid[2].rfind("\"Q Q1\",", 0) == 0) << mid[2];
  EXPECT_TRUE(mid[3].rfind("\"Q Qnone\",", 0) == 0) << mid[3];

  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const std::vector<std::string> f = features(mif);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_TRUE(has(f[0], "POINT (1015 2020)")) << f[0];
  EXPECT_TRUE(has(f[0], "SYMBOL(")) << f[0];
  EXPECT_TRUE(has(f[1], "LINESTRING (1005 2010,1015 2010,1025 2010,1035 2010,1045 2010)")) << f[1];
  EXPECT_TRUE(has(f[2], "MULTILINESTRING ((1020 2000,1020 2010,1020 2020),(1040 2000,1040 2010,1040 2020,1040 2030))"))
      << f[2];
  EXPECT_TRUE(has(f[2], "ID (String) = Q Q1")) << f[2];
  EXPECT_TRUE(has(f[3], "ID (String) = Q Qnone")) << f[3];
  EXPECT_TRUE(has(f[5], "ID (String) = UD01 U1")) << f[5];
  for (const std::string& feature : f) EXPECT_EQ(value_columns(feature), 200);
  // samples 1, 6, ..., 996
  EXPECT_TRUE(has(f[0], "t0_00 (Real) = 1\n")) << f[0];
  EXPECT_TRUE(has(f[0], "t16_58 (Real) = 996\n")) << f[0];
}

TEST_F(PoGisLayer, ShapefilesKeepShapesAndRecordsOneToOne) {
  use_shapefiles();
  locations();
  write(true);
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
  const std::vector<std::string> points = features(path("plot/gis/run1_TS_P.shp"));
  const std::vector<std::string> lines = features(path("plot/gis/run1_TS_L.shp"));
  const std::vector<std::string> regions = features(path("plot/gis/run1_TS_R.shp"));
  // points: the north face, the line without geometry (filed in every set with its null
  // shape), the gauge and the user value; lines: the row, the two-part "Q1" and that line
  ASSERT_EQ(points.size(), 4u);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_TRUE(has(points[0], "POINT (1015 2020)")) << points[0];
  EXPECT_TRUE(has(lines[1], "MULTILINESTRING ((1020 2000,1020 2010,1020 2020),(1040 2000,1040 2010,1040 2020,1040 2030))"))
      << lines[1];
  EXPECT_TRUE(has(lines[1], "ID (String) = Q Q1")) << lines[1];
  EXPECT_TRUE(has(points[1], "ID (String) = Q Qnone")) << points[1];
  EXPECT_TRUE(has(lines[2], "ID (String) = Q Qnone")) << lines[2];
  EXPECT_TRUE(has(regions[0], "ID (String) = Q Qnone")) << regions[0];
  EXPECT_TRUE(has(points[0], "Style_SF (Real) = 1")) << points[0];
  EXPECT_TRUE(has(points[0], "Style_Type (String) = P")) << points[0];
  for (const auto* set : {&points, &lines})
    for (const std::string& feature : *set) EXPECT_EQ(value_columns(feature), 112);
  // samples 1, 10, ..., 1000
  EXPECT_TRUE(has(points[0], "t16_65 (Real) = 1000.00000\n")) << points[0];
}

// Without tracked extremes they come from the samples, the later of equal ones winning.
TEST_F(PoGisLayer, ExtremesFromTheSamples) {
  domains({{po_entry(10, 4, 4, 4, 4, "A")}}, 4, 0.0, 900.0);
  samples(1, 1, {3, 5, 5, 2});
  ts::po_run().count = 4;
  settings.extremes = false;
  EXPECT_EQ(ts::po_record_text(1, 1, settings, true, 1),
            "\"H A\",          5.0000,     0.50,          2.0000,     0.75,          3.0000,          5.0000,"
            "          5.0000,          2.0000");
  EXPECT_EQ(ts::po_record_text(1, 1, settings, false, 3),
            "\"H A\",          5.0000,     0.50,          2.0000,     0.75,    1.000,    0.000,\"P\",          3.0000,"
            "          2.0000");
}

}  // namespace
}  // namespace kivran::testing
