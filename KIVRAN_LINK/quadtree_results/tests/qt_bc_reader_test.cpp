// The quadtree boundary reader through its own entry, on a two-level mesh built by the
// mesh library: the sizing form's counts, then the reading form's records, tables and
// messages, and the rainfall conversions.

#include <utility>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "commands/control_settings.h"
#include "cell_selection/qt_mesh.h"
#include "core/units.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/qt_bc_reader.h"
#include "quadtree_results/qt_bc_tables.h"
#include "qt_test_mesh.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

std::string read_text(const std::string& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* kBcColumns =
    "Columns 8\n  Type Char(2)\n  Flags Char(3)\n  Name Char(100)\n  f Float\n  d Float\n  td Float\n  a Float\n"
    "  b Float\n";

class QtBcReader : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    fresh();
    two_levels();
    for (cell_selection::QtCell& c : qt_model().cells) c.zc = 10.2;
    s_.kbc_folder = path("");
    s_.scenarios.assign(9, "");
    s_.scenarios[0] = "B";
    s_.events.assign(9, "");
    s_.wet_dry = real(0.05);
    s_.check_inside_grid = 1;
    file("bc_dbase.csv",
         "Source,Name,Column 1,Column 2\nlevel.csv,Level,Time,H\nflow.csv,Flow,Time,Q\nglobal.csv,Global,Time,R\n"
         "storm.csv,Storm,Time,D\n");
    file("level.csv", "Time,H\n0,1\n1,2\n");
    file("flow.csv", "Time,Q\n0,0\n1,5\n2,0\n");
    file("global.csv", "Time,R\n0,5\n1,5\n2,5\n");
    file("storm.csv", "Time,D\n0,0\n0.1,3.6\n");
  }
  void TearDown() override {
    fresh();
    QtMeshTest::TearDown();
  }
  static void fresh() {
    qr::qt_bc_sizing().reset();
    qr::qt_bc_table_state().reset();
    boundary_database::sizing_state().reset();
  }
  void file(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
  // A layer: its .mif objects and .mid records.
  void layer(const std::string& name, const std::string& columns, const std::string& objects,
             const std::string& records) {
    file(name + ".mif", "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n" + columns + "Data\n\n" + objects);
    file(name + ".mid", records);
  }
  int cell_at(double x, double y) {
    int c = 0;
    qr::point_to_mesh_cell(x, y, 0, 0, &c, nullptr);
    return c;
  }
  void node(int k, double x, double y, real bed, const std::string& code = "    ") {
    if (static_cast<int>(net_.nodes.size()) < k) net_.nodes.resize(static_cast<std::size_t>(k));
    for (std::size_t n = 0; n < net_.nodes.size(); ++n)
      if (net_.nodes[n].levels.empty()) {
        net_.nodes[n].x = 500 + static_cast<double>(n);
        net_.nodes[n].y = 500;
        net_.nodes[n].levels = {real(0)};
      }
    qr::QtBcNode& d = net_.nodes[static_cast<std::size_t>(k - 1)];
    d.x = x;
    d.y = y;
    d.levels = {bed};
    d.code = code;
  }
  void read(bool sizing) {
    int unit = 0;
    core::open_unit(unit, "I ", path("model.kbc"), 0);
    qr::ortis_rdbcf(unit, 0, sizing, net_, s_);
    core::close_unit(unit);
  }
  // Both forms, the tables made between them from the counts.
  void read_both() {
    read(true);
    ASSERT_EQ(qr::ortis_allocate_bc_tables(0), 0);
    read(false);
  }
  qr::QtBcSettings s_;
  qr::QtBcNetwork net_;
};

