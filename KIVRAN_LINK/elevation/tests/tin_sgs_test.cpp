// One TIN triangle onto a small sample store handed in directly: 3 rows by 5 columns of 10 m
// cells (first index along y), a plane z = 100 + u + 2v so that every sample tells where it
// was taken; sample positions under Methods A and B (one sample per side included), corner
// boxes, partial cover, ADD, the lattice of Method C and the frequencies that cannot be used.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elevation/tin_sgs.h"
#include "elevation/tin_surface.h"
#include "geometry_control/tests/kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-3;
double plane(double u, double v) { return 100 + u + 2 * v; }

class TinSgsTest : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    gc::domain_2d().set_grid(0, 0, 0, 10, 3, 5);
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    args_.nx = gc::domain_2d().nx;  // 7 rows along y
    args_.ny = gc::domain_2d().ny;  // 9 columns along x
    args_.zh = g().zh;
    args_.zc = g().zc;
    args_.zu = g().zu;
    args_.zv = g().zv;
    ctx_.args = &args_;
    ctx_.dx = ctx_.dy = 10;
    const std::size_t n = static_cast<std::size_t>(args_.nx * args_.ny);
    ctx_.flags.assign(n, 0);
    ctx_.work.assign(n, 0);
  }
  void prepare(int n_row) {
    st_.number_all(args_.nx, args_.ny, n_row);
    std::fill(st_.samples.begin(), st_.samples.end(), -1.0);
    std::fill(st_.centre.begin(), st_.centre.end(), -1.0);
    st_.tin_inside = true;
  }
  // A triangle given in grid-frame corners, on the plane.
  void triangle(double u1, double v1, double u2, double v2, double u3, double v3) {
    const double u[3] = {u1, u2, u3}, v[3] = {v1, v2, v3};
    for (int k = 0; k < 3; ++k) {
      tin_.tx[static_cast<std::size_t>(k)] = static_cast<real>(u[k]);
      tin_.ty[static_cast<std::size_t>(k)] = static_cast<real>(v[k]);
      tin_.tz[static_cast<std::size_t>(k)] = static_cast<real>(plane(u[k], v[k]));
    }
  }
  void apply(const el::SgsSettings& s) { el::interpolate_tin_zpts_sgs(ctx_, tin_, s, st_, lattice_); }
  // Cell (i, j) spans u from (j - 3) 10 to (j - 2) 10 and v from (i - 3) 10 to (i - 2) 10.
  double sample(el::SgsElement kind, int i, int j, int slot) { return st_.sample(st_.element(kind, i, j), slot); }
  double centre(el::SgsElement kind, int i, int j) {
    return st_.centre[static_cast<std::size_t>(st_.element(kind, i, j) - 1)];
  }

  el::TinReadArgs args_;
  el::TinApplyContext ctx_;
  el::TinSurface tin_;
  el::SgsSampleStore st_;
  el::SgsLatticeList lattice_;
};

struct PositionCase {
  const char* name;
  int approach, n;
  bool sgs_off;
  std::vector<double> along;  // sample offsets along a 10 m side, in slot order
};

class SgsPositionTest : public TinSgsTest, public ::testing::WithParamInterface<PositionCase> {};

// A triangle over the whole grid: cell (4, 5) (u 20..30, v 10..20), off the diagonal, its
// u-face at u = 30 and its v-face at v = 20.
TEST_P(SgsPositionTest, SamplesStandWhereTheMethodPutsThem) {
  const PositionCase& c = GetParam();
  prepare(c.n * c.n);
  triangle(-100, -100, 300, -100, -100, 300);
  el::SgsSettings s;
  s.approach = c.approach;
  s.n = c.n;
  s.n2 = c.n * c.n;
  s.sgs_off = c.sgs_off;
  apply(s);
  for (int a = 1; a <= c.n; ++a) {
    for (int b = 1; b <= c.n; ++b)
      EXPECT_NEAR(sample(el::kSgsCell, 4, 5, (a - 1) * c.n + b), plane(20 + c.along[a - 1], 10 + c.along[b - 1]), kTol)
          << a << "," << b;
    EXPECT_NEAR(sample(el::kSgsUFace, 4, 5, a), plane(30, 10 + c.along[a - 1]), kTol) << a;
    EXPECT_NEAR(sample(el::kSgsVFace, 4, 5, a), plane(20 + c.along[a - 1], 20), kTol) << a;
  }
  EXPECT_NEAR(centre(el::kSgsCell, 4, 5), plane(25, 15), kTol);
  EXPECT_NEAR(centre(el::kSgsUFace, 4, 5), plane(30, 15), kTol);
  EXPECT_NEAR(centre(el::kSgsVFace, 4, 5), plane(25, 20), kTol);
  EXPECT_NEAR(centre(el::kSgsCorner, 4, 5), plane(30, 20), kTol);
}

INSTANTIATE_TEST_SUITE_P(Cases, SgsPositionTest,
                         ::testing::Values(PositionCase{"A2", el::kSgsMethodA, 2, false, {2.5, 7.5}},
                                           PositionCase{"A1", el::kSgsMethodA, 1, false, {5}},
                                           PositionCase{"B3", el::kSgsMethodB, 3, false, {0, 5, 10}},
                                           PositionCase{"B1AtTheCentre", el::kSgsMethodB, 1, false, {5}},
                                           PositionCase{"B3WithSgsOff", el::kSgsMethodB, 3, true, {10.0 / 6, 5, 50.0 / 6}}),
                         [](const ::testing::TestParamInfo<PositionCase>& i) { return std::string(i.param.name); });

