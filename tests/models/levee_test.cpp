// A pond behind a levee, through the console program on each scheme: the Z shapes and Z
// lines of levee.kgc (a thin levee line, a thick bank line, a region that does not merge, a
// merged mound, a gully line between two points) set every centre, face and corner of the
// elevation-point check layer to the level the geometry gives it, and every scheme keeps the
// levee's crest: 20 m3/s pours over it and the pond stands above it. On the classic scheme
// the crest is a weir: the head over it follows the weir coefficient 2.906667 of the
// sweeps and the face's weir factor, the global weir factor when it is given, and the pond
// comes up to the levee level, not rising onto it. On the grid solver the head is the one
// under which the crest's face, its level beyond held at the crest plus the second weir
// factor times the head, balances that drop against its advection and friction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The level the geometry gives a point of type C, U, V or H at (x, y).
double hand_level(char type, double x, double y) {
  if (y <= 5) return 13.0;  // the bank: every element of row 1's cells
  const bool face_or_corner = type == 'U' || type == 'H';
  if (x == 100 && face_or_corner) return 11.0;  // the levee's faces and corners
  const bool gully = std::fabs(y - 27.5) < 1e-9 && ((type == 'C' && x >= 107.5 && x <= 192.5) ||
                                                     (type == 'U' && x >= 110 && x <= 190));
  if (gully) return 8.8 - 0.0025 * (std::clamp(x, 110.0, 190.0) - 110);  // along the line, held at its ends
  if (x > 100) return 9.0;  // lowered, not merged with the ground
  if (x >= 15 && x <= 35 && y >= 15 && y <= 35)
    return 11.0 - std::max(std::fabs(x - 25), std::fabs(y - 25)) / 10;  // the mound's four triangles
  return 10.0;
}

// The pond's level under the sweeps' weir control for faces of weir factor w passing q m2/s: q =
// sqrt(2.906667 / w) E^1.5, E the upstream depth over the crest plus the approach velocity's
// head.
double weir_pond(double w) {
  const double q = 20.0 / 45.0, e = std::pow(q / std::sqrt(2.906667 / w), 2.0 / 3.0);
  double pond = 11 + e;
  for (int k = 0; k < 20; ++k) pond = 11 + e - std::pow(q / (pond - 10), 2) / (2 * 9.81);
  return pond;
}

struct Pond {
  double level = 0, change = 0;  // the mean of the four pond points at the end; its change over the last 6 min
  double levee = 0, approach = 0;  // the cells at the levee and 5 m before it, on the middle row
};
Pond pond_of(const ModelRun& r, const std::string& name) {
  const std::vector<std::vector<double>> rows = po_rows(r.lines(name + "_PO.csv"));
  Pond p;
  if (rows.size() < 8 || rows.back().size() < 7) {
    ADD_FAILURE() << name << ": no plot output";
    return p;
  }
  auto mean = [](const std::vector<double>& v) { return (v[1] + v[2] + v[3] + v[4]) / 4; };
  p.level = mean(rows.back());
  p.change = p.level - mean(rows[rows.size() - 7]);
  p.levee = rows.back()[5];
  p.approach = rows.back()[6];
  return p;
}

struct LeveeCase {
  const char* name;  // the control file's name
  bool quadtree;     // its layer holds no faces on the mesh's outer edge
  bool weir_formula;  // the head follows the weir formula by hand
};

class Levee : public ::testing::TestWithParam<LeveeCase> {};

