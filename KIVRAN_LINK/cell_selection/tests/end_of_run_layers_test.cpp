// End-of-run layers: route cut-off points with symbols that grow along each route, and the
// gauge output with one column per quantity, in MapInfo and shapefile form, read back by
// the outside GIS reader.

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/end_of_run_layers.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

class EndOfRunLayers : public GisTest {};

TEST(RcpSymbols, GrowAlongTheRoute) {
  std::vector<int> sizes;
  for (int k = 1; k <= 10; ++k) sizes.push_back(cs::rcp_symbol_size(k, 10));
  // These are 3.6 times k, rounded: 3.6 gives 4, 7.2 gives 7, and the last point reaches 36.
  EXPECT_EQ(sizes, (std::vector<int>{4, 7, 11, 14, 18, 22, 25, 29, 32, 36}));
  // Here 36 / 40 = 0.9 would round to 1, so the expected 2 shows that small symbols have a lower
  // limit.
  EXPECT_EQ(cs::rcp_symbol_size(1, 40), 2);
}

// The trailing blanks in the first name must be gone from the output rows, and the route without
// points must add no row. That leaves two written points, the first and third of the main route.
std::vector<cs::Route> two_routes() {
  cs::Route a{"Main Road   ", {}};
  a.points = {{0.3, 1.25, 3.5, 5400.0, 1000.5, 2000.25, true},
              {0.45, 2.0, 2.5, 1800.0, 1010.0, 2005.0, false},  // not written
              {1.234, 2.75, 4.0, 4500.0, 1020.0, 2010.0, true}};
  cs::Route b{"Empty", {}};
  return {a, b};
}

TEST_F(EndOfRunLayers, RouteCutOffLayerMatchesGoldenAndReadsBack) {
  cs::write_rcp_layer(path("run_RCP.mif"), 0, two_routes(), 10);
  expect_golden(path("run_RCP.mif"), "end_of_run/run_RCP.mif");
  expect_golden(path("run_RCP.mid"), "end_of_run/run_RCP.mid");
  EXPECT_NE(out().find("Writing Route Cut-Off Points (_RCP) layer..."), std::string::npos);
  const std::vector<std::string> rows = ogr_csv(path("run_RCP.mif"));
  // The golden comparisons come before this skip, so they still count on a machine without the
  // reader.
  if (rows.empty()) GTEST_SKIP() << "no outside GIS reader";
  ASSERT_EQ(rows.size(), 3u);
  // The last column is the fourth value of the point divided by 3600: 5400 becomes 1.5.
  EXPECT_EQ(rows[1], "\"POINT (1000.5 2000.25)\",Main Road,0.3,1.25,3.5,1.5");
}

TEST_F(EndOfRunLayers, RouteCutOffShapefileReadsBack) {
  cs::write_rcp_layer(path("run_RCP.shp"), 0, two_routes(), 10);
  // Points of a shapefile layer go to a file with "_P" added to the name, so the path read differs
  // from the path written.
  const std::vector<std::string> rows = ogr_csv(path("run_RCP_P.shp"));
  if (rows.empty()) GTEST_SKIP() << "no outside GIS reader";
  ASSERT_EQ(rows.size(), 3u);
  // The third point follows the header and the first point, since the second is not written. Its
  // 4500 becomes 1.25, and the shapefile gives the values with five decimals.
  EXPECT_EQ(rows[2], "\"POINT (1020 2010)\",Main Road,1.23400,2.75000,4.00000,1.25000");
}

TEST_F(EndOfRunLayers, GaugeLayerNamesColumnsAndKeepsEveryValue) {
  std::vector<cs::GaugeOutput> gauges{{true, true, 12.5, 3.25, 500.0, 600.0},
                                      {false, false, 1.0, 1.0, 0.0, 0.0},
                                      {true, false, -1.25, 4.0, 510.0, 610.0}};
  // Two of the names consist only of punctuation, so the golden files also fix what such columns
  // are called.
  const std::vector<std::string> names{"Depth (m)", "%%%", "&&", "V_max"};
  std::vector<double> values(12);
  // Three gauges with four names need 12 values. Steps of 0.125 are all different and exact in
  // binary, so a misplaced value shows up and rounding does not blur it.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = 0.125 * static_cast<double>(k);
  cs::write_trigger_level_layer(path("run_GDO.mif"), 0, gauges, values, names);
  expect_golden(path("run_GDO.mif"), "end_of_run/run_GDO.mif");
  expect_golden(path("run_GDO.mid"), "end_of_run/run_GDO.mid");
}

// A record longer than the normal attribute record: every one of 120 values is written.
TEST_F(EndOfRunLayers, GaugeLayerWithManyQuantitiesKeepsEveryValue) {
  std::vector<std::string> names;
  std::vector<double> values;
  for (int q = 1; q <= 120; ++q) {
    std::string name = "Q";
    name += std::to_string(q);
    names.push_back(name);
    // Each value carries its column number, such as 7.5 for Q7, so a shifted or missing column can
    // be recognised.
    values.push_back(q + 0.5);
  }
  for (const char* file : {"many_GDO.mif", "many_GDO.shp"}) {
    cs::write_trigger_level_layer(path(file), 0, {{true, false, 1.0, 2.0, 5.0, 6.0}}, values, names);
    const std::string name = file;
    const std::vector<std::string> rows =
        ogr_csv(path(name.ends_with(".shp") ? "many_GDO_P.shp" : name));  // point sets carry "_P"
    if (rows.empty()) GTEST_SKIP() << "no outside GIS reader";
    ASSERT_EQ(rows.size(), 2u) << file;
    EXPECT_NE(rows[0].find(",Q120"), std::string::npos) << file;
    const std::string& row = rows[1];
    // Counting back from the end of the row avoids depending on the columns in front of the
    // quantities.
    const std::size_t last = row.rfind(',');
    EXPECT_DOUBLE_EQ(std::stod(row.substr(last + 1)), 120.5) << file;
    // The search starts before the last comma and so finds the one in front of the 119th value;
    // stod stops at the next comma.
    EXPECT_DOUBLE_EQ(std::stod(row.substr(row.rfind(',', last - 1) + 1)), 119.5) << file;
  }
  const std::string mid = read_text(path("many_GDO.mid"));
  // One record with 122 commas has 123 fields: the 120 quantities and three others.
  EXPECT_EQ(std::count(mid.begin(), mid.end(), ','), 122);
}

TEST_F(EndOfRunLayers, TooFewValuesForTheGaugesIsANumberedError) {
  const std::string text = fatal([&] {
    // One gauge with two names needs two values, but only one is passed.
    cs::write_trigger_level_layer(path("bad_GDO.mif"), 0, {{true, false, 1, 2, 5, 6}}, {1.0}, {"A", "B"});
  });
  EXPECT_NE(text.find("ERROR 2487 - Gauge output layer cannot hold 2 quantities for 1 gauges."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
