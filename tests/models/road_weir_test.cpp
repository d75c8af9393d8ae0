// A creek crossing its floodplain under a road, on the classic scheme through the program of
// each precision: four open channels (XZ sections, beds 19.6, 19.4, 18.9 and 18.7 m) from x 0
// to 300, a 2.4 x 1.2 m box culvert under the road at x 145 to 160 (inverts 19.3 and 19.0,
// 20 m long) and beside it a 20 m WB weir over the road's crest at 21.2 m. The floodplain
// (5 m cells, falling from 21.45 to 20.7 m along the creek) takes and gives water through HX
// lines along both banks and passes the road beside the creek, whose crest cells over the
// weir stand at 21.6. 3 m3/s for two hours then 12 m3/s (1D QT); a normal-depth rating at
// the outlet (1D HQ); 4 h.
//
// By hand, the weir runs free while the creek below the road stands under its crest, however
// fast it runs there: Q = 0.942809 C sqrt(g) B E1^1.5 with C 0.577, B 20 m and E1 the head
// over the crest plus the velocity head of the channel that brings the water (C2). Both
// precisions take that state from the first overtopping on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr double kCrest = 21.2, kG = 9.81;

double free_weir(double level, double approach_velocity) {
  const double e1 = level - kCrest + approach_velocity * approach_velocity / (2 * kG);
  return level > kCrest ? 0.942809 * 0.577 * std::sqrt(kG) * 20.0 * std::pow(e1, 1.5) : 0.0;
}

// The weir's minute record: its flow, the hand figure at its heads and the tailwater.
struct WeirRecord {
  std::vector<double> t, weir, hand, tail;
};

WeirRecord weir_record(const ModelRun& r) {
  const auto h = csv_columns(r.lines("model/results/plot/csv/road_1d_H.csv"));
  const auto q = csv_columns(r.lines("model/results/plot/csv/road_1d_Q.csv"));
  const auto v = csv_columns(r.lines("model/results/plot/csv/road_1d_V.csv"));
  WeirRecord w;
  if (!h.count("H C2.2 [road]") || !h.count("H C3.1 [road]") || !q.count("Q W1 [road]") || !v.count("V C2 [road]"))
    return w;
  w.t = h.at("Time (h)");
  w.weir = q.at("Q W1 [road]");
  w.tail = h.at("H C3.1 [road]");
  for (std::size_t k = 0; k < w.t.size(); ++k) w.hand.push_back(free_weir(h.at("H C2.2 [road]")[k], v.at("V C2 [road]")[k]));
  return w;
}

std::size_t first_overtopping(const WeirRecord& w) {
  for (std::size_t k = 0; k < w.weir.size(); ++k)
    if (w.weir[k] > 0.0) return k;
  return w.weir.size();
}

// The console program of the other precision, beside this one's.
std::string other_program() {
  std::string p = KIVRAN_PROGRAM;
  const std::string own = std::string("_i") + kModelPrecision + "_", other = kModelPrecision[0] == 'D' ? "_iSP_" : "_iDP_";
  const std::size_t at = p.rfind(own);
  if (at != std::string::npos) p.replace(at, own.size(), other);
  return p;
}

TEST(RoadWeir, TheWeirRunsFreeAtItsHeadsAndBothPrecisionsTakeTheSameState) {
  const ModelRun r = run_model("road_weir", "model/road.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const WeirRecord w = weir_record(r);
  ASSERT_EQ(w.t.size(), 241u);  // every minute of four hours
  const std::size_t first = first_overtopping(w);
  ASSERT_LT(first, w.t.size());
  // The flood reaches the crest after it starts at 2 h; the creek stands under the crest
  // until then.
  EXPECT_GT(w.t[first], 2.1);
  EXPECT_LT(w.t[first], 2.3);
  for (std::size_t k = 0; k < first; ++k) EXPECT_EQ(w.weir[k], 0.0) << w.t[k];
  // From the first overtopping to the end: the tailwater 1.2 m below the crest, the weir on
  // its free formula (before, the velocity head of the culvert's outflow below the road read
  // as a drowned crest and held the weir at 0.32 of it).
  for (std::size_t k = first; k < w.t.size(); ++k) {
    EXPECT_LT(w.tail[k], kCrest - 1.0) << w.t[k];
    EXPECT_NEAR(w.weir[k], w.hand[k], 0.02 * w.hand[k] + 0.003) << w.t[k];
  }
  // Steady from 3 h: 21.257 m upstream, 0.615 m/s in C2: E1 = 0.0767 m, 0.724 m3/s.
  EXPECT_NEAR(w.weir.back(), 0.724, 0.01);

  // The other precision's program on the same model: the same first overtopping and the
  // weir within 5 % of this one's from then to the end.
  const std::string other = other_program();
  if (!fs::exists(other)) GTEST_SKIP() << other << " not built";
  const fs::path dir = scratch_dir() / "other_precision";
  fs::copy(data_dir() / "road_weir", dir, fs::copy_options::recursive);
  const ModelRun o = run_model_in(dir, "model/road.kcf", "-b -nmb", "", other);
  ASSERT_TRUE(finished_clean(o));
  const WeirRecord wo = weir_record(o);
  ASSERT_EQ(wo.t.size(), w.t.size());
  EXPECT_EQ(first_overtopping(wo), first);
  for (std::size_t k = first; k < w.t.size(); ++k)
    EXPECT_NEAR(wo.weir[k], w.weir[k], 0.05 * std::max(w.weir[k], 0.05)) << w.t[k];
}

}  // namespace
}  // namespace kivran::testing