// The channel's boundaries: a water-level line, a slope HQ line, an HX line along the first
// row tied to node 5 at its start and node 9 at its end, an SX point over node 3 with Z, an
// automatic SX pit, global rainfall with an initial loss, an SA RF region.
TEST_F(QtBcReader, CountsThenFillsEveryTableWithinTheCounts) {
  node(5, 990, 2005, 0);
  node(9, 1070, 2005, 0);
  node(3, 1015, 2035, real(10.0));
  node(7, 1055, 2025, real(10.3), "SX  ");
  layer("bc_L", kBcColumns,
        "Pline 2\n1005 2001\n1005 2039\nPline 2\n1055 2001\n1055 2039\nPline 2\n1001 2005\n1059 2005\n"
        "Pline 2\n990 2005\n1001 2005\nPline 2\n1070 2005\n1059 2005\n",
        "\"HT\",\"\",\"Level\",0,0,0,0,0\n\"HQ\",\"\",\"\",0,0.5,0,0,0.01\n\"HX\",\"\",\"Creek\",0,0,0,0,0\n"
        "\"CN\",\"\",\"\",0,0,0,0,0\n\"CN\",\"\",\"\",0,0,0,0,0\n");
  layer("sx_P", kBcColumns, "Point 1015 2035\n", "\"SX\",\"Z\",\"Pit3\",0,0,0,0,0\n");
  layer("sa_R",
        "Columns 5\n  Name Char(100)\n  Catchment_Area Float\n  Rain_Gauge_Factor Float\n  IL Float\n  CL Float\n",
        "Region 1\n  5\n1001 2001\n1019 2001\n1019 2019\n1001 2019\n1001 2001\n", "\"Storm\",1000000,1,0,0\n");
  file("model.kbc",
       "BC Database == bc_dbase.csv\nRead GIS BC == bc_L.mif | sx_P.mif\nGlobal Rainfall Initial Loss == 7\n"
       "Global Rainfall BC == Global\nRead GIS SA RF == sa_R.mif\n");
  read(true);
  const qr::QtBcSizing& z = qr::qt_bc_sizing();
  EXPECT_EQ(z.total_ht, 1);
  EXPECT_EQ(z.total_hq, 1);
  EXPECT_EQ(z.total_hx, 6);  // the first row's six 10 m cells
  EXPECT_EQ(z.total_sx, 1 + 10);  // the point and the pit's limit of cells
  EXPECT_EQ(z.total_rf, 1);
  EXPECT_EQ(z.total_sa, 1);
  EXPECT_EQ(z.connections, 2);
  EXPECT_EQ(z.largest_list, 10);
  for (const char* line : {"Found 1 SA Boundaries for Quadtree Model", "Found 11 SX Boundaries for Quadtree Model",
                           "Found 6 HX Boundaries for Quadtree Model"})
    EXPECT_NE(out().find(line), std::string::npos) << line;
  ASSERT_EQ(qr::ortis_allocate_bc_tables(0), 0);
  s_.check_prefix = path("check");
  s_.bcc_layer = true;
  read(false);
  const cell_selection::QtModel& q = qt_model();
  // Every cell a boundary took is drawn on the boundary cell check layer; each series read
  // goes to the boundary tables' check file.
  const std::string bcc = read_text(path("check_bcc_check.mid"));
  EXPECT_EQ(std::count(bcc.begin(), bcc.end(), '\n'), 4 + 4 + 6 + 2);
  EXPECT_NE(bcc.find("\"HT\",\"\",\"ORTIS\",\"Level\"\n"), std::string::npos) << bcc;
  EXPECT_NE(bcc.find("\"HQ\",\"\",\"ORTIS\",\"Slope: 0.01\"\n"), std::string::npos) << bcc;
  EXPECT_NE(bcc.find("\"SX\",\"Z\",\"ORTIS\",\"\"\n"), std::string::npos) << bcc;
  const std::string mif = read_text(path("check_bcc_check.mif"));
  EXPECT_NE(mif.find("    Pen (2,2,"), std::string::npos);
  core::close_unit(qr::qt_bc_table_state().tables_unit);  // it stays open for later set-up steps
  const std::string tables = read_text(path("check_2d_bc_tables_check.csv"));
  EXPECT_EQ(tables.rfind("Generated by \"", 0), 0u);
  EXPECT_NE(tables.find("Level"), std::string::npos) << tables;
  ASSERT_EQ(q.ht.size(), 1u);
  EXPECT_EQ(q.ht[0].cells.size(), 4u);
  EXPECT_EQ(q.ht[0].series.n, 2);
  EXPECT_EQ(q.ht[0].series.value[1], real(2));
  ASSERT_EQ(q.hq.size(), 1u);
  EXPECT_EQ(q.hq[0].slope, real(0.01));
  EXPECT_EQ(q.hq[0].height, real(0.5));

  // HX: node 5 feeds the cells before the middle with its weight t, node 9 those past it
  // with 1 - t (t the cell centre's place along the line).
  ASSERT_LE(q.hx.size(), 6u);
  ASSERT_EQ(q.hx.size(), 6u);
  for (const cell_selection::QtHxEntry& e : q.hx) {
    const double t = (q.cell(e.cell).j * 10.0 - 5.0 + 1000 - 1001) / 58.0;
    if (t <= 0.5) {
      EXPECT_EQ(e.node_a, 5);
      EXPECT_EQ(e.node_b, 9);
      EXPECT_NEAR(e.weight, t, 1e-5);
    } else {
      EXPECT_EQ(e.node_a, 9);
      EXPECT_EQ(e.node_b, 5);
      EXPECT_NEAR(e.weight, 1 - t, 1e-5);
    }
    EXPECT_NEAR(e.min_level, 10.2 + 0.05 - 0.0001, 1e-5);
  }

  // SX: the pit's one cell, then the point's cell lowered from 10.2 to the bed less the
  // wet/dry depth (a lowering of 0.25 m, below the warning threshold).
  ASSERT_LE(static_cast<int>(q.sx.size()), z.total_sx);
  ASSERT_EQ(q.sx.size(), 2u);
  EXPECT_EQ(q.sx[0].node, 7);
  EXPECT_EQ(q.sx[0].cell, cell_at(1055, 2025));
  EXPECT_EQ(q.sx[1].node, 3);
  EXPECT_EQ(q.sx[1].cell, cell_at(1015, 2035));
  EXPECT_NEAR(q.sx[1].zc, 9.95, 1e-5);
  EXPECT_NEAR(q.cell(cell_at(1015, 2035)).zc, 9.95, 1e-5);
  EXPECT_EQ(q.sx[1].width, 10);
  // A CHECK is written to the log only, never the console.
  EXPECT_EQ(out().find("CHECK 2118"), std::string::npos);
  // The pit's bed sits above its cell (10.2 + 0.05 > 10.3 is false: it drains).
  EXPECT_EQ(out().find("2050"), std::string::npos) << out();

  // Global rainfall 5, 5, 5 mm with an initial loss of 7 mm: 5, 0, 3 mm, then rates.
  ASSERT_EQ(q.rf.size(), 1u);
  EXPECT_EQ(q.rf[0].kind, 1);
  ASSERT_EQ(q.rf[0].series.n, 3);
  EXPECT_EQ(q.rf[0].series.value[0], real(0));
  EXPECT_EQ(q.rf[0].series.value[1], real(0));
  EXPECT_NEAR(q.rf[0].series.value[2], 3.0 / 1000 / 3600, 1e-12);
  // SA RF: 3.6 mm in 0.1 h over 1 km2 is 10 m3/s.
  ASSERT_EQ(q.sa.size(), 1u);
  EXPECT_EQ(q.sa[0].cells.size(), 4u);
  EXPECT_EQ(q.sa[0].type, 31);
  ASSERT_EQ(q.sa[0].series.n, 2);
  EXPECT_EQ(q.sa[0].series.value[0], real(0));
  EXPECT_NEAR(q.sa[0].series.value[1], 10.0, 1e-4);
}

