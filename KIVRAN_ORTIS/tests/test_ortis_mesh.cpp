// The quadtree mesh built from masked layers, counted and checked by hand on small meshes,
// and its error queue and memory failures, all through the C interface.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "ortis_list.h"
#include "ortis_mesh.h"

using namespace ortis_test;

namespace {

// A base of 4 x 4 cells of 4 m; the 2 x 2 block of base cells (1..2, 1..2) refined into 16
// cells of 2 m, and the inner child (3, 3) of those refined again into 4 cells of 1 m.
Mesh nested_block() {
  EXPECT_EQ(add(layer(0, 0, 4, 4, 4)), 0);
  EXPECT_EQ(add(layer(0, 0, 2, 8, 8, [](int i, int j) { return i >= 2 && i <= 5 && j >= 2 && j <= 5; })), 0);
  EXPECT_EQ(add(layer(0, 0, 1, 16, 16, [](int i, int j) { return (i == 6 || i == 7) && (j == 6 || j == 7); })), 0);
  return calculate();
}

}  // namespace

TEST(OrtisMeshBuild, TwoBaseCellsShareOneFaceAndSixCorners) {
  ASSERT_EQ(add(layer(10, 20, 5, 2, 1)), 0);
  const Mesh m = calculate();
  EXPECT_EQ(m.err, 0);
  ASSERT_EQ(m.nc, 2);
  ASSERT_EQ(m.nu, 1);
  EXPECT_EQ(m.nv, 0);
  EXPECT_EQ(m.nk, 6);
  EXPECT_EQ(m.u_c1[0], 0);
  EXPECT_EQ(m.u_c2[0], 1);
  EXPECT_EQ(m.u_level[0], 1);  // level, i and j from 1
  EXPECT_EQ(m.u_i[0], 1);
  EXPECT_EQ(m.u_j[0], 1);
  EXPECT_EQ(m.ux[0], 15);
  EXPECT_EQ(m.uy[0], 22.5);
  // Cell 0 has the face on its east side, cell 1 on its west side; no other faces.
  EXPECT_EQ(std::vector<int>({m.uf1[0], m.uf2[0], m.uf3[0], m.uf4[0]}), std::vector<int>({-1, -1, 0, 0}));
  EXPECT_EQ(std::vector<int>({m.uf1[1], m.uf2[1], m.uf3[1], m.uf4[1]}), std::vector<int>({0, 0, -1, -1}));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(std::vector<int>({m.vf1[c], m.vf2[c], m.vf3[c], m.vf4[c]}), std::vector<int>({-1, -1, -1, -1}));
    EXPECT_EQ(m.cell_corners(c).size(), 4u);
    EXPECT_EQ(m.level[c], 1);
    EXPECT_EQ(m.i[c], c + 1);
    EXPECT_EQ(m.j[c], 1);
    EXPECT_EQ(m.dx[c], 5);
  }
  // Corners in sweep order: cell 0 SW, SE, NE, NW, then cell 1's new SE and NE.
  EXPECT_EQ(m.kx, std::vector<double>({10, 15, 15, 10, 20, 20}));
  EXPECT_EQ(m.ky, std::vector<double>({20, 20, 25, 25, 20, 25}));
  EXPECT_EQ(m.cell_corners(1), std::vector<int>({1, 4, 5, 2}));
  // The shared corner at the bottom: cells NE = 2 and NW = 1, the u-face above, all from 1.
  EXPECT_EQ(std::vector<int>(m.k_cells.begin() + 4, m.k_cells.begin() + 8), std::vector<int>({2, 1, 0, 0}));
  EXPECT_EQ(m.k_uf[2], 0);
  EXPECT_EQ(m.k_uf[3], 1);
  EXPECT_EQ(m.k_vf[2], 0);
  EXPECT_EQ(m.k_vf[3], 0);
  // A boundary corner has none of its missing cells and faces.
  EXPECT_EQ(std::vector<int>(m.k_cells.begin(), m.k_cells.begin() + 4), std::vector<int>({1, 0, 0, 0}));
}

