// Variable Z, flow-constriction, layered flow-constriction and route layers and wide lines,
// read through the geometry control reader onto a 20 by 15 grid of 10 m cells turned 30
// degrees, origin (1000, 2000). Shapes are laid out in the grid's own frame (u along the
// columns j, v along the rows i): cell (i, j) has its centre at ((j - 2.5) 10, (i - 2.5) 10).
// The ground is set everywhere to elevation 5 first (grids hold -5).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/messages.h"
#include "elevation/element_stores.h"
#include "elevation/geometry_layer_call.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/quadtree_line_walk.h"
#include "elevation/wide_lines.h"
#include "elevation/z_routes.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kX0 = 1000, kY0 = 2000, kCell = 10, kTol = 1e-4;

double world_x(double u, double v) {
  const double t = 30.0 * gc::kDomainPi / 180.0;
  return kX0 + u * std::cos(t) - v * std::sin(t);
}
double world_y(double u, double v) {
  const double t = 30.0 * gc::kDomainPi / 180.0;
  return kY0 + u * std::sin(t) + v * std::cos(t);
}
std::string at(double u, double v) {
  char s[96];
  std::snprintf(s, sizeof s, "%.9f %.9f", world_x(u, v), world_y(u, v));
  return s;
}
std::string line(double u1, double v1, double u2, double v2) { return "Pline 2\n" + at(u1, v1) + "\n" + at(u2, v2); }
std::string point(double u, double v) { return "Point " + at(u, v); }
// An axis-aligned rectangle of the grid frame as a closed region.
std::string box(double u1, double v1, double u2, double v2) {
  return "Region 1\n  5\n" + at(u1, v1) + "\n" + at(u2, v1) + "\n" + at(u2, v2) + "\n" + at(u1, v2) + "\n" + at(u1, v1);
}

const std::vector<std::string> kVzColumns = {"Z Float",         "dZ Float",          "Shape_Width_or_dMax Float",
                                             "Shape_Options Char(100)", "Trigger_1 Char(100)", "Trigger_2 Char(100)",
                                             "Trigger_Value Float",     "Period Float",        "Restore_Interval Float",
                                             "Restore_Period Float"};
const std::vector<std::string> kFcColumns = {"Invert Float",        "Obvert_or_BC_Height Float", "Shape_Width_or_dMax Float",
                                             "Shape_Options Char(100)", "FC_Type Char(8)",       "pBlockage Float",
                                             "FLC_below_Obvert Float",  "FLC_above_Obvert Float", "Mannings_n Float",
                                             "BC_Width Float"};
const std::vector<std::string> kLfcColumns = {"Invert Float",   "dZ Float",       "Shape_Width_or_dMax Float",
                                              "Shape_Options Char(100)", "L1_Obvert Float", "L1_pBlockage Float",
                                              "L1_FLC Float",   "L2_Depth Float", "L2_pBlockage Float",
                                              "L2_FLC Float",   "L3_Depth Float", "L3_pBlockage Float",
                                              "L3_FLC Float"};
const std::vector<std::string> kRouteColumns = {"Z Float",         "dZ Float",            "Shape_Width_or_dMax Float",
                                                "Shape_Options Char(100)", "Route_Name Char(40)", "Cut_Off_Type Char(40)",
                                                "Cut_Off_Values Char(120)"};
const std::vector<std::string> kShapeColumns = {"Z Float", "dZ Float", "Shape_Width_or_dMax Float",
                                                "Shape_Options Char(100)"};

class ShapeKindsTest : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    commands::reset_control_settings();
    gc::kgc_layer_state().reset();
    gc::kgc_layer_services().reset();
    el::geometry_layer_extensions().reset();
    el::element_store_limits().reset();
    el::shape_kind_settings().reset();
    el::sgs_point_list().reset();
    el::hr_polyline_store().reset();
    el::hr_thin_line_lists().reset();
    gc::kgc_layer_services().read_geometry_gis_layer = &el::read_geometry_gis_layer;
    // Region surfaces are another stage's work; here a region only counts its calls.
    region_calls = 0;
    el::geometry_layer_extensions().region_object = [](el::ReaderCall&) { ++region_calls; };
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(kX0, kY0, 30.0, kCell, 15, 20);
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    commands::control_settings().interface.line_cell_selection_c = true;
    commands::control_settings().interface.line_cell_selection_d = true;
    gc::kgc_run_settings().kgc_file_name[1] = path("test.kgc");
  }
  void TearDown() override {
    el::quadtree_mesh_queries() = nullptr;
    KgcTest::TearDown();
  }
  void layer(const std::string& name, const std::vector<std::string>& columns,
             const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ofstream mif(path(name + ".mif")), mid(path(name + ".mid"));
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
    for (const std::string& c : columns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const auto& [object, record] : objects) {
      mif << object << "\n";
      mid << record << "\n";
    }
  }
  void run_z(const std::string& text) { run_kgc("Set Zpt == 5\n" + text); }
  std::int32_t count(const std::string& command, const std::string& value, const std::string& kind) {
    std::int32_t sgs = 0;
    std::int64_t cells = 0, longest = 0;
    return el::count_geometry_layer(command, value, 0, kind, sgs, cells, longest);
  }
  // Numbered messages written while fn runs (also those that go to the log only).
  std::string messages(const std::function<void()>& fn, bool fatal_run) {
    static std::string seen;
    seen.clear();
    const core::GisMessageWriter previous = core::set_gis_message_writer([](int n_blank, double, double) {
      seen += core::message_record().line(1) + "\n";
      core::write_message(n_blank);
    });
    if (fatal_run)
      fatal(fn);
    else
      fn();
    core::set_gis_message_writer(previous);
    return seen;
  }
  static int region_calls;
};
int ShapeKindsTest::region_calls = 0;

struct Element {
  int type, i, j;
};
std::vector<Element> elements_of(const std::vector<gc::VarZRow>& t) {
  std::vector<Element> e;
  for (const gc::VarZRow& r : t) e.push_back({r.type, r.a[0], r.b[0]});
  return e;
}
bool operator==(const Element& a, const Element& b) { return a.type == b.type && a.i == b.i && a.j == b.j; }
std::ostream& operator<<(std::ostream& os, const Element& e) { return os << "(" << e.type << "," << e.i << "," << e.j << ")"; }