// A QT line becomes an HX line of its own node with its flow table; a second QT line
// through a cell the first took frees the cell with ERROR 2032 at its centre.
TEST_F(QtBcReader, FlowTableLinesAndAContestedCell) {
  layer("qt_L", kBcColumns, "Pline 2\n1001 2035\n1019 2035\nPline 2\n1015 2021\n1015 2039\n",
        "\"QT\",\"\",\"Flow\",2,0.5,0,0,0\n\"QT\",\"\",\"Flow\",0,0,0,0,0\n");
  file("model.kbc", "BC Database == bc_dbase.csv\nRead GIS BC == qt_L.mif\n");
  read_both();
  const cell_selection::QtModel& q = qt_model();
  const qr::QtBcSizing& z = qr::qt_bc_sizing();
  EXPECT_EQ(z.qt_tables, 2);
  EXPECT_EQ(z.longest_qt, 3);
  ASSERT_EQ(q.qt_tables.size(), 2u);
  EXPECT_EQ(q.qt_tables[0].a, real(5));  // an a below 1 without flag A
  ASSERT_EQ(q.qt_tables[0].npts, 3);
  EXPECT_EQ(q.qt_tables[0].col2[1], real(0.5 + 2 * 5));
  EXPECT_EQ(q.qt_tables[1].col2[1], real(5));  // f 0 counts as 1
  const int shared = cell_at(1015, 2035);
  int first = 0, second = 0;
  for (const cell_selection::QtHxEntry& e : q.hx) {
    EXPECT_EQ(e.link_flag, 1);
    EXPECT_EQ(e.weight, 0);
    (e.node_a == q.qt_tables[0].node ? first : second) += 1;
    if (e.node_a == q.qt_tables[1].node) EXPECT_NE(e.cell, shared);
  }
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  EXPECT_NE(q.qt_tables[0].node, q.qt_tables[1].node);
  EXPECT_NE(out().find("ERROR 2032 - Trying to apply a QT boundary to a 2D cell already assigned"), std::string::npos);
}

