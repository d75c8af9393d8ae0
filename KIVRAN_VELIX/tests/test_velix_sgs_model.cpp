// Whole-model runs of the grid solver with sub-grid sampling on: the cell and face curves
// come from the library's own fits of sampled ground, as the engine would hand them over.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "sgs/sgs_curves.h"
#include "velix_model.h"

using namespace velix_test;

namespace {

constexpr bool kDouble = sizeof(real) == 8;
constexpr int kCellSamples = 8;  // per side of a cell: 64 samples
constexpr int kFaceSamples = 9;  // along a face, both ends included

// Ground of the whole model: a valley along y whose thalweg lies at x = 77, sloping up
// along y, with a V-shaped gutter in every cell (lowest along the cell's centre line in x).
double ground(double x, double y, double dx) {
  const double f = x / dx - std::floor(x / dx);
  return 0.03 * std::fabs(x - 77.0) + 0.01 * y + 0.2 * std::fabs(2.0 * f - 1.0);
}

struct Curves {
  std::vector<real> zu, zv, zh;
  std::array<std::vector<real>, 4> c;  // zc1..zc4
  std::array<std::vector<real>, 7> u;  // zu1..zu7
  std::array<std::vector<real>, 7> v;  // zv1..zv7
  std::vector<real> cellTop;           // highest sample of each cell
};

// Fits every cell and face of the grid (halo included) from samples of the ground;
// sets s.zc to each cell's lowest sample.
Curves fit_curves(ModelSetup& s) {
  Curves k;
  const std::size_t n = s.cells();
  s.zc.assign(n, 0);
  k.zu.assign(n, 0);
  k.zv.assign(n, 0);
  k.zh.assign(n, 0);
  k.cellTop.assign(n, 0);
  for (auto& f : k.c) f.assign(n, 0);
  for (auto& f : k.u) f.assign(n, 0);
  for (auto& f : k.v) f.assign(n, 0);
  const double d = s.dx;
  std::vector<real> z;
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) {
      const std::size_t e = s.at(i, j);
      z.clear();
      for (int a = 0; a < kCellSamples; ++a)
        for (int b = 0; b < kCellSamples; ++b)
          z.push_back(static_cast<real>(
              ground((i + (a + 0.5) / kCellSamples) * d, (j + (b + 0.5) / kCellSamples) * d, d)));
      std::int32_t count = static_cast<std::int32_t>(z.size());
      double zMin = 0, vMax = 0, c0 = 0, c1 = 0, c2 = 0, err = 0;
      velixSGSCalcParamsCell(&count, z.data(), &zMin, &vMax, &c0, &c1, &c2, &err);
      s.zc[e] = static_cast<real>(zMin);
      k.cellTop[e] = *std::max_element(z.begin(), z.end());
      const double cell[4] = {vMax, c0, c1, c2};
      for (int q = 0; q < 4; ++q) k.c[static_cast<std::size_t>(q)][e] = static_cast<real>(cell[q]);

      // u-face at x = (i + 1) d along y; v-face at y = (j + 1) d along x.
      for (int dir = 0; dir < 2; ++dir) {
        z.clear();
        for (int a = 0; a < kFaceSamples; ++a) {
          const double t = static_cast<double>(a) / (kFaceSamples - 1);
          z.push_back(static_cast<real>(dir == 0 ? ground((i + 1) * d, (j + t) * d, d)
                                                 : ground((i + t) * d, (j + 1) * d, d)));
        }
        std::int32_t flag = 1, m = kFaceSamples;
        double L = d, fMin = 0, dz = 0, f0 = 0, f1 = 0, w[4] = {0, 0, 0, 0}, ferr = 0;
        velixSGSCalcParamsFace(&flag, &m, z.data(), &L, &fMin, &dz, &f0, &f1, &w[0], &w[1], &w[2], &w[3], &ferr);
        const double face[7] = {dz, f0, f1, w[0], w[1], w[2], w[3]};
        auto& out = dir == 0 ? k.u : k.v;
        for (int q = 0; q < 7; ++q) out[static_cast<std::size_t>(q)][e] = static_cast<real>(face[q]);
        (dir == 0 ? k.zu : k.zv)[e] = static_cast<real>(fMin);
      }
      k.zh[e] = static_cast<real>(ground((i + 1) * d, (j + 1) * d, d));
    }
  return k;
}