// ---- variable Z ------------------------------------------------------------------------------

// A square from (21, 21) to (39, 39) holds the centres of cells (5..6, 5..6), the u-faces
// (5..6, 5), the v-faces (5, 5..6) and the corner (5, 5): nine elements, centres first, then
// u-faces, v-faces and corners, rows before columns. The trigger point at (55, 45) lies in
// cell (7, 8).
TEST_F(ShapeKindsTest, VariableZRegionStoresItsElementsWithTrigger) {
  layer("vz", kVzColumns,
        {{point(55, 45), "0,0,0,\"TRIGGER\",\"Breach1\",\"\",0,0,0,0"},
         {box(21, 21, 39, 39), "3,0,0,\"CUBIC REPEAT ADD\",\"BREACH1\",\"\",4.5,0.5,-5,0"}});
  ASSERT_EQ(count("Read GIS Variable Z Shape", "vz.mif", "Z_VARIABLE"), 9);
  region_calls = 0;
  run_z("Read GIS Variable Z Shape == vz.mif\n");
  const std::vector<gc::VarZRow>& t = gc::kgc_layer_state().varz_table;
  const std::vector<Element> expected = {{2, 5, 5}, {2, 5, 6}, {2, 6, 5}, {2, 6, 6}, {3, 5, 5},
                                         {3, 6, 5}, {4, 5, 5}, {4, 5, 6}, {1, 5, 5}};
  EXPECT_EQ(elements_of(t), expected);
  ASSERT_EQ(t.size(), 9u);
  for (const gc::VarZRow& r : t) {
    EXPECT_EQ(r.a[1], 7);
    EXPECT_EQ(r.b[1], 8);
    EXPECT_EQ(r.a[2], 0);
    EXPECT_EQ(r.a[4], 1);           // REPEAT
    EXPECT_EQ(r.interpolation, 2);  // CUBIC
    EXPECT_NEAR(r.c[0], 4.5, kTol);
    EXPECT_NEAR(r.c[2], 0.0, kTol);   // Restore_Interval -5 raised to 0
    EXPECT_NEAR(r.c[3], -1.0, kTol);  // Restore_Period 0: no restore
    EXPECT_NEAR(r.trigger_x, world_x(55, 45), 1e-6);
    EXPECT_NEAR(r.trigger_y, world_y(55, 45), 1e-6);
  }
  EXPECT_EQ(region_calls, 1);
}

// A thin line along v = 42 from u = 13 to 87 crosses the v-faces (6, 4..11). Merged (the
// default) the faces take the ground beside them plus dZ; the trigger DEPTH DIFF, in any case,
// gives code -2 and leaves Trigger_2 unread.
TEST_F(ShapeKindsTest, VariableZThinLineMergesFacesWithDepthTrigger) {
  layer("vz", kVzColumns, {{line(13, 42, 87, 42), "30,2,0,\"\",\"depth diff\",\"Nowhere\",0.3,1,0,0"}});
  EXPECT_EQ(count("Read GIS Variable Z Shape", "vz.mif", "Z_VARIABLE"), 8);
  run_z("Read GIS Variable Z Shape == vz.mif\n");
  const std::vector<gc::VarZRow>& t = gc::kgc_layer_state().varz_table;
  ASSERT_EQ(t.size(), 8u);
  for (std::size_t k = 0; k < t.size(); ++k) {
    EXPECT_EQ(t[k].type, 14);
    EXPECT_EQ(t[k].a[0], 6);
    EXPECT_EQ(t[k].b[0], static_cast<int>(k) + 4);
    EXPECT_EQ(t[k].a[1], -2);
    EXPECT_EQ(t[k].b[1], 0);
    EXPECT_NEAR(t[k].e[1], 2.0, kTol) << k;  // ground 5 + dZ 2, not the line's 30
  }
}

// The restore pair belongs to the layer that has it: a second layer of eight attributes has
// no restore, whatever the first layer set.
TEST_F(ShapeKindsTest, LayerWithoutRestoreAttributesHasNoRestore) {
  std::vector<std::string> eight(kVzColumns.begin(), kVzColumns.begin() + 8);
  layer("vz10", kVzColumns, {{box(21, 21, 29, 29), "3,0,0,\"\",\"\",\"\",1,1,2,3"}});
  layer("vz8", eight, {{box(51, 51, 59, 59), "3,0,0,\"\",\"\",\"\",1,1"}});
  run_z("Read GIS Variable Z Shape == vz10.mif | vz8.mif\n");
  const std::vector<gc::VarZRow>& t = gc::kgc_layer_state().varz_table;
  ASSERT_EQ(t.size(), 2u);  // one cell centre each
  EXPECT_EQ(t[0].a[0], 5);
  EXPECT_NEAR(t[0].c[2], 2, kTol);
  EXPECT_NEAR(t[0].c[3], 3, kTol);
  EXPECT_EQ(t[1].a[0], 8);
  EXPECT_NEAR(t[1].c[2], 0, kTol);
  EXPECT_NEAR(t[1].c[3], -1, kTol);
}

// ---- flow constrictions --------------------------------------------------------------------------

// The square's faces: u-faces (5..6, 5) then v-faces (5, 5..6). A box culvert of BC_Width
// 2.5 on 10 m cells has the FC-type value 8; pBlockage 100 leaves the open-area factor 0.001;
// FLC_below 0.5 becomes 5 per face (times the cell length), FLC_above -0.5 becomes 0.5; an
// empty Mannings_n on a box culvert is 0.013. Invert -99999 changes no elevation.
TEST_F(ShapeKindsTest, FcRegionStoresFacesAndTheirValues) {
  layer("fc", kFcColumns, {{box(21, 21, 39, 39), "-99999,3,0,\"\",\"BC\",100,0.5,-0.5,0,2.5"}});
  ASSERT_EQ(count("Read GIS FC Shape", "fc.mif", "FC_S1"), 4);
  region_calls = 0;
  run_z("Read GIS FC Shape == fc.mif\n");
  const std::vector<gc::FcRow>& t = gc::kgc_layer_state().fc_table;
  ASSERT_EQ(t.size(), 4u);
  const int expected[4][3] = {{13, 5, 5}, {13, 6, 5}, {14, 5, 5}, {14, 5, 6}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(t[k].type, expected[k][0]);
    EXPECT_EQ(t[k].i, expected[k][1]);
    EXPECT_EQ(t[k].j, expected[k][2]);
    EXPECT_NEAR(t[k].flc[0], 5.0, kTol);
    EXPECT_NEAR(t[k].flc[1], 0.5, kTol);
    EXPECT_NEAR(t[k].n, 0.013, kTol);
  }
  EXPECT_NEAR(g().cwf[0](5, 5), 0.001, 1e-6);  // u-face open area
  EXPECT_NEAR(g().cwf[1](5, 6), 0.001, 1e-6);  // v-face open area
  EXPECT_NEAR(g().fc_bc[0](6, 5), 8.0, kTol);
  EXPECT_NEAR(g().fc_bc[1](5, 5), 8.0, kTol);
  EXPECT_EQ(region_calls, 1);  // the obvert stage only
}