// Faults: each ends the run, at once or at the end of the file, with its message.
TEST_F(QtBcReader, FaultsEndTheRunWithTheirMessages) {
  layer("few_1d_bc", "Columns 2\n  Type Char(2)\n  Flags Char(3)\n", "Point 1015 2035\n", "\"SX\",\"\"\n");
  layer("sc_L", kBcColumns, "Pline 2\n1005 2001\n1005 2039\n", "\"SC\",\"\",\"\",0,0,0,0,0\n");
  layer("sa_R", "Columns 1\n  Name Char(100)\n", "Region 1\n  5\n1001 2001\n1019 2001\n1019 2019\n1001 2019\n1001 2001\n",
        "\"In\"\n");
  layer("rf_R", "Columns 3\n  Name Char(100)\n  f1 Float\n  f2 Float\n",
        "Region 1\n  5\n1001 2001\n1019 2001\n1019 2019\n1001 2019\n1001 2001\n", "\"Global\",1,0\n");
  struct Case {
    std::string kbc, message;
    bool sizing = true;
  };
  const std::vector<Case> cases = {
      {"Read GIS BC == few_1d_bc.mif\n", "ERROR 2340 - Less than 8 attributes for 2d_bc file: few_1d_bc.mif"},
      {"Read GIS BC == sc_L.mif\n", "ERROR found processing .kbc file for Quadtree model."},
      {"Read GIS SA ALL PIT == sa_R.mif\n", "ERROR 2213 - Only one of ALL, PITS, PO and TRIGGER"},
      {"Read GIS SA TRIGGER == sa_R.mif\n", "ERROR 2815 - SA Trigger not currently supported for Quadtree."},
      {"Read GIS SA PO == sa_R.mif\n", "ERROR 2815 - SA PO not currently supported for Quadtree."},
      {"Read MID SA == x.mid\n", "ERROR 2815 - \"Read RowCol\" or \"Read MID\" boundary is not yet supported"},
      {"Global Rainfall Spread == 1\n", "ERROR 2015 - Invalid \"Global Rainfall\" option."},
      {"End If\n", "found in incorrect location [04]."},
      {"If Scenario == A | B\nEnd If\nEnd If\n", "found in incorrect location [04]."},
      {"If Scenario == b\nBlank BC Type == HT\n", "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\""},
      {"If Scenario == Z\nBlank BC Type == HT\n", "ERROR 0040 - No \"End If\" specified"},
      {"BC Database == bc_dbase.csv\nRead GIS RF == rf_R.mif\n", "ERROR 2460 - RF f1 and/or f2 attribute set to zero.",
       false},
  };
  for (const Case& c : cases) {
    file("model.kbc", c.kbc);
    const std::string text = fatal([&] {
      if (!c.sizing) {
        read(true);
        qr::ortis_allocate_bc_tables(0);
      }
      read(c.sizing);
    });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.kbc << text;
    if (c.kbc.find("few_1d_bc") != std::string::npos)
      EXPECT_NE(text.find("File appears to be a 1d_bc file and not a 2d_bc."), std::string::npos);
    if (c.kbc.find("sc_L") != std::string::npos)
      EXPECT_NE(text.find("ERROR 2815 - Boundary type SC in 2d_bc is not supported for Quadtree"), std::string::npos);
    gis::gis_layer_table().reset();
  }
}

