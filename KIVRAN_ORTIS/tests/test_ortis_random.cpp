// Seeded random 2:1 meshes of three and four levels, checked against the refinement tree
// they were built from: every face joins two touching cells, the fine faces tile the coarse
// side, the cells cover the base grid exactly, the corner links name the cells and faces
// around each corner, and building again gives the same mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "mesh_fixture.h"

using namespace ortis_test;

namespace {

using Node = std::tuple<int, int, int>;  // level, column, row

// A random refinement of nx x ny base cells, made 2:1 (edge neighbours at most one level
// apart) by refining the coarser side where needed.
struct Tree {
  int nx, ny, levels;
  double x0 = 100, y0 = -50, base = 8;
  std::set<Node> leaves, inner;

  double size(int level) const { return std::ldexp(base, -level); }
  bool inside(int level, int i, int j) const { return i >= 0 && j >= 0 && i < (nx << level) && j < (ny << level); }
  // The leaf covering cell (i, j) of `level`, or none (outside, or refined further there).
  bool leaf_over(int level, int i, int j, Node& out) const {
    if (!inside(level, i, j)) return false;
    for (int l = level; l >= 0; --l) {
      const Node n{l, i >> (level - l), j >> (level - l)};
      if (leaves.count(n)) {
        out = n;
        return true;
      }
    }
    return false;
  }
  void refine(const Node& n) {
    const auto [l, i, j] = n;
    leaves.erase(n);
    inner.insert(n);
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) leaves.insert({l + 1, 2 * i + a, 2 * j + b});
  }

  Tree(int nx_, int ny_, int levels_, unsigned seed) : nx(nx_), ny(ny_), levels(levels_) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) leaves.insert({0, i, j});
    for (int l = 0; l + 1 < levels; ++l) {
      std::vector<Node> now(leaves.begin(), leaves.end());
      for (const Node& n : now)
        if (std::get<0>(n) == l && u(rng) < 0.4) refine(n);
    }
    for (bool changed = true; changed;) {
      changed = false;
      std::vector<Node> now(leaves.begin(), leaves.end());
      for (const auto& [l, i, j] : now) {
        const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& e : d) {
          Node b;
          if (leaf_over(l, i + e[0], j + e[1], b) && std::get<0>(b) < l - 1) {
            refine(b);
            changed = true;
          }
        }
      }
    }
  }

  // One layer per level, marking every cell of the tree at that level.
  void add_layers() const {
    for (int l = 0; l < levels; ++l) {
      const auto n = static_cast<std::uint32_t>(1 << l);
      EXPECT_EQ(add(layer(x0, y0, size(l), nx * n, ny * n, [&](int i, int j) {
                  return leaves.count({l, i, j}) > 0 || inner.count({l, i, j}) > 0;
                })),
                0);
    }
  }
  void centre(const Node& n, double& x, double& y) const {
    const auto [l, i, j] = n;
    x = x0 + (i + 0.5) * size(l);
    y = y0 + (j + 0.5) * size(l);
  }
};

struct ExpectedFace {
  double xm, ym, length;
  int a, b;  // cells, left/lower and right/upper
};

class RandomMesh : public ::testing::TestWithParam<std::tuple<int, unsigned>> {};

}  // namespace