// A thin layered FC line along v = 42 crosses the v-faces (6, 4..11): one entry each, the
// approach code (METHOD D, 30) added to the kind, with the METHOD D check on L3_FLC.
TEST_F(ShapeKindsTest, LayeredFcThinLine) {
  layer("lfc", kLfcColumns, {{line(13, 42, 87, 42), "2,0,0,\"METHOD D\",4,10,0.2,1,20,0.3,1,30,0.5"}});
  EXPECT_EQ(count("Read GIS Layered FC Shape", "lfc.mif", "LAYERED_FC_S1"), 8);
  const std::string seen = messages([&] { run_z("Read GIS Layered FC Shape == lfc.mif\n"); }, false);
  EXPECT_NE(seen.find("CHECK 2471"), std::string::npos) << seen;
  const std::vector<gc::LfcRow>& t = gc::kgc_layer_state().lfc_table;
  ASSERT_EQ(t.size(), 8u);
  for (const gc::LfcRow& r : t) {
    EXPECT_EQ(r.type, 34);
    EXPECT_EQ(r.i, 6);
    EXPECT_NEAR(r.blockage[1], 20, kTol);
    EXPECT_NEAR(r.flc[0], 0.2, kTol);  // a thin line keeps the attribute
    EXPECT_NEAR(r.flc[2], 0.5, kTol);  // METHOD D: |L3_FLC| as read
  }
}

// ---- routes --------------------------------------------------------------------------------------

// Two thick lines of one route (names differing in case) along rows 7 and 9, u from 13 to 57:
// cells (7, 4..8) and (9, 4..8). The cut-off values "0.1,0.3 0.5" are three depths; on the grid
// solver with a wet/dry depth of 0.2 the first is raised to it.
TEST_F(ShapeKindsTest, RouteLinesFillOneRoute) {
  layer("rt", kRouteColumns,
        {{line(13, 45, 57, 45), "6,0,10,\"\",\"Evac A\",\"Depth\",\"0.1,0.3 0.5\""},
         {line(13, 65, 57, 65), "6,0,10,\"\",\"EVAC a\",\"d\",\"\""}});
  std::int32_t sgs = 0;
  std::int64_t cells = 0, longest = 0;
  el::route_count_figures().reset();
  ASSERT_EQ(el::count_geometry_layer("Read GIS Z Shape Route", "rt.mif", 0, "Z_ROUTE", sgs, cells, longest), 1);
  EXPECT_EQ(cells, 10);
  EXPECT_EQ(longest, 10);
  EXPECT_EQ(el::route_count_figures().max_cut_offs, 3);
  gc::RouteTable& rt = gc::kgc_layer_state().route_table;
  rt.max_routes = 1;
  rt.max_cut_offs = el::route_count_figures().max_cut_offs;
  rt.max_elements = longest;
  gc::kgc_run_settings().solver_select = 2;
  el::shape_kind_settings().cell_wet_dry_depth = 0.2;
  run_z("Read GIS Z Shape Route == rt.mif\n");
  ASSERT_EQ(rt.count(), 1);
  EXPECT_EQ(rt.names[0], "Evac A");
  EXPECT_EQ(rt.records[0][0], 10);
  EXPECT_EQ(rt.records[0][1], 3);
  EXPECT_EQ(rt.records[0][2], 1);
  ASSERT_EQ(rt.cut_offs[0].size(), 3u);
  EXPECT_NEAR(rt.cut_offs[0][0].value, 0.2, kTol);
  EXPECT_NEAR(rt.cut_offs[0][1].value, 0.3, kTol);
  EXPECT_NEAR(rt.cut_offs[0][2].value, 0.5, kTol);
  ASSERT_EQ(rt.elements[0].size(), 10u);
  EXPECT_EQ(rt.elements[0][0].i, 7);
  EXPECT_EQ(rt.elements[0][0].j, 4);
  EXPECT_EQ(rt.elements[0][9].i, 9);
  EXPECT_EQ(rt.elements[0][9].j, 8);
  EXPECT_EQ(rt.elements[0][0].kind, 2);
  EXPECT_NEAR(rt.elements[0][0].value, -99999, kTol);
  EXPECT_NE(out_.str().find("Extending existing Route \"EVAC a\"."), std::string::npos);
  EXPECT_NEAR(elev(g().zc, 7, 5), 6, kTol);  // a route line without BRIDGE sets the ground
}

// A BRIDGE route leaves the ground alone and carries the line's level on its elements.
TEST_F(ShapeKindsTest, BridgeRouteCarriesItsLevel) {
  layer("rt", kRouteColumns, {{line(13, 45, 57, 45), "6,0,10,\"BRIDGE\",\"B\",\"V\",\"2\""}});
  gc::kgc_layer_state().route_table.max_cut_offs = 1;
  run_z("Read GIS Z Shape Route == rt.mif\n");
  const gc::RouteTable& rt = gc::kgc_layer_state().route_table;
  ASSERT_EQ(rt.elements.size(), 1u);
  ASSERT_EQ(rt.elements[0].size(), 5u);
  for (const gc::RouteElement& e : rt.elements[0]) EXPECT_NEAR(e.value, 6, kTol);
  EXPECT_NEAR(elev(g().zc, 7, 5), 5, kTol);
}

