// A channel 100 m long and 10 m wide of 2 m cells, its bed at 10 m, Manning's n 0.020, with a
// sill across it from x 50 to 52 m whose cells stand at 10.5 m (its Z shape starts 1 cm past
// the face at x = 50 m, so that the face keeps the bed's level, while the face at 52 m on the
// shape's far side is raised with the cells); 2 m3/s come in at the head and the foot is
// held at 10.05 m, below the sill, so the flow leaves the sill at its critical depth. After
// an hour the pond before the sill is steady.
//
// By hand: q = 0.2 m2/s over the sill; its critical depth (q^2 / g)^(1/3) = 0.1598 m and
// critical energy 1.5 times that, 0.2398 m, put the energy over the sill at 10.7398 m, and
// the pond, which loses next to nothing on its 50 m, stands where its depth d and its
// speed's head q^2 / (2 g d^2) make that energy over its 10 m bed: 10.7359 m.
//
// The classic scheme stands within a centimetre of it. The grid solver and the quadtree
// stand lower, the energy of critical flow over the sill made at the face at its foot, by
// two of their face terms as they are laid down. The face at x = 50 m keeps its own
// elevation, the bed's 10 m, so the whole depth of the pond passes it as a flow area, not
// the depth over the sill. And a face's momentum flux, the difference of the flows of
// momentum into and out of its control volume, is taken per unit of the mean of its two
// cells' depths (0.66 and 0.16 m here), well above the depth that carries the flow over the
// step, so the flow is brought up to the sill's speed on less head than it needs. With the face at the foot
// raised to the sill's 10.5 m (the second pair of models) the pond stands higher, though
// still short of the hand figure: the rest is the momentum term's mean depth.
//
// Every gauge is read each second of the last half hour. On the classic scheme, at the
// default 0.05 m2/s for the constant part of the eddy viscosity, a seiche across the channel
// (7.6 s; the banks near the head swinging 0.18 m either way, the pond's gauge on the middle
// row 1.2 cm at twice the rate), started by the dry start's uneven wetting, grows and never
// dies down, and records every 5 min caught it at one phase, or drifting slowly through its
// phases as a swing of an hour. The classic model takes 0.1 m2/s, under which it dies out
// (slowly: by a tenth in 12 min; 0.2 m2/s damps it within 20 min but lowers the pond 6 mm).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kG = 9.81, kQ = 0.2;

// The pond's level that carries the sill's critical energy, by hand.
double hand_pond_level() {
  const double yc = std::cbrt(kQ * kQ / kG), energy = 10.5 + 1.5 * yc - 10.0;
  double d = energy;
  for (int k = 0; k < 50; ++k) d = energy - kQ * kQ / (2 * kG * d * d);
  return 10.0 + d;
}

struct SillCase {
  const char* kcf;
  double pond;    // the pond's steady level as the scheme lays it down, m
  double crest;   // the sill cell's level, m; 0 where it is not pinned
};

class CrestPond : public ::testing::TestWithParam<SillCase> {};

TEST_P(CrestPond, ThePondStandsWhereTheFaceAtTheSillsFootPutsIt) {
  const SillCase& c = GetParam();
  const double hand = hand_pond_level();
  ASSERT_NEAR(hand, 10.7359, 0.0001);
  const ModelRun r = run_model("crest_pond", c.kcf, "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::string name = std::string(c.kcf).substr(0, std::string(c.kcf).find('.'));
  // Steady: every record of the last half hour, one a second, within 2 mm of its gauge's mean
  // (a swing between records every 5 min would pass unseen).
  const std::vector<std::vector<double>> po = po_rows(r.lines(name + "_PO.csv"));
  ASSERT_GE(po.size(), 3600u);
  ASSERT_GE(po.back().size(), 3u);
  const char* gauge[] = {"", "pond", "crest"};
  double mean[3] = {0, 0, 0};
  int n = 0;
  for (const std::vector<double>& row : po)
    if (row[0] >= 0.5 - 1e-6) {
      for (int g = 1; g <= 2; ++g) mean[g] += row.at(g);
      ++n;
    }
  ASSERT_GE(n, 1800);
  for (int g = 1; g <= 2; ++g) {
    mean[g] /= n;
    double worst = 0, at = 0;
    for (const std::vector<double>& row : po)
      if (row[0] >= 0.5 - 1e-6 && std::fabs(row[g] - mean[g]) > worst) worst = std::fabs(row[g] - mean[g]), at = row[0];
    EXPECT_LE(worst, 0.002) << gauge[g] << " at " << at << " h, about " << mean[g];
  }
  const double pond = mean[1], crest = mean[2];
  EXPECT_NEAR(pond, c.pond, 0.003) << "hand figure " << hand;
  if (c.crest > 0) EXPECT_NEAR(crest, c.crest, 0.003);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, CrestPond,
    ::testing::Values(
        // The classic scheme: 5.5 mm under the hand figure.
        SillCase{"classic.kcf", 10.7304, 0},
        // The grid solver: 7.6 cm under it, the sill's cell at its critical depth (10.5 m and
        // 0.160 m), so that it holds 0.08 m more energy than the pond.
        SillCase{"grid.kcf", 10.6600, 10.6608},
        // The quadtree: 10.5 cm under it, the sill's cell below its critical depth.
        SillCase{"qt.kcf", 10.6305, 10.6309},
        // The face at the sill's foot at 10.5 m: 2.1 cm and 1.2 cm higher.
        SillCase{"grid_foot.kcf", 10.6805, 0}, SillCase{"qt_foot.kcf", 10.6427, 0}),
    [](const ::testing::TestParamInfo<SillCase>& i) {
      const std::string k = i.param.kcf;
      return k.substr(0, k.find('.'));
    });

}  // namespace
}  // namespace kivran::testing
