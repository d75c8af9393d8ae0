// Source-area, rainfall and stream layers of the boundary reader, on a domain of 8 rows by 10
// columns of 10 m cells: the command options, one .kbc through the sizing pass and the
// reader (regions, gauge weights and the boundary entries made for them), and the faults of
// the row tables.

#include "boundaries_2d/bc_reader_sa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "boundaries_2d/bc_reader.h"
#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/text.h"
#include "core/terminator.h"
#include "core/units.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/read_settings.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;

constexpr double kX0 = 1000, kY0 = 2000, kCell = 10;

// A layer command as the grid's reader takes it from its line.
bd::BcLayerCommand layer_command(const std::string& command, const std::string& value = {}) {
  bd::BcLayerCommand c;
  EXPECT_TRUE(bd::read_layer_command(bd::kGridReaderRules, command + " == " + value, command, value, c)) << command;
  return c;
}
constexpr int kRows = 8, kCols = 10;

class SaLayers : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    core::reset_reader_settings();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    gis_objects::object_read_settings().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
    b2::sa_region_store().reset();
    b2::sa_layer_settings().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(kX0, kY0, 0, kCell, kRows, kCols);
    gc::domains_2d().selection.outside_cells = gc::OutsideCellReport::kWarning;
    write("series.csv", "Time,V\n0,0\n1,10\n2,5\n");
    write("db.csv",
          "Source,\"Name\",Column 2,Column 1,TimeAdd,ValueMult,ValueAdd\n"
          "series.csv,GaugeA,V,Time,,,\nseries.csv,GaugeB,V,Time,,,\nseries.csv,Inflow,V,Time,,,\n");
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  // A MapInfo layer of one region per record, corners given as (u along j, v along i).
  void region_layer(const std::string& name, const std::string& columns,
                    const std::vector<std::pair<std::array<double, 4>, std::string>>& regions) const {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n" << columns << "Data\n\n";
    for (const auto& [box, record] : regions) {
      const double u0 = box[0], v0 = box[1], u1 = box[2], v1 = box[3];
      mif << "Region 1\n  5\n";
      for (auto [u, v] : {std::pair{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}})
        mif << kX0 + u << " " << kY0 + v << "\n";
      mid << record << "\n";
    }
    write(name + ".mif", mif.str());
    write(name + ".mid", mid.str());
  }
  std::string fatal(const std::function<void()>& fn) {
    return fatal_console_text(out_, fn);
  }
  // A table sized by hand: `regions` regions of up to `cells` cells, `gauges` gauge slots.
  b2::SaRegionTable table(int regions, int cells, int gauges, bool streamlines = false) const {
    bd::SizingCounts n;
    n.sa_name_count = regions;
    n.sa_cells_max = cells + 1;
    n.rf_name_count = gauges;
    n.rf_layers = true;
    b2::SaRegionTable t;
    t.size(n, kRows + 4, kCols + 4, b2::sa_layer_settings().one_gauge_per_cell);
    t.streamlines = streamlines;
    return t;
  }
  // model.kbc through the sizing pass, then through the reader with what the pass counted.
  bd::SizingCounts size_kbc() const {
    int unit = 0;
    core::open_unit(unit, "I ", path("model.kbc"), 0);
    bd::SizingCall s;
    s.unit = unit;
    s.folder = dir_.string();
    s.domain_name = "Test";
    s.grid = grid();
    bd::SizingCounts counts;
    bd::scan_bc_file(s, counts);
    core::close_unit(unit);
    return counts;
  }
  void read_kbc(const bd::SizingCounts& counts, b2::BcSlots& slots) const {
    b2::BcReaderCall c;
    c.kbc_path = path("model.kbc");
    c.domain_name = "Test";
    c.grid = grid();
    c.request = counts;
    c.slots = &slots;
    c.end_time = 6;
    b2::kdrdbcf(c);
  }
  // Region k's cells (padded), sorted.
  static std::vector<std::pair<int, int>> region_cells(const b2::SaRegionTable& t, std::size_t k) {
    std::vector<std::pair<int, int>> cells;
    for (int n = 0; n < t.t.cell_count[k]; ++n)
      cells.emplace_back(t.t.cell_i[k][static_cast<std::size_t>(n)], t.t.cell_j[k][static_cast<std::size_t>(n)]);
    std::sort(cells.begin(), cells.end());
    return cells;
  }
  static bd::SizingGrid grid() { return {kRows, kCols, kX0, kY0, 0, kCell, kCell}; }
  std::vector<b2::SaNewRegion> read(const std::string& command, const std::string& file, b2::SaRegionTable& t,
                                    bool& error) {
    b2::SaLayerCall c;
    c.command = layer_command(command, file);
    c.folder = dir_.string();
    bd::GridCellPicker picker(grid());
    return b2::read_sa_rf_layer(c, picker, t, error);
  }
};

