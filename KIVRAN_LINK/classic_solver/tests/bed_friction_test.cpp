// Bed friction from materials: depth-table look-ups, the log law, velocity-depth faces and
// which cells and faces each call touches, in both widths.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classic_solver/bed_friction.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

template <class T>
cs::FrictionMaterial<T> depth_material(std::vector<T> d, std::vector<T> n, int kind = 0) {
  cs::FrictionMaterial<T> m;
  m.depth = d;
  for (T x : n) {
    m.value.push_back(T(1) / x);
    m.value_sq.push_back(T(1) / (x * x));
  }
  m.table = d.size() > 2;
  m.kind = kind;
  m.n = n.front();
  return m;
}

template <class T>
class BedFriction : public ::testing::Test {
 protected:
  static constexpr int nx = 6, ny = 5, plane = 30;
  cs::SolverGrid g{nx, ny, 3, 4, 3, 3};
  std::vector<T> mc = std::vector<T>(plane, T(-1)), frtu = mc, frtv = mc;
  std::vector<std::int32_t> code = std::vector<std::int32_t>(plane, 0), material = std::vector<std::int32_t>(3 * plane, 1);
  std::vector<cs::Flag> active = std::vector<cs::Flag>(plane, cs::kFlagTrue);
  std::vector<T> h2 = std::vector<T>(plane, T(0)), dc = std::vector<T>(plane, T(1)), du = dc, dv = dc;
  std::vector<T> u2 = std::vector<T>(plane, T(0)), v2 = u2;
  std::vector<std::uint8_t> cache_cu = std::vector<std::uint8_t>(plane, 1), cache_v = cache_cu;
  std::vector<cs::FrictionMaterial<T>> mats;
  cs::FrictionSettings<T> s;
  std::size_t at(int i, int j) const { return g.at(i, j); }
  void run(bool all_cells) {
    cs::FrictionFields<T> f{mc, frtu, frtv, code, material, active, h2, dc, du, dv, u2, v2, cache_cu, cache_v};
    cs::calc_bed_friction<T>(f, g, mats, s, all_cells);
  }
};
using Widths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BedFriction, Widths);

TYPED_TEST(BedFriction, DepthTableLookups) {
  using T = TypeParam;
  const auto two = depth_material<T>({T(0.1), T(1.1)}, {T(0.1), T(0.02)});
  const auto table = depth_material<T>({T(0), T(1), T(2), T(4)}, {T(0.1), T(0.05), T(0.04), T(0.02)});
  std::uint8_t cache = 1;
  struct Case {
    const cs::FrictionMaterial<T>* m;
    cs::DepthInterp interp;
    T depth;
    double n;
  };
  const double spline_quarter = 0.1 + (0.02 - 0.1) * 0.14644661;  // sin^2 of 22.5 degrees
  const Case cases[] = {
      {&two, cs::DepthInterp::linear_m, T(0.1), 0.1},   // at the first point
      {&two, cs::DepthInterp::linear_m, T(-3), 0.1},    // dry
      {&two, cs::DepthInterp::linear_m, T(1.1), 0.02},  // at the last point
      {&two, cs::DepthInterp::linear_m, T(0.6), 1.0 / 30.0},        // M linear: (10 + 50) / 2
      {&two, cs::DepthInterp::linear_n, T(0.6), 0.06},              // n linear
      {&two, cs::DepthInterp::spline_n, T(0.35), spline_quarter},
      {&table, cs::DepthInterp::linear_m, T(3), 0.03},  // searched tables are n linear
      {&table, cs::DepthInterp::spline_n, T(0.5), 0.075},
      {&table, cs::DepthInterp::linear_m, T(1.5), 0.045},
  };
  for (const Case& k : cases) {
    const T m = cs::friction_lookup(*k.m, k.depth, cache, k.interp);
    EXPECT_NEAR(1.0 / m, k.n, 1e-5) << "depth " << k.depth;
  }
  EXPECT_EQ(cache, 2);  // the segment of the last search is remembered
}

