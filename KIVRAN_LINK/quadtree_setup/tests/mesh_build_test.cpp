// The mesh build on small drawn masks, through the real mesh library: the outline polygons
// of blocks, holes, islands and pinches; corners on the sides of coarser cells; the stops
// for oversized levels and empty meshes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "level_drawing.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
using cell_selection::QtLevel;

class QtMeshBuild : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    fresh();
  }
  void TearDown() override {
    fresh();
    GisTest::TearDown();
  }
  static void fresh() {
    quadtree_setup::mesh_library().free_mesh();
    qt_model().reset();
  }
  static void add_level(const std::vector<std::string>& rows, double x0, double y0, double size) {
    add_drawn_level(rows, x0, y0, size);
  }
  // The mesh of one level and its outline, without the build's stop for a mesh that has no
  // face of one kind (a single row, a pinch), so that any outline can be drawn.
  static void build(const std::vector<std::string>& rows) {
    add_level(rows, 0, 0, 1);
    quadtree_setup::MeshLibrary& lib = quadtree_setup::mesh_library();
    QtLevel& l = qt_model().levels[0];
    double x0 = 0, y0 = 0, d = 1;
    std::uint32_t nx = static_cast<std::uint32_t>(l.m), ny = static_cast<std::uint32_t>(l.n);
    std::int32_t err = 0, nc = 0, nu = 0, nv = 0, nh = 0;
    lib.add_layer(&x0, &y0, &d, &nx, &ny, reinterpret_cast<std::int8_t*>(l.cell_code.data()), &err);
    lib.calculate(&nc, &nu, &nv, &nh, &err);
    ASSERT_EQ(err, 0);
    auto& q = qt_model();
    q.cells.resize(static_cast<std::size_t>(nc));
    q.u_faces.resize(static_cast<std::size_t>(nu));
    q.v_faces.resize(static_cast<std::size_t>(nv));
    q.corners.resize(static_cast<std::size_t>(nh));
    l.cell_map.assign(static_cast<std::size_t>(l.n * l.m), 0);
    l.uface_map = l.vface_map = l.cell_map;
    l.corner_map.assign(static_cast<std::size_t>((l.n + 1) * (l.m + 1)), 0);
    quadtree_setup::pull_mesh_data(0);
    quadtree_setup::corner_connectivity(0);
    quadtree_setup::store_cell_references();
    quadtree_setup::build_mesh_extent();
  }
};

// Signed area of one part (clockwise negative), from its ring points.
double part_area(const cell_selection::QtExtentPolygon& p, int part) {
  const int first = part == 1 ? 1 : p.part_ends[static_cast<std::size_t>(part - 2)] + 2;
  const int close = p.part_ends[static_cast<std::size_t>(part - 1)];
  double a = 0;
  for (int k = first; k < close; ++k) {
    const auto u = static_cast<std::size_t>(k - 1);
    a += p.x[u] * p.y[u + 1] - p.x[u + 1] * p.y[u];
  }
  return a / 2;
}

TEST_F(QtMeshBuild, OutlinesOfBlocksHolesIslandsAndPinches) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::vector<double>> areas;  // per polygon, per part (outer clockwise)
  };
  const std::vector<Case> cases = {
      {"2 x 1 block", {"##"}, {{-2}}},
      {"hole", {"###", "#.#", "###"}, {{-9, 1}}},
      {"island in a hole", {"#####", "#...#", "#.#.#", "#...#", "#####"}, {{-25, 9}, {-1}}},
      {"pinch", {".#", "#."}, {{-2}}},
      {"two pieces", {"#.#"}, {{-1}, {-1}}},
  };
  for (const Case& c : cases) {
    fresh();
    build(c.rows);
    const auto& e = qt_model().extents;
    ASSERT_EQ(e.size(), c.areas.size()) << c.name;
    for (std::size_t p = 0; p < e.size(); ++p) {
      EXPECT_EQ(e[p].id, static_cast<int>(p) + 1);
      ASSERT_EQ(e[p].n_parts, static_cast<int>(c.areas[p].size())) << c.name;
      EXPECT_EQ(static_cast<int>(e[p].x.size()), e[p].part_ends.back() + 1) << c.name;
      for (int k = 1; k <= e[p].n_parts; ++k) {
        EXPECT_DOUBLE_EQ(part_area(e[p], k), c.areas[p][static_cast<std::size_t>(k - 1)]) << c.name << " part " << k;
        // Each part closes on its first point and repeats its second after.
        const int first = k == 1 ? 1 : e[p].part_ends[static_cast<std::size_t>(k - 2)] + 2;
        const auto close = static_cast<std::size_t>(e[p].part_ends[static_cast<std::size_t>(k - 1)] - 1);
        EXPECT_EQ(e[p].x[close], e[p].x[static_cast<std::size_t>(first - 1)]) << c.name;
        EXPECT_EQ(e[p].y[close + 1], e[p].y[static_cast<std::size_t>(first)]) << c.name;
      }
    }
  }
  fresh();
  // The block's six corners lose the middle of a long side unless it ends the ring: here
  // the walk starts at the south-west corner and ends at the south side's middle.
  build({"##"});
  const auto& p = qt_model().extents[0];
  EXPECT_EQ(p.x, (std::vector<double>{0, 0, 2, 2, 1, 0, 0}));
  EXPECT_EQ(p.y, (std::vector<double>{0, 1, 1, 0, 0, 0, 1}));
}

