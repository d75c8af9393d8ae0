// Point and ID lookups and the boundary-line cell offsets and face marks.

#include "gis_objects/lookup_routines.h"

#include "read_test_support.h"

namespace kivran::testing {
namespace {

using go::kBcFaceMark;

// A point matches only when it is closer than 0.001: 0.0005 is found, 0.001 is not. The index
// counts from 1, and a miss sets it to -1 and the value to 99999. The table holds 2 values for
// each point and the first is returned, 7 for point 1 and 8 for point 2.
TEST_F(ReaderTest, MatchPointIsStrictAndFollowsTheFirstMatchingPair) {
  const std::vector<double> lx{0.0, 100.0}, ly{0.0, 50.0}, table{7.0, 1.0, 8.0, 2.0};
  const std::vector<int> flags{0, 1};
  int index = 0;
  double value = 0;
  EXPECT_TRUE(go::match_point_in_list(0.0005, 0, index, lx, ly, {}, {}, table, 2, value, flags, false));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(value, 7.0);
  EXPECT_FALSE(go::match_point_in_list(0.001, 0, index, lx, ly, {}, {}, table, 2, value, flags, false));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(value, 99999.0);
  // The pair moves (5, 5) onto the second point; its flag then refuses it when checked.
  const std::vector<double> px{5.0, 100.0}, py{5.0, 50.0};
  EXPECT_TRUE(go::match_point_in_list(5, 5, index, lx, ly, px, py, table, 2, value, flags, false));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(value, 8.0);
  EXPECT_FALSE(go::match_point_in_list(5, 5, index, lx, ly, px, py, table, 2, value, flags, true));
  EXPECT_EQ(index, -1);
}

// Positions count from 1, and the number 12 finds the padded entry at 2. find_name_index answers a
// miss or an empty list with -1, while find_node_or_channel, which also sees past case and quotes,
// ends the run.
TEST_F(ReaderTest, NameLookups) {
  const std::vector<std::string> list{"Node_A", "  12  ", "\"ch 3\""};
  EXPECT_EQ(go::find_name_index(12, list), 2);
  EXPECT_EQ(go::find_name_index(12, std::span<const std::string>()), -1);
  EXPECT_EQ(go::find_name_index(13, list), -1);
  EXPECT_EQ(go::find_node_or_channel(list, "CH 3"), 3);
  const std::string text = fatal([&] { go::find_node_or_channel(list, "Pit_9   "); });
  EXPECT_NE(text.find("ERROR 1335 - Couldn't find node or channel Pit_9\n"), std::string::npos);
  EXPECT_NE(text.find("Trying to allocate node or channel to a boundary condition or structure."), std::string::npos);
}

TEST_F(ReaderTest, ErrorExitWritesTheMessageAndEnds) {
  EXPECT_NE(fatal([] { go::gis_error_exit("ERROR 2041 - Too many HT tables.   "); })
                .find("ERROR 2041 - Too many HT tables.\n"),
            std::string::npos);
}

class BcLine : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    go::domain_2d().set_grid(0, 0, 0, 10, 12, 12);
    const std::size_t n = static_cast<std::size_t>(go::domain_2d().nx * go::domain_2d().ny);
    for (auto* v : {&a_, &b_, &c_, &d_}) v->assign(n, 0.5);  // 0.5: not written
    // The grids hold raw pointers into the four vectors, so these must keep their storage: a test
    // may refill them with assign at the same size but must not grow them.
    grids_ = go::BcLineGrids{a_.data(), b_.data(), c_.data(), d_.data()};
  }
  // The arrays have a border cell before index 0 in both directions, so (0, 0) is stored at 1 +
  // nx.
  double& cell(std::vector<double>& g, int i, int j) {
    return g[static_cast<std::size_t>(i + 1 + (j + 1) * go::domain_2d().nx)];
  }
  // Undoes the shift made in cell(). Scanning k upwards lists the cells by j and then by i, and
  // expected lists must follow that order.
  std::vector<std::pair<int, int>> marked(const std::vector<double>& g) const {
    std::vector<std::pair<int, int>> out;
    const int nx = go::domain_2d().nx;
    for (std::size_t k = 0; k < g.size(); ++k)
      if (g[k] == kBcFaceMark) out.emplace_back(static_cast<int>(k) % nx - 1, static_cast<int>(k) / nx - 1);
    return out;  // unpadded (i, j)
  }
  void run(int i1, int j1, int i2, int j2, int r, bool integer_line, double x1 = 0, double y1 = 0,
           double x2 = 0, double y2 = 0) {
    go::bc_line_cells(grids_, i1, j1, i2, j2, r, integer_line, x1, y1, x2, y2, false, {}, {});
  }
  std::vector<double> a_, b_, c_, d_;
  go::BcLineGrids grids_;
};

