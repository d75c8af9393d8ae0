// The sizing pass over 2d_bc, SA and RF layers: a 6 by 9 grid of 10 m cells at the origin,
// MapInfo layers written in the grid's own frame, and tallies counted by hand.

#include <sstream>

#include "bc_test_support.h"
#include "boundary_database/bc_sizing_pass.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/read_settings.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

using Points = std::vector<std::pair<double, double>>;
// One object for layer() to write. The points are (u, v) in metres in the grid's own frame, and
// the record goes out verbatim as the object's attribute line, so its items must follow the
// layer's column order.
struct Obj {
  std::string keyword;  // Point, Pline, Region
  Points points;
  std::string record;
};

const char* const kBcColumns[] = {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float",
                                  "d Float",      "td Float",      "a Float",        "b Float"};

// The ring is closed by repeating the first corner, so a box has five vertices.
Points box(double u1, double v1, double u2, double v2) {
  return {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}, {u1, v1}};
}

class SizingLayers : public BcDatabaseTest {
 protected:
  // These tables and settings are global and outlast a test. Without the resets, a blank type set
  // by one test, or its running counts, would reach the next.
  void SetUp() override {
    BcDatabaseTest::SetUp();
    gis::gis_layer_table().reset();
    gis_objects::object_read_settings().reset();
    gc::domains_2d().reset();
    gc::domain_2d() = gc::Domain2D{};
    bd::sizing_state().reset();
    // Series of 12, 9, 40 and 150 rows.
    write("db.csv",
          "Source,\"Name\",Column 2,Column 1,TimeAdd,ValueMult,ValueAdd\n"
          "h12.csv,Tide,V,Time,,,\nq9.csv,Inflow,V,Time,,,\nr40.csv,Rain,V,Time,,,\nhq150.csv,Rating,V,Time,,"
          ",\n");
    // Row k holds time k and value k + 1 under one header line. The row counts differ, so a series
    // maximum in a test tells which file it came from.
    for (auto [file, n] : {std::pair{"h12.csv", 12}, {"q9.csv", 9}, {"r40.csv", 40}, {"hq150.csv", 150}}) {
      std::string t = "Time,V\n";
      for (int k = 0; k < n; ++k) t += std::to_string(k) + "," + std::to_string(k + 1) + "\n";
      write(file, t);
    }
  }

  // Writes a MIF and MID pair. Objects and records are matched by position alone, so each object
  // adds exactly one MID line, in the same order.
  void layer(const std::string& name, const std::vector<std::string>& columns,
             const std::vector<Obj>& objects) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
    for (const std::string& c : columns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const Obj& o : objects) {
      // A point has its coordinates on the keyword line and no vertex count; only its first pair
      // is used.
      if (o.keyword == "Point") {
        mif << "Point " << o.points[0].first << " " << o.points[0].second << "\n";
      } else {
        // A region is written as one polygon with its vertex count on the next line, while a line
        // has the count beside its keyword.
        mif << (o.keyword == "Region" ? "Region 1\n  " : "Pline ") << o.points.size() << "\n";
        for (const auto& [u, v] : o.points) mif << u << " " << v << "\n";
      }
      mid << o.record << "\n";
    }
    write(name + ".mif", mif.str());
    write(name + ".mid", mid.str());
  }
  void bc_layer(const std::string& name, const std::vector<Obj>& objects) {
    layer(name, std::vector<std::string>(std::begin(kBcColumns), std::end(kBcColumns)), objects);
  }

  // Runs one pass over a control file that names the database first and then holds the given text.
  // The sizing state is not reset here, so a second scan within a test continues from the first.
  bd::SizingCounts scan(const std::string& text, int domain = 1) {
    write("layers.kbc", "BC Database == db.csv\n" + text);
    int unit = 0;
    core::open_unit(unit, "I ", model("layers.kbc"), 0);
    bd::SizingCall call;
    call.unit = unit;
    call.domain = domain;
    call.folder = model_.string();
    call.domain_name = "Domain_001";
    call.grid.n_rows = 6;
    call.grid.n_cols = 9;
    call.grid.di = call.grid.dj = 10;
    call.method = method_;
    call.bc_regions = regions_;
    call.nodes = nodes_;
    bd::SizingCounts counts;
    bd::scan_bc_file(call, counts);
    core::close_unit(unit);
    return counts;
  }
  // The test sets these before it calls scan(), which copies them into the call.
  bd::CellMethod method_ = bd::CellMethod::kA;
  bool regions_ = true;
  std::vector<bd::SizingNode> nodes_;
};