TEST_F(SaLayers, OptionCodesAndBoundaryKinds) {
  struct Case {
    const char* command;
    bool streams;
    int option, kind;
    bool mid = false;
  };
  const Case cases[] = {
      {"Read GIS SA", true, -16, -16},
      {"Read GIS SA STREAM IGNORE", true, 0, -11},
      {"Read GIS SA STREAM ONLY", true, -17, -17},
      {"Read GIS SA ALL", true, -16, -12},
      {"Read GIS SA", false, 0, -11},
      {"Read GIS SA STREAM ONLY", false, 0, -11},  // stream words mean nothing without streamlines
      {"Read GIS SA PIT", true, -2, -13},
      {"read gis sa trigger", true, -94, -94},  // TRIGGER turns the stream default off
      {"Read GIS SA PO", false, -95, -15},
      {"Read GIS SA RF", false, 0, -21},
      {"Read GIS SA RF PO", true, -95, -25},
      {"Read MID RF", true, -1, -4, true},
      {"Read RowCol SA", false, 0, -11, true},
  };
  for (const Case& c : cases) {
    const b2::SaLayerOptions o = b2::sa_layer_options(layer_command(c.command), c.streams);
    EXPECT_EQ(o.option_code(), c.option) << c.command << " " << c.streams;
    EXPECT_EQ(o.boundary_kind(), c.kind) << c.command << " " << c.streams;
    EXPECT_EQ(o.mid, c.mid) << c.command;
  }
  // Both stream words: a warning, and IGNORE's result; neither: a warning, the default stays.
  EXPECT_EQ(b2::sa_layer_options(layer_command("Read GIS SA STREAM ONLY IGNORE"), true).option_code(), 0);
  EXPECT_NE(out().find("WARNING 2462 - Only one of ONLY or IGNORE can be used for Read GIS SA STREAM option."),
            std::string::npos);
  EXPECT_EQ(b2::sa_layer_options(layer_command("Read GIS SA STREAM"), true).option_code(), -16);
  EXPECT_NE(out().find("WARNING 2462 - Expecting one of \"ONLY\" or \"IGNORE\" after Read GIS SA STREAM option."),
            std::string::npos);

  EXPECT_NE(fatal([] { b2::sa_layer_options(layer_command("Read GIS SA ALL PIT"), false); })
                .find("ERROR 2213 - Only one of ALL, PITS, PO and TRIGGER can be used for Read GIS SA."),
            std::string::npos);
  EXPECT_NE(fatal([] { b2::sa_layer_options(layer_command("Read GIS RF TRIGGER"), false); })
                .find("ERROR 2214 - ALL, PITS, PO or TRIGGER options cannot be used for Read GIS RF."),
            std::string::npos);
}

