// Linked corner elevations, mesh-point values and the release of the quadtree data.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_values.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

class QtValues : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
    auto& q = cs::qt_model();
    // Seven u-faces, six v-faces and five corners; the negative corner values show which corners a
    // test left untouched.
    q.zu = {1, 2, 3, 4, 5, 6, 7};
    q.zv = {10, 20, 30, 40, 50, 60};
    q.zh = q.zh2 = {-1, -2, -3, -4, -5};
  }
};

TEST_F(QtValues, LinkedCornersFollowTheirFaces) {
  auto& q = cs::qt_model();
  // A link sets a corner to offset + factor * (face elevation - base) / range, with base and range
  // from its shape. Corner 2 ends at 50 + (7 - 2) / 4 = 51.25, not the 100.5 of its first link. A
  // negative face number means a v-face: -3 has 30, so corner 4 gets 1 + 0.25 * 20 / 0.5 = 11.
  q.shapes = {{2, 4}, {10, 0.5}};
  // Corner 2 linked twice: the last link counts; corner 4 from v-face 3 through shape 2.
  q.corner_links = {{2, 3, 1, 100, 2}, {4, -3, 2, 1, 0.25}, {2, 7, 1, 50, 1}};
  cs::set_qt_linked_values();
  EXPECT_EQ(q.zh, (std::vector<double>{-1, 50 + 1 * (7 - 2) / 4.0, -3, 1 + 0.25 * (30 - 10) / 0.5, -5}));
  EXPECT_EQ(q.zh2[1], -2);  // the second elevations only when in use
  q.second_corner_elevations = true;
  cs::set_qt_linked_values();
  EXPECT_EQ(q.zh2[3], 11);

  q.corner_links = {{2, -9, 1, 0, 1}};  // no v-face 9
  EXPECT_NE(fatal([] { cs::set_qt_linked_values(); }).find("ERROR 2858 - A variable Z link of corner 2 refers to face -9"),
            std::string::npos);

  const std::vector<double> before = q.zh;
  // Without links a call must leave the corners as they are.
  q.corner_links.clear();
  cs::set_qt_linked_values();
  EXPECT_EQ(q.zh, before);
}

TEST_F(QtValues, MeshPointsTakeTheirElementsElevation) {
  auto& q = cs::qt_model();
  for (int c = 1; c <= 9; ++c) q.cell(c).zc = 100 + c;
  const std::vector<real> cell_bed = {0, 0, 0, 0, 0, 0, 0, 0, real(0.5)}, corner_bed = {7, 6, 5, 4, 3};
  // Cell 9, corner 3, cell 1, as the mesh writer numbers its points.
  const std::vector<std::int32_t> element = {9, 3, 1}, kind = {1, 2, 1};
  const cs::QtPointElevations points{element, kind, cell_bed, corner_bed};
  std::vector<float> pairs = {0, 21, 0, 22, 0, 23};
  // Kind 1 is a cell and kind 2 a corner. With 1 as first argument the values come from zc and zh;
  // with -1 they come from cell_bed and corner_bed, where corner 3 holds 5.
  cs::qt_cell_values(1, points, pairs);
  EXPECT_EQ(pairs, (std::vector<float>{109, 21, -3, 22, 101, 23}));  // second values left as they were
  cs::qt_cell_values(-1, points, pairs);
  EXPECT_EQ(pairs, (std::vector<float>{0.5f, 21, 5, 22, 0, 23}));

  // Six would be a valid cell, but as a corner it is past the five in the mesh.
  const std::vector<std::int32_t> beyond = {6};
  const std::vector<std::int32_t> corner = {2};
  EXPECT_NE(fatal([&] { cs::qt_cell_values(1, {beyond, corner, cell_bed, corner_bed}, pairs); })
                .find("ERROR 2858 - Mesh point 1 refers to element 6"),
            std::string::npos);
}

TEST_F(QtValues, ReleaseKeepsTheNestingPolygonsForTheirOwnStep) {
  auto& q = cs::qt_model();
  // These entries have to outlive free_2d_memory, which empties the cells, and go in
  // free_quadtree_preproc.
  q.nesting.resize(2);
  cs::free_2d_memory(0);
  EXPECT_TRUE(q.cells.empty());
  EXPECT_EQ(q.nesting.size(), 2u);
  EXPECT_NE(out_.str().find("Deallocating Quadtree memory.\n... Finished deallocating Quadtree memory.\n"), std::string::npos);
  cs::free_quadtree_preproc(0);
  EXPECT_TRUE(q.nesting.empty());
  EXPECT_NE(out_.str().find("Deallocating Quadtree pre-processing memory.\n... Finished deallocating Quadtree pre-processing memory.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