TEST(OrtisMeshBuild, NestedBlockCountsAndNumbering) {
  const Mesh m = nested_block();
  EXPECT_EQ(m.err, 0);
  // 16 - 4 base cells, 16 - 1 cells of 2 m, 4 of 1 m; faces and corners counted on paper.
  EXPECT_EQ(m.nc, 12 + 15 + 4);
  EXPECT_EQ(m.nu, 30);
  EXPECT_EQ(m.nv, 30);
  EXPECT_EQ(m.nk, 25 + 16 + 5);
  // Cells in creation order less the split ones: base column by column, then each layer.
  EXPECT_EQ(m.cx[4], 6);  // base (1, 0)
  EXPECT_EQ(m.cy[4], 2);
  EXPECT_EQ(m.cx[5], 6);  // base (1, 3): (1, 1) and (1, 2) were split
  EXPECT_EQ(m.cy[5], 14);
  EXPECT_EQ(m.cx[12], 5); EXPECT_EQ(m.cy[12], 5);    // 2 m (2, 2)
  EXPECT_EQ(m.cx[16], 7); EXPECT_EQ(m.cy[16], 5);    // 2 m (3, 2); (3, 3) was split
  EXPECT_EQ(m.cx[17], 7); EXPECT_EQ(m.cy[17], 9);    // 2 m (3, 4)
  EXPECT_EQ(m.cx[27], 6.5); EXPECT_EQ(m.cy[27], 6.5);  // 1 m (6, 6)
  EXPECT_EQ(m.cx[30], 7.5); EXPECT_EQ(m.cy[30], 7.5);  // 1 m (7, 7)
  EXPECT_EQ(m.level[5], 1);
  EXPECT_EQ(m.i[5], 2); EXPECT_EQ(m.j[5], 4);
  EXPECT_EQ(m.level[17], 2);
  EXPECT_EQ(m.i[17], 4); EXPECT_EQ(m.j[17], 5);
  EXPECT_EQ(m.level[30], 3);
  EXPECT_EQ(m.i[30], 8); EXPECT_EQ(m.j[30], 8);
  // Faces in sweep order: cell 0's east and north faces first, then cell 1's two east faces.
  EXPECT_EQ(m.u_c1[0], 0); EXPECT_EQ(m.u_c2[0], 4);
  EXPECT_EQ(m.v_c3[0], 0); EXPECT_EQ(m.v_c4[0], 1);
  EXPECT_EQ(m.u_c1[1], 1); EXPECT_EQ(m.u_c2[1], 12);
  EXPECT_EQ(m.u_c1[2], 1); EXPECT_EQ(m.u_c2[2], 13);
  // A face to a finer cell takes that cell's level and the column west of it, from 1.
  EXPECT_EQ(m.u_level[1], 2); EXPECT_EQ(m.u_i[1], 2); EXPECT_EQ(m.u_j[1], 3);
  EXPECT_EQ(m.uy[1], 5); EXPECT_EQ(m.uy[2], 7);
}

