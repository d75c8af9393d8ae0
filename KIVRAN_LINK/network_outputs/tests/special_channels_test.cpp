// Special channels: the bridge tables sized in stage 1; in the set-up a bridge with only a
// form loss gets its default table, a table topping off the cross-section is noted, a bridge
// with neither is an error; old fixed-field records fill the tables (a second record for a
// channel replaces the first) and their faults are reported, fatal ones ending the run.

#include <gtest/gtest.h>

#include <cstdio>

#include "network_outputs/special_channels.h"
#include "stage_one_test.h"

namespace kivran::testing {
namespace {

// Tests describe channels with bridge() and of() and fixed-field text with rec() and values(),
// then pass both to check(), which only prepares the call. Each test runs list_channel_properties
// itself and reads the outcome from tables_, its channels and the console text.
class SpecialChannels : public StageOneTest {
 protected:
  // The levels are those of the cross-section, lowest first; top is the last one, which the
  // listing compares with the top of the loss table.
  static no::SpecialChannel bridge(const std::string& id, double form_loss, double top = 104.0) {
    no::SpecialChannel c;
    c.id = id;
    c.type_code = 1;
    c.type_text = "B";
    c.form_loss = form_loss;
    c.hw_level = {100.0, 101.0, 102.0, 103.0, top};
    c.x = 7.0;
    c.y = 8.0;
    return c;
  }
  static no::SpecialChannel of(const std::string& id, std::int32_t code, bool vg = false) {
    no::SpecialChannel c;
    c.id = id;
    c.type_code = code;
    c.variable_geometry = vg;
    return c;
  }
  // A fixed-field record: kind, flags, channel number (I10), count (I8), five blanks, reals (F10).
  static std::string rec(const std::string& kind, const std::string& flags, int channel, int count,
                         std::initializer_list<double> reals) {
    char head[64];
    // The channel number lands in columns 6 to 15 and the count in 16 to 23; the head is 28
    // characters long before the reals.
    std::snprintf(head, sizeof head, "%-2s%-3s%10d%8d     ", kind.c_str(), flags.c_str(), channel, count);
    std::string line = head;
    for (double r : reals) {
      char f[16];
      // A positive value stays 10 wide up to 99999.9999; a larger one would push the fields after
      // it out of their columns.
      std::snprintf(f, sizeof f, "%10.4f", r);
      line += f;
    }
    return line + "\n";
  }
  static std::string values(std::initializer_list<double> v) {
    std::string text;
    int k = 0;
    for (double x : v) {
      char f[16];
      std::snprintf(f, sizeof f, "%10.3f", x);
      text += f;
      // Eight to a line. The check after the loop ends a part-filled line, so 3 values give one
      // line of 30 characters, 8 give one full line with no blank one after it, and an empty list
      // gives no text.
      if (++k % 8 == 0) text += "\n";
    }
    if (k % 8 != 0) text += "\n";
    return text;
  }
  // The call works on the caller's own vector, where the tests later read adjust_flag, and on
  // tables_, so both have to outlive it. Without records no file is written and no unit is opened.
  no::SpecialChannelCall check(std::vector<no::SpecialChannel>& channels, const std::string& records = "") {
    no::SpecialChannelCall c;
    c.channels = channels;
    c.tables = &tables_;
    if (!records.empty()) {
      o().level.since[3] = false;  // the fixed-field records belong to defaults before 2008-08
      write(dir_ / "control_channels.tmp", records);
      // Opened here but closed by the listing, which leaves temporary_unit at 0.
      core::open_unit(c.temporary_unit, "I ", (dir_ / "control_channels.tmp").string(), 0);
      c.temporary_file = true;
    }
    return c;
  }
  no::SpecialChannelTables tables_;
};

// Both routines, the older one and the property listing, count alike.
TEST_F(SpecialChannels, CountingSizesTheBridgeTablesForThreePointsAtLeast) {
  for (const bool original : {false, true}) {
    bool error = false;
    std::int32_t points = 0;
    no::count_special_channels(0, original, error, points);
    EXPECT_EQ(points, 3);
    EXPECT_FALSE(error);
    // A count of 0 was raised to 3 above; one already over 3 is kept.
    points = 12;
    no::count_special_channels(0, original, error, points);
    EXPECT_EQ(points, 12);
  }
  EXPECT_NE(out().find("Counting Special Channels (BG, WR, CV, etc)..."), std::string::npos);
}

TEST_F(SpecialChannels, ABridgeWithOnlyAFormLossGetsTheDefaultTable) {
  std::vector<no::SpecialChannel> channels = {bridge("BR1", 0.5), bridge("BR2", 0.5)};
  channels[1].type_text = "BF";  // fixed losses
  no::SpecialChannelCall c = check(channels);
  no::list_channel_properties(c);
  EXPECT_FALSE(c.error) << out();
  ASSERT_EQ(tables_.n_bridge_entries, 2);
  const no::BridgeEntry& b = tables_.bridge(1);
  EXPECT_EQ(b.n_points, 3);
  EXPECT_EQ(b.channel, 1);
  EXPECT_DOUBLE_EQ(b.levels[0], 100.0);
  // 103.6 lies nine tenths of the way from the lowest level, 100, to the top, 104. The form loss
  // of 0.5 holds up to there, and the last row takes 1.5625 instead.
  EXPECT_DOUBLE_EQ(b.levels[1], 103.6);
  EXPECT_DOUBLE_EQ(b.levels[2], 104.0);
  EXPECT_EQ(std::vector<double>(b.losses.begin(), b.losses.begin() + 3), (std::vector<double>{0.5, 0.5, 1.5625}));
  EXPECT_FALSE(b.spline);
  EXPECT_TRUE(channels[0].adjust_flag);
  EXPECT_FALSE(channels[1].adjust_flag);
  // The default table ends at the cross-section's own top level, so there is no difference to
  // note.
  EXPECT_EQ(out().find("CHECK 1421"), std::string::npos);
  EXPECT_NE(out().find("Checking Special Channels (BG, WR, CV, etc)..."), std::string::npos);
}

TEST_F(SpecialChannels, ABridgeWithNeitherTableNorFormLossIsAnError) {
  // The form loss is above zero, yet too small to count as one.
  std::vector<no::SpecialChannel> channels = {bridge("BR1", 0.0001)};
  no::SpecialChannelCall c = check(channels);
  no::list_channel_properties(c);
  EXPECT_TRUE(c.error);
  EXPECT_NE(out().find("ERROR 1422 - No loss vs height (LC or BG) table or 1d_nwk Form_Loss attribute specified for "
                       "B bridge channel BR1."),
            std::string::npos)
      << out();
  // One fault gives two errors: 1422 names the channel, 1025 speaks for the bridges as a whole.
  EXPECT_NE(out().find("ERROR 1025 - Not all bridge channels were assigned energy loss values - see previous "
                       "ERRORs."),
            std::string::npos);
}

TEST_F(SpecialChannels, FixedFieldRecordsFillTheTablesAndASecondRecordReplacesTheFirst) {
  std::vector<no::SpecialChannel> channels = {bridge("BR1", 0.0, 104.5), of("W1", 11), of("C1", 2),
                                              of("V1", 0, true)};
  // Channel numbers in the records are positions in the vector above, counted from 1: BR1, W1, C1,
  // V1. Each BG record is followed by its levels and then its losses, as many of each as its count
  // says.
  const std::string records = rec("BG", "", 1, 3, {2.0}) + values({100, 102, 104}) + values({0.1, 0.2, 0.3}) +
                              rec("BG", "  S", 1, 2, {0.0}) + values({100, 104}) + values({0.4, 0.5}) +
                              rec("WR", "", 2, 0, {0.5}) + rec("CV", "", 3, 2, {1.5, 0.8, 1.2, -0.1}) +
                              rec("VG", "", 4, 0, {}) + values({1, 2, 3, 4, 5, 6, 7, 8}) + "! a comment\n";
  no::SpecialChannelCall c = check(channels, records);
  no::list_channel_properties(c);
  const std::string console = out();
  EXPECT_FALSE(c.error) << console;
  EXPECT_NE(console.find("CHECK 1029 - Overwriting bridge details for Channel BR1"), std::string::npos) << console;
  ASSERT_EQ(tables_.n_bridge_entries, 1);
  const no::BridgeEntry& b = tables_.bridge(1);
  EXPECT_EQ(b.n_points, 2);
  EXPECT_TRUE(b.spline == false);  // two points are always linear
  // The second record's factor is 0.0, which has no inverse and ends up as 1.
  EXPECT_DOUBLE_EQ(b.inverse_factor, 1.0);
  EXPECT_DOUBLE_EQ(b.levels[1], 104.0);
  EXPECT_DOUBLE_EQ(b.losses[1], 0.5);
  EXPECT_DOUBLE_EQ(b.levels[2], 104.0);  // the last row copied into the table's last slot
  // The 0.5 of the WR record is stored as its inverse.
  EXPECT_DOUBLE_EQ(tables_.weir(1).c[0], 2.0);
  EXPECT_EQ(tables_.culvert(1).n_barrels, 2);
  // The coefficients are limited to the range 0 to 1: 1.5 and 1.2 become 1.0, -0.1 becomes 0.0 and
  // 0.8 stays.
  EXPECT_EQ(std::vector<double>(tables_.culvert(1).c.begin(), tables_.culvert(1).c.end()),
            (std::vector<double>{1.0, 0.8, 1.0, 0.0}));
  EXPECT_EQ(tables_.vg(1).channel, 4);
  EXPECT_DOUBLE_EQ(tables_.vg(1).v[7], 8.0);
  // The table tops at 104.0, the cross-section at 104.5.
  EXPECT_NE(console.find("CHECK 1421 - Top level of bridge cross-section data differs to that in loss vs height "
                         "table for channel BR1.\nTop level in HW table = 104.5\nTop level in LC table = 104."),
            std::string::npos)
      << console;
  EXPECT_EQ(c.temporary_unit, 0);
}

// The name becomes part of the test's name, so it has to be unique and free of blanks and
// punctuation.
struct RecordFault {
  const char* name;
  const char* records;  // after one valid bridge record
  const char* message;
  bool fatal;
};
class FixedFieldFaults : public SpecialChannels, public ::testing::WithParamInterface<RecordFault> {};

TEST_P(FixedFieldFaults, AreReported) {
  const RecordFault& f = GetParam();
  std::vector<no::SpecialChannel> channels = {bridge("BR1", 0.0)};
  no::SpecialChannelCall c = check(channels, rec("BG", "", 1, 2, {1.0}) + values({100, 104}) + values({0.4, 0.5}) +
                                                 f.records);
  // A fatal fault ends the run inside the call, so c.error cannot be checked afterwards; ends()
  // hands back the console text instead.
  if (f.fatal) {
    const std::string console = ends([&] { no::list_channel_properties(c); });
    EXPECT_NE(console.find(f.message), std::string::npos) << console;
    return;
  }
  no::list_channel_properties(c);
  EXPECT_TRUE(c.error);
  EXPECT_NE(out().find(f.message), std::string::npos) << out();
}

// The headers are typed by hand but keep to the columns of rec(): the channel 1 stands in column
// 8, inside its field, and the count in column 16. Two equal levels already fail as not rising,
// and the WR record for channel 1 fails because the only channel is a bridge, so no weir is
// expected.
const RecordFault kRecordFaults[] = {
    {"LowerCaseKind", "bg     1       2\n", "ERROR 1022 - Unrecognised special channel type: bg", false},
    {"TooManyPoints", "BG     1       9\n", "ERROR 1023 - Number of points,   9, too large for bridge table (Limit:   3). "
                                            "Channel: BR1", false},
    {"LevelsNotRising", "BG     1       2\n    10.000    10.000\n       0.1       0.2\n",
     "ERROR 1024 - In bridge channel BR1.  Elevation:     10.000 is >= previous elevation     10.000", false},
    {"MoreRecordsThanWeirs", "WR     1       0\n", "ERROR 1025 - Number of weir channels and WR details not the same.",
     false},
    {"ChannelOutsideTheTable", "WR    99       0\n",
     "ERROR 1026 - Reading fixed field data line below for a WR channel.\nWR    99       0", true},
    {"HeaderNoNumber", "WR     x       0\n", "ERROR 1026 - Reading fixed field data line below for a WR channel.",
     true},
    {"TableValueNoNumber", "BG     1       2\n       abc\n", "ERROR 1027 - In control channel data for Special Channels",
     true},
    {"TableCutShort", "BG     1       2\n", "ERROR 1028 - End of file when reading control channel data for Special "
                                         "Channels",
     true},
};
INSTANTIATE_TEST_SUITE_P(Records, FixedFieldFaults, ::testing::ValuesIn(kRecordFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