// The pinch corner is walked through twice, to the other diagonal cell each time.
TEST_F(QtMeshBuild, APinchCornerIsPassedTwiceInOneRing) {
  build({".#", "#."});
  const auto& p = qt_model().extents.at(0);
  int at_pinch = 0;
  for (std::size_t k = 0; k + 2 < p.x.size(); ++k) at_pinch += p.x[k] == 1 && p.y[k] == 1;
  EXPECT_EQ(at_pinch, 2);
}

// A corner in the middle of a coarse cell's side is a vertex of the finer cells only, and
// takes their level and grid.
TEST_F(QtMeshBuild, CornersOnACoarseSideBelongToTheFinerCells) {
  add_level({"#."}, 0, 0, 2);
  // The finer level's box reaches over the coarse cell, as the set-up's boxes do.
  add_level({"..##", "..##"}, 0, 0, 1);
  qt_model().levels[1].parent = 1;
  quadtree_setup::generate_quadtree_mesh(0);
  const auto& q = qt_model();
  ASSERT_EQ(q.cells.size(), 5u);
  int middle = 0;
  for (std::size_t h = 0; h < q.corners.size(); ++h)
    if (q.corners[h].level == 2 && q.corners[h].i == 1 && q.corners[h].j == 2) middle = static_cast<int>(h) + 1;
  ASSERT_GT(middle, 0);
  const auto& c = q.corners[static_cast<std::size_t>(middle - 1)];
  // NE and SE fine cells, NW and SW the coarse one.
  EXPECT_EQ(c.cells[1], c.cells[2]);
  const int coarse = c.cells[1];
  EXPECT_EQ(q.cell(coarse).level, 1);
  for (int slot : q.cell(coarse).corners) EXPECT_NE(slot, middle);
  EXPECT_EQ(q.cell(c.cells[0]).corners[2], middle);  // the NE cell's south-west vertex
  EXPECT_EQ(q.cell(c.cells[3]).corners[3], middle);  // the SE cell's north-west vertex
  EXPECT_EQ(q.cell(c.ref_cell).level, 2);
  // Every element sits once in its level's map, at its own place.
  int entries = 0;
  for (const QtLevel& l : q.levels)
    for (const auto* map : {&l.cell_map, &l.uface_map, &l.vface_map, &l.corner_map})
      for (int v : *map) entries += v > 0;
  EXPECT_EQ(entries, static_cast<int>(q.cells.size() + q.u_faces.size() + q.v_faces.size() + q.corners.size()));
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const auto& h = q.corners[k];
    const QtLevel& l = q.level(h.level);
    EXPECT_EQ(l.corner_map[l.corner_index(h.i, h.j)], static_cast<int>(k) + 1);
  }
  // The whole model's output points are the corners, then the cells, in their order, and no
  // table holds them: a model without output zones keeps no point table at all.
  const quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
  const std::size_t nh = q.corners.size();
  EXPECT_EQ(ix.zone_points[0], static_cast<int>(nh + 5));
  EXPECT_TRUE(ix.point.empty() && ix.kind.empty());
  EXPECT_EQ(ix.element(0, 0), 1);
  EXPECT_EQ(ix.element_kind(0, 0), 2);
  EXPECT_EQ(ix.element(0, nh - 1), static_cast<int>(nh));
  EXPECT_EQ(ix.element(0, nh), 1);
  EXPECT_EQ(ix.element_kind(0, nh), 1);
  EXPECT_EQ(ix.element(0, nh + 4), 5);
  EXPECT_EQ(ix.element(0, nh + 5), 0);
  EXPECT_EQ(ix.element(1, 0), 0);
  // The outline follows the fine cells' vertices: one clockwise ring of area 8.
  ASSERT_EQ(q.extents.size(), 1u);
  EXPECT_DOUBLE_EQ(part_area(q.extents[0], 1), -8);
}

TEST_F(QtMeshBuild, OversizedLevelsAndEmptyMeshesStopTheRun) {
  QtLevel big;
  big.n = big.m = 50000;
  qt_model().levels.push_back(big);
  std::string text = fatal([] { quadtree_setup::generate_quadtree_mesh(0); });
  EXPECT_NE(text.find("ERROR 2818 - For nesting level 1, number of potential cells: 2500000000 exceeds limit of: "
                      "2147483647"),
            std::string::npos)
      << text;
  fresh();
  add_level({"...", "..."}, 0, 0, 1);
  text = fatal([] { quadtree_setup::generate_quadtree_mesh(0); });
  EXPECT_NE(text.find("ERROR 2849 - Quadtree mesh has number of cells, cell corners, u or v faces equal to 0."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Check model has active cells (Code=1) within model domain."), std::string::npos);
}

// The library's errors are reported where it placed them, in world coordinates.
TEST_F(QtMeshBuild, LibraryErrorsAreLocatedInTheWorld) {
  add_level({"#"}, 1000, 2000, 1);
  add_level({"#"}, 1000, 2000, 1.0 / 1024);  // finer than the library allows
  const std::string text = fatal([] { quadtree_setup::generate_quadtree_mesh(0); });
  EXPECT_NE(text.find("ERROR 2818 - With adding mesh part.  Quadtree Error code: 3100"), std::string::npos) << text;
  EXPECT_NE(text.find("Return message: "), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
