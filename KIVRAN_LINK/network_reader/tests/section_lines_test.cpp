// Cross-section and BG lines bound to a channel from (0, 0) to (10, 0): midway lines chosen by
// priority, lines taken by another channel, end lines of open channels, lines met by culverts
// and weirs, and bridge entries read again.

#include <string>

#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class SectionLines : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::section_lines().reset();
    nr::network_1d().allocate(4, 4, 2);
    nr::network_1d().channel_count = 2;
  }
  // A two-point line across the channel at x, its messages at (x, 7).
  static void across(double x, std::int32_t priority, std::int32_t table, bool bg = false) {
    nr::TableLinkLine l;
    l.bg = bg;
    l.priority = priority;
    l.x = {x, x};
    l.y = {-5.0, 5.0};
    l.loc_x = x;
    l.loc_y = 7.0;
    l.allocation = 2;
    l.table = table;
    l.attributes_1 = "xs" + std::to_string(table) + ".csv";
    l.attributes_2 = "XZ";
    nr::section_lines().lines.push_back(l);
  }
  static nr::NwkObject channel_object(const std::string& id) {
    nr::NwkObject o;
    o.x = {0.0, 10.0};
    o.y = {0.0, 0.0};
    o.label_x = 5.0;
    o.a.id = id;
    return o;
  }
  static nr::NwkTypeFlags open_channel(bool s = false) {
    nr::NwkTypeFlags f;
    f.s = s;
    return f;
  }
  std::size_t count(const std::string& word) const {
    std::size_t n = 0;
    const std::string text = out();
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  }
};

TEST_F(SectionLines, HigherPriorityWinsInEitherOrder) {
  nr::jolda_options().interpolate_xs = false;
  across(4, 1, 11);
  across(6, 2, 12);
  bool error = false;
  nr::assign_section_lines(channel_object("A"), open_channel(), 1, error);
  EXPECT_EQ(nr::section_lines().of(1).section, 12);
  EXPECT_EQ(count("CHECK 1121 - Higher priority cross-section line supersedes another for channel A"), 1u);
  EXPECT_EQ(count("CHECK 1122 - Cross-section line superseded for channel A"), 1u);
  EXPECT_NE(out().find("...using cross-section line with attributes: xs12.csv,XZ"), std::string::npos);

  nr::section_lines().reset();
  across(6, 2, 12);
  across(4, 1, 11);
  nr::assign_section_lines(channel_object("B"), open_channel(), 2, error);
  EXPECT_EQ(nr::section_lines().of(2).section, 12);
  EXPECT_EQ(count("for channel B"), 0u);
  EXPECT_FALSE(error);
  // The line the channel took is marked.
  EXPECT_LT(nr::section_lines().lines[0].allocation, 0);
  EXPECT_EQ(nr::section_lines().lines[1].allocation, 2);
}

TEST_F(SectionLines, EqualPrioritiesAndLinesTakenBefore) {
  across(4, 1, 11);
  across(6, 1, 12);
  bool error = false;
  nr::assign_section_lines(channel_object("A"), open_channel(), 1, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(count("ERROR 1123 - More than one cross-section line of same priority for channel A"), 2u);
  EXPECT_EQ(nr::section_lines().of(1).section, -11);  // the first stays; interpolation is on
  error = false;
  nr::assign_section_lines(channel_object("A2"), open_channel(), 2, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1124 - Cross-section line for channel A2 already allocated to another channel"),
            std::string::npos);
  EXPECT_EQ(nr::section_lines().of(2).section, -12);
}

TEST_F(SectionLines, EndLinesOfOpenChannels) {
  nr::jolda_options().interpolate_xs = false;
  across(0, 1, 21);
  bool error = false;
  nr::NwkTypeFlags g;
  g.g = true;
  nr::assign_section_lines(channel_object("G1"), g, 1, error);
  EXPECT_EQ(nr::section_lines().of(1).section, 21);
  EXPECT_NE(
      out().find("CHECK 1153 - For channel G1, no downstream end cross-section specified (using upstream end "
                 "cross-section)."),
      std::string::npos);
  // A midway line and both ends: the midway one. End lines are shared with the next channel.
  across(5, 1, 22);
  across(10, 1, 23);
  nr::jolda_options().interpolate_xs = true;
  nr::assign_section_lines(channel_object("S1"), open_channel(true), 2, error);
  const nr::ChannelSectionLines& s = nr::section_lines().of(2);
  EXPECT_EQ(s.section, -22);
  EXPECT_EQ(s.upstream, 1);
  EXPECT_EQ(s.downstream, 3);
  EXPECT_NE(out().find(
                "CHECK 1152 - For channel S1, using centre cross-section and ignoring end cross-section(s)."),
            std::string::npos);
  EXPECT_EQ(out().find("ERROR"), std::string::npos) << out();
}

TEST_F(SectionLines, CulvertsWeirsAndBridges) {
  across(5, 1, 31);
  across(3, 1, 32, true);
  bool error = false;
  nr::NwkTypeFlags r;
  r.r = true;
  nr::assign_section_lines(channel_object("R1"), r, 1, error);
  EXPECT_EQ(nr::section_lines().of(1).midway, 0);
  EXPECT_FALSE(error);
  // A WB weir 4 m wide given a section; the BG line meets a channel that is no bridge.
  nr::NwkTypeFlags w;
  w.w = true;
  w.weir_code = 12;
  nr::NwkObject o = channel_object("W1");
  o.a.width_or_dia = 4;
  nr::assign_section_lines(o, w, 2, error);
  EXPECT_NE(out().find("CHECK 1156 - Weir cross-section found (1d_nwk width ignored)"), std::string::npos);
  EXPECT_NE(out().find("ERROR 1163 - Bridge table link line intersects/snaps non-bridge channel W1"),
            std::string::npos);
  EXPECT_TRUE(error);
  // A bridge read again without its BG line keeps no LC table.
  nr::section_lines().bridges.push_back({});
  nr::section_lines().bridges.back().channel = 3;
  nr::section_lines().bridges.back().lc_present = true;
  nr::NwkTypeFlags b;
  b.b = true;
  nr::section_lines().lines.clear();
  nr::assign_section_lines(channel_object("B1"), b, 3, error);
  EXPECT_NE(out().find("CHECK 1162 - Overwriting bridge details for Channel B1.  Note: No LC table exists."),
            std::string::npos);
  EXPECT_FALSE(nr::section_lines().bridges.back().lc_present);
}

}  // namespace
}  // namespace kivran::testing
