// The creek of one_d_creek with a broad-crested weir (WB, 20 m wide, crest 8.5 m, coefficient
// C 0.6, exponent 1.5, submergence exponents 1.5 and 0.385) beside its box culvert (2.0 x
// 1.0 m, invert 8.0 m), both from node C1.2 to node C2.1, fed 6 m3/s and let go to a tail of
// 8.2 m. Once steady the weir passes what its formula gives at the heads it sees,
// Q = E1^1.5 (1 - (E2/E1)^1.5)^0.385 0.942809 C sqrt(g) b, the culvert the rest, and both
// precisions pass the same flows: the weir 4.42 m3/s at 0.28 m over its crest, the culvert
// 1.58 m3/s. The same with the floodplain on the grid solver, whose exchanges set the
// network's steps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

class WeirCulvert : public ::testing::TestWithParam<const char*> {};

TEST_P(WeirCulvert, AWeirBesideACulvertPassesItsFormulasFlowInBothPrecisions) {
  const std::string name = GetParam(), tag = " [" + name + "]";
  const ModelRun r = run_model("weir_culvert", "model/" + name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto h = csv_columns(r.lines("model/results/plot/csv/" + name + "_1d_H.csv"));
  const auto q = csv_columns(r.lines("model/results/plot/csv/" + name + "_1d_Q.csv"));
  for (const std::string c : {"H C1.2", "H C2.1"}) ASSERT_EQ(h.count(c + tag), 1u) << c;
  for (const std::string c : {"Q W1", "Q CUL1"}) ASSERT_EQ(q.count(c + tag), 1u) << c;
  ASSERT_EQ(q.count("Time (h)"), 1u);
  const std::vector<double>& t = q.at("Time (h)");
  int steady = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] < 0.5) continue;
    ++steady;
    const double h1 = h.at("H C1.2" + tag)[k] - 8.5, h2 = h.at("H C2.1" + tag)[k] - 8.5;
    ASSERT_GT(h1, 0.2) << t[k];
    const double s = std::pow(1 - std::pow(std::max(h2, 0.0) / h1, 1.5), 0.385);
    const double formula = std::pow(h1, 1.5) * s * 0.942809 * 0.6 * std::sqrt(9.81) * 20.0;
    const double weir = q.at("Q W1" + tag)[k], culvert = q.at("Q CUL1" + tag)[k];
    EXPECT_NEAR(weir, formula, 0.05 * formula) << t[k];
    EXPECT_NEAR(weir + culvert, 6.0, 0.01) << t[k];
    // The flows of the double-precision run: the single-precision run within 0.5 % of them.
    EXPECT_NEAR(weir, 4.423, 0.005 * 4.423) << t[k];
    EXPECT_NEAR(culvert, 1.577, 0.005 * 1.577) << t[k];
  }
  EXPECT_GT(steady, 25);
}

INSTANTIATE_TEST_SUITE_P(Schemes, WeirCulvert, ::testing::Values("parallel", "parallel_grid"));

}  // namespace
}  // namespace kivran::testing