// An object beyond the mesh: nothing, a warning or a deferred error, by CHECK INSIDE GRID.
TEST_F(QtBcReader, ObjectsOutsideTheMeshFollowCheckInsideGrid) {
  node(1, 2000, 3000, 0);
  layer("sx_P", kBcColumns, "Point 2000 3000\n", "\"SX\",\"\",\"\",0,0,0,0,0\n");
  file("model.kbc", "Read GIS BC == sx_P.mif\n");
  for (int mode : {0, 1, 2}) {
    s_.check_inside_grid = mode;
    const std::size_t before = out().size();
    if (mode == 2) {
      const std::string text = fatal([&] { read(true); });
      EXPECT_NE(text.find("ERROR 2836 - No cell selected by point object: BC layer with type: SX"), std::string::npos);
    } else {
      read(true);
      EXPECT_EQ(out().find("WARNING 2836", before) != std::string::npos, mode == 1) << mode;
      EXPECT_EQ(qr::qt_bc_sizing().total_sx, 0);
    }
    gis::gis_layer_table().reset();
  }
  // A source area beyond the mesh, without the centre cell to fall back on, stops the run
  // whatever the setting.
  s_.region_centre_fallback = false;
  layer("sa_R", "Columns 1\n  Name Char(100)\n", "Region 1\n  5\n5001 6001\n5019 6001\n5019 6019\n5001 6019\n5001 6001\n",
        "\"Flow\"\n");
  file("model.kbc", "BC Database == bc_dbase.csv\nRead GIS SA == sa_R.mif\n");
  for (int mode : {0, 1, 2}) {
    s_.check_inside_grid = mode;
    const std::string text = fatal([&] { read(true); });
    EXPECT_NE(text.find("ERROR 2836 - No cells selected by region object: SA boundary with name: Flow"),
              std::string::npos)
        << mode << text;
    gis::gis_layer_table().reset();
  }
}

// The automatic SX connection of a node asking for three cells gets three cells, within
// the SX table sizing counted; a node outside the mesh is disconnected (bed 99999).
TEST_F(QtBcReader, AutomaticPitConnections) {
  node(1, 1055, 2025, real(10.5), "SX  ");
  net_.nodes[0].cells_wanted = -3;
  node(2, 5000, 5000, real(3), "SX  ");
  net_.nodes[1].levels = {real(3), real(4)};
  file("model.kbc", "");
  read_both();
  const cell_selection::QtModel& q = qt_model();
  ASSERT_EQ(q.sx.size(), 3u);
  for (const cell_selection::QtSxEntry& e : q.sx) EXPECT_EQ(e.node, 1);
  EXPECT_EQ(q.sx[0].cell, cell_at(1055, 2025));
  EXPECT_NE(out().find("WARNING 2834 - 1D Node / Pit SX connection is not an active Quadtree cell."), std::string::npos);
  EXPECT_EQ(net_.nodes[1].levels[0], real(99999));
  EXPECT_EQ(net_.nodes[1].levels[1], real(100000));
}

