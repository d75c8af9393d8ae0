// The .jof report tables: page and block layout, number formats, headings.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "core/units.h"
#include "core_services_test.h"
#include "golden.h"
#include "network_outputs/jof_tables.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

struct DecimalsCase {
  double x;
  std::int32_t d;
};
class DecimalsForValue : public ::testing::TestWithParam<DecimalsCase> {};
TEST_P(DecimalsForValue, ByMagnitude) { EXPECT_EQ(no::decimals_for_value(real(GetParam().x)), GetParam().d); }
INSTANTIATE_TEST_SUITE_P(Values, DecimalsForValue,
                         ::testing::Values(DecimalsCase{10000, 0}, DecimalsCase{1234.5, 1}, DecimalsCase{100, 2},
                                           DecimalsCase{10, 3}, DecimalsCase{9.99, 4}, DecimalsCase{1, 4},
                                           DecimalsCase{0.4, 5}, DecimalsCase{-50, 5}, DecimalsCase{NAN, 5}));

// n items, 2 records; values v(i, item) = item + 0.5 i (or `scale` times that).
struct Table {
  std::vector<real> values, times{real(-90), real(3600)};
  std::string status;
  std::vector<std::string> ids, types, node_ids{"A", "B"};
  std::vector<std::int32_t> order, rows, us, ds;
  no::ReportChannels channels;
  Table(std::int32_t n, double scale = 1) {
    for (std::int32_t i = 1; i <= 2; ++i)
      for (std::int32_t k = 1; k <= n; ++k) values.push_back(real(scale * (k + 0.5 * i)));
    status.assign(values.size() * 2, ' ');
    for (std::size_t k = 0; k < values.size(); ++k) status[2 * k + 1] = 'C';
    for (std::int32_t k = 1; k <= n; ++k) ids.push_back("C" + std::to_string(k));
    order.resize(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    rows = order;
    types.assign(static_cast<std::size_t>(n), "R");
    us.assign(static_cast<std::size_t>(n), 1);
    ds.assign(static_cast<std::size_t>(n), 2);
    channels = {types, node_ids, us, ds};
  }
  no::ReportTable table(std::string_view title, bool with_channels) const {
    const auto n = static_cast<std::int32_t>(ids.size());
    return {title, values, times, status, n, n, 2, ids, order, rows, with_channels ? &channels : nullptr};
  }
};

class JofTables : public CoreServicesTest {
 protected:
  std::vector<std::string> write(const no::ReportTable& t, const std::string& name = "t.jof") {
    int unit = 0;
    core::open_unit(unit, "O ", path(name), 0);
    no::write_1d_report_table(unit, t);
    core::close_unit(unit);
    return read_lines(path(name));
  }
};

// Three channels: one page of one block; 377 blanks twice, the title segment 74
// characters, the others 53, every bar in one column.
TEST_F(JofTables, ThreeChannels) {
  const Table t(3);
  const auto lines = write(t.table("VELOCITIES IN CHANNELS (m/s)", true), "three.jof");
  expect_golden(path("three.jof"), "jof_three_channels.txt");
  ASSERT_EQ(lines.size(), 2u + 1 + 1 + 4 + 1 + 2 + 1);
  EXPECT_EQ(lines[0], std::string(377, ' '));
  EXPECT_EQ(lines[1], std::string(377, ' '));
  EXPECT_EQ(lines[2].size(), 74u);
  for (std::size_t k = 3; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].size(), 53u) << k;
    EXPECT_EQ(lines[k].back(), k == 3 || k == 8 || k == 11 ? '+' : '|') << k;
  }
  EXPECT_EQ(lines[9].substr(0, 13), "   -0:01:30  ");  // a record at -90 seconds
  EXPECT_EQ(lines[9].substr(13, 12), "     1.500 C");
}

TEST_F(JofTables, TenItemsAndTwoPages) {
  const Table ten(10);
  const auto lines = write(ten.table("HEADS AT NODES (m)", false));
  EXPECT_EQ(lines[0].size(), 754u);
  EXPECT_EQ(lines.size(), 2u + 1 + 1 + 1 + 1 + 2 + 1);  // a node table: one heading line

  const Table many(205);
  const auto pages = write(many.table("HEADS AT NODES (m)", false), "many.jof");
  const std::size_t page = 9;
  ASSERT_EQ(pages.size(), 2 * page);
  EXPECT_EQ(pages[0].size(), 754u);
  EXPECT_EQ(pages[4].size(), 20u * (17 + 10 * 12));  // 20 blocks side by side
  EXPECT_EQ(pages[page].size(), 377u);               // page 2 starts with a block of 5
  EXPECT_EQ(pages[page + 3].size(), 17u + 5 * 12);
  EXPECT_NE(pages[page + 2].find("        C201 to         C205"), std::string::npos) << pages[page + 2];
}

// Flow tables take their decimals from the largest flow; integral flows have none and no
// status; an ID wider than the column is cut.
TEST_F(JofTables, NumberFormats) {
  Table big(2, 1234.5 / 2.5);  // largest value 1234.5
  auto lines = write(big.table("VOLUME FLOWS IN CHANNELS (m3/s)", false));
  EXPECT_EQ(lines[6].substr(13, 12), "     740.7 C") << lines[6];
  Table small(2, 0.4 / 2.5);
  lines = write(small.table("VOLUME FLOWS IN CHANNELS (m3/s)", false));
  EXPECT_EQ(lines[6].substr(13, 12), "   0.24000 C") << lines[6];
  Table integral(2, 100);
  integral.ids[0] = "A_VERY_LONG_CHANNEL_ID";
  lines = write(integral.table("INTEGRAL FLOWS IN CHANNELS (m3)", false));
  EXPECT_EQ(lines[6].substr(13, 24), "        150.        250.") << lines[6];
  EXPECT_EQ(lines[4].substr(12, 12), "A_VERY_LONG_") << lines[4];
  EXPECT_TRUE(write(Table(0).table("HEADS AT NODES (m)", false)).empty());
}

}  // namespace
}  // namespace kivran::testing