TYPED_TEST(BedFriction, CellPassConstantsOnlyAtSetUp) {
  using T = TypeParam;
  this->mats.push_back(depth_material<T>({T(-1)}, {T(0.03)}));  // constant
  this->mats.push_back(depth_material<T>({T(0), T(2)}, {T(0.1), T(0.05)}));
  this->material[this->at(4, 3)] = 2;
  this->h2.assign(30, T(0));  // depth 1 everywhere: n 0.075 on material 2
  this->s.interp = cs::DepthInterp::linear_n;
  this->run(false);
  EXPECT_EQ(this->mc[this->at(3, 3)], T(-1));  // constant material, per-step call
  EXPECT_NEAR(this->mc[this->at(4, 3)], 1 / 0.075, 1e-4);
  this->mc[this->at(4, 3)] = T(-1);
  this->active[this->at(4, 3)] = 0;  // not computed this step
  this->run(false);
  EXPECT_EQ(this->mc[this->at(4, 3)], T(-1));
  this->run(true);
  EXPECT_NEAR(this->mc[this->at(3, 3)], 1 / 0.03, 1e-3);
  EXPECT_NEAR(this->mc[this->at(4, 3)], 1 / 0.075, 1e-4);
  EXPECT_EQ(this->mc[this->at(5, 3)], T(-1));  // outside the window
  EXPECT_EQ(this->frtu[this->at(3, 3)], T(-1));  // no face pass without varying n
}

TYPED_TEST(BedFriction, LogLawFloorsAndDryCells) {
  using T = TypeParam;
  cs::FrictionMaterial<T> m;
  m.depth = {T(-1)};
  m.kind = cs::kMaterialKindLogLaw;
  m.ks = T(0.3), m.c = T(0.4), m.n = T(0.01);
  this->mats.push_back(m);
  this->h2[this->at(3, 3)] = T(2);  // depth 3
  this->h2[this->at(4, 3)] = T(-5);  // dry: raised to 1e-5, where the law gives nothing
  this->run(false);
  const double g = 9.81, h = 3, z0 = 0.01 + 1.1e-7 / std::sqrt(0.001 * g * h);
  const double n = 0.4 * std::pow(h, 1.0 / 6) / (std::sqrt(g) * std::log(h / (2.71828 * z0)));
  ASSERT_GT(n, 0.01);
  EXPECT_NEAR(this->mc[this->at(3, 3)], 1 / n, 1e-3 / n);
  EXPECT_NEAR(this->mc[this->at(4, 3)], 1 / 0.01, 1e-3);
  // A rough coefficient far below the floor gives the floor.
  this->mats[0].c = T(0.001);
  this->run(false);
  EXPECT_NEAR(this->mc[this->at(3, 3)], 1 / 0.01, 1e-3);
}

TYPED_TEST(BedFriction, FacePassVelocityDepthFacesNeverEase) {
  using T = TypeParam;
  // n falls from 0.1 to 0.02 as depth x speed goes from 0 to 1.
  this->mats.push_back(depth_material<T>({T(0), T(1)}, {T(0.1), T(0.02)}, cs::kMaterialKindDepthSpeed));
  this->s.varying_n = this->s.interrogate = true;
  this->s.interp = cs::DepthInterp::linear_n;
  this->code[this->at(4, 4)] = cs::kCodeInactive;
  this->h2.assign(30, T(-0.5));  // depth 0.5 at cells and faces
  this->u2[this->at(3, 3)] = T(1);  // U face (3,3): K = 0.5
  this->run(false);
  EXPECT_NEAR(this->frtu[this->at(3, 3)], 1 / (0.06 * 0.06), 1e-2);
  EXPECT_EQ(this->frtu[this->at(4, 3)], T(-1)) << "a face onto a code-4 cell";
  EXPECT_NEAR(this->frtv[this->at(2, 2)], 1 / (0.1 * 0.1), 1e-2) << "low side of the window, still water";
  EXPECT_EQ(this->mc[this->at(3, 3)], T(-1)) << "the per-step face pass skips the cells";
  // The flow speeds up: the face eases; then slows: it stays eased (M squared only rises).
  this->u2[this->at(3, 3)] = T(2);
  this->run(false);
  EXPECT_NEAR(this->frtu[this->at(3, 3)], 1 / (0.02 * 0.02), 1e-1);
  this->u2[this->at(3, 3)] = T(0);
  this->run(false);
  EXPECT_NEAR(this->frtu[this->at(3, 3)], 1 / (0.02 * 0.02), 1e-1);
  this->run(true);
  EXPECT_NEAR(this->mc[this->at(3, 3)], 1 / 0.06, 1e-3) << "cells look depth up alone";
}

}  // namespace
}  // namespace kivran::testing
