// Special channel kinds, the reordering step, item exchanges and id lists.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "structure_test.h"
#include "kivran/real.h"
#include "structure_hydraulics/network_bookkeeping.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
using Bookkeeping = StructureTest;

// Checks the small integer tables that a channel network is kept in, with inputs short enough to
// work out by hand. Each test passes its own vectors to free functions, which write their results
// into those vectors, and compares them afterwards. Channels, items, nodes and list positions
// count from 1, so channel 4 stands at index 3 of a result.
TEST_F(Bookkeeping, SpecialChannelKinds) {
  const std::vector<std::string> ids{"BR1", "W31", "W21", "CUL", "VG"};
  const std::vector<std::int32_t> kinds{22, 31, 21, 30, 0};
  const std::vector<std::string> types{"BB", "W", "WX", "R", "S"};
  const std::vector<std::uint8_t> vg{0, 0, 0, 0, 1};
  const std::vector<real> xy(5, real(10));
  // The result holds a channel's position in its list. The 0 names no channel but still takes up a
  // position, so channel 2 gets 2; channel 3 is refused and keeps its -7.
  const std::vector<std::int32_t> bridge{1}, weir{0, 2, 3}, varg{5}, culvert{4, 5};
  std::vector<std::int32_t> result(5, -7);
  bool error = false;
  sh::find_channel_of_kind(result, {ids, kinds, types, vg, xy, xy}, {bridge, weir, varg, culvert}, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(result, (std::vector<std::int32_t>{1, 2, -7, 1, 1}));  // the culvert list does not take VG
  EXPECT_NE(out().find("ERROR 1021 - Channel W21 is not a weir (WX)"), std::string::npos) << out();
  EXPECT_NE(out().find("ERROR 1021 - Channel VG is not a culvert (S)"), std::string::npos);
  // A channel passing two lists keeps the later position; empty lists write nothing.
  std::vector<std::int32_t> r2(5, 0);
  const std::vector<std::int32_t> br2{4, 1}, cu2{4};
  error = false;
  const std::size_t before = out().size();
  std::vector<std::int32_t> k2 = kinds;
  // Kind 1 lets CUL pass the bridge list, where it stands first; BR1 comes second and gets 2.
  k2[3] = 1;
  sh::find_channel_of_kind(r2, {ids, k2, types, vg, xy, xy}, {br2, {}, {}, {}}, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(r2[3], 1);
  EXPECT_EQ(r2[0], 2);
  EXPECT_EQ(out().size(), before);
}

TEST_F(Bookkeeping, ReorderingStep) {
  // Items 1..4, two connections each: item 2 reaches 4, item 3 reaches 3, item 4 reaches 4.
  const std::vector<std::int32_t> conn{1, 2, 4, 1, 3, 2, 0, 0};
  std::vector<std::int32_t> reach(4), band(4);
  std::int32_t start = 1, cand = -1;
  sh::init_order_index(reach, band, conn, start, cand, 2, 4);
  EXPECT_EQ(reach, (std::vector<std::int32_t>{2, 4, 3, 4}));
  EXPECT_EQ(band, (std::vector<std::int32_t>{1, 2, 0, 0}));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(cand, 3);
  // Here items connect to themselves or to 0, so none reaches beyond itself and start stays put.
  const std::vector<std::int32_t> ordered{1, 0, 2, 0, 3, 0, 4, 0};
  start = 1;
  sh::init_order_index(reach, band, ordered, start, cand, 2, 4);
  EXPECT_EQ(cand, 0);
  EXPECT_EQ(start, 1);
}

TEST_F(Bookkeeping, SwapModes) {
  std::vector<std::int32_t> a{1, 2, 3, 4, 5, 6};  // three items of two
  std::vector<real> b{1, 2, 3, 1, 2, 3};          // two items of three
  sh::swap_table_entries_real(1, 3, a, b, 3, 2, 0);
  EXPECT_EQ(a, (std::vector<std::int32_t>{5, 6, 3, 4, 1, 2}));
  // Modes 2 and 3 exchange columns within both rows of b, so 1 2 3 becomes 2 1 3 twice.
  sh::swap_table_entries_real(1, 2, a, b, 3, 2, 2);
  EXPECT_EQ(b, (std::vector<real>{2, 1, 3, 2, 1, 3}));
  sh::swap_table_entries_real(2, 2, a, b, 3, 2, 2);
  EXPECT_EQ(b, (std::vector<real>{2, 1, 3, 2, 1, 3}));
  sh::swap_table_entries_real(1, 3, a, b, 3, 2, 3);
  EXPECT_EQ(b, (std::vector<real>{3, 1, 2, 3, 1, 2}));
  std::vector<std::int32_t> bi{1, 2, 3, 4};
  // Mode 1 exchanges whole rows of the second table instead.
  sh::swap_table_entries_int(1, 2, a, bi, 2, 2, 1);
  EXPECT_EQ(bi, (std::vector<std::int32_t>{3, 4, 1, 2}));
  std::vector<std::string> t{"AA", "BB", "CC", "DD"};
  sh::swap_rows_text2(1, 2, t, 2);
  EXPECT_EQ(t, (std::vector<std::string>{"CC", "DD", "AA", "BB"}));
}

TEST_F(Bookkeeping, IdListsAndNodeValues) {
  std::vector<std::int32_t> pos(3);
  std::int32_t count = -1;
  const std::vector<std::int32_t> a{7, 8, 9}, b{9, 7, 9};
  // The first match counts: 9 stands at positions 1 and 3 of b and gives 1.
  sh::match_id_list(a, 3, pos, count, b, 3);
  EXPECT_EQ(pos, (std::vector<std::int32_t>{2, -1, 1}));
  EXPECT_EQ(count, 2);
  sh::match_id_list(a, 3, pos, count, {}, 0);
  EXPECT_EQ(pos, (std::vector<std::int32_t>{-1, -1, -1}));
  EXPECT_EQ(count, 0);
  // Nodes 1 and 2 (the pair names 0 and 2): ids at 1..2 and 5..6, values at 3..4 and 7..8.
  std::vector<std::int32_t> table{5, 6, 0, 0, 6, 6, 0, 0};
  const std::vector<std::int32_t> id_start{1, 5}, id_len{2, 2}, val_start{3, 7};
  const std::array<std::int32_t, 2> pair{0, 2};
  // The 0 in the pair names no node. Node 2 holds id 6 twice, so both its values become 42; node 1
  // also holds a 6 but is not in the pair, and its value stays 0.
  sh::set_values_for_id(6, 42, pair, {table, id_start, id_len, val_start});
  EXPECT_EQ(table, (std::vector<std::int32_t>{5, 6, 0, 0, 6, 6, 42, 42}));
}

}  // namespace
}  // namespace kivran::testing