TEST_F(SizingLayers, MethodALinesPointsAndRegionsGiveHandCountedTallies) {
  bc_layer("bc_a",
           {
               {"Pline", {{5, 5}, {45, 5}}, "HT,,Tide,0,0,0,0,0"},              // (1,1)..(1,5)
               {"Pline", {{5, 15}, {25, 15}, {25, 45}}, "HT,,Tide,0,0,0,0,0"},  // 3 + 3: the corner once
               {"Point", {{55, 55}}, "HQ,,,0,0,0,0,0.002"},                     // no lookup, 102
               {"Pline", {{65, 5}, {85, 5}}, "QT,,Inflow,0,0,0,0,0"},           // HX (1,7)..(1,9)
               {"Pline", {{85, 5}, {85, 25}}, "HX,,,0,0,0,0,0"},                // shares (1,9)
               {"Pline", {{65, 35}, {75, 35}}, "QT,a,Inflow,0,0,0,0,0"},        // 2 QT cells
               {"Region", box(31, 31, 59, 49), "ST,,Inflow,0,0,0,0,0"},         // 3 by 2 centres
               {"Point", {{5, 55}}, "ZP,,,0,0,0,0,0"},                          // passed over
               {"Pline", {{15, 55}, {35, 55}}, "CN,,,0,0,0,0,0"},               // passed over
           });
  // HT is 5 + 6 = 11. The bent line gives columns 1 to 3 of row 2, then rows 3 to 5 of column 3.
  const bd::SizingCounts c = scan("Read GIS BC == bc_a.mif\n");
  EXPECT_EQ(c.nht, 11);
  EXPECT_EQ(c.ht_series_max, 12);
  // This point has no name but carries 0.002 in column b, and it is counted without the ERROR 2017
  // that a nameless HT point raises.
  EXPECT_EQ(c.nhq, 1);
  EXPECT_EQ(c.hq_series_max, 102);
  // The QT line without a flag gives three HX cells and the HX line adds two, as (1,9) is already
  // counted. The line flagged "a" stays QT and gives the two cells of nqt.
  EXPECT_EQ(c.nhx, 5);
  EXPECT_EQ(c.hxqt_count, 1);
  EXPECT_EQ(c.hxqt_series_max, 9);
  EXPECT_EQ(c.nqt, 2);
  EXPECT_EQ(c.qt_series_max, 9);
  // Every region cell counts, as the reader applies every one.
  EXPECT_EQ(c.nst, 6);
  EXPECT_EQ(c.st_series_max, 9);
  const std::string text = out_.str();
  EXPECT_NE(text.find("Number of Input Layers: 1"), std::string::npos);
  EXPECT_NE(text.find("Found KIVRAN \"QT\" BC with name \"Inflow\"..."), std::string::npos);
  EXPECT_EQ(text.find("Found KIVRAN \"ZP\""), std::string::npos);
  EXPECT_NE(text.find("Allocating additional 0 Kb of temporary processing of boundary regions."),
            std::string::npos);

  // The second domain carries the QT-through-HX figures on.
  gis::gis_layer_table().reset();
  // The same layer adds one more QT through HX to the one carried over from domain 1.
  EXPECT_EQ(scan("Read GIS BC == bc_a.mif\n", 2).hxqt_count, 2);
}

TEST_F(SizingLayers, SeriesMaximaFollowTheirRules) {
  bc_layer("bc_s", {
                       {"Point", {{5, 5}}, "HQ,,Rating,0,0,0,0,0"},  // 150 rows from the database
                       {"Point", {{15, 5}}, "RF,,Rain,0,0,0,0,0"},   // twice 40
                       {"Point", {{25, 5}}, ",,Tide,0,0,0,0,0"},     // blank type: the default
                   });
  const bd::SizingCounts c = scan("Blank BC Type == HT\nRead GIS BC == bc_s.mif\n");
  EXPECT_EQ(c.hq_series_max, 150);
  // The RF point is tallied with the ST series: 2 * 40 = 80.
  EXPECT_EQ(c.st_series_max, 80);
  EXPECT_EQ(c.nht, 1);
  EXPECT_EQ(c.ht_series_max, 12);
}

TEST_F(SizingLayers, MethodCClaimsCellsPerCommand) {
  method_ = bd::CellMethod::kC;
  regions_ = false;
  bc_layer("c1", {
                     {"Pline", {{3, 4}, {27, 4}}, "HT,,Tide,0,0,0,0,0"},            // (1,1)..(1,3)
                     {"Pline", {{3, 4}, {17, 4}, {17, 27}}, "HT,,Tide,0,0,0,0,0"},  // only (2,2), (3,2) new
                     {"Pline", {{3, 4}, {17, 4}}, "ST,,Inflow,0,0,0,0,0"},          // two vertices: again
                 });
  // Per command, HT claims 3 cells and then 2 new ones, (1,1) and (1,2) being taken. The ST line
  // covers those same two cells and still counts both.
  const bd::SizingCounts c = scan("Read GIS BC == c1.mif\nRead GIS BC == c1.mif\n");
  // The second command claims the cells afresh: everything twice.
  EXPECT_EQ(c.nht, 2 * (3 + 2));
  EXPECT_EQ(c.nst, 2 * 2);
}

TEST_F(SizingLayers, TenLayersPerCommandAtMost) {
  bc_layer("one", {{"Point", {{5, 5}}, "HT,,Tide,0,0,0,0,0"}});
  std::string names = "one.mif";
  // Twelve names in all, two beyond the limit.
  for (int k = 2; k <= 12; ++k) names += " | one.mif";
  const bd::SizingCounts c = scan("Read GIS BC == " + names + "\n");
  // The same cell counts once for each layer read, so the tally shows that the last two names were
  // dropped.
  EXPECT_EQ(c.nht, 10);
  EXPECT_NE(out_.str().find("Number of Input Layers: 10\n"), std::string::npos);
}