// Rows of a rainfall table and a source-area layer, through the sizing pass and the reader:
// the regions, their cells and gauge weights, and one boundary entry per region holding the
// region's kind and number in place of a cell.
TEST_F(SaLayers, LayersThroughTheSizingPassAndTheReader) {
  write("rf.mid",
        "3,2,\"GaugeA\",1.0,2.0\n"
        "4,2,\"GaugeA\",1.0,2.0\n"
        "\n"
        "99,2,\"GaugeA\",1.0,2.0\n"  // outside the domain: nothing
        "6,6,\"\",1.0,1.0\n"         // blank name: nothing
        "5,7,\"GaugeB\",0.5,1.0\n");
  // Centres of rows 3-4, columns 6-7.
  region_layer("sa", "Columns 1\n  Name Char(100)\n", {{{51, 21, 69, 39}, "\"Inflow\""}});
  write("model.kbc", "BC Database == db.csv\nRead MID RF == rf.mid\nRead GIS SA == sa.mif\n");

  const bd::SizingCounts counts = size_kbc();
  EXPECT_EQ(counts.sa_name_count, 3);
  EXPECT_EQ(counts.sa_cells_max, 5);

  b2::BcSlots slots;
  read_kbc(counts, slots);

  const b2::SaRegionTable& t = b2::sa_region_store().domain(1);
  ASSERT_EQ(t.regions(), 3);
  const int ncap = t.t.ncap;
  struct Want {
    const char* name;
    std::vector<std::pair<int, int>> cells;  // padded
    int option, kind;
  };
  const Want want[] = {{"GaugeA", {{5, 4}, {6, 4}}, -1, -4},
                       {"GaugeB", {{7, 9}}, -1, -4},
                       {"Inflow", {{5, 8}, {5, 9}, {6, 8}, {6, 9}}, 0, -11}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(std::string(core::trim(t.t.names[k])), want[k].name);
    std::vector<std::pair<int, int>> cells;
    for (int n = 0; n < t.t.cell_count[k]; ++n)
      cells.emplace_back(t.t.cell_i[k][static_cast<std::size_t>(n)], t.t.cell_j[k][static_cast<std::size_t>(n)]);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, want[k].cells) << k;
    EXPECT_EQ(t.t.cell_i[k][static_cast<std::size_t>(ncap - 1)], want[k].option) << k;
    EXPECT_EQ(t.boundary_kind[k], want[k].kind) << k;
  }
  // One gauge per cell: every rainfall region feeds gauge 1, weighted f1 x f2.
  b2::SaRegionTable& w = b2::sa_region_store().domain(1);
  EXPECT_DOUBLE_EQ(w.t.factor(5, 4, 1), 2.0);
  EXPECT_DOUBLE_EQ(w.t.factor(6, 4, 1), 2.0);
  EXPECT_DOUBLE_EQ(w.t.factor(7, 9, 1), 0.5);
  EXPECT_DOUBLE_EQ(w.t.factor(8, 8, 1), 0.0);

  ASSERT_EQ(slots[b2::kST].size(), 3u);
  const int pairs[3][2] = {{-4, 1}, {-4, 2}, {-11, 3}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(slots[b2::kST][k].i, pairs[k][0]) << k;
    EXPECT_EQ(slots[b2::kST][k].j, pairs[k][1]) << k;
    EXPECT_EQ(slots[b2::kST][k].table.rows, 3) << k;
  }
  EXPECT_NE(out().find("...Found     2 new SA/RF time-series boundaries. Total =      2"), std::string::npos);
  EXPECT_NE(out().find("...Found     1 new SA/RF time-series boundaries. Total =      3"), std::string::npos);
}

