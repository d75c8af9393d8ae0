// The network's row of _SHmx.csv on the solvers that exchange with a library, through the
// program: the culvert floodplain of velix_culvert, whose culvert CUL1 carries the breach's
// 1 m3/s from the upper pond to the lower floodplain, on the grid solver (grid.kcf) and as a
// one-level quadtree model (qt_grid.kcf), neither with a plot-output line, a reporting
// location nor a route, so neither sends an evaluation group. The culvert's maxima are those
// of the same model with a QS line across the lower floodplain (qs_grid.kcf, qs_qt.kcf),
// whose groups the update follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

std::vector<std::string> culvert_row(const ModelRun& r, const std::string& name) {
  for (const std::string& line : r.lines("plot/csv/" + name + "_SHmx.csv")) {
    const std::vector<std::string> c = csv_cells(line);
    if (c.size() == 15 && c[1] == "CUL1") return c;
  }
  ADD_FAILURE() << r.text("plot/csv/" + name + "_SHmx.csv");
  return {};
}

// By hand the culvert's largest flow is the breach's 1 m3/s, all below its obvert, the level
// upstream in the pond above its 9.9 m bed and downstream above the 8.2 m start; each figure
// as the run with groups gives it.
TEST(NetworkStructureMaxima, TheNetworksRowIsFilledWithoutEvaluationGroups) {
  struct Case {
    const char* without;
    const char* with;
  };
  for (const Case& c : {Case{"grid", "qs_grid"}, Case{"qt_grid", "qs_qt"}}) {
    SCOPED_TRACE(c.without);
    const ModelRun a = run_model("velix_culvert", std::string(c.without) + ".kcf", "-b -nmb");
    ASSERT_EQ(a.status, 0) << a.console;
    const ModelRun b = run_model_in(a.dir, std::string(c.with) + ".kcf", "-b -nmb");
    ASSERT_EQ(b.status, 0) << b.console;
    const std::vector<std::string> ra = culvert_row(a, c.without), rb = culvert_row(b, c.with);
    ASSERT_EQ(ra.size(), 15u);
    ASSERT_EQ(rb.size(), 15u);
    EXPECT_NEAR(std::stod(ra[4]), 1.0, 0.02);   // Q Total
    EXPECT_NEAR(std::stod(ra[3]), 0.0, 1e-6);   // Q Above
    EXPECT_GT(std::stod(ra[11]), 9.9);          // h U/S
    EXPECT_GT(std::stod(ra[12]), 8.2);          // h D/S
    for (std::size_t f = 2; f < 15; ++f) {
      const double x = std::stod(ra[f]), y = std::stod(rb[f]);
      EXPECT_GT(x, -99999.0) << f;
      EXPECT_NEAR(x, y, 0.01 * std::max(1.0, std::abs(y))) << f << ": " << ra[f] << " | " << rb[f];
    }
  }
}

}  // namespace
}  // namespace kivran::testing