TEST(OrtisMeshBuild, NestedBlockFaceSlotsAndCorners) {
  const Mesh m = nested_block();
  // Base cell 1 (0..4 x 4..8): two finer cells east, lower face first; one face south and
  // north; boundary west.
  EXPECT_EQ(std::vector<int>({m.uf1[1], m.uf2[1], m.uf3[1], m.uf4[1]}), std::vector<int>({-1, -1, 1, 2}));
  EXPECT_EQ(m.vf1[1], 0); EXPECT_EQ(m.vf2[1], 0);
  EXPECT_EQ(m.vf3[1], m.vf4[1]);
  // The finer cells hold the shared face in both slots of the side towards the coarse cell.
  EXPECT_EQ(m.uf1[12], 1); EXPECT_EQ(m.uf2[12], 1);
  EXPECT_EQ(m.uf1[13], 2); EXPECT_EQ(m.uf2[13], 2);
  // Base cell 1 has 5 corners: SW, SE, east mid, NE, NW, counter-clockwise.
  const std::vector<int> k1 = m.cell_corners(1);
  ASSERT_EQ(k1.size(), 5u);
  const std::vector<std::pair<double, double>> expected = {{0, 4}, {4, 4}, {4, 6}, {4, 8}, {0, 8}};
  for (std::size_t p = 0; p < k1.size(); ++p) {
    EXPECT_EQ(m.kx[k1[p]], expected[p].first) << p;
    EXPECT_EQ(m.ky[k1[p]], expected[p].second) << p;
  }
  EXPECT_EQ(m.corners[8 * 1 + 3], k1[2] + 1);  // the east mid place
  // Cell 2 m (2, 3) (4..6 x 6..8) has the 1 m cells east: 5 corners with the east mid (6, 7).
  const std::vector<int> k13 = m.cell_corners(13);
  ASSERT_EQ(k13.size(), 5u);
  EXPECT_EQ(m.kx[k13[2]], 6); EXPECT_EQ(m.ky[k13[2]], 7);
  // The east mid corner (4, 6) of base cell 1: cells NE 2 m (2, 3), NW and SW the base cell
  // itself, SE 2 m (2, 2); u-faces 1 below and 2 above; v-face right between the 2 m cells.
  const int k = k1[2];
  EXPECT_EQ(std::vector<int>(m.k_cells.begin() + 4 * k, m.k_cells.begin() + 4 * k + 4),
            std::vector<int>({14, 2, 2, 13}));
  EXPECT_EQ(m.k_uf[2 * k], 2); EXPECT_EQ(m.k_uf[2 * k + 1], 3);
  EXPECT_EQ(m.k_vf[2 * k], 0);
  const int right = m.k_vf[2 * k + 1] - 1;
  ASSERT_GE(right, 0);
  EXPECT_EQ(m.vx[right], 5); EXPECT_EQ(m.vy[right], 6);
  EXPECT_EQ(m.v_c3[right], 12); EXPECT_EQ(m.v_c4[right], 13);
}

TEST(OrtisMeshBuild, CellWithFinerNeighboursAllRoundHasEightCorners) {
  // 3 x 3 base, every cell but the centre refined: the centre has a mid corner on each side.
  ASSERT_EQ(add(layer(0, 0, 2, 3, 3)), 0);
  ASSERT_EQ(add(layer(0, 0, 1, 6, 6, [](int i, int j) { return !(i / 2 == 1 && j / 2 == 1); })), 0);
  const Mesh m = calculate();
  ASSERT_EQ(m.nc, 1 + 32);
  const int centre = at(m.cx, m.cy, 3, 3);
  ASSERT_EQ(centre, 0);
  const std::vector<int> k = m.cell_corners(centre);
  ASSERT_EQ(k.size(), 8u);
  const double ex[8] = {2, 3, 4, 4, 4, 3, 2, 2}, ey[8] = {2, 2, 2, 3, 4, 4, 4, 3};
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(m.kx[k[p]], ex[p]) << p;
    EXPECT_EQ(m.ky[k[p]], ey[p]) << p;
  }
  for (const auto& slots : {m.uf1, m.uf2, m.uf3, m.uf4, m.vf1, m.vf2, m.vf3, m.vf4}) EXPECT_GE(slots[0], 0);
  EXPECT_NE(m.uf1[0], m.uf2[0]);
  EXPECT_NE(m.vf3[0], m.vf4[0]);
}

// One to three of the four children marked: the parent goes and the rest are holes.
class OrtisMeshHoles : public ::testing::TestWithParam<int> {};

TEST_P(OrtisMeshHoles, UnmarkedChildrenLeaveHoles) {
  const int marked = GetParam();
  // Base 3 x 1 of 2 m; children of the middle cell in the order SW, NW, SE, NE.
  ASSERT_EQ(add(layer(0, 0, 2, 3, 1)), 0);
  ASSERT_EQ(add(layer(2, 0, 1, 2, 2, [&](int i, int j) { return i * 2 + j < marked; })), 0);
  const Mesh m = calculate();
  ASSERT_EQ(m.nc, 2 + marked);
  EXPECT_EQ(at(m.cx, m.cy, 3, 1), -1);  // the parent is gone
  double area = 0;
  for (int c = 0; c < m.nc; ++c) area += m.dx[c] * m.dx[c];
  EXPECT_EQ(area, 8 + marked);
  // The west cell sees the SW child (lower face) and the NW child (upper face) when marked,
  // and lists its east mid corner whenever it found either.
  EXPECT_GE(m.uf3[0], 0);
  if (marked >= 2) EXPECT_GE(m.uf4[0], 0);
  else EXPECT_EQ(m.uf4[0], -1);
  EXPECT_EQ(m.cell_corners(0).size(), 5u);
  EXPECT_EQ(m.kx[m.corners[3] - 1], 2); EXPECT_EQ(m.ky[m.corners[3] - 1], 1);
  // The east cell finds the SE child only from three marked on: with none it has no west faces
  // and no mid corner.
  const int east = 1;
  if (marked == 3) {
    EXPECT_GE(m.uf1[east], 0);
    EXPECT_EQ(m.uf2[east], -1);
    EXPECT_EQ(m.cell_corners(east).size(), 5u);
  } else {
    EXPECT_EQ(m.uf1[east], -1); EXPECT_EQ(m.uf2[east], -1);
    EXPECT_EQ(m.cell_corners(east).size(), 4u);
  }
}
INSTANTIATE_TEST_SUITE_P(Children, OrtisMeshHoles, ::testing::Values(1, 2, 3));

