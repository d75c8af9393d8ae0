// Flow-constriction face factors on a 7 x 10 padded grid: a U face at (4, 7), between cells
// (4, 7) and (4, 8), and a V face at (3, 6), between (3, 6) and (4, 6). The two cells of each
// face hold different levels whose mean, with the face's bed depth of -1, gives the face
// depth; values below are worked by hand from that depth.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "classic_solver/fc_face_factors.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

constexpr std::int32_t T = -1, F = 0;

struct FcScene {
  cs::SolverGrid g{7, 10, 3, 5, 3, 8};
  std::vector<real> h, du, dv, flu, flv, wfu, wfv, dmu, dmv, frtu, frtv;
  std::vector<cs::Flag> uwet, vwet;
  FcScene() {
    const std::size_t n = g.cells();
    for (auto* f : {&h, &flu, &flv, &wfu, &wfv, &dmu, &dmv, &frtu, &frtv}) f->assign(n, real(-7));
    du.assign(n, real(-1));
    dv = du;
    uwet.assign(n, T);
    vwet = uwet;
    face_depth(real(2));
  }
  std::size_t at(int i, int j) const { return g.at(i, j); }
  // Levels giving the face depth d at both faces: the U face's cells d + 1 +- 0.5, the V
  // face's d + 1 -+ 1.
  void face_depth(real d) {
    h[at(4, 7)] = d + real(1.5);
    h[at(4, 8)] = d + real(0.5);
    h[at(3, 6)] = d;
    h[at(4, 6)] = d + real(2);
  }
  cs::FcFaceFields<real> fields() { return {h, du, dv, uwet, vwet, flu, flv, wfu, wfv, dmu, dmv, frtu, frtv}; }
};

cs::LayeredFcItem<real> layered(int type, int i, int j) {
  cs::LayeredFcItem<real> e;
  e.type = type;
  e.i = i;
  e.j = j;
  const real b[3] = {real(0.2), real(0.6), real(0.9)}, f[3] = {real(1.0), real(0.4), real(0.2)},
             z[3] = {real(0.5), real(1.0), real(1.5)};
  for (int k = 0; k < 3; ++k) e.b[k] = b[k], e.f[k] = f[k], e.z[k] = z[k];
  e.t[0] = e.t[1] = real(0.5);
  return e;
}

// Layers 0.5 thick from 0.5 above the bed, open 0.2 / 0.6 / 0.9, losses 1.0 / 0.4 / 0.2.
// At depth 2 every layer is full: m1 = e2 = e3 = 0.5, q2 = q3 = 1, and 0.5 above the top:
// WF = (0.5 + 0.1 + 0.3 + 0.45) / 2. At depth 0.8: m1 = 0.5, e2 = 0.3, e3 = 0, q2 = 0.6.
TEST(LayeredFcFaceFactors, WidthAndLossOfEachTypeAtTwoDepths) {
  struct Case {
    int type;
    real depth;
    double wf, fl;
  };
  const Case cases[] = {
      {3, real(2), 0.675, 1.6},    // f2 q2 + f1 + f3 q3
      {13, real(2), 0.675, 0.4},   // (f1 m1 + f2 e2 + f3 e3) / D
      {23, real(2), 0.675, 1.2},   // 1.6 * 1.5 / 2
      {33, real(2), 0.675, 0.385},  // t = (0.5 * 0.4 + 0.5 * 0.1) * 0.2 = 0.05 = e: (0.4 + 1) * 0.55 / 2
      {3, real(0.8), 0.35, 1.24},
      {13, real(0.8), 0.35, 0.775},
      {13, real(0), 0, 0},         // an open face without depth
      {3, real(-0.4), 0, 1.0},     // depth floored at 0
  };
  for (const Case& c : cases) {
    for (bool v_face : {false, true}) {
      FcScene s;
      s.face_depth(c.depth);
      const std::vector<cs::LayeredFcItem<real>> items = {
          v_face ? layered(c.type + 1, 3, 6) : layered(c.type, 4, 7)};
      cs::layered_fc_face_factors<real>(s.fields(), s.g, items);
      const std::size_t k = v_face ? s.at(3, 6) : s.at(4, 7);
      EXPECT_NEAR(v_face ? s.wfv[k] : s.wfu[k], c.wf, 1e-5) << c.type << " at " << c.depth;
      EXPECT_NEAR(v_face ? s.flv[k] : s.flu[k], c.fl, 1e-5) << c.type << " at " << c.depth;
      // The other direction's factors are left alone.
      EXPECT_EQ(v_face ? s.wfu[k] : s.wfv[k], real(-7));
    }
  }
}

