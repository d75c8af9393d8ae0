/*
 * Checks how bar-separated text fills a slot of names and how names are then looked up. A slot may
 * be filled once, and a second ini_define_names on it ends the run. The look-ups search the shared
 * named_definitions() table, which outlives a test and is therefore reset before and after use.
 */
#include "core/events.h"

#include <gtest/gtest.h>

#include "text_fatal_capture.h"

using namespace kivran::core;

namespace {

TEST(DefinedNames, FilledFromBarSeparatedText) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // Pieces are trimmed and blank ones dropped, while inner spaces stay: "|a||  b c |" gives "a"
  // and "b c". Blank text gives no names, yet the slot still counts as defined.
  for (const Case& c : {Case{"Base | Dev | ", {"Base", "Dev"}}, Case{"Base", {"Base"}}, Case{"   ", {}},
                        Case{"|a||  b c |", {"a", "b c"}}}) {
    defined_names slot;
    ini_define_names(slot, c.text);
    EXPECT_TRUE(slot.defined) << c.text;
    EXPECT_EQ(slot.names, c.names) << c.text;
    EXPECT_EQ(slot.count, static_cast<std::int32_t>(c.names.size())) << c.text;
  }
  defined_names slot;
  // A name is cut to 100 characters, and the bar after it still splits.
  ini_define_names(slot, std::string(150, 'n') + "|x");
  ASSERT_EQ(slot.count, 2);
  EXPECT_EQ(slot.names[0], std::string(100, 'n'));
}

TEST(DefinedNames, FillingASlotTwiceEndsTheRun) {
  defined_names slot;
  ini_define_names(slot, "A|B");
  const auto r = kivran::testing::run_fatal([&] { ini_define_names(slot, "C"); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "");
  EXPECT_EQ(r.lines[1], "ERROR 0729 - Event or Scenario already defined in .ini.");
  EXPECT_EQ(slot.count, 2);  // the first definition stays
}

TEST(DefinedNames, LookUps) {
  named_definitions().reset();
  // Starts at 99 so that a miss has to write -1 itself.
  std::int32_t index = 99;
  EXPECT_FALSE(find_defined_name("DEPTH", index));
  EXPECT_EQ(index, -1);

  named_definitions().records = {{1, "Storm", 0, {}}, {2, "DEPTH", 3, {"1m", "'2m'", "Three M"}}};
  EXPECT_TRUE(find_defined_name("\"depth\"", index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(find_defined_name("  storm ", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(find_defined_name("Storms", index));
  EXPECT_EQ(index, -1);

  const named_definition& depth = named_definitions().records[1];
  // Quotes around the stored '2m' are ignored too, but the blank inside "Three M" counts.
  EXPECT_TRUE(find_name_in_list("2M", depth, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(find_name_in_list("three m", depth, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(find_name_in_list("threem", depth, index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(find_name_in_list("x", named_definitions().records[0], index));
  EXPECT_EQ(index, -1);
  named_definitions().reset();
}

}  // namespace
