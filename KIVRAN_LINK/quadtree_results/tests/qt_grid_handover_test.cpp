// Level grids handed to the mesh: each element takes its own level's grid value at its row
// and column shifted by the border, elevations change sign, other levels are left alone.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "geometry_control/kgc_state.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_grid_handover.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace gc = geometry_control;
namespace qr = quadtree_results;

class QtHandover : public QtMeshTest {
 protected:
  // A level's padded grids whose every value tells where it was read: level * 10000 +
  // first index * 100 + second index, the elevations stored negated as the reader keeps them.
  gc::KgcGrids& level_grids(int level) {
    const cell_selection::QtLevel& l = qt_model().level(level);
    stores_.push_back(std::make_unique<gc::KgcGridStore>(l.n + 4, l.m + 4));
    gc::KgcGrids& g = stores_.back()->grids();
    for (int i = 1; i <= l.n + 4; ++i)
      for (int j = 1; j <= l.m + 4; ++j) {
        const int tag = place(level, i, j);
        for (const gc::RealGrid* z : {&g.zc, &g.zu, &g.zv, &g.zh}) (*z)(i, j) = real(-tag);
        g.iwl(i, j) = real(tag);
        for (int p = 0; p < 3; ++p) g.mat[static_cast<std::size_t>(p)](i, j) = tag + p;
      }
    return g;
  }
  static int place(int level, int i, int j) { return level * 10000 + i * 100 + j; }
  void hand_over(int level) {
    qt_model().current_level = level;
    const gc::KgcGrids& g = level_grids(level);
    qr::ortis_cell_data_from_grid(g, 2, 2);
    qr::ortis_ufaces_from_grid(g, 2, 2);
    qr::ortis_vfaces_from_grid(g, 2, 2);
    qr::ortis_corners_from_grid(g, 2, 2);
  }
  std::vector<std::unique_ptr<gc::KgcGridStore>> stores_;
};

TEST_F(QtHandover, EachElementTakesItsOwnLevelsValueShiftedByTheBorder) {
  two_levels();  // 4 x 6 cells of 10 m, 4 x 4 cells of 5 m in rows 3-6, columns 5-8 of level 2
  hand_over(1);
  const cell_selection::QtModel& q = qt_model();
  // After level 1 only, level 2's elements still hold nothing.
  for (const cell_selection::QtCell& c : q.cells)
    if (c.level == 2) EXPECT_EQ(c.zc, 0.0);
  hand_over(2);
  int checked = 0;
  for (const cell_selection::QtCell& c : q.cells) {
    const int tag = place(c.level, c.i + 2, c.j + 2);
    EXPECT_EQ(c.zc, tag) << c.level << " " << c.i << "," << c.j;  // negated back to a level
    EXPECT_EQ(c.iwl, tag);
    EXPECT_EQ(c.material, tag);
    ++checked;
  }
  EXPECT_EQ(checked, 4 * 6 - 4 + 16);
  for (std::size_t k = 0; k < q.u_faces.size(); ++k) {
    const cell_selection::QtFace& f = q.u_faces[k];
    EXPECT_EQ(q.zu[k], place(f.level, f.i + 2, f.j + 2));
    EXPECT_EQ(f.material, place(f.level, f.i + 2, f.j + 2) + 1);  // the u-side page
  }
  for (std::size_t k = 0; k < q.v_faces.size(); ++k) {
    const cell_selection::QtFace& f = q.v_faces[k];
    EXPECT_EQ(q.zv[k], place(f.level, f.i + 2, f.j + 2));
    EXPECT_EQ(f.material, place(f.level, f.i + 2, f.j + 2) + 2);  // the v-side page
  }
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const cell_selection::QtCorner& h = q.corners[k];
    EXPECT_EQ(q.zh[k], place(h.level, h.i + 2, h.j + 2));
  }
  // The level-2 cell at row 3, column 5 reads (5, 7), off the diagonal of a non-square grid;
  // level 1's south-west corner (0, 0) reads (2, 2).
  const int c = q.level(2).mesh_cell(3, 5);
  ASSERT_GT(c, 0);
  EXPECT_EQ(q.cell(c).zc, 20507);
  bool corner_seen = false;
  for (std::size_t k = 0; k < q.corners.size(); ++k)
    if (q.corners[k].level == 1 && q.corners[k].i == 0 && q.corners[k].j == 0) {
      EXPECT_EQ(q.zh[k], 10202);
      corner_seen = true;
    }
  EXPECT_TRUE(corner_seen);
}

TEST_F(QtHandover, ElevationSignsAndManningsNOfTheLevelsCells) {
  two_levels();
  cell_selection::QtModel& q = qt_model();
  q.options.has_cnm = true;
  quadtree_setup::qt_mesh_data().data.cnm_c.assign(q.cells.size(), real(0));
  q.current_level = 1;
  gc::KgcGrids& g = level_grids(1);
  g.zc.fill(real(12.5));
  g.zc(3 + 2, 1 + 2) = real(-3.0);
  g.cnm.fill(real(0.03));
  // Under the finer level: never read, so its 0 does not stop the run.
  g.cnm(2 + 2, 3 + 2) = real(0);
  qr::ortis_cell_data_from_grid(g, 2, 2);
  EXPECT_EQ(q.cell(q.level(1).mesh_cell(1, 1)).zc, -12.5);
  EXPECT_EQ(q.cell(q.level(1).mesh_cell(3, 1)).zc, 3.0);
  EXPECT_FLOAT_EQ(static_cast<float>(quadtree_setup::qt_mesh_data().data.cnm_c[static_cast<std::size_t>(
                      q.level(1).mesh_cell(1, 1) - 1)]),
                  0.03f);
  // A cell of the level without a Manning's n ends the run.
  g.cnm(1 + 2, 6 + 2) = real(0);
  EXPECT_NE(fatal([&] { qr::ortis_cell_data_from_grid(g, 2, 2); }).find("Should not be here ortis_mn_c = 0"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