// ---- wide lines ----------------------------------------------------------------------------------

// A straight line 20 m wide along v = 46 from u = 23 to 77, its ends snapped to 20 and 25.4:
// the band v 36..56 holds the centres of rows 7 and 8, columns 5..10, each at the centreline's
// level where the perpendicular meets it (20 + 0.1 (u - 23)); outside the band nothing changes.
TEST_F(ShapeKindsTest, WideLineBandTakesTheCentrelineLevels) {
  layer("zs", kShapeColumns,
        {{point(23, 46), "20,0,0,\"\""}, {point(77, 46), "25.4,0,0,\"\""}, {line(23, 46, 77, 46), "0,0,20,\"\""}});
  run_z("Read GIS Z Shape == zs.mif\n");
  for (int i = 7; i <= 8; ++i)
    for (int j = 5; j <= 10; ++j) EXPECT_NEAR(elev(g().zc, i, j), 20 + 0.1 * ((j - 2.5) * 10 - 23), kTol) << i << "," << j;
  EXPECT_NEAR(elev(g().zu, 7, 5), 20 + 0.1 * (30 - 23), kTol);
  EXPECT_NEAR(elev(g().zc, 9, 5), 5, kTol);
  EXPECT_NEAR(elev(g().zc, 6, 5), 5, kTol);
  EXPECT_NEAR(elev(g().zc, 7, 4), 5, kTol);
  EXPECT_NEAR(elev(g().zc, 7, 11), 5, kTol);
  EXPECT_NE(out_.str().find(" Z Wide Line Shape modified "), std::string::npos);
}

// Snapped points carry their own dZ: the same wide line in each shape kind, its ends on
// points at Z 20 with dZ +1 and Z 25.4 with dZ -0.4, the line's own dZ 0.5 on top: the band
// runs from 21.5 at u = 23 to 25.5 at u = 77. A variable Z shape leaves the ground as it is
// and keeps its level as a change from it.
struct PointLevelCase {
  const char* name;
  std::string command;
  const std::vector<std::string>* columns;
  std::string first, second, line;  // records: the two points, then the line
  bool variable = false;
};
void PrintTo(const PointLevelCase& c, std::ostream* os) { *os << c.name; }
class ShapePointLevels : public ShapeKindsTest, public ::testing::WithParamInterface<PointLevelCase> {};

TEST_P(ShapePointLevels, AreZPlusDz) {
  const PointLevelCase& c = GetParam();
  layer("shape", *c.columns, {{point(23, 46), c.first}, {point(77, 46), c.second}, {line(23, 46, 77, 46), c.line}});
  gc::RouteTable& routes = gc::kgc_layer_state().route_table;
  routes.max_routes = 1;
  routes.max_cut_offs = 1;
  routes.max_elements = 100;
  run_z(c.command + " == shape.mif\n");
  auto level = [&](int j) {
    if (!c.variable) return elev(g().zc, 7, j);
    for (const gc::VarZRow& r : gc::kgc_layer_state().varz_table)
      if (r.type == 2 && r.a[0] == 7 && r.b[0] == j) return r.e[0] + r.e[1];
    return -99999.0;
  };
  for (int j = 5; j <= 10; ++j) EXPECT_NEAR(level(j), 21.5 + 4.0 * ((j - 2.5) * 10 - 23) / 54, kTol) << j;
  if (c.variable) EXPECT_NEAR(elev(g().zc, 7, 5), 5, kTol);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShapePointLevels,
    ::testing::Values(
        PointLevelCase{"z_shape", "Read GIS Z Shape", &kShapeColumns, "20,1,0,\"\"", "25.4,-0.4,0,\"\"",
                       "0,0.5,20,\"\""},
        PointLevelCase{"route", "Read GIS Z Shape Route", &kRouteColumns, "20,1,0,\"\",\"\",\"\",\"\"",
                       "25.4,-0.4,0,\"\",\"\",\"\",\"\"", "0,0.5,20,\"\",\"R\",\"Depth\",\"0.1\""},
        PointLevelCase{"variable_z", "Read GIS Variable Z Shape", &kVzColumns, "20,1,0,\"\",\"\",\"\",0,0,0,0",
                       "25.4,-0.4,0,\"\",\"\",\"\",0,0,0,0", "0,0.5,20,\"\",\"\",\"\",0,1,0,0", true},
        PointLevelCase{"layered_fc", "Read GIS Layered FC Shape", &kLfcColumns, "20,1,0,\"\",0,0,0,0,0,0,0,0,0",
                       "25.4,-0.4,0,\"\",0,0,0,0,0,0,0,0,0", "0,0.5,20,\"\",0,0,0,0,0,0,0,0,0"}),
    [](const ::testing::TestParamInfo<PointLevelCase>& info) { return std::string(info.param.name); });

// The band's outline goes to the object check layer: one region of four corners (five with
// the closing point), each half the width off the line, read back by ogrinfo.
TEST_F(ShapeKindsTest, WideLineOutlineCheckObject) {
  gc::kgc_run_settings().check_file_prefix = path("M01");
  layer("zs", kShapeColumns, {{line(23, 46, 77, 46), "8,0,20,\"\""}});
  run_z("Read GIS Z Shape == zs.mif\n");
  std::ifstream mid(path("M01_sh_obj_check.mid"));
  std::string record;
  std::getline(mid, record);
  EXPECT_EQ(record, "\"zs.mif\",       10.00");
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) return;
  const std::string cmd = "ogrinfo -ro -al '" + path("M01_sh_obj_check.mif") + "' 2>&1";
  std::string info;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) info += buf;
    pclose(p);
  }
  const std::size_t at_polygon = info.find("POLYGON ((");
  ASSERT_NE(at_polygon, std::string::npos) << info;
  const std::string ring = info.substr(at_polygon + 10, info.find("))", at_polygon) - at_polygon - 10);
  std::vector<std::pair<double, double>> pts;
  std::size_t from = 0;
  while (from < ring.size()) {
    const std::size_t comma = std::min(ring.find(',', from), ring.size());
    double x = 0, y = 0;
    std::sscanf(ring.substr(from, comma - from).c_str(), "%lf %lf", &x, &y);
    pts.push_back({x, y});
    from = comma + 1;
  }
  ASSERT_EQ(pts.size(), 5u) << info;
  const double expected[4][2] = {{23, 56}, {77, 56}, {77, 36}, {23, 36}};
  for (const auto& e : expected) {
    bool found = false;
    for (const auto& p : pts) found = found || (std::fabs(p.first - world_x(e[0], e[1])) < 1e-3 &&
                                                std::fabs(p.second - world_y(e[0], e[1])) < 1e-3);
    EXPECT_TRUE(found) << e[0] << "," << e[1] << "\n" << info;
  }
}