// A point, a line and a region of one layer: the sizing pass counts the cells the reader
// then takes, each object's own, on rows and columns off the diagonal.
TEST_F(SaLayers, PointsLinesAndRegionsTakeTheirCellsOnTheGrid) {
  std::ostringstream mif;
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(100)\nData\n\n";
  mif << "Point " << kX0 + 75 << " " << kY0 + 15 << "\n";                                     // row 2, column 8
  mif << "Line " << kX0 + 15 << " " << kY0 + 65 << " " << kX0 + 35 << " " << kY0 + 65 << "\n";  // row 7, columns 2-4
  mif << "Region 1\n  5\n";  // centres of rows 5-6, column 2
  for (auto [u, v] : {std::pair{11.0, 41.0}, {19.0, 41.0}, {19.0, 59.0}, {11.0, 59.0}, {11.0, 41.0}})
    mif << kX0 + u << " " << kY0 + v << "\n";
  write("shapes.mif", mif.str());
  write("shapes.mid", "\"Inflow\"\n\"GaugeA\"\n\"GaugeB\"\n");
  write("model.kbc", "BC Database == db.csv\nRead GIS SA == shapes.mif\n");

  const bd::SizingCounts counts = size_kbc();
  EXPECT_EQ(counts.sa_name_count, 3);
  EXPECT_EQ(counts.sa_cells_max, 4);  // the line's three cells and the option slot

  b2::BcSlots slots;
  read_kbc(counts, slots);

  const b2::SaRegionTable& t = b2::sa_region_store().domain(1);
  ASSERT_EQ(t.regions(), 3);
  const std::vector<std::pair<int, int>> want[] = {{{4, 10}}, {{9, 4}, {9, 5}, {9, 6}}, {{7, 4}, {8, 4}}};  // padded
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(region_cells(t, k), want[k]) << k;
}

// Each section of a polyline of two parts and of a multipoint takes its own cells into its
// object's region, echoed section by section; a blank name is refused.
TEST_F(SaLayers, SectionsOfOneObjectTakeTheirCellsInTurn) {
  std::ostringstream mif;
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(100)\nData\n\n";
  mif << "Pline Multiple 2\n  2\n"  // row 7, columns 2-4; then row 3, columns 6-7
      << kX0 + 15 << " " << kY0 + 65 << "\n" << kX0 + 35 << " " << kY0 + 65 << "\n  2\n"
      << kX0 + 55 << " " << kY0 + 25 << "\n" << kX0 + 65 << " " << kY0 + 25 << "\n";
  mif << "Multipoint 2\n" << kX0 + 75 << " " << kY0 + 15 << "\n" << kX0 + 5 << " " << kY0 + 35 << "\n";
  mif << "Point " << kX0 + 95 << " " << kY0 + 75 << "\n";
  write("parts.mif", mif.str());
  write("parts.mid", "\"Two\"\n\"Points\"\n\" \"\n");
  gis_objects::object_read_settings().verbose_echo = true;
  b2::SaRegionTable t = table(2, 6, 0);
  bool error = false;
  read("Read GIS SA", "parts.mif", t, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 2145 - SA or RF object has a blank Name attribute."), std::string::npos);
  EXPECT_NE(out().find("Line (     2 vertices) assigned a value of Two to      3 cells"), std::string::npos);
  EXPECT_NE(out().find("Line (     2 vertices) assigned a value of Two to      2 cells"), std::string::npos);
  EXPECT_NE(out().find("Point assigned a value of Points to      1 cells"), std::string::npos);
  ASSERT_EQ(t.regions(), 2);
  const std::vector<std::pair<int, int>> want[] = {{{5, 8}, {5, 9}, {9, 4}, {9, 5}, {9, 6}}, {{4, 10}, {6, 3}}};
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(region_cells(t, k), want[k]) << k;

}

// A region too small to hold a cell centre takes the cell of its centre only where the run
// allows it.
TEST_F(SaLayers, RegionWithoutACellCentreFallsBackOnItsCentreCellWhenAllowed) {
  for (const bool fallback : {true, false}) {
    gis::gis_layer_table().reset();
    gis_objects::object_read_settings().sa_centre_cell_fallback = fallback;
    region_layer("small", "Columns 1\n  Name Char(20)\n", {{{21, 21, 23, 23}, "\"Small\""}});
    b2::SaRegionTable t = table(1, 2, 0);
    bool error = false;
    read("Read GIS SA", "small.mif", t, error);
    EXPECT_FALSE(error);
    if (fallback) {
      ASSERT_EQ(t.regions(), 1);
      EXPECT_EQ(region_cells(t, 0), (std::vector<std::pair<int, int>>{{5, 5}}));
    } else {
      EXPECT_EQ(t.regions(), 0);
    }
  }
}

// A shapefile row marked deleted is passed over by the sizing pass and by the reader alike:
// the points either side of it make their regions, and no fault is raised.
TEST_F(SaLayers, AShapefileRowMarkedDeletedIsPassedOver) {
  int id = gis::OpenGIS(path("pts.shp"), "P", "O ", false);
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.reset();
  schema.add("Name", "Char", 20);
  gis::gisWriteHeader(id);
  // Row 2, column 8; row 4, column 1; row 8, column 10.
  const std::pair<double, const char*> points[] = {{75 + 15 * 1000.0, "\"Inflow\""},
                                                   {5 + 35 * 1000.0, "\"GaugeA\""},
                                                   {95 + 75 * 1000.0, "\"GaugeB\""}};
  for (const auto& [uv, record] : points) {
    gis::GisCoords& c = gis::gis_coords();
    c.x[1] = kX0 + std::fmod(uv, 1000.0);
    c.y[1] = kY0 + std::floor(uv / 1000.0);
    c.vertex_count = 1;
    gis::GisObject o;
    gis::gisInitialiseObject(o);
    o.is_point = true;
    o.ir[1] = 1;
    o.nr = 1;
    gis::gisWriteObject(id, o);
    gis::gis_record_text() = record;
    gis::gisWriteRecord(id, o);
  }
  gis::gisCloseLayer(id);
  // The .dbf: a header of 32 bytes, one field of 32, its end mark; rows of a flag and 20 bytes.
  const std::string dbf = path("pts_P.dbf");
  std::string bytes;
  {
    std::ifstream in(dbf, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 65u + 21u);
  ASSERT_EQ(bytes[65 + 21], ' ');
  bytes[65 + 21] = '*';
  std::ofstream(dbf, std::ios::binary) << bytes;
  gis::gis_layer_table().reset();

  write("model.kbc", "BC Database == db.csv\nRead GIS SA == pts_P.shp\n");
  const bd::SizingCounts counts = size_kbc();
  EXPECT_EQ(counts.sa_name_count, 2);
  gis::gis_layer_table().reset();
  b2::SaRegionTable t = table(2, 1, 0);
  bool error = false;
  const std::vector<b2::SaNewRegion> made = read("Read GIS SA", "pts_P.shp", t, error);
  EXPECT_FALSE(error);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].name, "Inflow");
  EXPECT_EQ(made[1].name, "GaugeB");
  EXPECT_EQ(region_cells(t, 0), (std::vector<std::pair<int, int>>{{4, 10}}));  // padded
  EXPECT_EQ(region_cells(t, 1), (std::vector<std::pair<int, int>>{{10, 12}}));
}

