// Polylines cut to the mesh extent (the rectangle 1000-1030 by 500-520 of the two-level
// mesh): counting then filling, as callers size their tables.

#include <gtest/gtest.h>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_polyline.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;
using Line = std::vector<std::pair<double, double>>;

struct SplitCase {
  const char* name;
  Line line;
  std::vector<Line> parts;
};

class QtPolylineSplit : public GisTest, public ::testing::WithParamInterface<SplitCase> {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
  }
};

// The first call has no output table and just returns the number of parts through n_parts; the
// second gets that number as its capacity and fills the parts.
TEST_P(QtPolylineSplit, CountThenFill) {
  const SplitCase& c = GetParam();
  std::vector<real> x, y;
  for (const auto& [px, py] : c.line) {
    x.push_back(static_cast<real>(px));
    y.push_back(static_cast<real>(py));
  }
  int n_parts = 0;
  cs::split_polyline_on_mesh(static_cast<int>(x.size()), x.data(), y.data(), n_parts, nullptr);
  EXPECT_EQ(n_parts, static_cast<int>(c.parts.size()));
  cs::QtPolylineParts out;
  // A line wholly outside gives zero parts, and the second call still gets a capacity of one.
  int capacity = std::max(n_parts, 1);
  cs::split_polyline_on_mesh(static_cast<int>(x.size()), x.data(), y.data(), capacity, &out);
  std::vector<Line> got;
  for (std::size_t p = 0; p < out.x.size(); ++p) {
    got.emplace_back();
    for (std::size_t k = 0; k < out.x[p].size(); ++k) got.back().emplace_back(out.x[p][k], out.y[p][k]);
  }
  // Exact comparison works because the cut segments are horizontal and meet x = 1000 or x = 1030
  // at whole coordinates.
  EXPECT_EQ(got, c.parts);
}

// A line is cut where it crosses the extent and starts a new part on coming back in:
// leaves_and_reenters drops both vertices at x = 1040 and yields two parts. Reaching x = 1030 and
// turning back does not split it, and a repeated vertex is kept once.
INSTANTIATE_TEST_SUITE_P(
    Table, QtPolylineSplit,
    ::testing::Values(
        SplitCase{"inside", {{1005, 510}, {1015, 512}, {1025, 505}}, {{{1005, 510}, {1015, 512}, {1025, 505}}}},
        SplitCase{"outside", {{900, 510}, {950, 512}}, {}},
        SplitCase{"leaves_and_reenters",
                  {{1005, 510}, {1040, 510}, {1040, 515}, {1025, 515}},
                  {{{1005, 510}, {1030, 510}}, {{1030, 515}, {1025, 515}}}},
        SplitCase{"enters_from_outside", {{990, 505}, {1010, 505}}, {{{1000, 505}, {1010, 505}}}},
        SplitCase{"touches_from_inside",
                  {{1005, 505}, {1030, 510}, {1010, 515}, {1040, 515}},
                  {{{1005, 505}, {1030, 510}, {1010, 515}, {1030, 515}}}},
        SplitCase{"repeated_vertex", {{1005, 510}, {1020, 510}, {1020, 510}, {1040, 510}},
                  {{{1005, 510}, {1020, 510}, {1030, 510}}}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
