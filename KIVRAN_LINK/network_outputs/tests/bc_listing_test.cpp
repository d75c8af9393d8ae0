// The 1D boundary listing of the .jof: both sections against a reviewed file, the check of a
// time axis that does not rise, and fixed inflows listed in blocks of 250.

#include <gtest/gtest.h>

#include "../../network_reader/tests/network_reader_test.h"
#include "boundary_database/bc_1d_tables.h"
#include "geometry_control/report_lines.h"
#include "golden.h"
#include "network_outputs/bc_listing.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
namespace bd = kivran::boundary_database;

// Boundary node numbers are 1-based positions in the list SetUp fills: 1 is Outlet, 2 Creek_Inflow
// and 3 Pipe_Top.
class BcListing : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    geometry_control::report_lines().reset();
    nr::Network1d& net = nr::network_1d();
    for (const char* id : {"Outlet", "Creek_Inflow", "Pipe_Top"}) {
      nr::Node1d n;
      n.id = id;
      n.x = 5.0;
      n.y = 6.0;
      net.nodes.push_back(n);
    }
  }
  // Appends one entry to t, numbered k from 1, while the vectors behind it count from 0. It leaves
  // the `used` counts alone, so a test must set those itself. y must not be longer than x, since
  // the room for points is taken from x alone.
  static void table(bd::Bc1dTable& t, int node, std::vector<real> x, std::vector<real> y, bool spline = false,
                    real start = real(0)) {
    const int k = t.entries() + 1;
    std::vector<std::int32_t> nodes = t.node, counts = t.n_points, splines = t.spline;
    std::vector<real> p1 = t.p1, xs = t.x, ys = t.y;
    // One point limit serves the whole table, so it may grow for a longer entry but must not
    // shrink: entries of 4 and then 3 points keep 4.
    const int points = std::max<int>(t.max_points, static_cast<int>(x.size()));
    t.size(k, points);
    for (int j = 1; j < k; ++j) {
      t.node[j - 1] = nodes[j - 1];
      t.n_points[j - 1] = counts[j - 1];
      t.spline[j - 1] = splines[j - 1];
      t.p1[j - 1] = p1[j - 1];
    }
    t.node[k - 1] = node;
    t.n_points[k - 1] = static_cast<std::int32_t>(x.size());
    // The spline flag is stored as -1 for true and 0 for false.
    t.spline[k - 1] = spline ? -1 : 0;
    t.p1[k - 1] = start;
    std::copy(x.begin(), x.end(), t.xs(k).begin());
    std::copy(y.begin(), y.end(), t.ys(k).begin());
  }
  // The unit is closed before the file is read back, so that the text returned is complete.
  std::string list(bd::Bc1dTables& bcs, bool& error) {
    int unit = 0;
    core::open_unit(unit, "O ", path("bc.jof"), 0);
    no::list_1d_boundaries(bcs, nr::network_1d(), "Creek model", unit, error);
    core::close_unit(unit);
    return read_text(path("bc.jof"));
  }
};

// A tidal head, a head hydrograph whose times go 0, 1, 1, 2, two fixed inflows and a spline
// hydrograph: one ERROR 1020 naming both times in 10-character fields.
TEST_F(BcListing, ListsBothSectionsAndChecksTheTimeAxis) {
  bd::Bc1dTables bcs;
  bcs.hs_node = {1};
  bcs.hs_p1 = {real(0.5)};
  bcs.hs_coef = {{real(1.25), real(0.8), real(12.42), real(0.2), real(6.21), real(30)}};
  bcs.used.hs = 1;
  // The third time equals the second, and equal times already fail the check; the step from 1 to 2
  // passes, which leaves a single message.
  table(bcs.ht, 1, {real(0), real(1), real(1), real(2)}, {real(1), real(1.5), real(2), real(1.75)});
  bcs.used.ht = 1;
  bcs.qs_node = {2, 3};
  bcs.qs_p1 = {real(0), real(1.5)};      // start-up periods
  bcs.qs_p2 = {real(12.5), real(0.75)};  // flows
  bcs.used.qs = 2;
  table(bcs.qt, 2, {real(0), real(0.5), real(3)}, {real(0), real(12345.6), real(40)}, true, real(0.25));
  bcs.used.qt = 1;
  bool error = false;
  list(bcs, error);
  expect_golden(path("bc.jof"), "bc_listing.jof");
  EXPECT_TRUE(error);
  const std::string needle =
      "     ERROR 1020 - Independent variable not ascending:      1.000 should be greater than      1.000 for "
      "boundary condition at node Outlet";
  const std::string text = out();
  const std::size_t first = text.find(needle);
  EXPECT_NE(first, std::string::npos) << text;
  // Searching again from one past the first match proves the message is not repeated.
  EXPECT_EQ(text.find(needle, first + 1), std::string::npos) << text;
}

// Without a results file nothing is written, but the tables are still checked.
TEST_F(BcListing, ChecksWithoutAResultsFile) {
  bd::Bc1dTables bcs;
  table(bcs.qh, 3, {real(2), real(1)}, {real(0), real(1)});
  bcs.used.qh = 1;
  bool error = false;
  // Unit 0 stands for no results file.
  no::list_1d_boundaries(bcs, nr::network_1d(), "", 0, error);
  EXPECT_TRUE(error);
  // The two times differ here, so the order shows: the later entry's time, 1, is named first and
  // the one before it, 2, second.
  EXPECT_NE(out().find("     1.000 should be greater than      2.000"), std::string::npos) << out();
}

TEST_F(BcListing, ThreeHundredInflowsInTwoBlocks) {
  bd::Bc1dTables bcs;
  bcs.qs_node.assign(300, 2);
  bcs.qs_p1.assign(300, real(0));
  bcs.qs_p2.assign(300, real(1));
  bcs.used.qs = 300;
  bool error = false;
  const std::string text = list(bcs, error);
  EXPECT_FALSE(error);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<std::size_t> titles;
  // Each block repeats the title, so the titles count the blocks and their positions anchor the
  // row checks below.
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == "     INFLOW BOUNDARY CONDITIONS") titles.push_back(k);
  // Must stop the test on failure, as titles[0] and titles[1] are indexed next.
  ASSERT_EQ(titles.size(), 2u) << text;
  const std::string& first = lines[titles[0] + 1];
  const std::string& second = lines[titles[1] + 1];
  // A 14-character label and then 14 characters per inflow: 14 + 250 * 14 = 3514, and 714 for the
  // 50 left over.
  EXPECT_EQ(first.size(), 14u + 250u * 14u);
  EXPECT_EQ(second.size(), 14u + 50u * 14u);
  EXPECT_EQ(first.substr(14, 14), "             1");
  // Column n starts at 14 + (n - 1) * 14, so number 99 starts at 1386 and number 100 at 1400.
  EXPECT_EQ(first.substr(14 + 98 * 14, 14), "            99");
  EXPECT_EQ(first.substr(14 + 99 * 14, 14), "            **");  // three digits in two
  EXPECT_EQ(lines[titles[1] + 2].substr(0, 28), "     NODES    Creek_Inflow  ");
  // The row below the node names has columns of 10, not 14: 14 + 50 * 10 = 514.
  EXPECT_EQ(lines[titles[1] + 3].size(), 14u + 50u * 10u);
}

}  // namespace
}  // namespace kivran::testing