TEST_P(Levee, EveryElevationPointTakesTheGeometrysLevelAndTheCrestHoldsThePond) {
  const LeveeCase& c = GetParam();
  const std::string name = c.name;
  const ModelRun r = run_model("levee", name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::string layer = "check/" + name + "_zpt_check";
  const std::vector<std::pair<double, double>> at = mif_points(r.lines(layer + ".mif"));
  const std::vector<std::string> mid = r.lines(layer + ".mid");
  ASSERT_EQ(at.size(), mid.size());
  // 41 x 11 corners, 41 x 10 U faces, 40 x 11 V faces, 400 centres; the mesh writes no face on
  // its outer edge.
  EXPECT_EQ(at.size(), c.quadtree ? 1601u : 1701u);
  int wrong = 0, bank = 0, levee = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    const std::vector<std::string> f = csv_cells(mid[k]);
    ASSERT_GE(f.size(), 4u) << mid[k];
    const char type = (c.quadtree ? f[1] : f[2]).at(0);
    const double z = std::stod(f[3]), want = hand_level(type, at[k].first, at[k].second);
    if (std::fabs(z - want) > 0.0011 && ++wrong <= 10)
      ADD_FAILURE() << type << " (" << at[k].first << ", " << at[k].second << ") " << z << " not " << want;
    bank += z == 13.0;
    levee += at[k].first == 100 && z == 11.0;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(bank, c.quadtree ? 201 : 243);
  EXPECT_EQ(levee, 18);  // 9 faces and 9 corners

  // The flow passes over the crest, the pond settled above it; twice the weir factor raises it.
  const Pond pond = pond_of(r, name);
  EXPECT_GT(pond.level, 11.25) << name;
  EXPECT_LT(std::fabs(pond.change), 0.005) << name;
  const ModelRun weir2 = run_model_in(r.dir, name + "_weir2.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(weir2));
  const Pond raised = pond_of(weir2, name + "_weir2");
  EXPECT_GT(raised.level - pond.level, 0.07) << name;
  if (c.weir_formula) {
    EXPECT_NEAR(pond.level, weir_pond(1), 0.004);    // 11.403 by hand
    EXPECT_NEAR(raised.level, weir_pond(2), 0.004);  // 11.510
    // The cell at the levee stands at the pond's level: the velocity's jump onto the crest is
    // no shear, and all that lifts the cell is the constant part of the eddy viscosity, 0.05
    // m2/s, between the approach's 0.31 m/s and the crest's 1.8 m/s: 0.05 x 1.5 / 5^2 x 5 /
    // 9.81 = 1.5 mm.
    for (const Pond& p : {pond, raised}) {
      EXPECT_GT(p.levee - p.approach, -0.001) << name;
      EXPECT_LT(p.levee - p.approach, 0.0025) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Levee,
                         ::testing::Values(LeveeCase{"levee", false, true}, LeveeCase{"levee_grid", false, false},
                                           LeveeCase{"levee_qt", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The classic crest under weir factors given face by face (wetting and drying without method B,
// no supercritical switching: each face keeps the factor the geometry gives it). The crest's
// faces alone set the pond: a factor of 2 on them holds it where 2 on every face does, and
// neither stands where the factor of 1 every face starts with holds it.
struct FaceWeirCase {
  const char* name;  // the control file's name
  double crest;      // the weir factor of the levee's crest faces
};

class ClassicFaceWeirs : public ::testing::TestWithParam<FaceWeirCase> {};

TEST_P(ClassicFaceWeirs, CrestFacesFactorSetsThePond) {
  const FaceWeirCase& c = GetParam();
  const std::string name = c.name;
  const ModelRun r = run_model("levee", name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const Pond p = pond_of(r, name);
  EXPECT_NEAR(p.level, weir_pond(c.crest), 0.004) << name;
  EXPECT_LT(std::fabs(p.change), 0.005) << name;
}

INSTANTIATE_TEST_SUITE_P(Faces, ClassicFaceWeirs,
                         ::testing::Values(FaceWeirCase{"levee_sc_off", 1},         // 11.403 by hand
                                           FaceWeirCase{"levee_sc_off_wrf2", 2},    // 11.510
                                           FaceWeirCase{"levee_sc_off_crest", 2}),  // 11.510
                         [](const auto& info) { return std::string(info.param.name); });

// The grid solver's crest without eddy viscosity. The weir limiting holds the level beyond the
// crest's face at the crest plus C2 times the head H over it (the first weir factor counts for
// nothing when the crest stands 1 m above the pond's bed: twice that over the pond's depth is
// above 1), so the face is driven by g (1 - C2) H / dx. Its flow passes at depth H (the head,
// the flux's depth limit), q = H u; steady, the drive balances the momentum carried from the
// approach at q / dL to the crest at q / H through the mean depth hM of the two cells, and the
// bed's friction at depth dL:
//   g (1 - C2) H = q^2 / hM (1 / H - 1 / dL) + g n^2 dx q^2 / (H^2 dL^(4/3)),
// dL = 1 + H the pond's depth at the levee, dR the depth beyond it, hM = (dL + dR) / 2, q =
// 20 / 45 m2/s, n = 0.03. With C2 = 0.78 the crest passes 1.6 times critical flow for its
// energy: its head is 0.30 m where critical flow over a crest would stand 0.40 m.
double crest_head(double c2, double beyond) {
  const double g = 9.81, n = 0.03, dx = 5, q = 20.0 / 45.0;
  double lo = 0.05, hi = 1.0;
  for (int k = 0; k < 60; ++k) {
    const double h = (lo + hi) / 2, dl = 1 + h, hm = (dl + beyond) / 2;
    const double drive = g * (1 - c2) * h - q * q / hm * (1 / h - 1 / dl) - g * n * n * dx * q * q / (h * h * std::pow(dl, 4.0 / 3));
    (drive > 0 ? hi : lo) = h;
  }
  return (lo + hi) / 2;
}

struct CrestCase {
  const char* name;  // the control file's name
  double c2;         // its second weir factor
};

class GridCrest : public ::testing::TestWithParam<CrestCase> {};

TEST_P(GridCrest, HeadIsTheOneTheWeirLimitingBalances) {
  const CrestCase& c = GetParam();
  const std::string name = c.name;
  const ModelRun r = run_model("levee", name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const AscGrid level = read_asc(r.file("grids/" + name + "_h_001_00.asc"));
  const AscGrid depth = read_asc(r.file("grids/" + name + "_d_001_00.asc"));
  ASSERT_EQ(level.cols, 40);
  // The nine cells along the levee (rows 2 to 10) and the nine beyond it, their means.
  double crest = 0, beyond = 0;
  for (int k = 1; k < 10; ++k) {
    crest += level.at(97.5, 5 * k + 2.5) / 9;
    beyond += depth.at(102.5, 5 * k + 2.5) / 9;
  }
  const double head = crest - 11, want = crest_head(c.c2, beyond);
  EXPECT_NEAR(head, want, 0.003) << name << ": beyond the levee " << beyond << " m deep";
}

INSTANTIATE_TEST_SUITE_P(WeirFactors, GridCrest,
                         ::testing::Values(CrestCase{"levee_grid_still", 0.78},   // 0.297 m by hand
                                           CrestCase{"levee_grid_still_c2", 0.9}),  // 0.404 m
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
