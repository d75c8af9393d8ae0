// The objects of 2d_bc layers as the grid's boundary readers take them, on a rotated domain
// of 5 rows by 6 columns of 10 m cells: their records, the vertices of their cells, a
// region's cells and the objects passed over.

#include "boundary_database/bc_cell_picker.h"

#include "../../gis_objects/tests/read_test_support.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

const std::vector<std::string> kBcColumns{"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float",
                                          "d Float",      "td Float",      "a Float",        "b Float"};

class BcObjects : public ReaderTest {
 protected:
  // The grid's reading: the cells of each object's vertices are found as it is taken, unless
  // `grid_cells` is false.
  bd::BcObjectRead read(const std::string& file, bool region_cells = false, bool grid_cells = true) {
    bd::BcObjectRead r;
    r.id = open_layer(file);
    r.grid_cells = grid_cells;
    if (region_cells) {
      flags_.assign(static_cast<std::size_t>(nx_ * ny_), 0);
      work_.assign(flags_.size(), 0);
      r.region_flags = flags_.data();
      r.region_work = work_.data();
    }
    return r;
  }
  static Cells cells(const bd::BcObject& o) {
    Cells out;
    for (const bd::WalkVertex& v : o.vertices) out.emplace_back(v.i, v.j);
    return out;
  }
  std::vector<std::uint8_t> flags_, work_;
};

TEST_F(BcObjects, PointsGiveTheirCellTwiceAndOutsidePointsAreDropped) {
  auto r = read(write_layer("bc", kBcColumns,
                            {{"Point", {{{75, 25}}}, "HT,,\"out\",1,0,0,0,0"},
                             {"Point", {{{25, 35}}}, "HQ,ab,\"Outlet 1\",1.5,2,3,4,5"},
                             {"Point", {{{-4, 15}}}, "HT,,\"edge\",0,0,0,0,0"}}));
  bd::BcObject o;
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_TRUE(o.point);
  EXPECT_EQ(o.x.size(), 2u);
  EXPECT_EQ(cells(o), (Cells{{4, 3}, {4, 3}}));
  EXPECT_NEAR(o.vertices[0].u, 25.0, 1e-6);
  EXPECT_NEAR(o.vertices[0].v, 35.0, 1e-6);
  EXPECT_EQ(o.bc.type, "HQ");
  EXPECT_EQ(o.bc.flags, "ab");
  EXPECT_EQ(o.bc.name, "Outlet 1");
  EXPECT_EQ(o.bc.f, 1.5);
  EXPECT_EQ(o.bc.b, 5.0);
  EXPECT_NE(out().find("ERROR 2001"), std::string::npos);  // the dropped point was reported
  EXPECT_TRUE(r.error_flag);
  // A vertex 0.4 cells before the first column lies in column 1 (truncation toward zero).
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_EQ(cells(o), (Cells{{2, 1}, {2, 1}}));
  EXPECT_FALSE(bd::next_bc_object(r, o));
}

TEST_F(BcObjects, UnusedObjectsAreReportedAndPassedOver) {
  const std::vector<LocalObject> objects{{"MultiPoint", {{{15, 15}, {25, 25}}}, "HT,,\"m\",0,0,0,0,0"},
                                         {"Text", {}, "HT,,\"t\",0,0,0,0,0"},
                                         {"Pline", {{}}, "QT,,\"empty\",0,0,0,0,0"},
                                         {"Point", {{{15, 15}}}, "HT,,\"p\",0,0,0,0,0"}};
  // Regions stand for their centre unless the reader fills their cells.
  for (const bool region_cells : {false, true}) {
    gis::gis_layer_table().reset();
    auto r = read(write_layer(region_cells ? "u2" : "u1", kBcColumns, objects), region_cells, false);
    bd::BcObject o;
    // The line without vertices is passed over in silence, even where no cells are wanted.
    ASSERT_TRUE(bd::next_bc_object(r, o));
    EXPECT_EQ(o.bc.name, "p");
    const std::string text = out();
    EXPECT_EQ(text.find("PLINE"), std::string::npos) << text;
    const std::string warning =
        std::string("WARNING 2073 - Object ignored.  ") +
        (region_cells ? "Only Points, Lines, Polylines & Region Centers used."
                      : "Only Points, Lines, Polylines, Regions & Region Centers used.");
    EXPECT_NE(text.find(warning + "\nGIS Object = MULTIPOINT"), std::string::npos) << text;
    EXPECT_NE(text.find(warning + "\nGIS Object = TEXT"), std::string::npos);
  }
}

