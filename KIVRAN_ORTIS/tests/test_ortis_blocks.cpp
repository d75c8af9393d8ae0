// The mesh as blocks of uniform cells: where each cell lands in its block's tile, what the
// ring around a block holds beside a level change, that every face has exactly one block,
// which elements take the uniform arithmetic, and that links off one lattice leave the model
// to the face-slot path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "mesh_fixture.h"
#include "ortis_blocks.h"
#include "ortis_solver_api.h"
#include "run_fixture.h"

using namespace ortis_test;
using kivran::ortis::BlockLayout;
using kivran::ortis::MeshLinks;

namespace {

struct Built {
  Mesh mesh;
  std::vector<real> dx;
  BlockLayout layout;
  bool ok = false;
};

MeshLinks links_of(const Mesh& g, const std::vector<real>& dx) {
  MeshLinks l;
  l.nCells = static_cast<std::size_t>(g.nc), l.nUFaces = static_cast<std::size_t>(g.nu);
  l.nVFaces = static_cast<std::size_t>(g.nv);
  const std::vector<std::int32_t>* s[8] = {&g.uf1, &g.uf2, &g.uf3, &g.uf4, &g.vf1, &g.vf2, &g.vf3, &g.vf4};
  for (int k = 0; k < 8; ++k) l.slot[k] = s[k]->data();
  l.uc1 = g.u_c1.data(), l.uc2 = g.u_c2.data(), l.vc3 = g.v_c3.data(), l.vc4 = g.v_c4.data(), l.dx = dx.data();
  return l;
}

Built build(const std::vector<Layer>& layers, int B) {
  Built b;
  for (const Layer& l : layers) EXPECT_EQ(add(l), 0);
  b.mesh = calculate();
  ortisMesh_free();
  b.dx.assign(b.mesh.dx.begin(), b.mesh.dx.end());
  b.ok = kivran::ortis::build_block_layout(b.layout, B, links_of(b.mesh, b.dx));
  return b;
}

// Where each element sits: block and slot of every cell, and the blocks and slots holding
// each face.
struct Where {
  std::size_t block = 0, slot = 0;
  int count = 0;
};
std::vector<Where> cells_of(const BlockLayout& L) {
  std::vector<Where> w(L.nCells);
  for (std::size_t b = 0; b < L.nBlocks; ++b)
    for (std::size_t k = 0; k < L.tile(); ++k)
      if (L.cellKind[L.at(b) + k] != kivran::ortis::kSlotNone) {
        Where& e = w[static_cast<std::size_t>(L.cell[L.at(b) + k])];
        e.block = b, e.slot = k, ++e.count;
      }
  return w;
}
std::vector<Where> faces_of(const BlockLayout& L, bool u) {
  std::vector<Where> w(u ? L.nUFaces : L.nVFaces);
  const auto& kinds = u ? L.uKind : L.vKind;
  const auto& faces = u ? L.uface : L.vface;
  for (std::size_t b = 0; b < L.nBlocks; ++b)
    for (std::size_t k = 0; k < L.tile(); ++k)
      if (kinds[L.at(b) + k] != kivran::ortis::kSlotNone) {
        Where& e = w[static_cast<std::size_t>(faces[L.at(b) + k])];
        e.block = b, e.slot = k, ++e.count;
      }
  return w;
}
int count_kind(const std::vector<std::uint8_t>& kinds, std::uint8_t kind) {
  int n = 0;
  for (std::uint8_t k : kinds) n += k == kind;
  return n;
}

}  // namespace