// Under 1D NODE AVERAGE a node whose storage table does not rise takes its first plan area
// instead of dividing by a zero range.
TEST_F(QtBcReader, NodeAverageStorageOverAFlatTable) {
  node(1, 1055, 2025, real(10.5), "SX  ");
  net_.nodes[0].kind = 0;
  net_.nodes[0].store_level = {real(10.5), real(10.5), real(10.5)};
  net_.nodes[0].store_area = {real(50), real(60), real(70)};
  file("model.kbc", "");
  read_both();
  ASSERT_EQ(qt_model().sx.size(), 1u);
  EXPECT_NEAR(qt_model().sx[0].storage, 50.0 / 100.0, 1e-9);
}

// The bed of a node's SX connection: an unset one becomes its cell's ZC plus the wet/dry
// depth (flag L or not); with flag L a bed is a depth the cell is lowered by, and the node's
// bed follows the lowered cell.
TEST_F(QtBcReader, NodeBedsFollowTheirCells) {
  struct Case {
    std::string code;
    real bed;
    double bed_after, zc_after;
  };
  const std::vector<Case> cases = {
      {"SX  ", real(-99999), 10.25, 10.2}, {"SXL ", real(0.5), 9.75, 9.7}, {"SXL ", real(-99999), 10.25, 10.2}};
  file("model.kbc", "");
  for (const Case& c : cases) {
    for (cell_selection::QtCell& cell : qt_model().cells) cell.zc = 10.2;
    qr::qt_bc_sizing().reset();
    net_.nodes.clear();
    node(1, 1055, 2025, c.bed, c.code);
    read_both();
    EXPECT_NEAR(net_.nodes[0].levels[0], c.bed_after, 1e-4) << c.code << c.bed;
    EXPECT_NEAR(qt_model().cell(cell_at(1055, 2025)).zc, c.zc_after, 1e-5) << c.code << c.bed;
  }
  EXPECT_EQ(out().find("2050"), std::string::npos);
}

// With structure losses adjusted for skew, a node's skew angle is read in degrees and kept
// in radians from the model's orientation (into 0 to 2 pi); an SX object's b attribute then
// replaces it: up to 360 degrees from the orientation (an angle within the zero skew angle
// a whole turn), down to -90 without it (within the zero skew angle 0); beyond either, or
// 0, the node keeps its own.
TEST_F(QtBcReader, SkewAnglesOfSxNodes) {
  const double pi = 3.14159, turn = 6.28318, orientation = 0.1;
  const struct {
    double b, node_degrees, expected;
  } cases[] = {
      {0, 90, pi / 2 - orientation},      {0, -90, -pi / 2 - orientation + turn},
      {45, 90, 45 * pi / 180 - orientation}, {0.005, 90, turn - orientation},
      {-30, 90, -30 * pi / 180},            {-0.005, 90, 0},
      {400, 90, pi / 2 - orientation},    {-100, 90, pi / 2 - orientation},
  };
  s_.skew_losses = true;
  s_.zero_skew = real(0.01);
  file("model.kbc", "Read GIS BC == sx_P.mif\n");
  for (const auto& c : cases) {
    fresh();
    qt_model().angle = orientation;
    net_.nodes.clear();
    node(1, 1015, 2035, real(10.3));
    net_.nodes[0].skew = c.node_degrees;
    layer("sx_P", kBcColumns, "Point 1015 2035\n", "\"SX\",\"\",\"\",0,0,0,0," + std::to_string(c.b) + "\n");
    read_both();
    EXPECT_NEAR(net_.nodes[0].skew, c.expected, 1e-9) << c.b << " " << c.node_degrees;
  }
}

