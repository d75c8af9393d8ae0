// A creek crossing a road on high ground, through the program, on the classic scheme and the
// grid solver, both precisions: the creek of one_d_culvert_road raised 10 m (its floodplain
// flat at 20 m) with a 2.4 x 1.2 m box culvert (inverts 18.0 and 17.4) and a 20 m WB weir
// over the road (crest 19.8 m) between the same two nodes, HX lines on both banks, fed
// 3 m3/s and then 12 m3/s. At 12 m3/s the creek above the road stands 4 to 10 mm over its
// banks and spills a thin sheet onto the floodplain, which runs back into the creek below
// the road. A level of 20 m in single precision holds no change under 1e-6 m, and the
// classic scheme's levels took the sheet's changes of a few of those a step as none: its
// faces carried the water on while its cells kept less of it, the floodplain lost a quarter
// of what it was given (11 m3 of 46), the creek gave it 40 % more through its banks and the
// sheet reached the creek below the road half an hour late.
//
// By hand: the floodplain holds what the creek gave it less what it took back (the 1D
// account's HX volumes against the 2D side's volume, within 1 %). The volumes of the last hour
// and the weir's flow at 3 h: the double-precision run's, the single-precision run within 5 %
// of them (the weir's within 0.5 %).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct CreekCase {
  const char* scheme;
  const char* floodplain_file;  // the 2D side's account, with its volume at each record
  double hx_out, hx_in;         // m3 over the last hour, of the double-precision run
};

class CreekRoadHigh : public ::testing::TestWithParam<CreekCase> {};

double sum_over(const std::map<std::string, std::vector<double>>& c, const std::string& column, double from) {
  double s = 0;
  const std::vector<double>& t = c.at("Time (h)");
  const std::vector<double>& v = c.at(column);
  for (std::size_t k = 0; k < t.size() && k < v.size(); ++k)
    if (t[k] > from + 1e-6) s += v[k];
  return s;
}

TEST_P(CreekRoadHigh, TheFloodplainHoldsWhatTheCreekGaveItInBothPrecisions) {
  const CreekCase& c = GetParam();
  const std::string name = c.scheme;
  const ModelRun r = run_model("creek_road_high", "model/" + name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const auto one_d = csv_columns(r.lines("model/results/" + name + "_MB1D.csv"));
  const auto two_d = csv_columns(r.lines("model/results/" + name + c.floodplain_file));
  for (const char* col : {"Time (h)", "HX2D V In", "HX2D V Out"}) ASSERT_EQ(one_d.count(col), 1u) << col;
  ASSERT_EQ(two_d.count("Total V"), 1u);
  const double given = sum_over(one_d, "HX2D V Out", 0), taken = sum_over(one_d, "HX2D V In", 0);
  ASSERT_GT(given, 30.0);
  EXPECT_NEAR(two_d.at("Total V").back(), given - taken, 0.01 * given);
  EXPECT_NEAR(sum_over(one_d, "HX2D V Out", 2.0), c.hx_out, 0.05 * c.hx_out);
  EXPECT_NEAR(sum_over(one_d, "HX2D V In", 2.0), c.hx_in, 0.05 * c.hx_in);
  const auto q = csv_columns(r.lines("model/results/plot/csv/" + name + "_1d_Q.csv"));
  const std::string weir = "Q W1 [" + name + "]";
  ASSERT_EQ(q.count(weir), 1u);
  EXPECT_NEAR(q.at(weir).back(), 3.322, 0.005 * 3.322);
}

INSTANTIATE_TEST_SUITE_P(Schemes, CreekRoadHigh,
                         ::testing::Values(CreekCase{"classic", "_MB2D.csv", 41.697, 0.842},
                                           CreekCase{"grid", "_MB_VELIX.csv", 42.422, 0.875}),
                         [](const auto& i) { return std::string(i.param.scheme); });

}  // namespace
}  // namespace kivran::testing
