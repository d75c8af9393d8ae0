// The 1D result layers of the small result store, read back by ogrinfo in both formats:
// peaks (a tie takes the minimum), symbol sizes against the largest velocity and flow, head
// drops, the culvert's fullness pen, regime and loss entries, the time columns' names, and
// one column every second record once the records pass a format's column limit.

#include <gtest/gtest.h>

#include <regex>

#include "gis/gis_layer_table.h"
#include "gis_objects/check_settings.h"
#include "network_outputs/mm_layers.h"
#include "network_setup/node_cell_collection.h"
#include "result_store_fixture.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

// Runs the 1D map-layer writer over a network of three nodes and two channels and compares what
// ogrinfo prints with values worked out by hand. SetUp lays geometry and a few result values over
// the fixture's store; a test may then change the format, the record count or the cell hook before
// it calls write_1d_mm_layers. The files written to dir_ are dumped as text and searched for
// fragments. Settings, hooks, layer table and results are reached through global accessors, so a
// change made by one test would carry into the next without the resets.
class MmLayers : public ResultStoreTest {
 protected:
  void SetUp() override {
    ResultStoreTest::SetUp();
    if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
    gis::gis_layer_table().reset();
    gis_objects::output_settings().reset();
    no::mm_layer_settings().reset();
    // Draws nothing and returns 0, so no linked cells appear unless a test installs its own hook.
    no::mm_layer_hooks().write_node_cell_collection = [](int, std::int32_t) { return std::int32_t{0}; };
    nr::output_file_names().prefix_1d = (dir_ / "M").string();
    nr::Network1d& net = nr::network_1d();
    for (int j = 1; j <= 3; ++j) {
      net.node(j).x = 100.0 * j;
      net.node(j).y = 50.0;
    }
    net.channel_count = 2;
    net.node(3).channels = {2, -1};
    // C1 runs east 20 m; C2 (a culvert) bends: 10 m east, then 10 m north.
    set_channel(1, {100, 120}, {50, 50}, 0.0, 20.0);
    // The angle is that of the straight line from (200, 50) to (210, 60), which neither leg has.
    // The length is measured along the bend, and the slope check relies on it: a drop of -1 over
    // 20 m is -5 per cent.
    set_channel(2, {200, 210, 210}, {50, 50, 60}, 45.0, 20.0);
    net.channel(2).culvert_full_area = real(2);
    nr::Results1d& r = nr::results_1d();
    // The three records fall at -0.25, 1.5 and 3.25, so the column names have to cope with a minus
    // sign and a decimal point: t_0_25, t1_50, t3_25.
    r.first_record_time = real(-0.25), r.record_interval = real(1.75);
    std::fill(r.flow_regime_values.begin(), r.flow_regime_values.end(), real(0.5));
    // With two channels, every second entry belongs to C2. An area of 2 against the full area of 2
    // gives the 100 per cent expected below, and 1800 against 3600 the 50.
    r.culvert_extremes[1] = real(2), r.culvert_extremes[3] = real(1800), r.culvert_extremes[5] = real(3600);
  }
  // Also runs after a skipped SetUp, so it may rely only on what the base SetUp has done.
  void TearDown() override {
    gis::gis_layer_table().reset();
    gis_objects::output_settings().reset();
    no::mm_layer_hooks().reset();
    ResultStoreTest::TearDown();
  }
  // The midpoint is taken 10 m east of the first vertex, which is half way only for a 20 m channel
  // whose first 10 m run east. Angle and length are stored as given, not worked out from the
  // vertices.
  static void set_channel(int c, std::vector<double> x, std::vector<double> y, double angle, double length) {
    nr::Channel1d& ch = nr::network_1d().channel(c);
    ch.vertex_x = std::move(x);
    ch.vertex_y = std::move(y);
    ch.mid_x = static_cast<real>(ch.vertex_x[0] + 10.0);
    ch.mid_y = static_cast<real>(ch.vertex_y[0]);
    ch.angle = static_cast<real>(angle);
    ch.length = static_cast<real>(length);
  }
  // Stays in force until TearDown, so every later write in the same test makes shapefiles too.
  void shapefiles() {
    gis_objects::output_settings().gis_output_format = gis_objects::kFormatShapefile;
    gis_objects::output_settings().gis_output_extension = ".shp";
  }
  // Error output is merged in, so a file ogrinfo cannot open shows its reason in the failure
  // message.
  std::string read(const std::string& file) {
    return program_output("ogrinfo -ro -al -q '" + (dir_ / file).string() + "' 2>&1");
  }
  // Prints the column definitions without the features, which keeps the dump short when there are
  // hundreds of columns.
  std::string fields(const std::string& file) {
    return program_output("ogrinfo -ro -al -so '" + (dir_ / file).string() + "' 2>&1");
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  // Relies on the "name: type" lines of the summary from fields(); a feature dump writes "name
  // (type) =" and would give 0. Names such as tQpeak do not match because only digits and
  // underscores may follow the t. The regex needs a name because the iterator keeps a pointer to
  // it.
  static int time_columns(const std::string& text) {
    const std::regex column("\nt[0-9_]+: ");
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), column), std::sregex_iterator()));
  }
};