TEST(OrtisMeshBuild, NeighboursTwoLevelsApartAreNotLinked) {
  // Base 2 x 1 of 4 m; the east cell refined twice (cells of 1 m): no face across x = 4.
  ASSERT_EQ(add(layer(0, 0, 4, 2, 1)), 0);
  ASSERT_EQ(add(layer(4, 0, 2, 2, 2)), 0);
  ASSERT_EQ(add(layer(4, 0, 1, 4, 4)), 0);
  const Mesh m = calculate();
  ASSERT_EQ(m.nc, 1 + 16);
  EXPECT_EQ(m.uf3[0], -1); EXPECT_EQ(m.uf4[0], -1);
  EXPECT_EQ(m.cell_corners(0).size(), 4u);
  EXPECT_EQ(m.nu, 12);
}

TEST(OrtisMeshBuild, LayerLimitIsNineHalvings) {
  ASSERT_EQ(add(layer(0, 0, 1024, 1, 1)), 0);
  // dx = base / 1024: refused with 3100, nothing added, and the level is not used up.
  EXPECT_EQ(add(layer(0, 0, 1, 4, 4)), 1);
  const QueuedError e = error_at(0);
  EXPECT_EQ(e.code, 3100);
  EXPECT_EQ(e.text, "dx smaller than maximum refinement level of 9");
  EXPECT_EQ(e.x, 0); EXPECT_EQ(e.y, 0);
  Mesh m = calculate();
  EXPECT_EQ(m.nc, 1);
  EXPECT_EQ(m.err, 0);
  // dx = base / 512 is accepted, at the next level.
  EXPECT_EQ(add(layer(0, 0, 2, 1, 1)), 0);
  m = calculate();
  ASSERT_EQ(m.nc, 1);
  EXPECT_EQ(m.dx[0], 2);
  EXPECT_EQ(m.level[0], 2);
}

// A size that is not a positive number would divide by zero: the layer is refused with a
// queued error, as a first layer and as a later one.
class OrtisMeshBadSize : public ::testing::TestWithParam<double> {};

TEST_P(OrtisMeshBadSize, RefusedWithAQueuedError) {
  const double dx = GetParam();
  EXPECT_EQ(add(layer(0, 0, dx, 2, 2)), 1);
  EXPECT_EQ(error_at(0).code, 3999);
  EXPECT_NE(error_at(0).text.find("must be positive"), std::string::npos);
  Mesh m = calculate();
  EXPECT_EQ(m.nc, 0);
  // The next good layer becomes the base, at level 1.
  EXPECT_EQ(add(layer(0, 0, 1, 2, 2)), 0);
  EXPECT_EQ(add(layer(0, 0, dx, 2, 2)), 1);
  m = calculate();
  ASSERT_EQ(m.nc, 4);
  EXPECT_EQ(m.level[3], 1);
  EXPECT_EQ(m.nu, 2);
}
INSTANTIATE_TEST_SUITE_P(Sizes, OrtisMeshBadSize, ::testing::Values(0.0, -2.0, NAN, INFINITY));