// Sub-grid Manning's n of every face: the same n at every depth.
void set_constant_sgs_n(const ModelSetup& s, real n, int* err) {
  std::vector<real> f(s.cells(), n);
  velixSetSGSManningsNData(f.data(), f.data(), f.data(), f.data(), f.data(), f.data(), f.data(), f.data(), err);
}

// Initialise with sub-grid sampling on, hand over the state and the curves, pre-run.
int build_sgs(ModelSetup& s, Curves& k, bool sgsN) {
  auto user = s.options;
  s.options = [user](Options& o) {
    if (user) user(o);
    o.sgs = 1;
  };
  if (int err = initialise(s)) return err;
  int err = 0;
  if (s.u.empty()) s.u.assign(s.cells(), 0);
  if (s.v.empty()) s.v.assign(s.cells(), 0);
  velixSetzhuv(s.zc.data(), k.zu.data(), k.zv.data(), k.zh.data(), s.h.data(), s.u.data(), s.v.data(), &err);
  if (err) return err;
  velixSetSGSData(k.c[0].data(), k.c[1].data(), k.c[2].data(), k.c[3].data(), k.u[0].data(), k.u[1].data(),
                  k.u[2].data(), k.u[3].data(), k.u[4].data(), k.u[5].data(), k.u[6].data(), k.v[0].data(),
                  k.v[1].data(), k.v[2].data(), k.v[3].data(), k.v[4].data(), k.v[5].data(), k.v[6].data(), &err);
  if (err) return err;
  if (sgsN) {
    set_constant_sgs_n(s, real(0.03), &err);
    if (err) return err;
  }
  std::vector<int> codes(s.cells(), 0);
  velixSetActiveLayer(codes.data(), &err);
  if (err) return err;
  return pre_run(s);
}

// A valley model whose initial water surface is level(i, j); the depth handed over is the
// depth above each cell's lowest sample, a cell left above the water getting 0.001.
template <class Level>
ModelSetup valley(int scheme, int order, int slabs, Curves& k, Level level) {
  ModelSetup s;
  s.nx = 18;
  s.ny = 12;
  s.dx = 10.0;
  s.scheme = scheme;
  s.order = order;
  s.slabs = slabs;
  s.nutC = 0.01;
  s.timestep = 0.25;
  k = fit_curves(s);
  const std::vector<real> lowest = s.zc;
  s.terrain([&](int i, int j) {
    const double z = static_cast<double>(lowest[s.at(i, j)]);
    return std::pair<double, double>{z, std::max(level(i, j) - z, 0.001)};
  });
  return s;
}

constexpr double kLake = 1.6;

}  // namespace

// The fitted ground really gives the lake partly wet cells, and fully wet and dry ones.
TEST(VelixSgsModel, FixtureHasPartlyWetCells) {
  Curves k;
  const ModelSetup s = valley(1, 1, 1, k, [](int, int) { return kLake; });
  int partly = 0, full = 0, dry = 0;
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) {
      const std::size_t e = s.at(i, j);
      ASSERT_GT(k.c[0][e], real(0)) << "cell " << i << "," << j << " has no storage curve";
      if (kLake <= static_cast<double>(s.zc[e]))
        ++dry;
      else if (kLake < static_cast<double>(k.cellTop[e]))
        ++partly;
      else
        ++full;
    }
  EXPECT_GE(partly, 20);
  EXPECT_GE(full, 10);
  EXPECT_GE(dry, 10);
}

