#include "core/sort.h"

#include <gtest/gtest.h>

#include <random>

#include "console_capture.h"
#include "core/text.h"
#include "kivran/export.h"

extern "C" void AORDER(std::int32_t* log_unit, const char* ids, char* keys, std::int32_t* order,
                       std::int32_t* n, kivran::logical4* return_order, const char* label,
                       std::int32_t* digits, kivran::logical4* located, double* x, double* y,
                       std::size_t ids_len, std::size_t keys_len, std::size_t label_len);

using namespace kivran::core;

namespace kivran::testing {
namespace {

class Sort : public CoreIoTest {};

TEST_F(Sort, TextIdsSortAfterUpperCasing) {
  std::vector<std::string> keys;
  std::vector<std::int32_t> order(3);
  int log = 0;
  open_unit(log, "O ", path("sort.klf"), 1);
  clear_output();
  aorder(log, {"C10", "c2", "C1"}, keys, order, true, "Channel", 12, false, {}, {});
  EXPECT_EQ(keys, (std::vector<std::string>{"C1", "C10", "C2"}));
  EXPECT_EQ(order, (std::vector<std::int32_t>{3, 1, 2}));
  // Passes: C2/C1 swap (1), then C10/C1 (1), then none.
  EXPECT_EQ(out(), " Alphanumerically ordering Channel IDs... 1 1\n...done\n"
                   " Checking for duplicate Channel IDs...\n...done\n");
  close_unit(log);
  EXPECT_EQ(read_lines(path("sort.klf")),
            (std::vector<std::string>{" Alphanumerically ordering Channel IDs......done",
                                      " Checking for duplicate Channel IDs...", "...done"}));
}

TEST_F(Sort, NumericIdsAndDuplicatesAtTheirLocations) {
  std::vector<std::string> keys;
  std::vector<std::int32_t> order(3);
  const std::vector<double> x{1, 2, 3}, y{10, 20, 30};
  message_channels().messages_csv_unit = 0;
  const int status = exit_status([&] {
    aorder(0, {"10", "9", "010"}, keys, order, true, "Node", 3, true, x, y);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(keys, (std::vector<std::string>{"009", "010", "010"}));
  const std::string msg = "ERROR 1370 - Node ID \"10\" occurs 2 times (IDs must be unique).";
  const std::string o = out();
  const auto first = o.find("\n" + msg + "\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(o.find("\n" + msg + "\n", first + 1), std::string::npos);
  EXPECT_EQ(message_counts().total_errors, 2);
}

TEST_F(Sort, IntegerIds) {
  std::vector<std::int32_t> order(3);
  iorder(0, std::vector<std::int32_t>{30, 10, 20}, order, true, "Pit");
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 3, 1}));
  EXPECT_TRUE(out().starts_with("Checking for duplicate Pit IDs...\n...done\n"));
  // Far-apart IDs are no harder than close ones.
  iorder(0, std::vector<std::int32_t>{2000000000, -2000000000, 5}, order, true, "Pit");
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 3, 1}));

  EXPECT_EQ(exit_status([&] { iorder(0, std::vector<std::int32_t>{5, 7, 5}, order, true, "Pit"); }), 1);
  EXPECT_NE(out().find("ERROR 1370 - Pit ID \"5\" occurs 2 times (IDs must be unique)."), std::string::npos);
  EXPECT_EQ(message_counts().total_errors, 1);
}

TEST_F(Sort, RealValuesKeepEqualValuesInInputOrder) {
  std::vector<real> sorted(3);
  std::vector<std::int32_t> order(3);
  rorder(0, std::vector<real>{real(2.5), real(1.0), real(2.5)}, sorted, order, true, "Level");
  EXPECT_EQ(sorted, (std::vector<real>{real(1.0), real(2.5), real(2.5)}));
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 1, 3}));
  EXPECT_EQ(message_counts().total_errors, 0);
}