// The same band as a variable Z line with sub-grid sampling: 12 centres, 10 u-faces, 12
// v-faces and 10 corners. Count mode adds 1, 3, 3 and 5 sub-grid points per element for the
// neighbours read mode may add; variable Z entries are never found again, so read mode adds
// every neighbour and reaches that count exactly.
TEST_F(ShapeKindsTest, WideVariableZLineWithSubGridSampling) {
  gc::kgc_run_settings().sgs_active = true;
  gc::kgc_layer_services().sgs_step = [](std::string_view, std::string_view, gc::KgcContext&) {};
  layer("vz", kVzColumns, {{line(23, 46, 77, 46), "8,0,20,\"\",\"\",\"\",0,1,0,0"}});
  std::int32_t sgs = 0;
  std::int64_t cells = 0, longest = 0;
  EXPECT_EQ(el::count_geometry_layer("Read GIS Variable Z Shape", "vz.mif", 0, "Z_VARIABLE", sgs, cells, longest), 44);
  EXPECT_EQ(sgs, 12 + 3 * 10 + 3 * 12 + 5 * 10);
  el::sgs_point_list().reset();
  run_kgc("Read GIS Variable Z Shape == vz.mif\n");  // the ground of sub-grid models is set elsewhere
  EXPECT_EQ(gc::kgc_layer_state().varz_table.size(), 44u);
  EXPECT_EQ(static_cast<std::int32_t>(el::sgs_point_list().points.size()), sgs);
  for (const el::SgsPoint& p : el::sgs_point_list().points) EXPECT_LT(p.code, 0);
}

struct OutlineCase {
  const char* name;
  std::vector<std::pair<double, double>> line;
  double width;
  std::vector<std::pair<double, double>> outline;
};
class WideOutlines : public ShapeKindsTest, public ::testing::WithParamInterface<OutlineCase> {};

// World coordinates here (the outline does not depend on the grid).
TEST_P(WideOutlines, Points) {
  const OutlineCase& c = GetParam();
  gc::GeometryLayerCall call;
  el::ReaderCall rc;
  rc.call = &call;
  rc.n = static_cast<int>(c.line.size());
  rc.x.assign(static_cast<std::size_t>(rc.n) + 1, 0.0);
  rc.y.assign(static_cast<std::size_t>(rc.n) + 1, 0.0);
  for (int k = 1; k <= rc.n; ++k) {
    rc.x[static_cast<std::size_t>(k)] = c.line[static_cast<std::size_t>(k - 1)].first;
    rc.y[static_cast<std::size_t>(k)] = c.line[static_cast<std::size_t>(k - 1)].second;
  }
  rc.obj.width = c.width;
  const el::WideOutline o = el::build_wide_line_outline(rc);
  ASSERT_EQ(o.m, static_cast<int>(c.outline.size()));
  for (int k = 1; k <= o.m; ++k) {
    EXPECT_NEAR(o.x[static_cast<std::size_t>(k)], c.outline[static_cast<std::size_t>(k - 1)].first, 1e-3) << k;
    EXPECT_NEAR(o.y[static_cast<std::size_t>(k)], c.outline[static_cast<std::size_t>(k - 1)].second, 1e-3) << k;
  }
}