// 13 x 7 cells of 2 m in blocks of 4 x 4: eight blocks, the last column and row of blocks
// part filled; cell (i, j) at slot (i mod 4, j mod 4); the cells and faces away from the
// mesh's edge take the uniform arithmetic, and each face belongs to the block of its right
// (upper) cell.
TEST(OrtisBlocks, UniformGridTilesIntoBlocksOfItsLattice) {
  Built b = build({layer(0, 0, 2, 13, 7)}, 4);
  ASSERT_TRUE(b.ok);
  const BlockLayout& L = b.layout;
  EXPECT_EQ(L.nBlocks, 8u);
  EXPECT_EQ(L.P, 6);
  const Mesh& g = b.mesh;
  const auto cells = cells_of(L);
  std::map<std::pair<int, int>, std::size_t> blockAt;
  for (int c = 0; c < g.nc; ++c) {
    const Where& w = cells[static_cast<std::size_t>(c)];
    ASSERT_EQ(w.count, 1) << c;
    const int i = g.i[static_cast<std::size_t>(c)] - 1, j = g.j[static_cast<std::size_t>(c)] - 1;
    EXPECT_EQ(w.slot, static_cast<std::size_t>((i % 4 + 1) * 6 + (j % 4 + 1))) << c;
    const auto key = std::make_pair(i / 4, j / 4);
    if (!blockAt.count(key)) blockAt[key] = w.block;
    EXPECT_EQ(blockAt[key], w.block);
  }
  EXPECT_EQ(blockAt.size(), 8u);
  // Blocks go up each column of blocks, as the mesh numbers its cells.
  EXPECT_EQ(blockAt[std::make_pair(0, 1)], 1u);
  EXPECT_EQ(blockAt[std::make_pair(1, 0)], 2u);
  for (bool u : {true, false}) {
    const auto faces = faces_of(L, u);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      ASSERT_EQ(faces[f].count, 1) << u << " " << f;
      const int hi = (u ? g.u_c2 : g.v_c4)[f];
      EXPECT_EQ(faces[f].block, cells[static_cast<std::size_t>(hi)].block);
    }
  }
  EXPECT_TRUE(L.orphanU.empty());
  EXPECT_TRUE(L.orphanV.empty());
  // Uniform cells: all but the 36 on the edge; uniform face balances: the u-faces off the
  // bottom and top rows, the v-faces off the first and last columns.
  EXPECT_EQ(count_kind(L.cellKind, kivran::ortis::kSlotPlain), 11 * 5);
  EXPECT_EQ(count_kind(L.cellKind, kivran::ortis::kSlotGeneral), 13 * 7 - 11 * 5);
  EXPECT_EQ(count_kind(L.uKind, kivran::ortis::kSlotPlain), 12 * 5);
  EXPECT_EQ(count_kind(L.vKind, kivran::ortis::kSlotPlain), 11 * 6);
  // The second block's first column holds cells 4 to 6 of the mesh's first column (the
  // slot above them inactive) with cell 3 below in the ring: one run of the mesh's order,
  // from the ring's slot.
  EXPECT_EQ(L.cellRun[3 * (1 * 6 + 1)], 3);
  EXPECT_EQ(L.cellRun[3 * (1 * 6 + 1) + 1], 0);
  EXPECT_EQ(L.cellRun[3 * (1 * 6 + 1) + 2], 4);
  EXPECT_EQ(L.cell[L.at(1) + 1 * 6 + 0], 3);
  EXPECT_EQ(L.cell[L.at(1) + 1 * 6 + 3], 6);
  EXPECT_EQ(L.cell[L.at(1) + 1 * 6 + 4], -1);
  EXPECT_EQ(L.cellKind[L.at(1) + 1 * 6 + 4], kivran::ortis::kSlotNone);
}