// A base grid whose lattice of lookup keys would not fit in 64 bits (far more cells than any
// mask can hold) is refused before its mask is read; the next good layer becomes the base.
TEST(OrtisMeshBuild, ABaseGridTooLargeToLookUpIsRefused) {
  double x0 = 0, y0 = 0, dx = 1;
  std::uint32_t nx = 4000000000u, ny = 4000000000u;
  std::int8_t mask[1] = {1};
  std::int32_t err = -1;
  ortisMesh_addLayer(&x0, &y0, &dx, &nx, &ny, mask, &err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(error_at(0).code, 3999);
  EXPECT_EQ(error_at(0).text, "Layer refused: a base grid of 4000000000 x 4000000000 cells is too large");
  ASSERT_EQ(add(layer(0, 0, 1, 3, 2)), 0);
  const Mesh m = calculate();
  EXPECT_EQ(m.nc, 6);
  EXPECT_EQ(m.level[5], 1);
  EXPECT_EQ(m.nu, 4);
}

// Cells of a later layer that reach up to a base cell west and south of the base grid are
// in the lookup grid: they are found, split the base cell they lie in and get their faces.
// Base 2 x 1 of 4 m; 3 x 3 cells of 2 m from (-2, -2), four of them inside base cell 1.
TEST(OrtisMeshBuild, CellsJustBeforeTheBaseGridAreLinked) {
  ASSERT_EQ(add(layer(0, 0, 4, 2, 1)), 0);
  ASSERT_EQ(add(layer(-2, -2, 2, 3, 3)), 0);
  const Mesh m = calculate();
  ASSERT_EQ(m.err, 0);
  // The east base cell and the nine fine cells; 6 faces within the fine rows and 2 to the
  // east base cell, 6 within the fine columns; 16 corners of the fine cells and 2 of the
  // east base cell's east side.
  ASSERT_EQ(m.nc, 10);
  EXPECT_EQ(m.nu, 8);
  EXPECT_EQ(m.nv, 6);
  EXPECT_EQ(m.nk, 18);
  const int sw = at(m.cx, m.cy, -1, -1), west = at(m.cx, m.cy, -1, 1), next = at(m.cx, m.cy, 1, -1);
  ASSERT_GE(sw, 0);
  ASSERT_GE(west, 0);
  ASSERT_GE(next, 0);
  EXPECT_EQ(m.u_c1[m.uf3[sw]], sw);
  EXPECT_EQ(m.u_c2[m.uf3[sw]], next);
  EXPECT_EQ(m.v_c3[m.vf3[sw]], sw);
  EXPECT_EQ(m.v_c4[m.vf3[sw]], west);
  // The finished mesh's cells are found by their centres, the split base cell's no more.
  for (int c = 0; c < m.nc; ++c) EXPECT_EQ(kivran::ortis::find_cell(m.cx[c], m.cy[c]), c);
  EXPECT_EQ(kivran::ortis::find_cell(2, 2), -1);
}

TEST(OrtisMeshBuild, RepeatedCellsKeepTheirFirstLevel) {
  ASSERT_EQ(add(layer(0, 0, 1, 2, 1)), 0);
  ASSERT_EQ(add(layer(0, 0, 1, 2, 1)), 0);  // the same cells again: nothing added
  const Mesh m = calculate();
  ASSERT_EQ(m.nc, 2);
  EXPECT_EQ(m.level[1], 1);
  EXPECT_EQ(m.nu, 1);
}

// A finished mesh gives its lookups back; a layer added after it finds the cells already there
// (none is added again): the mesh made again is the one that the same layers make in a single
// build.
TEST(OrtisMeshBuild, LayersAddedAfterAFinishedMeshGiveTheSameMeshAsOneBuild) {
  const auto base = [] { return layer(0, 0, 4, 4, 4, [](int i, int j) { return !(i == 3 && j == 3); }); };
  const auto fine = [] { return layer(0, 0, 2, 8, 8, [](int i, int j) { return i <= 1 && j <= 1; }); };
  const auto later = [] { return layer(0, 0, 4, 4, 4, [](int i, int j) { return (i == 3 && j == 3) || (i == 1 && j == 1); }); };
  ASSERT_EQ(add(base()), 0);
  ASSERT_EQ(add(fine()), 0);
  ASSERT_EQ(add(later()), 0);
  const Mesh once = calculate();
  ASSERT_EQ(once.nc, 19);  // 15 base cells, the first split into 4, and the one added last
  ortisMesh_free();
  ASSERT_EQ(add(base()), 0);
  ASSERT_EQ(add(fine()), 0);
  EXPECT_EQ(calculate().nc, 18);
  ASSERT_EQ(add(later()), 0);
  const Mesh again = calculate();
  EXPECT_EQ(again.err, 0);
  EXPECT_TRUE(again == once);
  EXPECT_EQ(again.cx, once.cx);
  EXPECT_EQ(again.k_cells, once.k_cells);
}

// A freed mesh gives its lists, lookups and traversal buckets back (the engine frees it once
// the hand-over is done, and the run's peak holds what is left); a mesh built again after it
// is the same mesh.
TEST(OrtisMeshBuild, AFreedMeshGivesBackItsStorage) {
  namespace ot = kivran::ortis;
  const auto grid = [] { return layer(0, 0, 1, 40, 40); };
  ASSERT_EQ(add(grid()), 0);
  const Mesh built = calculate();
  ASSERT_EQ(built.nc, 1600);
  double x[2] = {0.5, 30.5}, y[2] = {0.5, 20.5};
  std::int32_t found = 0;
  std::uint32_t two = 2;
  ortisMesh_calcCellTraverse(&two, x, y, &found);
  ASSERT_GT(found, 0);
  ASSERT_FALSE(ot::mesh().cellBuckets.items.empty());
  ortisMesh_free();
  const ot::OrtisMesh& m = ot::mesh();
  for (const auto* list : {&m.c_x, &m.c_y, &m.c_dx, &m.uf_x, &m.vf_y, &m.corner_x})
    EXPECT_LE(list->capacity, 1);
  for (const auto* list : {&m.c_level, &m.c_uf1, &m.c_corners, &m.uf_c1, &m.vf_corners, &m.corner_cells})
    EXPECT_LE(list->capacity, 1);
  EXPECT_EQ(m.cellBuckets.items.capacity(), 0u);
  EXPECT_EQ(m.cellBuckets.start.capacity(), 0u);
  ortisMesh_calcCellTraverse(&two, x, y, &found);
  EXPECT_EQ(found, 0);  // a freed mesh is traversed by no line
  ASSERT_EQ(add(grid()), 0);
  const Mesh again = calculate();
  EXPECT_TRUE(again == built);
  EXPECT_EQ(again.cx, built.cx);
}

TEST(OrtisMeshBuild, NoCellsGiveAnEmptyMesh) {
  Mesh m = calculate();
  EXPECT_EQ(m.nc, 0); EXPECT_EQ(m.nu, 0); EXPECT_EQ(m.nv, 0); EXPECT_EQ(m.nk, 0); EXPECT_EQ(m.err, 0);
  ASSERT_EQ(add(layer(0, 0, 1, 3, 3, [](int, int) { return false; })), 0);
  m = calculate();
  EXPECT_EQ(m.nc, 0); EXPECT_EQ(m.err, 0);
}

TEST(OrtisMeshErrors, PastTheQueueThereAreNoErrors) {
  for (int index : {0, -1, 5}) {
    const QueuedError e = error_at(index);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.x, 0); EXPECT_EQ(e.y, 0);
    EXPECT_EQ(e.text, "No errors");
    EXPECT_EQ(e.length, 9);
  }
}