TEST_F(MmLayers, MapInfoLayersAndTheirStyles) {
  no::write_1d_mm_layers(0);
  EXPECT_NE(out().find("Finished writing 1D GIS output."), std::string::npos);
  // The largest velocity is 1.75 (C2), the largest flow 123.5 (C2's minimum).
  const std::string v = read("M_1d_mmV.mif");
  EXPECT_EQ(count(v, "OGRFeature("), 2) << v;
  EXPECT_NE(v.find("Channel (String) = C2\n  Vpeak (Real) = 1.75"), std::string::npos) << v;
  EXPECT_NE(v.find("s:60pt"), std::string::npos) << v;  // 1.75 x 50 / 1.75 + 10
  EXPECT_NE(v.find("s:45pt"), std::string::npos) << v;  // int(1.25 x 50 / 1.75 + 10)
  EXPECT_NE(v.find("Style_dir (Real) = 45"), std::string::npos) << v;
  const std::string q = read("M_1d_mmQ.mif");
  // The peak keeps the sign of the extreme it came from.
  EXPECT_NE(q.find("Qpeak (Real) = -123.5"), std::string::npos) << q;
  EXPECT_NE(q.find("tQpeak (Real) = -27.78"), std::string::npos) << q;  // the minimum's unset time
  // N2 to N3 (both unset beds, so wet): 12.75 - 13.75 over 20 m.
  EXPECT_NE(q.find("dHmax (Real) = -1\n  pSmax (Real) = -5"), std::string::npos) << q;
  const std::string h = read("M_1d_mmH.mif");
  EXPECT_EQ(count(h, "OGRFeature("), 3) << h;
  EXPECT_NE(h.find("Node (String) = N3\n  Hmax (Real) = 13.75\n  Hmin (Real) = 13.25\n  tHmax (Real) = 1.5\n  tHmin "
                   "(Real) = -27.78\n  dH (Real) = -1"),
            std::string::npos)
      << h;
  const std::string c = read("M_1d_ccA.mif");
  // C1 is no culvert and gets no object here.
  EXPECT_EQ(count(c, "OGRFeature("), 1) << c;
  EXPECT_NE(c.find("pFull_Max (Real) = 100\n  pTime_Full (Real) = 50"), std::string::npos) << c;
  EXPECT_NE(c.find("c:#a000a0"), std::string::npos) << c;  // 10485920, the full-culvert class
  const std::string ts = read("M_TS.mif");
  // Seven fits one H object for each of the three nodes plus a V and a Q object for each of the
  // two channels.
  EXPECT_EQ(count(ts, "OGRFeature("), 7) << ts;
  EXPECT_NE(ts.find("ID (String) = V C2\n  Max (Real) = 1.75"), std::string::npos) << ts;
  EXPECT_NE(ts.find("t_0_25 (Real) = 1.25\n  t1_50 (Real) = -0.75\n  t3_25 (Real) = 1.75"), std::string::npos) << ts;
  // C2's arrows at 8 and 12 m along: on the first leg and on the second, turned north.
  EXPECT_NE(ts.find("POINT (208 50)"), std::string::npos) << ts;
  // The first leg uses up 10 of the 12 m, leaving 2 m north of the bend at (210, 50).
  EXPECT_NE(ts.find("POINT (210 52)"), std::string::npos) << ts;
  const std::string tsf = read("M_TSF.mif");
  EXPECT_NE(tsf.find("ID (String) = C C2\n  Style_SF (Real) = 9\n  Style_Type (String) = C\n  t_0_25 (String) = D "
                     "(L0.500)\n  t1_50 (String) = C\n  t3_25 (String) = A"),
            std::string::npos)
      << tsf;
  const std::string tsl = read("M_TSL.mif");
  // The three numbers are the entry, additional and exit losses. All are zero in the third record,
  // which leaves the regime letter alone.
  EXPECT_NE(tsl.find("ID (String) = C C2\n  Style_SF (Real) = 9\n  t_0_25 (String) = D 2.25/2.50/2.75\n  t1_50 "
                     "(String) = C 2.25/2.50/2.75\n  t3_25 (String) = A\n"),
            std::string::npos)
      << tsl;
  EXPECT_NE(tsl.find("ID (String) = C C1\n  Style_SF (Real) = 8\n  t_0_25 (String) = A\n"), std::string::npos) << tsl;
  // N3's errors are all positive, so its signed and absolute means agree.
  const std::string mb = read("M_TSMB.mif");
  // N3's errors 3.5, 2.5, 1.5: peak 3.5, means 2.5.
  EXPECT_NE(mb.find("ID (String) = N3\n  ME_Avg_Abs (Real) = 2.5\n  ME_Peak_m3s (Real) = 3.5\n  ME_Avg (Real) = 2.5"),
            std::string::npos)
      << mb;
  EXPECT_EQ(count(read("M_TSMB1d2d.mif"), "OGRFeature("), 0);
  EXPECT_EQ(gis::gis_layer_table()[1].open, false);
}

