// Level grids handed to the mesh: each element takes its own level's grid value at its row
// and column shifted by the border, elevations change sign, other levels are left alone.

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "geometry_control/kgc_state.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_grid_handover.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "subgrid_sampling/sgs_data.h"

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
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    const cell_selection::QtCell& c = q.cells[k];
    const int tag = place(c.level, c.i + 2, c.j + 2);
    EXPECT_EQ(c.zc, tag) << c.level << " " << c.i << "," << c.j;  // negated back to a level
    EXPECT_EQ(q.start_level(static_cast<int>(k) + 1), tag);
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
  EXPECT_FLOAT_EQ(static_cast<float>(q.manning_n_of(q.level(1).mesh_cell(1, 1))), 0.03f);
  // A cell of the level without a Manning's n ends the run.
  g.cnm(1 + 2, 6 + 2) = real(0);
  EXPECT_NE(fatal([&] { qr::ortis_cell_data_from_grid(g, 2, 2); }).find("Should not be here ortis_mn_c = 0"),
            std::string::npos);
}

// The sampled records of each level to the mesh's sub-grid tables, each table from its own
// field: every field value tells the field (the hundred-thousands), level and place, so a
// table fed from the wrong statistic or position shows which.
TEST_F(QtHandover, SubGridTablesTakeTheirOwnStatistics) {
  namespace sg = subgrid_sampling;
  two_levels();
  cell_selection::QtModel& q = qt_model();
  q.options.sgs_on = true;
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const auto tables = [](std::vector<std::vector<real>>& t, std::size_t count, std::size_t n) {
    t.assign(count, std::vector<real>(n, real(0)));
  };
  tables(d.sgs_cell, 8, q.cells.size());
  tables(d.sgs_u, 11, q.u_faces.size());
  tables(d.sgs_v, 11, q.v_faces.size());
  tables(d.sgs_corner, 4, q.corners.size());
  tables(d.sgs_u_extra, 4, q.u_faces.size());
  tables(d.sgs_v_extra, 4, q.v_faces.size());
  d.sgs_out_z.assign(q.cells.size(), real(-99999));
  d.sgs_out_corner.assign(q.corners.size(), real(-99999));
  // Fields: p1..p7 1..7, zmax 8, zmean 9, zmedian 10, zcentre 11, Manning's n 12..15.
  const auto tag = [](int field, int level, int i, int j) { return field * 100000 + place(level, i, j); };
  for (int level = 1; level <= 2; ++level) {
    const cell_selection::QtLevel& l = q.level(level);
    ASSERT_EQ(sg::sgs_allocate_domain_records(level, l.n + 4, l.m + 4), 0);
    sg::SgsDomainRecords& r = sg::sgs_domain(level);
    for (sg::SgsRecord* rec : {&r.zu, &r.zv})
      for (auto& m : rec->mn) m.assign(static_cast<std::size_t>((l.n + 4) * (l.m + 4)), real(0));
    for (sg::SgsRecord* rec : {&r.zc, &r.zu, &r.zv, &r.zh})
      for (int i = 1; i <= l.n + 4; ++i)
        for (int j = 1; j <= l.m + 4; ++j) {
          const std::size_t a = rec->at(i, j);
          for (int p = 0; p < rec->parameter_count(); ++p) rec->p[static_cast<std::size_t>(p)][a] = real(tag(p + 1, level, i, j));
          if (!rec->zmax.empty()) rec->zmax[a] = real(tag(8, level, i, j));
          rec->zmean[a] = real(tag(9, level, i, j));
          rec->zmedian[a] = real(tag(10, level, i, j));
          rec->zcentre[a] = real(tag(11, level, i, j));
          for (std::size_t m = 0; m < 4; ++m)
            if (!rec->mn[m].empty()) rec->mn[m][a] = real(tag(12 + static_cast<int>(m), level, i, j));
        }
    hand_over(level);
    qr::ortis_sgs_from_grid(r, 2, 2);
    qr::ortis_face_factors_from_grid(r, 2, 2);
    const gc::KgcGrids& g = stores_.back()->grids();
    qr::ortis_cell_corner_z_from_grid(g.zh, g.zc, 2, 2);
    sg::sgs_release_domain_records(level);
  }
  const auto at = [](const std::vector<std::vector<real>>& t, int table, std::size_t k) {
    return static_cast<double>(t[static_cast<std::size_t>(table - 1)][k]);
  };
  // Cells: the curve, then the highest, median, mean and centre samples.
  const int cell_fields[8] = {1, 2, 3, 4, 8, 10, 9, 11};
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    const cell_selection::QtCell& c = q.cells[k];
    for (int t = 1; t <= 8; ++t)
      ASSERT_EQ(at(d.sgs_cell, t, k), tag(cell_fields[t - 1], c.level, c.i + 2, c.j + 2)) << "cell table " << t;
    EXPECT_EQ(q.cell_sgs(static_cast<int>(k) + 1).sgs_exact, tag(11, c.level, c.i + 2, c.j + 2));
    EXPECT_EQ(static_cast<double>(d.sgs_out_z[k]), place(c.level, c.i + 2, c.j + 2));  // negated back
  }
  // Faces: seven parameters, the face's elevation plus the first, median, mean, centre.
  const int face_fields[11] = {1, 2, 3, 4, 5, 6, 7, 0, 10, 9, 11};
  for (const auto& [faces, z, t, mn] : {std::tuple{&q.u_faces, &q.zu, &d.sgs_u, &d.sgs_u_extra},
                                         std::tuple{&q.v_faces, &q.zv, &d.sgs_v, &d.sgs_v_extra}})
    for (std::size_t k = 0; k < faces->size(); ++k) {
      const cell_selection::QtFace& f = (*faces)[k];
      for (int n = 1; n <= 11; ++n) {
        const double want = n == 8 ? (*z)[k] + tag(1, f.level, f.i + 2, f.j + 2)
                                   : tag(face_fields[n - 1], f.level, f.i + 2, f.j + 2);
        ASSERT_EQ(at(*t, n, k), want) << "face table " << n;
      }
      for (int n = 1; n <= 4; ++n) ASSERT_EQ(at(*mn, n, k), tag(11 + n, f.level, f.i + 2, f.j + 2)) << "face n " << n;
    }
  // Corners: the highest, median, mean and centre samples.
  const int corner_fields[4] = {8, 10, 9, 11};
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const cell_selection::QtCorner& h = q.corners[k];
    for (int t = 1; t <= 4; ++t)
      ASSERT_EQ(at(d.sgs_corner, t, k), tag(corner_fields[t - 1], h.level, h.i + 2, h.j + 2)) << "corner table " << t;
    EXPECT_EQ(static_cast<double>(d.sgs_out_corner[k]), place(h.level, h.i + 2, h.j + 2));
  }
}

}  // namespace
}  // namespace kivran::testing
