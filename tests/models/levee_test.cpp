// A pond behind a levee, through the console program on each scheme: the Z shapes and Z
// lines of levee.kgc (a thin levee line, a thick bank line, a region that does not merge, a
// merged mound, a gully line between two points) set every centre, face and corner of the
// elevation-point check layer to the level the geometry gives it, and every scheme keeps the
// levee's crest: 20 m3/s pours over it and the pond stands above it. On the classic scheme
// the crest is a weir: the head over it follows the weir coefficient 2.906667 of the
// sweeps and the face's weir factor, the global weir factor when it is given.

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
};
Pond pond_of(const ModelRun& r, const std::string& name) {
  const std::vector<std::vector<double>> rows = po_rows(r.lines(name + "_PO.csv"));
  Pond p;
  if (rows.size() < 8 || rows.back().size() < 6) {
    ADD_FAILURE() << name << ": no plot output";
    return p;
  }
  auto mean = [](const std::vector<double>& v) { return (v[1] + v[2] + v[3] + v[4]) / 4; };
  p.level = mean(rows.back());
  p.change = p.level - mean(rows[rows.size() - 7]);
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
    EXPECT_NEAR(pond.level, weir_pond(1), 0.02);    // 11.403 by hand
    EXPECT_NEAR(raised.level, weir_pond(2), 0.02);  // 11.510
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Levee,
                         ::testing::Values(LeveeCase{"levee", false, true}, LeveeCase{"levee_grid", false, false},
                                           LeveeCase{"levee_qt", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