TEST_P(RandomMesh, MatchesItsRefinementTree) {
  const auto [levels, seed] = GetParam();
  const Tree t(5, 3, levels, seed);
  t.add_layers();
  const Mesh m = calculate();
  ASSERT_EQ(m.err, 0);
  ASSERT_EQ(m.nc, static_cast<int>(t.leaves.size()));

  // Cells: each one a leaf, named by its level and position from 1; their areas add up to
  // the base grid's exactly (the sizes are powers of two).
  std::map<Node, int> cell_of;
  double area = 0;
  for (int c = 0; c < m.nc; ++c) {
    const Node n{m.level[c] - 1, m.i[c] - 1, m.j[c] - 1};
    ASSERT_TRUE(t.leaves.count(n)) << c;
    double x, y;
    t.centre(n, x, y);
    EXPECT_EQ(m.cx[c], x);
    EXPECT_EQ(m.cy[c], y);
    EXPECT_EQ(m.dx[c], t.size(std::get<0>(n)));
    cell_of[n] = c;
    area += m.dx[c] * m.dx[c];
  }
  EXPECT_EQ(area, 5 * 3 * t.base * t.base);

  // Faces: each one from the side of its finer cell (the east or north cell of two alike),
  // so every face once.
  std::vector<ExpectedFace> eu, ev;
  for (const Node& n : t.leaves) {
    const auto [l, i, j] = n;
    const double s = t.size(l);
    double x, y;
    t.centre(n, x, y);
    Node b;
    if (t.leaf_over(l, i - 1, j, b) && std::get<0>(b) <= l) eu.push_back({x - s / 2, y, s, cell_of[b], cell_of[n]});
    if (t.leaf_over(l, i, j - 1, b) && std::get<0>(b) <= l) ev.push_back({x, y - s / 2, s, cell_of[b], cell_of[n]});
    if (t.leaf_over(l, i + 1, j, b) && std::get<0>(b) < l) eu.push_back({x + s / 2, y, s, cell_of[n], cell_of[b]});
    if (t.leaf_over(l, i, j + 1, b) && std::get<0>(b) < l) ev.push_back({x, y + s / 2, s, cell_of[n], cell_of[b]});
  }
  ASSERT_EQ(m.nu, static_cast<int>(eu.size()));
  ASSERT_EQ(m.nv, static_cast<int>(ev.size()));
  auto check_faces = [&](const std::vector<ExpectedFace>& want, const std::vector<double>& fx,
                         const std::vector<double>& fy, const std::vector<int>& a, const std::vector<int>& b,
                         const std::vector<int>& lv, const std::vector<int>& fi, const std::vector<int>& fj, bool u) {
    for (const ExpectedFace& e : want) {
      const int f = at(fx, fy, e.xm, e.ym);
      ASSERT_GE(f, 0) << e.xm << " " << e.ym;
      EXPECT_EQ(a[f], e.a);
      EXPECT_EQ(b[f], e.b);
      // The face is the east (north) side of the cell of the finer level west of (below) it.
      const int level = std::max(m.level[e.a], m.level[e.b]);
      const double s = t.size(level - 1);
      EXPECT_EQ(lv[f], level);
      const double ci = (e.xm - t.x0) / s - (u ? 1.0 : 0.5), cj = (e.ym - t.y0) / s - (u ? 0.5 : 1.0);
      EXPECT_EQ(fi[f], static_cast<int>(ci) + 1);
      EXPECT_EQ(fj[f], static_cast<int>(cj) + 1);
    }
  };
  check_faces(eu, m.ux, m.uy, m.u_c1, m.u_c2, m.u_level, m.u_i, m.u_j, true);
  check_faces(ev, m.vx, m.vy, m.v_c3, m.v_c4, m.v_level, m.v_i, m.v_j, false);

  // The faces in a side's two slots tile that side: one face of the side's length or more
  // in both slots, or two halves, lower (left) first; none on the boundary.
  auto face_length = [&](bool u, int f) {
    const int a = u ? m.u_c1[f] : m.v_c3[f], b = u ? m.u_c2[f] : m.v_c4[f];
    return std::min(m.dx[a], m.dx[b]);
  };
  for (int c = 0; c < m.nc; ++c) {
    const double s = m.dx[c];
    struct Side {
      int s1, s2;
      bool u;
      double along0;  // where the side starts along its own direction
    };
    const Side sides[4] = {{m.uf1[c], m.uf2[c], true, m.cy[c] - s / 2},
                           {m.uf3[c], m.uf4[c], true, m.cy[c] - s / 2},
                           {m.vf1[c], m.vf2[c], false, m.cx[c] - s / 2},
                           {m.vf3[c], m.vf4[c], false, m.cx[c] - s / 2}};
    for (const Side& sd : sides) {
      if (sd.s1 < 0 || sd.s2 < 0) {
        EXPECT_EQ(sd.s1, sd.s2) << c;  // a 2:1 mesh has no half-open side
        continue;
      }
      if (sd.s1 == sd.s2) {
        EXPECT_GE(face_length(sd.u, sd.s1), s);
        continue;
      }
      double covered = 0;
      for (int f : {sd.s1, sd.s2}) {
        EXPECT_EQ(face_length(sd.u, f), s / 2);
        covered += face_length(sd.u, f);
      }
      EXPECT_EQ(covered, s);
      const double m1 = sd.u ? m.uy[sd.s1] : m.vx[sd.s1], m2 = sd.u ? m.uy[sd.s2] : m.vx[sd.s2];
      EXPECT_EQ(m1, sd.along0 + s / 4);
      EXPECT_EQ(m2, sd.along0 + 3 * s / 4);
    }
  }

  // Corners: the distinct vertices of the leaves; each cell lists its four and the mids of
  // the sides that have finer neighbours, in their eight places.
  std::set<std::pair<double, double>> vertices;
  for (const Node& n : t.leaves) {
    double x, y;
    t.centre(n, x, y);
    const double h = t.size(std::get<0>(n)) / 2;
    for (double a : {-h, h})
      for (double b : {-h, h}) vertices.insert({x + a, y + b});
  }
  ASSERT_EQ(m.nk, static_cast<int>(vertices.size()));
  for (int c = 0; c < m.nc; ++c) {
    const double h = m.dx[c] / 2, x = m.cx[c], y = m.cy[c];
    const double px[8] = {x - h, x, x + h, x + h, x + h, x, x - h, x - h};
    const double py[8] = {y - h, y - h, y - h, y, y + h, y + h, y + h, y};
    const bool finer[4] = {m.vf1[c] != m.vf2[c], m.uf3[c] != m.uf4[c], m.vf3[c] != m.vf4[c], m.uf1[c] != m.uf2[c]};
    for (int p = 0; p < 8; ++p) {
      const int k = m.corners[8 * c + p];
      if (p % 2 == 1 && !finer[p / 2]) {
        EXPECT_EQ(k, 0) << c << " place " << p;
        continue;
      }
      ASSERT_GT(k, 0) << c << " place " << p;
      EXPECT_EQ(m.kx[k - 1], px[p]);
      EXPECT_EQ(m.ky[k - 1], py[p]);
    }
  }
  // Corner links, from 1: the cell in each quadrant, the u-faces ending at the corner from
  // below and above, the v-faces from the left and right.
  const double eps = t.size(levels) / 8;
  for (int k = 0; k < m.nk; ++k) {
    const double x = m.kx[k], y = m.ky[k];
    const double qx[4] = {eps, -eps, -eps, eps}, qy[4] = {eps, eps, -eps, -eps};
    for (int q = 0; q < 4; ++q) {
      int want = 0;
      for (int c = 0; c < m.nc; ++c)
        if (std::fabs(m.cx[c] - (x + qx[q])) < m.dx[c] / 2 && std::fabs(m.cy[c] - (y + qy[q])) < m.dx[c] / 2) want = c + 1;
      EXPECT_EQ(m.k_cells[4 * k + q], want) << "corner " << k << " quadrant " << q;
    }
    auto ending = [&](bool u, double sign) {
      const auto& fx = u ? m.ux : m.vx;
      const auto& fy = u ? m.uy : m.vy;
      for (std::size_t f = 0; f < fx.size(); ++f) {
        const double half = face_length(u, static_cast<int>(f)) / 2;
        if (u && fx[f] == x && fy[f] + sign * half == y) return static_cast<int>(f) + 1;
        if (!u && fy[f] == y && fx[f] + sign * half == x) return static_cast<int>(f) + 1;
      }
      return 0;
    };
    EXPECT_EQ(m.k_uf[2 * k], ending(true, 1)) << k;
    EXPECT_EQ(m.k_uf[2 * k + 1], ending(true, -1)) << k;
    EXPECT_EQ(m.k_vf[2 * k], ending(false, 1)) << k;
    EXPECT_EQ(m.k_vf[2 * k + 1], ending(false, -1)) << k;
  }

  // The same mesh from a second calculation, and after freeing and building again.
  EXPECT_TRUE(calculate() == m);
  ortisMesh_free();
  t.add_layers();
  EXPECT_TRUE(calculate() == m);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomMesh,
                         ::testing::Values(std::make_tuple(3, 1u), std::make_tuple(3, 7u), std::make_tuple(3, 11u),
                                           std::make_tuple(4, 2u), std::make_tuple(4, 5u), std::make_tuple(4, 13u)));