const double kD = 10.0 * std::sqrt(0.5);
INSTANTIATE_TEST_SUITE_P(
    Table, WideOutlines,
    ::testing::Values(
        // Left 1, left 2, right 2, right 1, each half the width off the line.
        OutlineCase{"straight", {{0, 0}, {100, 0}}, 20, {{0, 10}, {100, 10}, {100, -10}, {0, -10}}},
        // A left turn: the inside (left) takes the crossing of its offset edges, the outside
        // the two edge offsets around the averaged point.
        OutlineCase{"bend",
                    {{0, 0}, {100, 0}, {100, 100}},
                    20,
                    {{0, 10}, {90, 10}, {90, 100}, {110, 100}, {110, 0}, {100 + kD, -kD}, {100, -10}, {0, -10}}},
        // Headings 170 then -170: the averaged heading points north, and the exchange keeps
        // the left side on the east.
        OutlineCase{"south_bend",
                    {{0, 100}, {17.6326981, 0}, {0, -100}},
                    20,
                    {{9.8480775, 101.7364818},
                     {27.4807756, 1.7364818},
                     {27.6326981, 0},
                     {27.4807756, -1.7364818},
                     {9.8480775, -101.7364818},
                     {-9.8480775, -98.2635182},
                     {7.4784306, 0},
                     {-9.8480775, 98.2635182}}}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

// ---- the lists never outgrow what count mode found -------------------------------------------------

// Random thin, thick and wide lines and boxes of every listing kind: read mode stores no more
// entries than count mode counted for the same layer.
TEST_F(ShapeKindsTest, ReadModeStoresNoMoreThanCounted) {
  std::mt19937 gen(27);
  std::uniform_real_distribution<double> pos(5, 190), vpos(5, 140);
  const double widths[] = {0, 10, 25, 40};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    gc::kgc_layer_state().reset();
    std::vector<std::pair<std::string, std::string>> vz, fc, lfc, rt;
    for (int k = 0; k < 4; ++k) {
      const double u1 = pos(gen), v1 = vpos(gen), u2 = pos(gen), v2 = vpos(gen);
      const std::string w = std::to_string(widths[(round + k) % 4]);
      const std::string geo = k == 3 ? box(std::min(u1, u2), std::min(v1, v2), std::max(u1, u2) + 1, std::max(v1, v2) + 1)
                                     : line(u1, v1, u2, v2);
      vz.push_back({geo, "8,0," + w + ",\"NO MERGE\",\"\",\"\",0,1,0,0"});
      fc.push_back({geo, "2,4," + w + ",\"\",\"BD\",20,0.5,1,0.03,0"});
      lfc.push_back({geo, "2,0," + w + ",\"METHOD B\",4,10,0.2,1,20,0.3,1,30,0.5"});
      if (k < 3) rt.push_back({geo, "7,0," + w + ",\"\",\"R" + std::to_string(k % 2) + "\",\"Depth\",\"0.3\""});
    }
    layer("vz", kVzColumns, vz);
    layer("fc", kFcColumns, fc);
    layer("lfc", kLfcColumns, lfc);
    layer("rt", kRouteColumns, rt);
    const std::int32_t n_vz = count("Read GIS Variable Z Shape", "vz.mif", "Z_VARIABLE");
    const std::int32_t n_fc = count("Read GIS FC Shape", "fc.mif", "FC_S1");
    const std::int32_t n_lfc = count("Read GIS Layered FC Shape", "lfc.mif", "LAYERED_FC_S1");
    std::int32_t sgs = 0;
    std::int64_t cells = 0, longest = 0;
    const std::int32_t n_rt = el::count_geometry_layer("Read GIS Z Shape Route", "rt.mif", 0, "Z_ROUTE", sgs, cells, longest);
    // The counts are the tables' capacities in read mode: a store past them would end the run.
    el::element_store_limits().variable_z = n_vz;
    el::element_store_limits().fc = n_fc;
    el::element_store_limits().layered_fc = n_lfc;
    gc::RouteTable& table = gc::kgc_layer_state().route_table;
    table.max_routes = n_rt;
    table.max_cut_offs = 1;
    table.max_elements = longest;
    run_z("Read GIS Variable Z Shape == vz.mif\nRead GIS FC Shape == fc.mif\nRead GIS Layered FC Shape == lfc.mif\n"
          "Read GIS Z Shape Route == rt.mif\n");
    const gc::KgcLayerState& ls = gc::kgc_layer_state();
    EXPECT_LE(static_cast<std::int64_t>(ls.varz_table.size()), n_vz);
    EXPECT_LE(static_cast<std::int64_t>(ls.fc_table.size()), n_fc);
    EXPECT_LE(static_cast<std::int64_t>(ls.lfc_table.size()), n_lfc);
    std::int64_t stored = 0;
    for (const auto& e : table.elements) stored += static_cast<std::int64_t>(e.size());
    EXPECT_EQ(stored, cells);
    EXPECT_GT(ls.varz_table.size() + ls.fc_table.size(), 0u);
  }
}

// A count smaller than what the layer holds (the layer changed after set-up) is a numbered
// error, never a write past the table.
TEST_F(ShapeKindsTest, StoreBeyondCountedSizeIsAnError) {
  layer("vz", kVzColumns, {{box(21, 21, 39, 39), "3,0,0,\"\",\"\",\"\",0,1,0,0"}});
  el::element_store_limits().variable_z = 5;
  const std::string seen = messages([&] { run_z("Read GIS Variable Z Shape == vz.mif\n"); }, true);
  EXPECT_NE(seen.find("ERROR 2225"), std::string::npos) << seen;
  EXPECT_EQ(gc::kgc_layer_state().varz_table.size(), 5u);
}

// ---- numbered messages -----------------------------------------------------------------------------

struct MessageCase {
  const char* name;
  const char* command;
  const std::vector<std::string>* columns;
  std::vector<std::pair<std::string, std::string>> objects;
  const char* message;
  bool fatal;
  int solver = 1;
};
class ShapeMessages : public ShapeKindsTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ShapeMessages, Numbered) {
  const MessageCase& c = GetParam();
  gc::kgc_run_settings().solver_select = c.solver;
  gc::kgc_layer_state().route_table.max_cut_offs = 2;
  layer("m", *c.columns, c.objects);
  const std::string seen = messages([&] { run_z(std::string(c.command) + " == m.mif\n"); }, c.fatal);
  EXPECT_NE(seen.find(c.message), std::string::npos) << c.name << "\n" << seen;
}