TEST_F(BcObjects, InterfaceLinesGetPointsAtTheirSpacing) {
  // 2D lines take points every d along them (d at most 0.1 takes none); other types none.
  struct Case {
    std::string type;
    double d;
    std::size_t vertices;
  };
  for (const Case& c : {Case{"2D", 3.0, 5}, Case{"2D", 0.1, 2}, Case{"HX", 3.0, 2}}) {
    gis::gis_layer_table().reset();
    auto r = read(write_layer("i", kBcColumns,
                              {{"Pline", {{{5, 15}, {15, 15}}},
                                c.type + ",,\"link\",0," + std::to_string(c.d) + ",0,0,0"}}));
    bd::BcObject o;
    ASSERT_TRUE(bd::next_bc_object(r, o)) << c.type << " " << c.d;
    ASSERT_EQ(o.x.size(), c.vertices) << c.type << " " << c.d;
    if (c.vertices == 5) {
      const auto [x, y] = world(7.5, 15);
      EXPECT_NEAR(o.x[1], x, 1e-6);
      EXPECT_NEAR(o.y[1], y, 1e-6);
      // Every inserted point inside the domain selects its cell: columns 1, 1, 2, 2, 2 of row 2.
      EXPECT_EQ(cells(o), (Cells{{2, 1}, {2, 1}, {2, 2}, {2, 2}, {2, 2}}));
    }
  }
}

TEST_F(BcObjects, TooManyInsertedPointsEndTheRun) {
  // 20 km at 0.15 m would take some 133,000 points.
  auto r = read(write_layer("t", kBcColumns, {{"Pline", {{{5, 15}, {20005, 15}}}, "2D,,\"l\",0,0.15,0,0,0"}}),
                false, false);
  bd::BcObject o;
  EXPECT_NE(fatal([&] {
              bd::next_bc_object(r, o);
            }).find("ERROR 2144 - Exceeded number of allowable vertices while inserting additional points"),
            std::string::npos);
  EXPECT_TRUE(r.error_flag);
}

TEST_F(BcObjects, WindAndCodeObjectsTakeTheFirstCellTwice) {
  auto r = read(write_layer("w", kBcColumns,
                            {{"Point", {{{55, 45}}}, "WT,,\"wind\",0,0,0,0,0"},
                             {"Region", {rect(12, 8, 38, 31)}, "cd,,\"code\",0,0,0,0,0"}}),
                true);
  bd::BcObject o;
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_EQ(cells(o), (Cells{{1, 1}, {1, 1}}));
  EXPECT_EQ(o.vertices[0].u, kCell);
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_TRUE(o.region);
  EXPECT_EQ(cells(o), (Cells{{1, 1}, {1, 1}}));
}

TEST_F(BcObjects, RegionCellsAndTheSxFallback) {
  auto r = read(write_layer("rc", kBcColumns,
                            {{"Region", {rect(12, 8, 38, 31)}, "SX,,\"r\",0,0,0,0,0"},
                             {"Region", {rect(21, 21, 23, 23)}, "SX,,\"s\",0,0,0,0,0"},
                             {"Region", {rect(41, 21, 43, 23)}, "HT,,\"t\",0,0,0,0,0"},
                             {"Point", {{{15, 15}}}, "HT,,\"p\",0,0,0,0,0"}}),
                true);
  r.report_centroid = true;
  bd::BcObject o;
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_TRUE(o.region);
  EXPECT_EQ(cells(o), (Cells{{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}}));
  EXPECT_NE(out().find("Region (     6 vertices /  1 polygons) assigned to      6 cells"), std::string::npos);
  // An SX region over no cell centre takes the cell of its centre; any other type comes
  // with no cell, for the reader to report.
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_EQ(o.bc.name, "s");
  EXPECT_EQ(cells(o), (Cells{{3, 3}}));
  EXPECT_NE(out().find("CHECK 2541 - SX polygon selects no cells, centroid used."), std::string::npos);
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_EQ(o.bc.name, "t");
  EXPECT_TRUE(o.vertices.empty());
  EXPECT_NE(out().find("Region (     6 vertices /  1 polygons) assigned to      0 cells"), std::string::npos);
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_EQ(o.bc.name, "p");
  EXPECT_FALSE(o.region);
  EXPECT_EQ(cells(o), (Cells{{2, 2}, {2, 2}}));
}