// The sizing pass counts a rainfall area's name once, with the cells of all its objects'
// sections, and stops the run at a zero catchment area.
TEST_F(SaLayers, TheSizingPassCountsEverySectionAndStopsOnAZeroCatchment) {
  const std::string columns =
      "Columns 5\n  Name Char(20)\n  Catchment_Area Float\n  Rain_Gauge_Factor Float\n  IL Float\n  CL Float\n";
  std::ostringstream mif;
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n" << columns << "Data\n\n";
  mif << "Pline Multiple 2\n  2\n"  // row 7, columns 2-4; then row 3, columns 6-7
      << kX0 + 15 << " " << kY0 + 65 << "\n" << kX0 + 35 << " " << kY0 + 65 << "\n  2\n"
      << kX0 + 55 << " " << kY0 + 25 << "\n" << kX0 + 65 << " " << kY0 + 25 << "\n";
  mif << "Point " << kX0 + 95 << " " << kY0 + 75 << "\n";
  write("two.mif", mif.str());
  write("two.mid", "\"Inflow\",2,1,0,0\n\"Inflow\",2,1,0,0\n");
  write("model.kbc", "BC Database == db.csv\nRead GIS SA RF == two.mif\n");
  const bd::SizingCounts counts = size_kbc();
  EXPECT_EQ(counts.sa_name_count, 1);
  EXPECT_EQ(counts.sa_cells_max, 7);  // the line's 3 and 2 cells, the point's, and the option slot

  region_layer("zero", columns, {{{12, 12, 28, 28}, "\"A\",0,1,0,0"}});
  write("model.kbc", "BC Database == db.csv\nRead GIS SA RF == zero.mif\n");
  EXPECT_NE(fatal([&] { size_kbc(); })
                .find("ERROR 2460 - SA RF Catchment_Area and/or Rain_Gauge_Factor attribute set to zero.."),
            std::string::npos);
}

