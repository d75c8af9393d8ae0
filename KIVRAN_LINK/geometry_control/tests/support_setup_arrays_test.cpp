// Set-up routines over the integer and real grids of a domain.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core_services_test.h"
#include "geometry_control/setup_arrays.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

struct Grid {
  Grid(int nx, int ny, std::int32_t v = 0)
      : data(static_cast<std::size_t>(nx * ny), v), view{data.data(), nx, ny} {}
  std::vector<std::int32_t> data;
  gc::IntGrid view;
};

std::string pad32(std::string s) {
  s.resize(32, ' ');
  return s;
}

struct Block {  // an inclusive rectangle of child cells
  int i1, i2, j1, j2;
};

struct OrtisCase {
  const char* name;
  double ratio;
  int offset_i, offset_j;
  gc::GridWindow parent, child;
  int child_nx, child_ny;
  std::vector<std::pair<int, int>> wet_parents;  // parent cells of value 1
  std::vector<Block> marked;
};

class OrtisTest : public CoreServicesTest, public ::testing::WithParamInterface<OrtisCase> {};

TEST_P(OrtisTest, MarksTheWholeBlockUnderEachOpenParentCell) {
  const OrtisCase& c = GetParam();
  Grid parent(9, 7), child(c.child_nx, c.child_ny, 7);
  for (auto [i, j] : c.wet_parents) parent.view(i, j) = 1;
  gc::OrtisNesting nest;
  nest.ratio = c.ratio;
  nest.offset_i = c.offset_i;
  nest.offset_j = c.offset_j;
  nest.parent = c.parent;
  nest.child = c.child;
  gc::kdsd_setup_ortis(nest, parent.view, child.view);
  for (int j = 1; j <= c.child_ny; ++j)
    for (int i = 1; i <= c.child_nx; ++i) {
      bool in = false;
      for (const Block& b : c.marked) in = in || (i >= b.i1 && i <= b.i2 && j >= b.j1 && j <= b.j2);
      EXPECT_EQ(child.view(i, j), in ? 1 : 0) << "child cell (" << i << ", " << j << ")";
    }
  EXPECT_EQ(out(), "kdsd_setup_ortis\nkdsd_setup_ortis\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, OrtisTest,
    ::testing::Values(
        // Parent cells 3..5 by 3..4 at ratio 2 cover child cells 5..10 by 5..8; a closed parent
        // cell (4, 3) leaves its 2 x 2 block clear.
        OrtisCase{"ratio2",
                  2.0,
                  0,
                  0,
                  {3, 5, 3, 4},
                  {5, 10, 5, 8},
                  12,
                  10,
                  {{4, 3}},
                  {{5, 6, 5, 8}, {9, 10, 5, 8}, {7, 8, 7, 8}}},
        // Ratio 4: the first child cell is 4 (I - 2) + 3 and each block is 4 x 4.
        OrtisCase{"ratio4", 4.0, 0, 0, {3, 4, 3, 3}, {7, 14, 7, 10}, 16, 12, {}, {{7, 14, 7, 10}}},
        // Ratio 3: the block of parent row 4 starts on the window's last row and is clipped
        // to the child grid (10 rows).
        OrtisCase{"ratio3_clipped", 3.0, 0, 0, {3, 4, 3, 3}, {6, 9, 6, 8}, 10, 9, {}, {{6, 10, 6, 8}}},
        // A block whose first cell is the window's upper bound is still marked whole.
        OrtisCase{"ratio2_upper_bound", 2.0, 0, 0, {3, 5, 3, 3}, {5, 9, 5, 6}, 11, 8, {}, {{5, 10, 5, 6}}},
        // An offset along i shifts the rows only; 1.5 rounds to 2; parent column 4 starts past the
        // child window.
        OrtisCase{"offset_i", 1.5, 1, 0, {4, 4, 3, 4}, {3, 8, 4, 6}, 9, 8, {}, {{5, 6, 5, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupArrays, CountActivePerRowWalksTheWindowOnly) {
  // 6 x 4 padded grid, window rows 2..5 and columns 2..3; row m = 3 has no positive cell.
  Grid g(6, 4), lists(6, 4, -5);
  g.view(2, 2) = 1;
  g.view(5, 2) = 3;
  g.view(1, 2) = 1;  // outside the window
  g.view(4, 3) = -1;
  g.view(3, 4) = 1;  // outside the window's columns
  std::vector<std::int32_t> counts(4, 9);
  gc::count_active_per_row(g.view, counts, lists.view, {2, 5, 2, 3});
  EXPECT_EQ(counts, (std::vector<std::int32_t>{9, 2, 0, 9}));
  EXPECT_EQ(lists.view(1, 2), 2);
  EXPECT_EQ(lists.view(2, 2), 5);
  EXPECT_EQ(lists.view(3, 2), -5);
  EXPECT_EQ(lists.view(1, 3), -5);  // an empty row keeps its list
}

TEST(SetupArrays, FlagsAndSignMasksFromCodes) {
  const std::vector<std::int32_t> codes{0, 1, 2, 3, -1, -7, 2, 0};
  std::vector<std::int32_t> flags{5, 5, 5, 5, 5, 5, 0, 1};
  gc::flags_from_codes(4, 2, flags.data(), codes.data());
  EXPECT_EQ(flags, (std::vector<std::int32_t>{0, 5, 1, 5, 5, 5, 1, 0}));
  std::vector<std::int32_t> sign(8, 0);
  gc::sign_mask_from_codes(2, 4, sign.data(), codes.data());
  EXPECT_EQ(sign, (std::vector<std::int32_t>{-1, 1, 1, 1, -1, -1, 1, -1}));
  gc::set_all_ones(4, 2, sign.data());
  EXPECT_EQ(sign, std::vector<std::int32_t>(8, 1));
}

TEST(SetupArrays, GatherByIjReadsColumnMajor) {
  // 3 x 2 grid: value = 10 i + j.
  const std::vector<double> grid{11, 21, 31, 12, 22, 32};
  const std::vector<std::int32_t> i{3, 1, 2}, j{1, 2, 2};
  std::vector<double> v(3, 0.0);
  gc::gather_by_ij(i, j, v, 3, grid.data(), 3);
  EXPECT_EQ(v, (std::vector<double>{31, 12, 22}));
}

TEST(SetupArrays, Code11NamesFollowTheCode11Entries) {
  const std::vector<std::string> levels{"Pit 1   ", std::string(40, 'L')}, flows{"Weir"};
  std::vector<std::string> names(5, "x");
  const std::vector<std::int32_t> types{11, 3, 11};
  EXPECT_EQ(gc::count_code11_entries(types, names, levels, flows), 5);
  EXPECT_EQ(names[1], "x");
  EXPECT_EQ(names[2], pad32("H_Pit 1"));
  EXPECT_EQ(names[3], "H_" + std::string(30, 'L'));
  EXPECT_EQ(names[4], pad32("Q_Weir"));
  std::vector<std::string> fresh;
  EXPECT_EQ(gc::count_code11_entries({}, fresh, {}, flows), 1);
  EXPECT_EQ(fresh[0], pad32("Q_Weir"));
}

}  // namespace
}  // namespace kivran::testing