// A base of 6 x 5 cells of 4 m with base cells (2..3, 1..2) refined to 2 m and the 2 m
// cells (6..7, 4..5) refined again to 1 m, in blocks of 4: every face has one block, the
// finer cell's where two levels meet; the ring beside a 2 m cell on the level's edge holds
// the 4 m cell across, a coarse cell facing two finer ones is general, and a fine cell whose
// sides are single faces (one to a coarser cell) takes the uniform arithmetic.
TEST(OrtisBlocks, LevelChangesMeetAtFacesHeldByTheFinerBlock) {
  Built b = build({layer(0, 0, 4, 6, 5), layer(0, 0, 2, 12, 10, [](int i, int j) { return i >= 4 && i < 8 && j >= 2 && j < 6; }),
                   layer(0, 0, 1, 24, 20, [](int i, int j) { return i >= 12 && i < 16 && j >= 8 && j < 12; })},
                  4);
  ASSERT_TRUE(b.ok);
  const BlockLayout& L = b.layout;
  const Mesh& g = b.mesh;
  const auto cells = cells_of(L);
  for (const Where& w : cells) EXPECT_EQ(w.count, 1);
  auto cell_at = [&](double x, double y) { return at(g.cx, g.cy, x, y); };
  for (bool u : {true, false}) {
    const auto faces = faces_of(L, u);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      ASSERT_EQ(faces[f].count, 1) << u << " " << f;
      const std::size_t lo = static_cast<std::size_t>((u ? g.u_c1 : g.v_c3)[f]),
                        hi = static_cast<std::size_t>((u ? g.u_c2 : g.v_c4)[f]);
      const std::size_t finer = g.dx[lo] < g.dx[hi] ? lo : hi;
      EXPECT_EQ(faces[f].block, cells[finer].block) << u << " " << f;
    }
  }
  EXPECT_TRUE(L.orphanU.empty());
  EXPECT_TRUE(L.orphanV.empty());
  // The 2 m cell at (9, 5) (column 0 of its level's region) has the 4 m cell at (6, 6) to
  // its west, in its tile's west slot; its west face is held at its own slot.
  const int fine = cell_at(9, 5), coarse = cell_at(6, 6);
  ASSERT_GE(fine, 0);
  ASSERT_GE(coarse, 0);
  const Where& w = cells[static_cast<std::size_t>(fine)];
  EXPECT_EQ(L.cell[L.at(w.block) + w.slot - static_cast<std::size_t>(L.P)], coarse);
  EXPECT_EQ(L.uface[L.at(w.block) + w.slot], g.uf1[static_cast<std::size_t>(fine)]);
  EXPECT_EQ(L.uKind[L.at(w.block) + w.slot], kivran::ortis::kSlotGeneral);  // a balance between levels
  EXPECT_EQ(L.cellKind[L.at(w.block) + w.slot], kivran::ortis::kSlotPlain);
  // The 4 m cell faces two 2 m cells on its east side.
  const Where& wc = cells[static_cast<std::size_t>(coarse)];
  EXPECT_EQ(L.cellKind[L.at(wc.block) + wc.slot], kivran::ortis::kSlotGeneral);
  // A 2 m cell beside the 1 m patch, and a 1 m cell in its middle.
  EXPECT_EQ(L.cellKind[L.at(cells[static_cast<std::size_t>(cell_at(11, 9))].block) +
                       cells[static_cast<std::size_t>(cell_at(11, 9))].slot],
            kivran::ortis::kSlotGeneral);
  EXPECT_EQ(L.cellKind[L.at(cells[static_cast<std::size_t>(cell_at(13.5, 9.5))].block) +
                       cells[static_cast<std::size_t>(cell_at(13.5, 9.5))].slot],
            kivran::ortis::kSlotPlain);
}

// Links that do not make one lattice: a cell a third of its neighbour's size, or a face
// whose cells do not list it.
TEST(OrtisBlocks, LinksOffOneLatticeLeaveTheFaceSlotPath) {
  Built b = build({layer(0, 0, 2, 5, 4)}, 4);
  ASSERT_TRUE(b.ok);
  std::vector<real> dx = b.dx;
  dx[7] = real(2.0 / 3.0);
  BlockLayout L;
  EXPECT_FALSE(kivran::ortis::build_block_layout(L, 4, links_of(b.mesh, dx)));
  EXPECT_FALSE(L.built());
  Mesh g = b.mesh;
  g.u_c2[3] = g.u_c2[3] + 1;
  EXPECT_FALSE(kivran::ortis::build_block_layout(L, 4, links_of(g, b.dx)));
}