TEST_F(MmLayers, ShapefilesCarryTheStylesAsColumns) {
  shapefiles();
  no::write_1d_mm_layers(0);
  const std::string v = read("M_1d_mmV_P.shp");
  EXPECT_NE(v.find("Channel (String) = C2\n  Vpeak (Real) = 1.75000"), std::string::npos) << v;
  // C2 has the largest velocity and a factor of 1 here, where the MapInfo symbol had a size of 60
  // points.
  EXPECT_NE(v.find("Style_SF (Real) = 1.00000\n  Style_dir (Real) = 45.00000"), std::string::npos) << v;
  const std::string ts = read("M_TS_P.shp");
  EXPECT_NE(ts.find("ID (String) = Q C2"), std::string::npos) << ts;
  EXPECT_NE(ts.find("Style_SF (Real) = 1.00000\n  Style_dir (Real) = 45.00000\n  Style_Type (String) = Q"),
            std::string::npos)
      << ts;
  EXPECT_NE(ts.find("Style_Type (String) = H"), std::string::npos) << ts;
  EXPECT_EQ(count(read("M_1d_ccA_L.shp"), "OGRFeature("), 1);
}

// Thinning keeps the first record and every second one after it: 246 records leave t0 to t244, 123
// columns, and the last record is dropped; 121 leave t0 to t120, 61 columns, and the last one
// stays.
TEST_F(MmLayers, OneColumnEverySecondRecordPastTheLimit) {
  struct Case {
    bool shp;
    std::int32_t records;
    int columns;
    const char* file;
    const char* last;
  } cases[] = {{false, 245, 245, "M_TS.mif", "\nt244_00: "},
               {false, 246, 123, "M_TS.mif", "\nt244_00: "},
               {true, 121, 61, "M_TSMB_P.shp", "\nt120_00: "}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.records);
    // The shapefile case has to come last, since nothing in the loop switches the format back.
    if (k.shp) shapefiles();
    nr::Results1d& r = nr::results_1d();
    r.max_records = k.records, r.n_records = k.records;
    r.allocate();
    // Record i now falls at i - 1, so a column name tells which record it holds: t244_00 is the
    // 245th.
    r.first_record_time = real(0), r.record_interval = real(1);
    no::write_1d_mm_layers(0);
    const std::string f = fields(k.file);
    EXPECT_EQ(time_columns(f), k.columns) << f;
    EXPECT_NE(f.find(k.last), std::string::npos) << f;
    // The second record is the first to go when columns are thinned, so its column exists only if
    // every record has one.
    EXPECT_EQ(f.find("\nt1_00: ") != std::string::npos, k.columns == k.records) << f;
  }
}

// N3's linked cells drawn under its 1D/2D balance symbol: in MapInfo the cells' region and the
// node's point, each with the node's record; in shapefiles the record once per cell polygon.
TEST_F(MmLayers, TheBalanceLayerDrawsANodesLinkedCells) {
  // Static, so that the lambda below can use it without a capture. Cell size is 2 and index 3 lies
  // at the origin (100, 200); raising the last index to 4 moves the cell 2 east, to x from 102 to
  // 104.
  static const std::vector<network_setup::DomainLinkCells> cells = {{100, 200, 2, 0, {{3, 3, 3}, {3, 3, 4}}}};
  no::mm_layer_hooks().write_node_cell_collection = [](int layer, std::int32_t node) {
    std::int32_t n = 0;
    // The kind comes from the open layer's slot, so one hook serves both the MapInfo and the
    // shapefile run.
    network_setup::write_node_cell_collection(node, layer, gis::gis_layer_table()[layer].kind, n, cells);
    return n;
  };
  // Copies the 1D errors, so N3 has the same known mean of 2.5 and peak of 3.5 in this layer.
  nr::results_1d().mb_1d2d_error_series.assign(nr::results_1d().mb_error_series.begin(),
                                               nr::results_1d().mb_error_series.end());
  no::write_1d_mm_layers(0);
  const std::string mif = program_output("ogrinfo -ro -al -q -geom=YES '" + (dir_ / "M_TSMB1d2d.mif").string() + "' 2>&1");
  EXPECT_EQ(count(mif, "OGRFeature("), 2) << mif;
  EXPECT_EQ(count(mif, "ID (String) = N3\n  ME_Avg_Abs (Real) = 2.5\n  ME_Peak_m3s (Real) = 3.5"), 2) << mif;
  EXPECT_NE(mif.find("MULTIPOLYGON (((102 202,102 200,100 200,100 202,102 202)),"
                     "((104 202,104 200,102 200,102 202,104 202)))"),
            std::string::npos)
      << mif;
  EXPECT_NE(mif.find("POINT (300 50)"), std::string::npos) << mif;
  EXPECT_EQ(mif.find("GEOMETRYCOLLECTION"), std::string::npos) << mif;
  shapefiles();
  no::write_1d_mm_layers(0);
  const std::string r = read("M_TSMB1d2d_R.shp");
  // One feature for each of the two cells; the node's point is not in the region file.
  EXPECT_EQ(count(r, "OGRFeature("), 2) << r;
  EXPECT_EQ(count(r, "ID (String) = N3"), 2) << r;
}

}  // namespace
}  // namespace kivran::testing