// A base grid without cells, a column of 2 m cells on it and the same column east of the
// lookup grid added twice: cells outside the lookup grid are never found, so both copies are
// kept, and each second copy meets its face again with other cells: 120 errors in one call.
TEST(OrtisMeshErrors, QueueHoldsNinetyNineAndTheLimitEntry) {
  ASSERT_EQ(add(layer(0, 0, 1, 2, 240, [](int, int) { return false; })), 0);
  ASSERT_EQ(add(layer(0, 0, 2, 1, 120)), 0);
  ASSERT_EQ(add(layer(2, 0, 2, 1, 120)), 0);
  ASSERT_EQ(add(layer(2, 0, 2, 1, 120)), 0);
  const Mesh m = calculate();
  EXPECT_EQ(m.err, 100);
  EXPECT_EQ(m.nc, 360);
  EXPECT_EQ(m.nu, 120);
  EXPECT_EQ(m.nv, 119);
  QueuedError e = error_at(0);
  EXPECT_EQ(e.code, 3999);
  EXPECT_EQ(e.text, "uFace at already exists bewteen c1 0 and c2 120, not 0 and 240\n");
  EXPECT_EQ(e.x, 2);
  EXPECT_EQ(e.y, 1);
  e = error_at(98);
  EXPECT_EQ(e.text, "uFace at already exists bewteen c1 98 and c2 218, not 98 and 338\n");
  EXPECT_EQ(e.y, 197);
  e = error_at(99);
  EXPECT_EQ(e.code, 3199);
  EXPECT_EQ(e.text, "Error limit exceeded");
  EXPECT_EQ(e.x, 0);
  EXPECT_EQ(e.y, 0);
  EXPECT_EQ(error_at(100).code, 0);
  EXPECT_EQ(error_at(100).text, "No errors");
  // The next call empties the queue.
  EXPECT_EQ(add(layer(0, 0, 1, 1, 1)), 0);
  EXPECT_EQ(error_at(0).code, 0);
}