namespace {

// Everything the pulls hand out of the state after a run: the cells' levels, depths,
// velocities, stored water, viscosity and maxima, the faces' velocities.
std::vector<real> pulled_state() {
  const auto& o = ortis_test::model().o;
  const auto C = static_cast<std::size_t>(o.nCells), U = static_cast<std::size_t>(o.nUFaces),
             V = static_cast<std::size_t>(o.nVFaces);
  std::vector<real> z(C), hy(C), u(C), v(C), h(C), nut(C), e(C), um(C), vm(C), et(C), ut(C), fz(std::max(U, V)),
      fu(U), fv(V);
  ortisSolver_pullCellZHUV(z.data(), hy.data(), u.data(), v.data());
  ortisSolver_pullCellhAve(h.data());
  ortisSolver_pullCellNut(nut.data());
  ortisSolver_pullMaximums(e.data(), um.data(), vm.data(), et.data(), ut.data());
  ortisSolver_pullUFaceZU(fz.data(), fu.data());
  ortisSolver_pullVFaceZV(fz.data(), fv.data());
  std::vector<real> all;
  for (const auto* a : {&z, &hy, &u, &v, &h, &nut, &e, &um, &vm, &et, &ut, &fu, &fv}) all.insert(all.end(), a->begin(), a->end());
  return all;
}

}  // namespace

// One model stepped by face slots and by blocks of 16 and of 8 cells, on one thread and on
// four: the same bits in everything the pulls give, for each viscosity and depth option. The
// mesh has three levels whose patches fill their blocks only in part, a mesh edge all round
// and a dry mound that the water wets and leaves.
TEST_F(OrtisRun, BlocksGiveTheFaceSlotBits) {
  using ortis_test::Layer;
  const std::vector<Layer> layers = {
      layer(0, 0, 4, 21, 13), layer(0, 0, 2, 42, 26, [](int i, int j) { return i >= 6 && i < 31 && j >= 4 && j < 19; }),
      layer(0, 0, 1, 84, 52, [](int i, int j) { return i >= 30 && i < 46 && j >= 14 && j < 28; })};
  auto bed = [](double x, double y) {
    const double mound = 0.8 - 0.02 * ((x - 30) * (x - 30) + (y - 20) * (y - 20));
    return 0.3 * std::sin(x / 5.0) * std::cos(y / 7.0) + 0.01 * x + std::max(0.0, mound);
  };
  auto level = [](double x, double) { return 1.1 - 0.004 * x; };
  struct Case {
    const char* what;
    std::function<void(ortis_test::Options&)> tune;
  };
  const Case cases[] = {
      {"Smagorinsky", {}},
      {"viscosity approach B", [](ortis_test::Options& o) { o.viscosity_approach = 1; }},
      {"Manning's depth approach B, mass balance", [](ortis_test::Options& o) { o.mannings_depth_approach = 1, o.mass_balance = 1; }},
      {"Wu", [](ortis_test::Options& o) { o.viscosity_formulation = 1, o.viscosity_1 = real(0.3), o.viscosity_2 = real(0.5); }},
      {"anisotropic", [](ortis_test::Options& o) { o.viscosity_formulation = 2, o.viscosity_1 = real(0.3), o.viscosity_2 = real(0.1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<real> first;
    for (const auto& [size, threads] : {std::pair{0, 1}, {16, 1}, {8, 1}, {16, 4}}) {
      kivran::ortis::default_block_size() = size;
      ASSERT_EQ(ortis_test::hardware(1, threads, 0), 0);
      ortis_test::Options o;
      ortis_test::Model md = ortis_test::build(layers, bed, level, 0.03, o, c.tune);
      ASSERT_EQ(md.err, 0);
      for (double reached = 0; reached < 30 - 1e-6;) {
        const ortis_test::RunResult r = ortis_test::run_to(30);
        ASSERT_EQ(r.err, 0) << r.console;
        reached = r.tEnd;
      }
      EXPECT_EQ(ortis_test::model().blocks.built(), size > 0);
      const std::vector<real> state = pulled_state();
      ortisSolver_finalise();
      if (first.empty()) {
        first = state;
        continue;
      }
      ASSERT_EQ(state.size(), first.size());
      EXPECT_EQ(std::memcmp(state.data(), first.data(), state.size() * sizeof(real)), 0) << size << " " << threads;
    }
  }
}
