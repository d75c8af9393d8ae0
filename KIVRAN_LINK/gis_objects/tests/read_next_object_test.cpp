// The next-object reader of plot-output, constriction and level-output layers.

#include "gis_objects/read_next_object.h"

#include "read_test_support.h"
#include "vertex_picker.h"

namespace kivran::testing {
namespace {

const std::vector<std::string> kPoColumns{"Type Char(20)", "Label Char(30)", "Comment Char(250)"};

class NextObject : public ReaderTest {
 protected:
  // Opens the layer and prepares a call on it. The reader keeps its results in this object, and a
  // test passes the same one again to get the next object. The picker is the fixture's own, so it
  // outlives the call; without it the pointer is not set here.
  go::NextObjectCall call(const std::string& file, const std::string& kind, bool want_cells = true) {
    go::NextObjectCall c;
    c.gis_id = open_layer(file);
    c.kind = kind;
    if (want_cells) c.picker = &picker_;
    c.capacity = 1000;
    return c;
  }
  // Only the first n_cells entries of the two arrays are taken, in the order the reader found
  // them.
  Cells cells(const go::NextObjectCall& c) const {
    Cells out;
    for (int k = 0; k < c.n_cells; ++k) out.emplace_back(c.cell_i[k], c.cell_j[k]);
    return out;
  }
  VertexPicker picker_;
};

TEST_F(NextObject, RegionsAsReferencePointsAndSkippedOnPlotOutputLayers) {
  const std::vector<LocalObject> objects{{"Region", {rect(20, 20, 36, 36)}, "H,\"r\""},
                                         {"Point", {{{15, 15}}}, "H,\"p\""}};
  auto lp = call(write_layer("lp", kPoColumns, objects), "LP");
  go::kdrdmi_region(lp);
  ASSERT_TRUE(lp.found);
  EXPECT_TRUE(lp.is_point_out);
  // The region is reduced to its centre. With cells of 10, 28 falls in the third cell on both
  // axes, and a single point fills both the first and the last place, so its cell appears twice.
  EXPECT_EQ(cells(lp), (Cells{{3, 3}, {3, 3}}));  // centre (28, 28)
  // Clears the layer table before a second layer is opened in the same test.
  gis::gis_layer_table().reset();
  auto po = call(write_layer("po", kPoColumns, objects), "PO");
  go::kdrdmi_region(po);
  // A region on a plot-output layer uses up the call: nothing is found, yet the layer is not done.
  // A caller therefore has to loop on done and not on found, or it would miss the point that
  // follows.
  EXPECT_FALSE(po.found);
  EXPECT_FALSE(po.done);
  go::kdrdmi_region(po);
  EXPECT_TRUE(po.found);
  EXPECT_EQ(po.po.label, "p");
}

// Read as is, the walk hands on every object in its order: an unused one as `other` and
// unreported, a region whole with its rings (each followed by the reader's extra vertex, the
// hole after the outline), its record unparsed.
TEST_F(NextObject, ObjectsAsReadKeepRegionRingsAndUnusedObjects) {
  const std::vector<LocalObject> objects{
      {"MultiPoint", {{{15, 15}, {25, 25}}}, "H,\"m\""},
      {"Region", {rect(10, 10, 50, 40), rect(20, 20, 30, 30)}, "HMAX,\"r\""},
      {"Point", {{{15, 15}}}, "H,\"p\""}};
  const int id = open_layer(write_layer("raw", kPoColumns, objects));
  // The reader goes on from the layer's current position, so the layer has to be set to its first
  // object before the first read.
  gis::gisGotoBeginningOfData(id);
  go::GisItem o;
  ASSERT_TRUE(go::next_object_as_read(id, o));
  EXPECT_TRUE(o.other);
  ASSERT_TRUE(go::next_object_as_read(id, o));
  EXPECT_TRUE(o.region);
  // Ring ends are the index of a ring's last vertex, not a count. Each rectangle has five vertices
  // plus the extra one, so the outline takes 0 to 5 and the hole 6 to 11, twelve in all.
  EXPECT_EQ(o.ring_ends, (std::vector<int>{5, 11}));
  ASSERT_EQ(o.x.size(), 12u);
  double u = 0, v = 0;
  // The object's coordinates are those of the map, so they are taken back to the domain's own axes
  // before being compared with the corner the layer was built from.
  go::domain_2d().to_local(o.x[6], o.y[6], u, v);  // the hole's first corner
  EXPECT_NEAR(u, 20, 1e-6);
  EXPECT_NEAR(v, 20, 1e-6);
  EXPECT_EQ(o.attributes, (std::vector<std::string>{"HMAX", "r"}));
  ASSERT_TRUE(go::next_object_as_read(id, o));
  EXPECT_TRUE(o.point);
  EXPECT_FALSE(go::next_object_as_read(id, o));
  EXPECT_EQ(out().find("2073"), std::string::npos);
}

TEST_F(NextObject, UnusedObjectsAreReportedAndPassedOver) {
  auto c = call(write_layer("u", kPoColumns,
                            {{"MultiPoint", {{{15, 15}, {25, 25}}}, "H,\"m\""},
                             {"Text", {}, "H,\"t\""},
                             {"Point", {{{15, 15}}}, "H,\"p\""}}),
                "PO");
  // A single call passes over both unused objects and returns the point behind them, unlike a
  // region on this kind of layer, which ends the call.
  go::kdrdmi_region(c);
  ASSERT_TRUE(c.found);
  EXPECT_EQ(c.po.label, "p");
  EXPECT_EQ(cells(c), (Cells{{2, 2}, {2, 2}}));
  const std::string text = out();
  const std::string warning =
      "WARNING 2073 - Object ignored.  Only Points, Lines, Polylines, Regions & Region Centers used.";
  EXPECT_NE(text.find(warning + "\nGIS Object = MULTIPOINT"), std::string::npos) << text;
  EXPECT_NE(text.find(warning + "\nGIS Object = TEXT"), std::string::npos);
}

TEST_F(NextObject, OutsidePointsAreDroppedAndReported) {
  auto c = call(write_layer("o", kPoColumns, {{"Point", {{{75, 25}}}, "H,\"out\""}, {"Point", {{{-4, 15}}}, "H,\"e\""}}),
                "PO");
  // The first point is reported and dropped, and the same call goes on to the second. Found and
  // done are both true afterwards, because that one is the layer's last object.
  go::kdrdmi_region(c);
  ASSERT_TRUE(c.found);
  EXPECT_TRUE(c.done);
  EXPECT_EQ(c.po.label, "e");
  // A vertex 0.4 cells before the first column lies in column 1 (truncation toward zero).
  EXPECT_EQ(cells(c), (Cells{{2, 1}, {2, 1}}));
  EXPECT_NE(out().find("ERROR 2001"), std::string::npos);
}

TEST_F(NextObject, ReportingLocationLineKeepsEveryVertexCell) {
  auto c = call(write_layer("rl", {"Label Char(30)"}, {{"Pline", {{{15, 15}, {75, 15}}}, "\"flow\""}}), "PO");
  // Must be set before the call, since it makes the reader take the single field as the label and
  // derive the type from the geometry.
  c.reporting_location = true;
  go::kdrdmi_region(c);
  EXPECT_EQ(c.po.type, "Q#");
  EXPECT_EQ(c.po.label, "flow");
  // The vertex at x = 75 keeps its cell, the eighth along j, whereas a single point at x = 75 is
  // dropped as outside.
  EXPECT_EQ(cells(c), (Cells{{2, 2}, {2, 8}}));
}

// The cells are those of the picker handed in: here one row further along i than the
// domain's, and none beyond 50 m along j, where the vertex is passed over.
TEST_F(NextObject, VerticesTakeTheCellsOfThePickerHandedIn) {
  struct RowUp final : go::BcCellPicker {
    // Returning 0 here does not affect the outcome, because the cells of the vertices come from
    // point_cell.
    int pick(const go::BcShape&, const std::function<bool(const go::BcCell&, int)>&) override { return 0; }
    // Starts from the domain's own cell and moves it, so that a result can only match if this
    // picker was asked. The return value decides whether the vertex is kept, whatever the cell
    // says: x = 15 and x = 35 stay as (3, 2) and (3, 4), and x = 75 is refused.
    bool point_cell(double x, double y, go::BcCell& cell) override {
      double u, v;
      cell = go::domain_vertex_cell(x, y, u, v);
      ++cell.i;
      return u < 50;
    }
  } picker;
  auto c = call(
      write_layer("up", {"Label Char(30)"}, {{"Pline", {{{15, 15}, {35, 15}, {75, 15}}}, "\"flow\""}}), "PO");
  c.reporting_location = true;
  // Replaces the fixture's picker that call() put in.
  c.picker = &picker;
  go::kdrdmi_region(c);
  EXPECT_EQ(cells(c), (Cells{{3, 2}, {3, 4}}));
}

TEST_F(NextObject, ShortRecordEndsTheLayerWithFreshValues) {
  auto c = call(write_layer("s", kPoColumns, {{"Point", {{{15, 15}}}, "H,\"a\""}, {"Point", {{{15, 15}}}, "V"}}),
                "PO");
  go::kdrdmi_region(c);
  EXPECT_FALSE(c.done);
  // The second record holds a type and no label. The object still counts as found, and the layer
  // is done after it.
  go::kdrdmi_region(c);
  EXPECT_TRUE(c.found);
  EXPECT_TRUE(c.done);
  EXPECT_EQ(c.po.type, "V");
  EXPECT_EQ(c.po.label, "");  // not the "a" of the object before
}

TEST_F(NextObject, ConstrictionAndLevelRecords) {
  // The values are taken by position, since the column names say nothing: the third is the obvert,
  // the seventh Manning's n, the ninth the blocked sides and the eleventh the second obvert, which
  // is kept as text.
  auto fc = call(write_layer("fc", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"},
                             {{"Point", {{{15, 15}}}, "BB,10.5,12,0.5,0.6,0.2,0.03,1,\"N\",9.5,11.5"}}),
                 "FC");
  go::kdrdmi_region(fc);
  EXPECT_EQ(fc.fc.type, "BB");
  EXPECT_EQ(fc.fc.obvert_or_bc_height, 12.0);
  EXPECT_EQ(fc.fc.mannings_n, 0.03);
  EXPECT_EQ(fc.fc.blocked_sides, "N");
  EXPECT_EQ(fc.fc.obvert_2, "11.5");
  gis::gis_layer_table().reset();
  auto glo = call(write_layer("glo", {"A", "B", "C", "D"}, {{"Point", {{{15, 15}}}, "\"levels.csv\",1,9,0.5"}}), "GLO");
  go::kdrdmi_region(glo);
  EXPECT_EQ(glo.glo.datafile, "levels.csv");
  EXPECT_EQ(glo.glo.increment, 0.5);
}

// The error is raised in the flag and the output, but the object is still returned, so a caller
// can collect further errors before it stops.
TEST_F(NextObject, StructureGroupTypeSqIsAnErrorThatGoesOn) {
  auto c = call(write_layer("sq", kPoColumns, {{"Point", {{{15, 15}}}, "SQ,\"s\""}}), "PO");
  go::kdrdmi_region(c);
  EXPECT_TRUE(c.found);
  EXPECT_TRUE(c.error_flag);
  EXPECT_NE(out().find("ERROR 2551 - PO type \"SQ\" is invalid for a structure group, please use \"QS\"."),
            std::string::npos);
}

struct PoTypeCase {
  const char* name;
  const char* type;
  bool is_line;
  int solver;
  const char* expected;  // before the underscores that fill the width
};

class PoType : public ::testing::TestWithParam<PoTypeCase> {};

// The result has a fixed width of 256, filled up with underscores. For a line, solver 1 gives only
// V its L and turns the blank into an underscore (H_VL), while solver 2 marks both (HLVL). A point
// gets no L at all. The blank that ends "H1 " belongs to the structure form and is not turned into
// an underscore.
TEST_P(PoType, Normalised) {
  const PoTypeCase& c = GetParam();
  const std::string got = go::normalise_po_type(c.type, c.is_line, c.solver);
  ASSERT_EQ(got.size(), 256u);
  const std::string expected(c.expected);
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  EXPECT_EQ(got.find_first_not_of('_', expected.size()), std::string::npos) << got;
}

INSTANTIATE_TEST_SUITE_P(Types, PoType,
                         ::testing::Values(PoTypeCase{"LineClassic", "H V", true, 1, "H_VL"},
                                           PoTypeCase{"LineGridSolver", "H V", true, 2, "HLVL"},
                                           PoTypeCase{"Point", "H V", false, 2, "H_V"},
                                           PoTypeCase{"HuQuadtree", "HU", true, 3, "H1 "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