TEST(LayeredFcFaceFactors, ClosedFaceZeroThicknessAndOtherTypes) {
  FcScene s;
  s.uwet[s.at(4, 7)] = F;  // dry: the first layer's factors whatever the level
  s.face_depth(real(5));
  cs::LayeredFcItem<real> thin = layered(3, 3, 6);
  thin.type = 4;
  thin.t[0] = thin.t[1] = 0;  // the ratios take 0.001: no layer share, no 0/0
  const std::vector<cs::LayeredFcItem<real>> items = {layered(13, 4, 7), thin, layered(103, 5, 5),
                                                      layered(3, 5, 10)};
  cs::layered_fc_face_factors<real>(s.fields(), s.g, items);
  EXPECT_NEAR(s.wfu[s.at(4, 7)], 0.2, 1e-6);
  EXPECT_NEAR(s.flu[s.at(4, 7)], 1.0, 1e-6);
  EXPECT_NEAR(s.flv[s.at(3, 6)], 1.0, 1e-6);
  // Type 103 is not a face type here; a U face at the grid's last column has no cell across.
  EXPECT_EQ(s.wfu[s.at(5, 5)], real(-7));
  EXPECT_EQ(s.wfu[s.at(5, 10)], real(-7));
}

// Pairs (0.1 below the cap, 0.3 above); face depth 2 from levels 3.5 and 2.5 over a bed at -1.
TEST(FcFaceUpdate, LossPairCapAndFriction) {
  struct Case {
    int type;
    bool open;
    real cap, level;
    double fl, cap_after, frt;
  };
  const Case cases[] = {
      {3, true, real(1.5), 0, 0.3, 1.5, -7},        // capped below the water: the loss above
      {3, true, real(2.5), 0, 0.1, 2.5, -7},        // the water below the cap
      {3, false, real(1.5), 0, 0.1, 1.5, -7},       // a closed face
      {13, true, real(1.5), 0, 0.3, 1.5, 400},      // and its friction value
      {23, true, real(1.5), 0, 0.3, 1.5, -7},
      {33, true, real(9), real(0.7), 0.3, 1.3, -7},  // cap = 3 - 0.7 - 1
      {33, false, real(9), real(8), 0.3, 0.0001, -7},
  };
  for (const Case& c : cases) {
    for (bool v_face : {false, true}) {
      FcScene s;
      const std::size_t k = v_face ? s.at(3, 6) : s.at(4, 7);
      (v_face ? s.vwet : s.uwet)[k] = c.open ? T : F;
      (v_face ? s.dmv : s.dmu)[k] = c.cap;
      cs::FcFaceItem<real> e;
      e.type = c.type + (v_face ? 1 : 0);
      e.i = v_face ? 3 : 4;
      e.j = v_face ? 6 : 7;
      e.loss[0] = real(0.1);
      e.loss[1] = real(0.3);
      e.level = c.level;
      e.extra = real(400);
      const std::vector<cs::FcFaceItem<real>> items = {e};
      cs::fc_face_update<real>(s.fields(), s.g, items);
      EXPECT_NEAR(v_face ? s.flv[k] : s.flu[k], c.fl, 1e-6) << e.type;
      EXPECT_NEAR(v_face ? s.dmv[k] : s.dmu[k], c.cap_after, 1e-5) << e.type;
      EXPECT_NEAR(v_face ? s.frtv[k] : s.frtu[k], c.frt, 1e-6) << e.type;
      EXPECT_EQ(v_face ? s.flu[k] : s.flv[k], real(-7)) << e.type;
    }
  }
}

// Cell (4, 7) wet with a layer 0.5 thick at level 2 (2 - 0.5 = 1.5 on its side), faces at -0.5:
// east a wet cell 1.5 - 0.3; west a dry cell: this cell's level less its own 0.2; north a wet
// cell without a layer: 1.0 less this cell's 0.5; south a wet cell at 0: floored at 0.001.
TEST(FaceDepthLimits, EachFaceFromBothSides) {
  FcScene s;
  const std::size_t n = s.g.cells();
  std::vector<real> b(n, real(0));
  std::vector<std::int32_t> wet(n, F);
  std::fill(s.du.begin(), s.du.end(), real(-0.5));
  std::fill(s.dv.begin(), s.dv.end(), real(-0.5));
  auto cell = [&](int i, int j, bool w, real level, real thick) {
    wet[s.at(i, j)] = w ? T : F;
    s.h[s.at(i, j)] = level;
    b[s.at(i, j)] = thick;
  };
  cell(4, 7, true, real(2), real(0.5));
  cell(4, 8, true, real(1.5), real(0.3));
  cell(4, 6, false, real(9), real(0.2));
  cell(5, 7, true, real(1), real(0));
  cell(3, 7, true, real(0), real(0));
  cs::face_depth_limits<real>(b, wet, s.h, s.du, s.dv, s.dmu, s.dmv, s.g);
  EXPECT_NEAR(s.dmu[s.at(4, 7)], 0.85, 1e-5);
  EXPECT_NEAR(s.dmu[s.at(4, 6)], 1.15, 1e-5);
  EXPECT_NEAR(s.dmv[s.at(4, 7)], 0.5, 1e-5);
  EXPECT_NEAR(s.dmv[s.at(3, 7)], 0.001, 1e-6);
  EXPECT_EQ(s.dmu[s.at(5, 7)], real(-7));  // a cell without a layer sets nothing
}

}  // namespace
}  // namespace kivran::testing