TEST_F(Sort, WithoutReturnOrderAndWithOneId) {
  std::vector<std::string> keys;
  std::vector<std::int32_t> order(3);
  aorder(0, {"b", "c", "a"}, keys, order, false, "X", 4, false, {}, {});
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(keys.front(), "A");
  iorder(0, std::vector<std::int32_t>{3, 1, 2}, order, false, "X");
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3}));
  std::vector<real> sorted(3);
  rorder(0, std::vector<real>{3, 1, 2}, sorted, order, false, "X");
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3}));

  clear_output();
  std::vector<std::int32_t> one(1);
  aorder(0, {"only"}, keys, one, true, "X", 4, false, {}, {});
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(out(), " Alphanumerically ordering X IDs...\n...done\n Checking for duplicate X IDs...\n...done\n");
}

// The exchange sort as the ordering has always been defined, kept here to hold the fast
// ordering to its results: the order, and the swaps of each pass shown on the console.
template <class T>
std::pair<std::vector<std::int32_t>, std::string> exchange_reference(std::vector<T> keys) {
  std::vector<std::int32_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i + 1);
  std::string swaps_text;
  for (;;) {
    long long swaps = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      if (keys[i] > keys[i + 1]) {
        std::swap(keys[i], keys[i + 1]);
        std::swap(order[i], order[i + 1]);
        ++swaps;
      }
    }
    if (swaps == 0) break;
    swaps_text += " " + std::to_string(swaps);
  }
  return {order, swaps_text};
}

std::vector<std::string> random_ids(std::size_t n, int letters, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, letters - 1), length(1, 3);
  std::vector<std::string> ids(n);
  for (auto& id : ids)
    for (int k = length(gen); k > 0; --k) id += static_cast<char>('A' + pick(gen));
  return ids;
}

TEST_F(Sort, FastOrderingMatchesTheExchangeSortOnTiesAndCases) {
  const std::vector<std::vector<std::string>> cases = {
      {"C10", "c2", "C1"},          {"B", "a", "b", "A"},      {"E", "D", "C", "B", "A"},
      {"A", "B", "C"},              {"P1", "p1", "P1 ", "Q"},  {"Z", "Y", "Z", "Y", "X", "Z"},
      random_ids(300, 3, 7),        random_ids(500, 26, 11),   {}};
  for (const auto& ids : cases) {
    std::vector<std::string> ref_keys;
    for (const auto& id : ids) ref_keys.push_back(str_upper(trim(id)));
    const auto [ref_order, ref_swaps] = exchange_reference(ref_keys);
    std::vector<std::string> keys;
    std::vector<std::int32_t> order(ids.size());
    clear_output();
    // Equal IDs end the run after the order is formed; the order is what is compared.
    {
      core::ScopedTerminator guard(&core::throwing_terminator);
      try {
        aorder(0, ids, keys, order, true, "Channel", 36, false, {}, {});
      } catch (const core::ProcessExit&) {
      }
    }
    EXPECT_EQ(order, ref_order) << ids.size() << " IDs";
    EXPECT_TRUE(out().starts_with(" Alphanumerically ordering Channel IDs..." + ref_swaps + "\n...done\n"))
        << out().substr(0, 200);
  }

  std::mt19937 gen(3);
  std::uniform_int_distribution<int> level(0, 9);
  std::vector<real> values(400), sorted(400);
  for (auto& v : values) v = static_cast<real>(level(gen)) / real(4);
  std::vector<std::int32_t> order(values.size());
  clear_output();
  rorder(0, values, sorted, order, true, "Level");
  const auto [ref_order, ref_swaps] = exchange_reference(values);
  EXPECT_EQ(order, ref_order);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  EXPECT_TRUE(out().starts_with(" Alphanumerically ordering Level IDs..." + ref_swaps + "\n...done\n"));
}

TEST_F(Sort, ExportTakesFixedWidthTexts) {
  const char ids[] = "C10 c2  \tC1 ";  // three IDs of 4 characters
  char keys[3 * 6];
  std::int32_t order[3] = {0, 0, 0};
  std::int32_t log = 0, n = 3, digits = 6;
  logical4 ret = kTrue4, located = kFalse4;
  AORDER(&log, ids, keys, order, &n, &ret, "Channel   ", &digits, &located, nullptr, nullptr, 4, 6, 10);
  EXPECT_EQ(std::string(keys, 18), "C1    C10   C2    ");
  EXPECT_EQ(order[0], 3);
  EXPECT_EQ(order[1], 1);
  EXPECT_EQ(order[2], 2);
}

}  // namespace
}  // namespace kivran::testing