// A still lake over sub-grid cells: no velocity appears and no level moves.
class VelixSgsLakeAtRest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(VelixSgsLakeAtRest, StaysStill) {
  const auto [scheme, order, slabs] = GetParam();
  Curves k;
  ModelSetup s = valley(scheme, order, slabs, k, [](int, int) { return kLake; });
  ASSERT_EQ(build_sgs(s, k, false), 0);
  const Fields before = pull(s);
  const RunResult r = run_until(30.0);
  ASSERT_EQ(r.err, 0);
  const Fields after = pull(s);
  // Double: round-off of the depth-volume curve and its inverse; single: float round-off.
  const real levelTol = kDouble ? real(1e-12) : real(2e-6);
  const real velTol = kDouble ? real(1e-12) : real(1e-5);
  int partly = 0;
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) {
      const std::size_t p = s.at(i, j);
      // A partly wet cell stores less than its depth over the invert: the curves are in use.
      if (real(kLake) < k.cellTop[p] && before.h[p] > real(s.wet)) {
        ASSERT_LT(before.hAve[p], real(0.9) * before.h[p]) << "cell " << i << "," << j;
        ++partly;
      }
      ASSERT_NEAR(after.hAve[p], before.hAve[p], levelTol) << "cell " << i << "," << j;
      if (before.h[p] > real(s.wet)) {
        ASSERT_NEAR(after.level[p], real(kLake), levelTol) << "cell " << i << "," << j;
      }
      ASSERT_NEAR(after.u[p], 0, velTol) << "cell " << i << "," << j;
      ASSERT_NEAR(after.v[p], 0, velTol) << "cell " << i << "," << j;
    }
  EXPECT_GE(partly, 20);
}

INSTANTIATE_TEST_SUITE_P(SchemesOrdersSlabs, VelixSgsLakeAtRest,
                         ::testing::Combine(::testing::Values(1, 2, 4), ::testing::Values(1, 2),
                                            ::testing::Values(1, 3)));

// Water released from a tilted surface sloshes in a sealed box of sub-grid cells,
// wetting and drying the valley sides; the stored volume stays as it was.
class VelixSgsClosedBox : public ::testing::TestWithParam<std::tuple<int, bool>> {};

namespace {

ModelSetup sloshing(int scheme, int slabs, Curves& k) {
  ModelSetup s = valley(scheme, 2, slabs, k, [](int i, int) { return i < 9 ? kLake + 0.3 : kLake - 0.2; });
  s.adaptive = true;
  return s;
}

}  // namespace

TEST_P(VelixSgsClosedBox, KeepsItsStoredVolume) {
  const auto [scheme, sgsN] = GetParam();
  Curves k;
  ModelSetup s = sloshing(scheme, 1, k);
  ASSERT_EQ(build_sgs(s, k, sgsN), 0);
  const double v0 = stored_volume(s, pull(s).hAve);
  ASSERT_EQ(run_until(60.0).err, 0);
  const Fields f = pull(s);
  const double v1 = stored_volume(s, f.hAve);
  EXPECT_NEAR(v1, v0, (kDouble ? 1e-12 : 1e-6) * v0);
  // The water did move.
  double speed = 0;
  for (std::size_t p = 0; p < f.u.size(); ++p) speed = std::max(speed, std::fabs(static_cast<double>(f.u[p])));
  EXPECT_GT(speed, 0.01);
}

INSTANTIATE_TEST_SUITE_P(SchemesAndSgsManningsN, VelixSgsClosedBox,
                         ::testing::Combine(::testing::Values(1, 2, 4), ::testing::Bool()));

// The split of a sub-grid model among slabs changes no bit of the result.
class VelixSgsSlabs : public ::testing::TestWithParam<int> {};

TEST_P(VelixSgsSlabs, OneAndThreeSlabsAgreeBitForBit) {
  const int scheme = GetParam();
  Fields one, three;
  for (int slabs : {1, 3}) {
    Curves k;
    ModelSetup s = sloshing(scheme, slabs, k);
    ASSERT_EQ(build_sgs(s, k, true), 0);
    ASSERT_EQ(run_until(20.0).err, 0);
    (slabs == 1 ? one : three) = pull(s);
  }
  const std::size_t bytes = one.h.size() * sizeof(real);
  EXPECT_EQ(std::memcmp(one.h.data(), three.h.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(one.hAve.data(), three.hAve.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(one.u.data(), three.u.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(one.v.data(), three.v.data(), bytes), 0);
  EXPECT_EQ(std::memcmp(one.level.data(), three.level.data(), bytes), 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, VelixSgsSlabs, ::testing::Values(1, 2, 4));