const std::string kThin = line(13, 42, 87, 42);
const std::string kBox = box(21, 21, 39, 39);
const char* const kVz = "Read GIS Variable Z Shape";
const char* const kRt = "Read GIS Z Shape Route";

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeMessages,
    ::testing::Values(
        MessageCase{"period_zero", kVz, &kVzColumns, {{kBox, "3,0,0,\"\",\"\",\"\",0,0,0,0"}}, "ERROR 2222", true},
        MessageCase{"period_short", kVz, &kVzColumns, {{kBox, "3,0,0,\"\",\"\",\"\",0,0.005,0,0"}}, "WARNING 2222", false},
        MessageCase{"depth_value", kVz, &kVzColumns, {{kThin, "3,0,0,\"\",\"DEPTH\",\"\",0.0005,1,0,0"}}, "ERROR 2223", true},
        MessageCase{"fc_type", "Read GIS FC Shape", &kFcColumns, {{kBox, "2,4,0,\"\",\"XX\",0,0,0,0,0"}}, "ERROR 2224", true},
        MessageCase{"trigger_1", kVz, &kVzColumns, {{kBox, "3,0,0,\"\",\"Gone\",\"\",0,1,0,0"}}, "ERROR 2227", true},
        MessageCase{"trigger_2", kVz, &kVzColumns,
                    {{point(55, 45), "0,0,0,\"TRIGGER\",\"T\",\"\",0,0,0,0"}, {kBox, "3,0,0,\"\",\"t\",\"Gone\",0,1,0,0"}},
                    "ERROR 2228", true},
        MessageCase{"trigger_outside", kVz, &kVzColumns, {{point(-5, 45), "0,0,0,\"TRIGGER\",\"T\",\"\",0,0,0,0"}},
                    "ERROR 2229", true},
        MessageCase{"region_depth_classic", kVz, &kVzColumns, {{kBox, "3,0,0,\"\",\"DEPTH\",\"\",1,1,0,0"}}, "ERROR 2227",
                    true},
        MessageCase{"region_depth_grid", kVz, &kVzColumns, {{kBox, "3,0,0,\"\",\"DEPTH\",\"\",1,1,0,0"}}, "ERROR 2762",
                    true, 2},
        MessageCase{"route_lower", kRt, &kRouteColumns, {{kThin, "3,0,0,\"GULLY\",\"R\",\"Depth\",\"1\""}}, "ERROR 2402", true},
        MessageCase{"route_add_max", kRt, &kRouteColumns, {{kThin, "3,0,0,\"ADD MAX\",\"R\",\"Depth\",\"1\""}}, "ERROR 2403",
                    true},
        MessageCase{"route_type", kRt, &kRouteColumns, {{kThin, "3,0,0,\"\",\"R\",\"\",\"1\""}}, "ERROR 2405", true},
        MessageCase{"route_no_values", kRt, &kRouteColumns, {{kThin, "3,0,0,\"\",\"R\",\"V\",\"\""}}, "ERROR 2406", true},
        MessageCase{"route_many_values", kRt, &kRouteColumns, {{kThin, "3,0,0,\"\",\"R\",\"V\",\"1 2 3\""}}, "ERROR 2407",
                    true},
        MessageCase{"route_type_change", kRt, &kRouteColumns,
                    {{kThin, "3,0,0,\"\",\"R\",\"Depth\",\"1\""}, {kThin, "3,0,0,\"\",\"r\",\"Velocity\",\"1\""}},
                    "ERROR 2409", true},
        MessageCase{"lfc_default", "Read GIS Layered FC Shape", &kLfcColumns,
                    {{kThin, "2,0,0,\"\",4,10,0.2,1,20,0.3,1,30,0.5"}}, "CHECK 2470", false}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// More routes than set-up counted.
TEST_F(ShapeKindsTest, MoreRoutesThanCountedIsAnError) {
  layer("rt", kRouteColumns, {{kThin, "3,0,0,\"\",\"A\",\"V\",\"1\""}, {kThin, "3,0,0,\"\",\"B\",\"V\",\"1\""}});
  gc::kgc_layer_state().route_table.max_routes = 1;
  gc::kgc_layer_state().route_table.max_cut_offs = 1;
  const std::string seen = messages([&] { run_z("Read GIS Z Shape Route == rt.mif\n"); }, true);
  EXPECT_NE(seen.find("ERROR 2404"), std::string::npos) << seen;
}

// ---- element store rules -----------------------------------------------------------------------

TEST_F(ShapeKindsTest, LayeredFaceWithinFiveEntriesIsRewritten) {
  gc::GeometryLayerCall call;
  std::vector<gc::LfcRow> table;
  call.lfc = &table;
  el::ReaderCall rc;
  rc.call = &call;
  rc.kind = el::LayerKind::LayeredFcS1;
  rc.ko.fc_code = 10;
  el::store_lfc_u_element(rc, 3, 4, 4);
  for (int j = 5; j <= 8; ++j) el::store_lfc_u_element(rc, 3, 4, j);  // four others
  rc.ko.blockage = {50, 0, 0};
  el::store_lfc_u_element(rc, 3, 4, 4);  // five entries back: rewritten
  ASSERT_EQ(table.size(), 5u);
  EXPECT_NEAR(table[0].blockage[0], 50, kTol);
  el::store_lfc_v_element(rc, 4, 9, 9);  // now (4, 4) is six entries back
  el::store_lfc_u_element(rc, 3, 4, 4);
  EXPECT_EQ(table.size(), 7u);
}

TEST_F(ShapeKindsTest, SgsListRulesAndThinLineListsKeepEachElementOnce) {
  gc::GeometryLayerCall call;
  el::ReaderCall rc;
  rc.call = &call;
  rc.kind = el::LayerKind::LayeredFcS1;
  rc.ko.invert_set = false;
  el::store_sgs_element(rc, 3, 5, 6);  // no invert: nothing
  EXPECT_EQ(el::sgs_point_list().counter, 0);
  rc.kind = el::LayerKind::ZShape;
  el::shape_kind_settings().sgs_z_shape_line_approach = 2;
  el::store_sgs_element(rc, 3, 5, 6);
  rc.kind = el::LayerKind::Variable;
  el::store_sgs_element(rc, 2, 7, 8);
  EXPECT_TRUE(el::sgs_list_has_zu(rc, 5, 6));
  EXPECT_FALSE(el::sgs_list_has_zu(rc, 6, 5));  // rows and columns are not interchangeable
  EXPECT_FALSE(el::sgs_list_has_zc(rc, 7, 8));  // a variable Z entry is negative: never found
  EXPECT_EQ(el::sgs_point_list().counter, 2);

  el::HrThinLineLists& hr = el::hr_thin_line_lists();
  hr.reset();
  hr.capacity_u = 2;
  el::populate_brk_intrp_zu(rc, 3, 5, 6, -8, -5);  // line at 8 over ground 5
  el::populate_brk_intrp_zu(rc, 3, 5, 6, -9, -5);  // the same face again
  el::populate_brk_intrp_zu(rc, 3, 6, 5, -2, -5);  // a line below the ground
  ASSERT_EQ(hr.u.size(), 2u);
  EXPECT_NEAR(hr.u[0].value, 3, kTol);
  EXPECT_NEAR(hr.u[1].value, -99999, kTol);
  core::ScopedTerminator guard(&core::throwing_terminator);
  EXPECT_THROW(el::populate_brk_intrp_zu(rc, 3, 7, 7, -8, -5), core::ProcessExit);
}

// ---- the quadtree thin-line walk ---------------------------------------------------------------------

// A mesh of one level whose line query reports two faces: u-face 1 at (5, 6) on level 1 and
// u-face 2 on level 2.
class FakeMesh : public el::QuadtreeMeshQueries {
 public:
  int current_level() const override { return 1; }
  bool mesh_number(int i, int j, int kind, int& number) const override {
    number = i * 100 + j + kind * 10000;
    return true;
  }
  std::vector<el::CrossedFace> line_faces(const std::vector<double>&, const std::vector<double>&) const override {
    return {{1, 1}, {2, -1}};
  }
  bool point_cell(double, double, int& cell) const override {
    cell = 1;
    return true;
  }
  el::MeshFace face(bool u, int number) const override {
    if (!u) return {};
    return number == 1 ? el::MeshFace{1, 5, 6} : el::MeshFace{2, 8, 9};
  }
  // The whole part's cells: 11 and 12 in segment 1, 13 in segment 2; of segment 1 the current
  // level holds padded cells (7, 5) and (8, 9), of segment 2 cell (11, 12).
  el::MeshLineCells line_cells(const std::vector<double>& x, const std::vector<double>&) const override {
    parts.push_back(static_cast<int>(x.size()));
    return {{11, 12, 13}, {1, 1, 2}};
  }
  int segment_cells(const el::MeshLineCells& line, int segment, std::vector<int>& rows,
                    std::vector<int>& cols) const override {
    segments.push_back(segment);
    EXPECT_EQ(line.cells, (std::vector<int>{11, 12, 13}));
    const std::vector<std::array<int, 2>> cells =
        segment == 1 ? std::vector<std::array<int, 2>>{{7, 5}, {8, 9}} : std::vector<std::array<int, 2>>{{11, 12}};
    for (std::size_t k = 0; k < cells.size(); ++k) rows[k] = cells[k][0], cols[k] = cells[k][1];
    return static_cast<int>(cells.size());
  }
  mutable std::vector<int> parts, segments;
};

TEST_F(ShapeKindsTest, QuadtreeThinLineSetsTheFacesOfItsLevel) {
  FakeMesh mesh;
  el::quadtree_mesh_queries() = &mesh;
  gc::kgc_run_settings().solver_select = 3;
  layer("zs", kShapeColumns, {{line(13, 42, 87, 42), "9,0,0,\"\""}});
  run_z("Read GIS Z Shape == zs.mif\n");
  // u-face (5, 6) of the mesh is ZU(7, 8) with its corners ZH(7, 8) and ZH(6, 8).
  EXPECT_NEAR(elev(g().zu, 7, 8), 9, kTol);
  EXPECT_NEAR(elev(g().zh, 7, 8), 9, kTol);
  EXPECT_NEAR(elev(g().zh, 6, 8), 9, kTol);
  EXPECT_NEAR(elev(g().zu, 7, 7), 5, kTol);
  EXPECT_NEAR(elev(g().zu, 10, 11), 5, kTol);  // the level-2 face
  EXPECT_NEAR(elev(g().zv, 6, 5), 5, kTol);    // no cell walk
}

// A thick line on the quadtree mesh (method D) walks the cells the mesh's traversal lists for
// each segment, not those of a grid walk: one traversal for the part, then segment by segment.
TEST_F(ShapeKindsTest, QuadtreeThickLineWalksTheMeshCellsOfEachSegment) {
  FakeMesh mesh;
  el::quadtree_mesh_queries() = &mesh;
  gc::kgc_run_settings().solver_select = 3;
  layer("zs", kShapeColumns, {{"Pline 3\n" + at(13, 42) + "\n" + at(87, 42) + "\n" + at(87, 72), "9,0,10,\"\""}});
  run_z("Read GIS Z Shape == zs.mif\n");
  EXPECT_EQ(mesh.parts, std::vector<int>{3});
  EXPECT_EQ(mesh.segments, (std::vector<int>{1, 2}));
  EXPECT_NEAR(elev(g().zc, 7, 5), 9, kTol);
  EXPECT_NEAR(elev(g().zc, 8, 9), 9, kTol);
  EXPECT_NEAR(elev(g().zc, 11, 12), 9, kTol);
  EXPECT_NEAR(elev(g().zc, 7, 6), 5, kTol);  // under the line, but no mesh cell of its level
}

TEST_F(ShapeKindsTest, QuadtreeModelWithoutMeshEndsWithMessage) {
  gc::kgc_run_settings().solver_select = 3;
  layer("zs", kShapeColumns, {{line(13, 42, 87, 42), "9,0,0,\"\""}});
  const std::string text = fatal([&] { run_z("Read GIS Z Shape == zs.mif\n"); });
  EXPECT_NE(text.find("ERROR 0090"), std::string::npos) << text;
}


// With "HR THIN Z LINE OUTPUT ADJUST" the Z shape lines without LOWER are kept, vertex for
// vertex after coincident ones are dropped, for the high-resolution output; regions and
// lowering lines are not, and a read that finds more lines than were counted stops.
TEST_F(ShapeKindsTest, HighResolutionCopiesOfZShapeLines) {
  el::shape_kind_settings().hr_thin_line_adjust = true;
  const std::string three = "Pline 3\n" + at(13, 42) + "\n" + at(13.0002, 42) + "\n" + at(87, 52);
  layer("zs", kShapeColumns,
        {{three, "9,0,0,\"\""}, {line(13, 72, 87, 72), "9,0,0,\"LOWER\""}, {kBox, "9,0,0,\"\""}});
  el::hr_thin_line_lists().counting = true;
  el::hr_thin_line_lists().capacity_u = el::hr_thin_line_lists().capacity_v = el::hr_thin_line_lists().capacity_h = 1000;
  std::int32_t sgs = 0;
  std::int64_t cells = 0, longest = 0;
  el::count_geometry_layer("Read GIS Z Shape", "zs.mif", 0, "Z_SHAPE", sgs, cells, longest);
  EXPECT_EQ(el::hr_polyline_store().counted, 1);

  el::hr_polyline_store().capacity = 1;
  run_z("Read GIS Z Shape == zs.mif\n");
  const el::HrPolylineStore& store = el::hr_polyline_store();
  ASSERT_EQ(store.x.size(), 1u);
  ASSERT_EQ(store.x[0].size(), 2u);  // the vertex 0.0002 m along is dropped
  EXPECT_NEAR(store.x[0][0], world_x(13, 42), 1e-6);
  EXPECT_NEAR(store.y[0][1], world_y(87, 52), 1e-6);

  el::hr_polyline_store().reset();
  el::hr_polyline_store().capacity = 0;
  const std::string console = fatal([&] { run_z("Read GIS Z Shape == zs.mif\n"); });
  EXPECT_NE(console.find("n_brk_intrp_polylines > m_brk_intrp_polylines"), std::string::npos) << console;
  EXPECT_TRUE(el::hr_polyline_store().x.empty());
  // The stores and the setting are run-wide: leave them as a fresh run has them.
  el::shape_kind_settings().reset();
  el::hr_thin_line_lists().reset();
  el::hr_polyline_store().reset();
}

}  // namespace
}  // namespace kivran::testing
