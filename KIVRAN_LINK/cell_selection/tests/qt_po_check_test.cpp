// The quadtree plot-output check layer over the two-level mesh (a point, a velocity line, a
// water-level line with an excluded cell and a region of three cells) and the mesh-extent
// polygons of the domains check layer.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/grid_check_layers.h"
#include "cell_selection/qt_po_check.h"
#include "golden.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

// Four plot-output objects over the mesh: a point, two lines and a region. Their cells or faces
// sit end to end in one shared list, and each type of an object points to its own stretch of it.
class QtPoCheck : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
    auto& q = cs::qt_model();
    auto add = [&](const std::string& name, int geometry, std::vector<int> types,
                   std::vector<std::vector<cs::QtPoElement>> slots) {
      cs::QtPoObject o;
      o.name = name + "   ";
      o.geometry = geometry;
      o.types = std::move(types);
      for (auto& s : slots) {
        // The start is one-based and must be taken before the insert lengthens the list. Gauge A's
        // two slots start at 1 and 2, Vel line's at 3 with four elements, WL line's at 7, and
        // Pond's at 10 and 13.
        o.first.push_back(static_cast<int>(q.po_elements.size()) + 1);
        o.count.push_back(static_cast<int>(s.size()));
        q.po_elements.insert(q.po_elements.end(), s.begin(), s.end());
      }
      q.po_objects.push_back(o);
    };
    add("Gauge A", 1, {15, 17}, {{{4, 1}}, {{4, 1}}});
    // Northwards across u-faces 1 and 2: each face twice for the velocity's two components.
    add("Vel line", 2, {26}, {{{1, 31, -1}, {1, 32, -1}, {2, 31, -1}, {2, 32, -1}}});
    add("WL line", 2, {15}, {{{1, 1}, {2, 1, 0, true}, {5, 1}}});
    // Both types cover the same three cells, and the layer is expected to join the type names in
    // one row per cell, not to write six regions.
    add("Pond", 3, {52, 53}, {{{6, 1}, {7, 1}, {9, 1}}, {{6, 1}, {7, 1}, {9, 1}}});
  }
};

TEST_F(QtPoCheck, MapInfoLayerMatchesGolden) {
  cs::write_po_face_check(path("run_po_check.mif"), 1);
  for (const char* ext : {".mif", ".mid"})
    expect_golden(path(std::string("run_po_check") + ext), std::string("quadtree/run_po_check") + ext);
}

TEST_F(QtPoCheck, ShapefilesSplitRegionsIntoCells) {
  cs::write_po_face_check(path("run_po_check.shp"), 2);
  const std::vector<std::string> lines = ogr_csv(path("run_po_check_L.shp"));
  if (lines.empty()) GTEST_SKIP() << "no outside GIS reader";
  ASSERT_EQ(lines.size(), 2u);
  // The four elements are two faces listed twice, so the line has three vertices and the label
  // counts 2.
  EXPECT_NE(lines[1].find("LINESTRING (1010 500,1010 510,1010 520)\",Velocity,Vel line,No. Faces 2"), std::string::npos)
      << lines[1];
  const std::vector<std::string> regions = ogr_csv(path("run_po_check_R.shp"));
  // Pond: 3 cells; the cell pass: Gauge A's cell, WL line's cells 1 and 5 (cell 2 excluded).
  ASSERT_EQ(regions.size(), 1u + 3 + 1 + 2);
  EXPECT_NE(regions[3].find("\"Volume, Average Water Level\",Pond,Cell 3 of 3"), std::string::npos) << regions[3];
  // The excluded cell 2 still counts in the numbering, so the second region written for WL line is
  // cell 3 of 3.
  EXPECT_NE(regions[6].find("Water Level,WL line,Cell 3 of 3"), std::string::npos) << regions[6];
  EXPECT_EQ(ogr_csv(path("run_po_check_P.shp")).size(), 2u);
}

TEST_F(QtPoCheck, GeometryListFollowsTheObjects) {
  auto& q = cs::qt_model();
  // The copies keep their first and count, which stay valid because po_elements is left alone.
  const auto all = q.po_objects;
  q.po_objects = {all[0]};
  q.po_objects[0].types = {18};  // a point without cell-based types: points only
  cs::write_po_face_check(path("points.shp"), 2);
  EXPECT_TRUE(std::filesystem::exists(path("points_P.shp")));
  EXPECT_FALSE(std::filesystem::exists(path("points_R.shp")));
  q.po_objects = {all[1], all[3]};  // lines and regions only
  cs::write_po_face_check(path("lr.shp"), 2);
  EXPECT_FALSE(std::filesystem::exists(path("lr_P.shp")));
  EXPECT_TRUE(std::filesystem::exists(path("lr_L.shp")));
  EXPECT_TRUE(std::filesystem::exists(path("lr_R.shp")));
}