TEST_F(SizingLayers, LayerFaultsStopTheRun) {
  bc_layer("blank", {{"Point", {{5, 5}}, "HT,,,0,0,0,0,0"}, {"Point", {{15, 5}}, "HT,,,0,0,0,0,0"}});
  std::string text = fatal([&] { scan("Read GIS BC == blank.mif\n"); });
  std::size_t first = text.find("ERROR 2017 - 2D BC object has no Name specified.\nBC Type = HT");
  ASSERT_NE(first, std::string::npos) << text;
  // Searching past the first hit proves that the second nameless object is reported too, so the
  // run does not stop at the first.
  const std::size_t second = text.find("ERROR 2017", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_GT(text.find("ERRORS were found.  Search .klf file or _messages layer"), second);

  gis::reset_gis_exits_guard();
  // Seven columns and no objects: the column count alone has to raise the error.
  layer("x_1d_bc",
        {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float", "d Float", "td Float", "a Float"}, {});
  text = fatal([&] { scan("Read GIS BC == x_1d_bc.mif\n"); });
  EXPECT_NE(text.find("ERROR 2340 - Less than 8 attributes for 2d_bc file: x_1d_bc.mif\n"
                      "    File appears to be a 1d_bc file and not a 2d_bc."),
            std::string::npos)
      << text;

  gis::reset_gis_exits_guard();
  // No x.mif is written, so the stop must come from the command's wording and not from the layer.
  text = fatal([&] { scan("Read GIS SA Rainfall == x.mif\n"); });
  EXPECT_NE(text.find("SORRY - \"Read MI SA Rainfall\" command has changed as of 2005-09-AD - see manual"),
            std::string::npos);
}

TEST_F(SizingLayers, SourceAreaNamesMergeAcrossObjectsAndRecords) {
  // Cell centres inside the boxes are 2 by 2, 5 by 1 and 6 by 1, which makes 15 for the one name.
  layer("sa", {"Name Char(100)"},
        {{"Region", box(1, 1, 19, 19), "Inflow"},      // 4 cells
         {"Region", box(21, 1, 69, 9), "Inflow"},      // 5
         {"Region", box(21, 11, 79, 19), "Inflow"}});  // 6
  // The items are split by commas or blanks and the name may be quoted; the lines still give a
  // single name, Tide.
  write("cells.txt", "3, 4, Tide\n3 5 \"Tide\"\n99, 99, Tide\n");
  const bd::SizingCounts c = scan("Read GIS SA == sa.mif\nRead RowCol SA == cells.txt\n");
  EXPECT_EQ(c.sa_name_count, 2);
  // One more than the 15 cells reported in the text below.
  EXPECT_EQ(c.sa_cells_max, 16);
  EXPECT_EQ(c.nst, 2);
  // Tide's 12 rows exceed Inflow's 9. SA series count at their plain length, unlike rainfall.
  EXPECT_EQ(c.st_series_max, 12);
  EXPECT_FALSE(c.sa_rf_layers);
  const std::string text = out_.str();
  EXPECT_NE(text.find("...Allocating space for   1 new SA time-series boundaries. Total =   2"),
            std::string::npos);
  EXPECT_NE(
      text.find(
          "Found a total of 2 different SA(ST) inputs\n...with a maximum number of cells per input of 15"),
      std::string::npos)
      << text;
}

TEST_F(SizingLayers, RainfallLayersCountTwiceTheirLength) {
  layer("rf", {"Name Char(100)", "f1 Float", "f2 Float"},
        {{"Region", box(1, 1, 19, 19), "Rain,1,1"}, {"Region", box(21, 21, 39, 39), "Rain,1,1"}});
  const bd::SizingCounts c = scan("Read GIS RF == rf.mif\n");
  EXPECT_EQ(c.rf_name_count, 1);
  EXPECT_TRUE(c.rf_layers);
  EXPECT_TRUE(c.sa_rf_layers);
  EXPECT_EQ(c.nst, 1);
  // Two boxes of 2 by 2 centres share the name Rain: 8 cells, and one more as for SA.
  EXPECT_EQ(c.sa_cells_max, 9);
  EXPECT_EQ(c.st_series_max, 80);
}

TEST_F(SizingLayers, PitsJustBeyondALowEdgeAreOutside) {
  // Within one cell of the low edges: outside, not in the first row or column.
  nodes_ = {{15, -3, "SX  ", 0}, {-3, 15, "SX  ", 0}, {15, 3, "SX  ", 0}};
  // The control file holds only the database line, so nsx comes from the nodes alone. Truncating
  // -3 / 10 toward zero would put the first two pits in row or column 1 and give 3 inside.
  const bd::SizingCounts c = scan("");
  EXPECT_EQ(c.pits_inside, 1);
  EXPECT_EQ(c.pits_outside, 2);
  EXPECT_EQ(c.nsx, 1);
}

}  // namespace
}  // namespace kivran::testing