// Corner (4, 5) stands at (30, 20); a box of half a cell (5 m) around it holds Nh by Nh
// samples: centred under Method A, from edge to edge under Method B.
TEST_F(TinSgsTest, CornerBoxes) {
  triangle(-100, -100, 300, -100, -100, 300);
  for (int approach : {el::kSgsMethodA, el::kSgsMethodB}) {
    prepare(4);
    el::SgsSettings s{approach, 2, 4, 2, 0.5, false, false};
    apply(s);
    const double o[2] = {approach == el::kSgsMethodA ? -1.25 : -2.5, approach == el::kSgsMethodA ? 1.25 : 2.5};
    for (int a = 1; a <= 2; ++a)
      for (int b = 1; b <= 2; ++b)
        EXPECT_NEAR(sample(el::kSgsCorner, 4, 5, (a - 1) * 2 + b), plane(30 + o[a - 1], 20 + o[b - 1]), kTol) << approach;
  }
}

// The lower-left half of cell (4, 5): the samples it covers change, the others keep theirs,
// on an edge they are taken. Under ADD a sample is base + TIN value, however many triangles
// cover it.
TEST_F(TinSgsTest, PartialCoverAndAdd) {
  prepare(4);
  triangle(20, 10, 30, 10, 20, 20);
  el::SgsSettings s{el::kSgsMethodB, 2, 4, 1, 1.0, false, false};
  apply(s);
  EXPECT_NEAR(sample(el::kSgsCell, 4, 5, 1), plane(20, 10), kTol);
  EXPECT_NEAR(sample(el::kSgsCell, 4, 5, 2), plane(20, 20), kTol);  // on the edge
  EXPECT_NEAR(sample(el::kSgsCell, 4, 5, 3), plane(30, 10), kTol);
  EXPECT_EQ(sample(el::kSgsCell, 4, 5, 4), -1.0);
  EXPECT_EQ(st_.tin_count[static_cast<std::size_t>(st_.element(el::kSgsCell, 4, 5) - 1)], 3);

  prepare(4);
  std::fill(st_.base.begin(), st_.base.end(), 7.0);
  s.add = true;
  apply(s);
  triangle(30, 10, 30, 20, 20, 20);  // the other half: shares the diagonal
  apply(s);
  EXPECT_NEAR(sample(el::kSgsCell, 4, 5, 2), 7 + plane(20, 20), kTol);
  EXPECT_NEAR(sample(el::kSgsCell, 4, 5, 4), 7 + plane(30, 20), kTol);
}

// Method C: a lattice of N - 1 steps per cell from the origin cell's low corner; records
// carry the elevation, and the triangle reaches the elevation points as well.
TEST_F(TinSgsTest, MethodCLattice) {
  prepare(9);
  lattice_.records.resize(200);
  lattice_.i0 = 4;
  lattice_.j0 = 5;
  triangle(20, 10, 30, 10, 20, 20);
  el::SgsSettings s{el::kSgsMethodC, 3, 9, 1, 1.0, false, false};
  apply(s);
  // Lattice points of the triangle: (u, v) = (20 + 5 (q - 1), 10 + 5 (p - 1)) with u + v <= 40.
  int expected = 0;
  for (int p = 1; p <= 3; ++p)
    for (int q = 1; q <= 3; ++q) expected += (q - 1) + (p - 1) <= 2;
  ASSERT_EQ(lattice_.count, expected);
  for (int k = 0; k < lattice_.count; ++k) {
    const el::SgsLatticeRecord& r = lattice_.records[static_cast<std::size_t>(k)];
    EXPECT_NEAR(r.z, plane(20 + 5 * (r.q - 1), 10 + 5 * (r.p - 1)), kTol) << r.p << "," << r.q;
  }
  EXPECT_NEAR(elev(g().zc, 4, 5), plane(25, 15), 1e-3 + kTol);  // the centre lies on the diagonal
}

TEST_F(TinSgsTest, UnusableFrequenciesAndATinOutsideTheDomain) {
  prepare(4);
  triangle(-100, -100, 300, -100, -100, 300);
  const std::string more = fatal([&] { apply(el::SgsSettings{el::kSgsMethodA, 2, 4, 3, 1.0, false, false}); });
  EXPECT_NE(more.find("ERROR 2246 - SGS corner sample frequency exceeds the cell sample frequency."), std::string::npos);
  const std::string none = fatal([&] { apply(el::SgsSettings{el::kSgsMethodA, 0, 0, 0, 1.0, false, false}); });
  EXPECT_NE(none.find("Should not be here Nsample not initilised [interpolate_tin_zpts_SGS]"), std::string::npos);
  st_.tin_inside = false;
  apply(el::SgsSettings{el::kSgsMethodA, 2, 4, 1, 1.0, false, false});
  EXPECT_EQ(sample(el::kSgsCell, 4, 5, 1), -1.0);
}

}  // namespace
}  // namespace kivran::testing