// The line from (3, 3) to (7, 5) rises 0.5 a step. At i = 4 it lies at 3.5 while the walk is at 4,
// so a_ holds -0.5; along j = 4 it lies at i = 5, one further on, so b_ holds 1. Cells on the line
// get 0 in both.
TEST_F(BcLine, IntegerLineOffsetsAndRunFaces) {
  run(3, 3, 7, 5, 2, true);
  const Cells walk{{3, 3}, {4, 4}, {5, 4}, {6, 5}, {7, 5}};
  const double a[] = {0, -0.5, 0, -0.5, 0}, b[] = {0, 1, 0, 1, 0};
  for (std::size_t k = 0; k < walk.size(); ++k) {
    EXPECT_DOUBLE_EQ(cell(a_, walk[k].first, walk[k].second), a[k]) << k;
    EXPECT_DOUBLE_EQ(cell(b_, walk[k].first, walk[k].second), b[k]) << k;
  }
  // Runs (4..5, 4) and (6..7, 5): faces before and after each; the single cell (3, 3) none.
  EXPECT_EQ(marked(d_), (Cells{{3, 4}, {5, 4}, {5, 5}, {7, 5}}));
  EXPECT_TRUE(marked(c_).empty());
  // Without this refill the marks of the first run would still be found after the second, which
  // must add none.
  d_.assign(d_.size(), 0.5);
  run(3, 3, 7, 5, 3, true);
  EXPECT_TRUE(marked(d_).empty());
}

TEST_F(BcLine, StraightWalksWriteNoOffsetsAndMarkTheirEnds) {
  run(3, 3, 3, 8, 2, true);
  run(2, 2, 6, 6, 2, true);  // diagonal: no offsets, no faces
  EXPECT_EQ(std::count(a_.begin(), a_.end(), 0.5), static_cast<long>(a_.size()));
  EXPECT_EQ(marked(c_), (Cells{{3, 2}, {3, 8}}));
  EXPECT_TRUE(marked(d_).empty());
}

TEST_F(BcLine, GeometricOffsetsOfASegment) {
  // The ends differ by 22 and 43. Ten units along the longer span move 10 * 22 / 43 = 5.116 along
  // the shorter, 4.884 short of the next cell centre, or -0.488 cells. Ten along the shorter move
  // 19.545 along the longer, 9.545 past it, or 0.955 cells.
  run(3, 3, 7, 5, 0, false, 25, 25, 47, 68);
  EXPECT_NEAR(cell(a_, 3, 3), 0.0, 1e-6);
  EXPECT_NEAR(cell(a_, 4, 4), -0.488, 5e-4);
  EXPECT_NEAR(cell(b_, 4, 4), 0.955, 5e-4);
  go::object_read_settings().oblique_boundary_pre2005 = true;
  // Refilled so that 0.5 at (4, 4) can only mean that the second run, with the setting on, did not
  // write that cell.
  a_.assign(a_.size(), 0.5);
  run(3, 3, 7, 5, 0, false, 25, 25, 47, 68);
  EXPECT_EQ(cell(a_, 4, 4), 0.5);
}

}  // namespace
}  // namespace kivran::testing