// One layer read by the grid's rules (no region grids) and by the mesh's: a point, a region,
// a line of two sections and a text object, then a record of seven items.
TEST_F(BcObjects, TheMeshTakesEveryObjectAsRead) {
  const std::string file = write_layer("m", kBcColumns,
                                       {{"Point", {{{15, 15}}}, "SX,,\"p\",0,0,0,0,0"},
                                        {"Region", {rect(12, 8, 38, 31)}, "SX,,\"r\",0,0,0,0,0"},
                                        {"Text", {}, "HT,,\"t\",0,0,0,0,0"},
                                        {"Point", {{{25, 15}}}, "HT,,\"short\",0,0,0,0"}});
  // A line of two sections after the text.
  std::string mif = read_text(file);
  const std::size_t text = mif.find("Text");
  mif.insert(text, "Pline Multiple 2\n  2\n" + xy(5, 5) + "\n" + xy(15, 5) + "\n  2\n" + xy(25, 5) + "\n" + xy(35, 5) +
                       "\n");
  write_text(file, mif);
  std::string mid = read_text(dir_ / "m.mid");
  mid.insert(mid.find("HT,,\"t\""), "HX,,\"two\",0,0,0,0,0\n");
  write_text(dir_ / "m.mid", mid);

  bd::BcObject o;
  // The grid: a point twice, a region at its centre, the two-section line and the text passed
  // over with WARNING 2073 each, and the layer ends with the record that runs out.
  auto g = read(file, false, false);
  std::vector<std::string> names;
  while (bd::next_bc_object(g, o)) {
    names.push_back(o.bc.name);
    EXPECT_TRUE(o.point) << o.bc.name;
    EXPECT_EQ(o.x.size(), 2u) << o.bc.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"p", "r", "short"}));
  EXPECT_EQ(g.items, 5);
  const std::string warning = "WARNING 2073 - Object ignored.  Only Points, Lines, Polylines, Regions & Region Centers used.";
  EXPECT_NE(out().find(warning), std::string::npos) << out();
  EXPECT_NE(out().find(warning, out().find(warning) + 1), std::string::npos);

  // The mesh: each object with its vertices as read; the text alone is passed over; the short
  // record stops the run.
  gis::gis_layer_table().reset();
  auto m = read(file, false, false);
  m.rules = &bd::kMeshReaderRules;
  const std::size_t before = out().size();
  ASSERT_TRUE(bd::next_bc_object(m, o));
  EXPECT_TRUE(o.point);
  EXPECT_EQ(o.x.size(), 1u);
  ASSERT_TRUE(bd::next_bc_object(m, o));
  EXPECT_TRUE(o.region);
  EXPECT_EQ(o.x.size(), 6u);  // its ring as the layer reader gives it
  ASSERT_TRUE(bd::next_bc_object(m, o));
  EXPECT_EQ(o.bc.name, "two");
  EXPECT_FALSE(o.point || o.region);
  EXPECT_EQ(o.x.size(), 4u);
  const std::string stop = fatal([&] { bd::next_bc_object(m, o); });
  EXPECT_NE(out().find("WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Region Centers used.", before),
            std::string::npos);
  EXPECT_NE(stop.find("ERROR 2019 - Reading 2D BC data while allocating memory."), std::string::npos) << stop;
}

TEST_F(BcObjects, ARecordThatRunsOutEndsTheLayerWithFreshValues) {
  auto r = read(write_layer("s", kBcColumns,
                            {{"Point", {{{15, 15}}}, "HT,,\"a\",1,2,3,4,5"},
                             {"Point", {{{25, 15}}}, "HQ,,\"b\""},
                             {"Point", {{{35, 15}}}, "HT,,\"c\",1,2,3,4,5"}}));
  bd::BcObject o;
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_FALSE(r.ended);
  ASSERT_TRUE(bd::next_bc_object(r, o));
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(o.bc.name, "b");
  EXPECT_EQ(o.bc.f, 0.0);                           // not the 1 of the object before
  EXPECT_EQ(cells(o), (Cells{{2, 3}, {2, 3}}));     // its own cell
  EXPECT_FALSE(bd::next_bc_object(r, o));           // "c" is never read
}

TEST_F(BcObjects, ABadValueEndsTheRun) {
  auto r = read(write_layer("b", kBcColumns, {{"Point", {{{15, 15}}}, "HT,,\"a\",x1,2,3,4,5"}}));
  bd::BcObject o;
  EXPECT_NE(fatal([&] { bd::next_bc_object(r, o); }).find("Reading attribute data in GIS layer."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
