// Plot-output lines on a two-level mesh built by the real mesh library (10 m base cells from
// (1000, 2000), 4 rows by 6 columns, with a 5 m block over x 1020 to 1040, y 2010 to 2030):
// the faces a line walks with their sense, their projection factors and the cells that stand
// for a water level along the line.

#include <gtest/gtest.h>

#include <vector>

#include "cell_selection/qt_mesh.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_mesh_picker.h"
#include "quadtree_results/qt_po_locations.h"

namespace kivran::testing {
namespace {

namespace qr = quadtree_results;
namespace cs = cell_selection;

class QtPoLines : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    two_levels();
  }
  struct Walk {
    std::vector<int> faces, types;
  };
  static Walk walk(std::vector<double> x, std::vector<double> y) {
    Walk w;
    qr::qt_line_faces(x, y, w.faces, w.types);
    return w;
  }
  static int cell_at(int level, int i, int j) { return cs::qt_model().level(level).mesh_cell(i, j); }
};

// Along the north sides of the first row's two western cells: v-faces, +2 walked east, -2
// walked west; a line of them projects wholly onto itself, the last face repeating the one
// before.
TEST_F(QtPoLines, AlongARowOfSidesTheFacesKeepTheSenseOfTheWalk) {
  const Walk east = walk({1000, 1020}, {2010, 2010});
  ASSERT_EQ(east.faces.size(), 2u);
  EXPECT_EQ(east.types, (std::vector<int>{2, 2}));
  const Walk west = walk({1020, 1000}, {2010, 2010});
  EXPECT_EQ(west.types, (std::vector<int>{-2, -2}));
  std::vector<int> reversed(east.faces.rbegin(), east.faces.rend());
  EXPECT_EQ(west.faces, reversed);
  const double first = qr::qt_face_direction_factor(0, east.faces, east.types, 1.0);
  EXPECT_DOUBLE_EQ(first, 1.0);
  EXPECT_DOUBLE_EQ(qr::qt_face_direction_factor(1, east.faces, east.types, 0.25), 0.25);
  // Walked north along the first column's east side: u-faces, -1.
  const Walk north = walk({1010, 1010}, {2000, 2010});
  ASSERT_EQ(north.faces.size(), 1u);
  EXPECT_EQ(north.types, (std::vector<int>{-1}));
  EXPECT_DOUBLE_EQ(qr::qt_face_direction_factor(0, north.faces, north.types, 1.0), 1.0);  // one face
}

// A level line drawn just north of the row of sides stands on the cells north of them; one
// drawn just south on the cells south of them.
TEST_F(QtPoLines, ALevelLineStandsOnTheCellsItCrosses) {
  for (const auto& [y, row] : {std::pair{2011.0, 2}, {2009.0, 1}}) {
    const std::vector<double> x{1001, 1019}, yy{y, y};
    const Walk w = walk(x, yy);
    ASSERT_EQ(w.faces.size(), 2u) << y;
    int previous = -1;
    std::vector<int> cells;
    for (std::size_t k = 0; k < w.faces.size(); ++k) {
      previous = qr::qt_line_face_cell(k, w.faces, w.types, previous, x, yy);
      cells.push_back(previous);
    }
    EXPECT_EQ(cells, (std::vector<int>{cell_at(1, row, 1), cell_at(1, row, 2)})) << y;
  }
}

// Cells whose centres lie inside a region, its hole excluded: the region over the first two
// rows of the first three base columns holds five 10 m centres and, where the 5 m block
// begins, four 5 m ones; a hole around the middle 10 m cell of the first row leaves eight.
TEST_F(QtPoLines, ARegionTakesTheCellsWhoseCentresItHolds) {
  qr::MeshCellPicker picker;
  gis_objects::GisItem o;
  o.region = true;
  o.x = {1000, 1030, 1030, 1000, 1000};
  o.y = {2000, 2000, 2020, 2020, 2000};
  o.ends = {5};
  EXPECT_EQ(qr::region_cells(picker, o).size(), 9u);
  for (double v : {1012.0, 1018.0, 1018.0, 1012.0, 1012.0}) o.x.push_back(v);
  for (double v : {2002.0, 2002.0, 2008.0, 2008.0, 2002.0}) o.y.push_back(v);
  o.ends = {5, 10};
  const std::vector<int> with_hole = qr::region_cells(picker, o);
  EXPECT_EQ(with_hole.size(), 8u);
  for (int c : with_hole) EXPECT_NE(c, cell_at(1, 1, 2));
}

}  // namespace
}  // namespace kivran::testing