TEST_F(SaLayers, GaugeWeightsPerCell) {
  // Unlimited gauges: the same name twice on one cell.
  b2::sa_layer_settings().one_gauge_per_cell = false;
  write("same.mid", "3,2,\"A\",1,1\n3,2,\"A\",1,1\n");
  b2::SaRegionTable t = table(2, 4, 2);
  bool error = false;
  read("Read MID RF", "same.mid", t, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 2070 - Same rainfall gauge applied to 2D cell more than once."), std::string::npos);

  // One gauge per cell: a second name on a weighted cell, whether its first cell or a later
  // one, is an error, and the first weight stays.
  b2::sa_layer_settings().one_gauge_per_cell = true;
  write("two.mid", "3,2,\"A\",1,2\n4,4,\"B\",3,1\n3,2,\"B\",3,1\n3,2,\"C\",1,1\n");
  b2::SaRegionTable u = table(3, 4, 1);
  error = false;
  read("Read MID RF", "two.mid", u, error);
  EXPECT_TRUE(error);
  const std::string text = out();
  const std::string more = "ERROR 2070 - More than one rainfall gauge applied to 2D cell.";
  const std::size_t first = text.find(more);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(more, first + 1), std::string::npos);
  EXPECT_DOUBLE_EQ(u.t.factor(5, 4, 1), 2.0);
  EXPECT_EQ(u.t.gauge_slot[1], 1);

  // Source-area rainfall rows: one name with two catchment areas makes two regions.
  write("sarf.mid", "3,2,\"S\",1.5,1,10,2\n4,2,\"S\",2.5,1,10,2\n5,2,\"S\",1.5,1,10,2\n");
  b2::SaRegionTable v = table(2, 4, 1);
  error = false;
  const std::vector<b2::SaNewRegion> made = read("Read MID SA RF", "sarf.mid", v, error);
  EXPECT_FALSE(error);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(v.t.cell_count[0], 2);
  EXPECT_EQ(v.t.cell_count[1], 1);
  EXPECT_DOUBLE_EQ(v.t.values[1][0], 2.5);
  EXPECT_EQ(made[0].boundary_kind, -21);
  EXPECT_TRUE(made[0].rainfall);
}

TEST_F(SaLayers, PoAndTriggerTypes) {
  write("po.mid",
        "3,2,\"Q\",\"Q_Bridge\",\"Bridge\"\n"
        "3,3,\"H\",\"h_gauge\",\"Gauge\"\n"
        "3,4,\"F\",\"Flow\",\"Weir\"\n"
        "3,5,\"X\",\"Volume\",\"Tank\"\n");
  b2::SaRegionTable t = table(4, 2, 0);
  bool error = false;
  read("Read MID SA PO", "po.mid", t, error);
  ASSERT_EQ(t.regions(), 4);
  EXPECT_EQ(t.t.triggers[0].type_code, 30);
  EXPECT_EQ(t.t.triggers[1].type_code, 10);
  EXPECT_EQ(t.t.triggers[2].type_code, 30);
  EXPECT_EQ(std::string(core::trim(t.t.triggers[0].location)), "Bridge");
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 2362 - Could not recognise PO type in SA PO or Trigger attribute."),
            std::string::npos);
  EXPECT_NE(out().find("SA PO or Trigger Type = Volume"), std::string::npos);
  EXPECT_EQ(t.t.cell_i[0][static_cast<std::size_t>(t.t.ncap - 1)], -95);

  write("trig.mid", "3,2,\"T\",\"H_Up\",\"Up\",12.5\n");
  b2::SaRegionTable u = table(1, 2, 0);
  error = false;
  read("Read MID SA TRIGGER", "trig.mid", u, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(u.t.triggers[0].type_code, 10);
  EXPECT_DOUBLE_EQ(u.t.triggers[0].value, 12.5);
  EXPECT_EQ(u.t.cell_i[0][static_cast<std::size_t>(u.t.ncap - 1)], -94);
}