class QtDomainsLayer : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
    // This id lives outside the fixture, so a value left by an earlier test would otherwise carry
    // over.
    cs::grid_check_layer_id() = 0;
  }
  void write(const std::string& file) {
    geometry_control::Domain2D d;
    d.number = 1;
    d.set_grid(1000, 500, 0, 10, 2, 3);
    cs::GridCheckSettings s;
    s.solver_select = 3;
    cs::write_grid_check_layers("domains", path(file), 0, false, d, 1, cs::GridCheckArrays{}, s);
  }
};

TEST_F(QtDomainsLayer, BaseGridAndMeshExtentMatchGolden) {
  // push_back may move the vector's storage, so the reference to the second extent is taken after
  // it.
  cs::qt_model().extents.push_back(cs::qt_model().extents[0]);
  auto& second = cs::qt_model().extents[1];  // two parts: an outline with a hole
  second.n_parts = 2;
  // A ring is stored as its closed outline plus a repeat of its second vertex, six entries for a
  // square. part_ends holds the one-based closing positions, 5 and 6 + 5 = 11; the extra vertex is
  // not expected in the output ring.
  second.x = {1040, 1060, 1060, 1040, 1040, 1060, 1045, 1050, 1050, 1045, 1045, 1050};
  second.y = {500, 500, 520, 520, 500, 500, 505, 505, 510, 510, 505, 505};
  second.part_ends = {5, 11};
  write("run_dom_check.mif");
  for (const char* ext : {".mif", ".mid"})
    expect_golden(path(std::string("run_dom_check") + ext), std::string("quadtree/run_dom_check") + ext);
  const std::vector<std::string> rows = ogr_csv(path("run_dom_check.mif"));
  if (rows.empty()) GTEST_SKIP() << "no outside GIS reader";
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[3].find("POLYGON ((1040 500,1060 500,1060 520,1040 520,1040 500),(1045 505,1050 505,1050 510,1045 510,1045 505))\",\"1\",Parent bound"),
            std::string::npos)
      << rows[3];
}

TEST_F(QtDomainsLayer, OversizedExtentsAreSimplifiedOrSkipped) {
  cs::QtExtentPolygon many;  // 10001 small squares
  // 10001 parts pass the region limit, while 6 * 10001 = 60006 stored points stay below the point
  // limit, so this polygon is the one behind WARNING 2833.
  many.n_parts = 10001;
  for (int p = 0; p < many.n_parts; ++p) {
    const double x = 1000 + p % 100, y = 500 + p / 100;
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.5, 0.0}, {0.5, 0.5}, {0.0, 0.5}, {0.0, 0.0}, {0.5, 0.0}}) {
      many.x.push_back(x + dx);
      many.y.push_back(y + dy);
    }
    many.part_ends.push_back(6 * p + 5);
  }
  cs::QtExtentPolygon huge;  // one ring of 100001 vertices
  huge.n_parts = 1;
  // The last step reaches angle 2 pi and closes the ring; its second vertex is then added again to
  // match the stored layout. One part with 100001 points passes the point limit instead.
  for (int k = 0; k < 100001; ++k) {
    const double a = 2 * M_PI * k / 100000;
    huge.x.push_back(2000 + 10 * std::cos(a));
    huge.y.push_back(500 + 10 * std::sin(a));
  }
  huge.x.push_back(huge.x[1]);
  huge.y.push_back(huge.y[1]);
  huge.part_ends = {100001};
  cs::qt_model().extents = {many, huge};
  write("big.mif");
  const std::string text = out_.str();
  EXPECT_NE(text.find("WARNING 2833 - Exceeded limit of 10000 polygon internal regions - trying to write simplified polygon..."),
            std::string::npos);
  EXPECT_NE(text.find("WARNING 2854 - Exceeded limit of 100000 points in a GIS polygon object - trying to write simplified polygon..."),
            std::string::npos);
  EXPECT_NE(text.find("WARNING 2854 - Exceeded limit of 100000 points in a GIS polygon object - skipping write mesh extent polygon"),
            std::string::npos);
  const std::string mid = read_text(path("big.mid"));
  // The base grid and two extents went in, but two rows come out. The first extent is written in
  // simplified form; the single ring is still too long after the attempt to simplify it and is
  // skipped.
  EXPECT_EQ(mid, "     1,\"Parent\"\n     1,\"Parent bound\"\n");
  EXPECT_NE(read_text(path("big.mif")).find("Region 1\n 5\n     1000.000000      500.000000"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