// The cell lists grow by half when a push would fill them: capacities 8, 12, 18, 27. Each
// growth moves the storage, which the coordinate getter shows.
TEST(OrtisMeshLists, CellListsGrowByHalfOnThePushThatFillsThem) {
  ASSERT_EQ(add(layer(0, 0, 1, 20, 1, [](int, int) { return false; })), 0);
  double* before = nullptr;
  ortisMesh_c_x(&before);
  std::vector<int> grown;
  for (int k = 1; k <= 20; ++k) {
    ASSERT_EQ(add(layer(k - 1, 0, 1, 1, 1)), 0);
    double* now = nullptr;
    ortisMesh_c_x(&now);
    if (now != before) grown.push_back(k);
    before = now;
  }
  EXPECT_EQ(grown, std::vector<int>({8, 12, 18}));
  // After the mesh the list is exactly full: the next cell grows it and lands at the end.
  Mesh m = calculate();
  ASSERT_EQ(m.nc, 20);
  ortisMesh_c_x(&before);
  ASSERT_EQ(add(layer(0, 1, 1, 1, 1)), 0);
  double* now = nullptr;
  ortisMesh_c_x(&now);
  EXPECT_NE(now, before);
  m = calculate();
  ASSERT_EQ(m.nc, 21);
  EXPECT_EQ(m.cx[20], 0.5); EXPECT_EQ(m.cy[20], 1.5);
}

namespace {
int g_allowed = 0;
void* failing_after(std::size_t bytes) {
  if (g_allowed <= 0) return nullptr;
  --g_allowed;
  return std::malloc(bytes);
}
}  // namespace

// Memory running out: the call queues 3200 naming the operation, and the library can be
// freed and used again.
TEST(OrtisMeshLists, MemoryExhaustionIsAQueuedError) {
  namespace ot = kivran::ortis;
  ot::list_allocator() = &failing_after;
  g_allowed = 0;
  EXPECT_EQ(add(layer(0, 0, 1, 10, 1)), 1);
  QueuedError e = error_at(0);
  EXPECT_EQ(e.code, 3200);
  EXPECT_EQ(e.text.rfind("CPU memory allocation failed in TList::", 0), 0u) << e.text;
  ot::list_allocator() = &std::malloc;
  ortisMesh_free();
  ASSERT_EQ(add(layer(0, 0, 1, 10, 1)), 0);
  ot::list_allocator() = &failing_after;
  g_allowed = 3;
  Mesh m = calculate();
  EXPECT_EQ(m.err, 1);
  EXPECT_EQ(m.nc, -1);  // the counts are not written
  EXPECT_EQ(error_at(0).code, 3200);
  EXPECT_NE(error_at(0).text.find("CPU memory allocation failed in "), std::string::npos);
  ot::list_allocator() = &std::malloc;
  ortisMesh_free();
  ASSERT_EQ(add(layer(0, 0, 1, 10, 1)), 0);
  m = calculate();
  EXPECT_EQ(m.nc, 10);
  EXPECT_EQ(m.nu, 9);
}