TEST_F(SaLayers, RowTableFaults) {
  bool error = false;
  write("bad.mid", "3,2,\"A\",1,1\nthree,2,\"A\",1,1\n");
  b2::SaRegionTable t = table(2, 4, 1);
  const std::string bad = fatal([&] { read("Read MID RF", "bad.mid", t, error); });
  EXPECT_NE(bad.find("ERROR 2057 - Reading .mid file."), std::string::npos) << bad;
  EXPECT_NE(bad.find("Line in .mid File = 2"), std::string::npos) << bad;

  write("zero.mid", "3,2,\"A\",0,1\n4,2,\"A\",1,1\n");
  b2::SaRegionTable u = table(2, 4, 1);
  const std::string zero = fatal([&] { read("Read MID RF", "zero.mid", u, error); });
  EXPECT_NE(zero.find("ERROR 2460 - RF f1 and/or f2 attribute set to zero at this cell."), std::string::npos);
  EXPECT_NE(zero.find("ZERO RAINFALL CHECK == WARNING"), std::string::npos);

  gis_objects::object_read_settings().zero_rainfall_warning = true;
  write("zero2.mid", "3,2,\"S\",1,0,0,0\n");
  b2::SaRegionTable v = table(1, 2, 1);
  read("Read MID SA RF", "zero2.mid", v, error);
  EXPECT_NE(out().find("WARNING 2460 - SA RF Catchment_Area and/or Rain_Gauge_Factor attribute set to zero at this "
                       "cell - no rainfall will be applied."),
            std::string::npos);
  EXPECT_EQ(v.regions(), 1);

  // More regions, or more cells in one region, than the table holds: reported, nothing
  // written past its end.
  write("many.mid", "3,2,\"A\"\n4,2,\"A\"\n5,2,\"A\"\n3,3,\"B\"\n3,4,\"C\"\n");
  b2::SaRegionTable w = table(2, 2, 0);
  error = false;
  read("Read MID SA", "many.mid", w, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(w.regions(), 2);
  EXPECT_EQ(w.t.cell_count[0], 2);
  EXPECT_EQ(w.t.cell_i[0][2], 0);  // the option slot keeps the region's code
  EXPECT_NE(out().find("ERROR 2055 - Too many cells in one SA or rainfall region."), std::string::npos);
  EXPECT_NE(out().find("ERROR 2055 - Too many SA or rainfall regions."), std::string::npos);
}

TEST_F(SaLayers, StreamLayers) {
  // A line along row 5 from column 2 to column 8, stream order 2.
  write("streams.mif",
        "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Order Integer\nData\n\n"
        "Pline 2\n1015 2045\n1075 2045\n");
  write("streams.mid", "2\n");
  b2::SaLayerCall c;
  c.command = layer_command("Read GIS STREAM", "streams.mif");
  c.folder = dir_.string();
  b2::SaRegionTable none = table(0, 0, 0);
  bool error = false;
  EXPECT_NE(fatal([&] { b2::read_stream_layer(c, none, error); }).find("Should not be here [kdrdbcf streamlines]"),
            std::string::npos);

  gis::gis_layer_table().reset();
  b2::SaRegionTable t = table(0, 0, 0, true);
  const int marked = b2::read_stream_layer(c, t, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(marked, 7);
  for (int j = 2; j <= 8; ++j) EXPECT_EQ(t.stream_at(5 + 2, j + 2), 2) << j;
  EXPECT_EQ(t.stream_at(4 + 2, 5 + 2), 0);
  EXPECT_NE(out().find("...Assigned " + std::to_string(marked) + " new stream order cells from 1 GIS objects."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