// An SX region with Z over two 10 m cells lowers both cells and the face between them to
// the bed less the wet/dry depth (10.0 - 0.05); under sub-grid sampling the cells' sub-grid
// description follows: moved down by the 0.25 (Method B) or flat at 9.95 (Method A).
TEST_F(QtBcReader, LoweredSxCellsCarryTheirSubGridDescription) {
  s_.sgs = true;
  layer("sx_R", kBcColumns, "Region 1\n  5\n1001 2031\n1019 2031\n1019 2039\n1001 2039\n1001 2031\n",
        "\"SX\",\"Z\",\"Region\",0,0,0,0,0\n");
  // A region's ring passes its first vertex twice: its node comes through a CN line.
  layer("cn_L", kBcColumns, "Pline 2\n990 2035\n1001 2031\n", "\"CN\",\"\",\"\",0,0,0,0,0\n");
  file("model.kbc", "Read GIS BC == sx_R.mif | cn_L.mif\n");
  int& approach = commands::control_settings().extras.sgs_sx_z_flag_approach;
  const int kept = approach;
  for (const int method : {2, 1}) {
    approach = method;
    fresh();
    cell_selection::QtModel& q = qt_model();
    for (int n = 1; n <= static_cast<int>(q.cells.size()); ++n) {
      q.cell(n).zc = 10.2;
      cell_selection::QtCellSgs& g = q.cell_sgs_to_write(n);
      g.sgs = {1, 2, 3, 4};
      g.sgs_top = 10.5;
      g.sgs_exact = 10.2;
      g.sgs_mean = 10.3;
      g.sgs_median = 10.25;
    }
    q.zu.assign(q.u_faces.size(), 10.2);
    q.zv.assign(q.v_faces.size(), 10.2);
    net_.nodes.clear();
    node(1, 990, 2035, real(10.0));
    read_both();
    const std::vector<int> cells{cell_at(1005, 2035), cell_at(1015, 2035)};
    ASSERT_EQ(q.sx.size(), 2u);
    for (int c : cells) {
      EXPECT_NEAR(q.cell(c).zc, 9.95, 1e-5) << method;
      const cell_selection::QtCellSgs& k = std::as_const(q).cell_sgs(c);
      if (method == 2) {
        EXPECT_EQ(k.sgs, (std::array<double, 4>{1, 2, 3, 4}));
        EXPECT_NEAR(k.sgs_top, 10.25, 1e-5);
        EXPECT_NEAR(k.sgs_exact, 9.95, 1e-5);
        EXPECT_NEAR(k.sgs_mean, 10.05, 1e-5);
        EXPECT_NEAR(k.sgs_median, 10.0, 1e-5);
      } else {
        EXPECT_EQ(k.sgs, (std::array<double, 4>{0, 0, 0, 0}));
        for (double v : {k.sgs_top, k.sgs_exact, k.sgs_mean, k.sgs_median}) EXPECT_NEAR(v, 9.95, 1e-5);
      }
    }
    // The one u-face whose cells are both in the region; no v-face is.
    int lowered_u = 0;
    for (double z : q.zu) lowered_u += std::abs(z - 9.95) < 1e-5;
    EXPECT_EQ(lowered_u, 1) << method;
    EXPECT_EQ(std::count(q.zv.begin(), q.zv.end(), 10.2), static_cast<long>(q.zv.size()));
    // Outside the region the cells keep their description.
    EXPECT_NEAR(std::as_const(q).cell_sgs(cell_at(1025, 2035)).sgs_exact, 10.2, 1e-9);
  }
  approach = kept;
}

}  // namespace
}  // namespace kivran::testing
