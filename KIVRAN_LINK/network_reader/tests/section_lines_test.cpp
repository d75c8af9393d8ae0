// Cross-section and BG lines of the table links bound to a channel from (0, 0) to (10, 0):
// midway lines chosen by priority (their table layer), lines taken by another channel, end
// lines of open channels, lines met by culverts and weirs, a bridge's BG and LC tables and
// bridge entries read again.

#include <fstream>
#include <string>

#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader/table_links.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class SectionLines : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::section_lines().reset();
    nr::table_links().reset();
    nr::network_1d().allocate(4, 4, 2);
    nr::network_1d().channel_count = 2;
  }
  // A two-point line across the channel at x from the table layer `priority`, its table
  // the next entry ("xs<entry>.csv": a cross-section line's a CS table 2 + entry m wide from
  // level 0 to 2; a bridge line's type is `bridge_type`, its table written by the test).
  void across(double x, std::int32_t priority, const char* bridge_type = nullptr) {
    nr::TableLinks& links = nr::table_links();
    nr::TableLink& l = links.entries.emplace_back();
    l.layer = priority;
    l.x = {x, x};
    l.y = {-5.0, 5.0};
    l.vertex_count = 2;
    l.link = bridge_type != nullptr ? nr::kBridgeLine : nr::kCrossSectionLine;
    l.source_as_read = "xs" + std::to_string(links.count()) + ".csv";
    l.attributes = std::string(bridge_type != nullptr ? bridge_type : "CS") + ",,,,,,,,0,0";
    if (bridge_type == nullptr) {
      const std::string w = std::to_string(2 + links.count());
      std::ofstream(dir_ / l.source_as_read) << "z,w\n0," << w << "\n2," << w << "\n";
      l.source = path(l.source_as_read);
    }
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
  across(4, 1);
  across(6, 2);
  bool error = false;
  nr::assign_section_lines(channel_object("A"), open_channel(), 1, error);
  EXPECT_EQ(nr::section_lines().of(1).section, 2);
  EXPECT_EQ(count("CHECK 1121 - Higher priority cross-section line supersedes another for channel A"), 1u);
  EXPECT_EQ(count("CHECK 1122 - Cross-section line superseded for channel A"), 1u);
  EXPECT_NE(out().find("...using cross-section line with attributes: xs2.csv,CS,,,,,,,,0,0"), std::string::npos);

  nr::section_lines().reset();
  nr::table_links().reset();
  across(6, 2);
  across(4, 1);
  nr::assign_section_lines(channel_object("B"), open_channel(), 2, error);
  EXPECT_EQ(nr::section_lines().of(2).section, 1);
  EXPECT_EQ(count("for channel B"), 0u);
  EXPECT_FALSE(error);
  // The line the channel took is marked.
  EXPECT_EQ(nr::table_links().entry(1).vertex_count, -2);
  EXPECT_EQ(nr::table_links().entry(2).vertex_count, 2);
}

TEST_F(SectionLines, EqualPrioritiesAndLinesTakenBefore) {
  across(4, 1);
  across(6, 1);
  bool error = false;
  nr::assign_section_lines(channel_object("A"), open_channel(), 1, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(count("ERROR 1123 - More than one cross-section line of same priority for channel A"), 2u);
  EXPECT_EQ(nr::section_lines().of(1).section, -1);  // the first stays; interpolation is on
  error = false;
  nr::assign_section_lines(channel_object("A2"), open_channel(), 2, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1124 - Cross-section line for channel A2 already allocated to another channel"),
            std::string::npos);
  EXPECT_EQ(nr::section_lines().of(2).section, -2);
}

TEST_F(SectionLines, EndLinesOfOpenChannels) {
  nr::jolda_options().interpolate_xs = false;
  across(0, 1);
  bool error = false;
  nr::NwkTypeFlags g;
  g.g = true;
  nr::assign_section_lines(channel_object("G1"), g, 1, error);
  EXPECT_EQ(nr::section_lines().of(1).section, 1);
  EXPECT_NE(
      out().find("CHECK 1153 - For channel G1, no downstream end cross-section specified (using upstream end "
                 "cross-section)."),
      std::string::npos);
  // A midway line and both ends: the midway one. End lines are shared with the next channel.
  across(5, 1);
  across(10, 1);
  nr::jolda_options().interpolate_xs = true;
  nr::assign_section_lines(channel_object("S1"), open_channel(true), 2, error);
  const nr::ChannelSectionLines& s = nr::section_lines().of(2);
  EXPECT_EQ(s.section, -2);
  EXPECT_EQ(s.upstream, 1);
  EXPECT_EQ(s.downstream, 3);
  EXPECT_NE(out().find(
                "CHECK 1152 - For channel S1, using centre cross-section and ignoring end cross-section(s)."),
            std::string::npos);
  EXPECT_EQ(out().find("ERROR"), std::string::npos) << out();
}

TEST_F(SectionLines, CulvertsWeirsAndBridges) {
  across(5, 1);
  across(3, 1, "BG");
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
  nr::table_links().reset();
  nr::assign_section_lines(channel_object("B1"), b, 3, error);
  EXPECT_NE(out().find("CHECK 1162 - Overwriting bridge details for Channel B1.  Note: No LC table exists."),
            std::string::npos);
  EXPECT_FALSE(nr::section_lines().bridges.back().lc_present);
}

// A bridge takes the table of its BG line, and the loss table of the LC line that meets it,
// whose levels must rise: 10.5 twice is one ERROR 1164.
TEST_F(SectionLines, ABridgeReadsItsBgAndLcTables) {
  nr::section_lines().bridge_channels_counted = 1;
  across(4, 1, "BG");
  across(6, 1, "LC");
  std::ofstream(dir_ / "xs1.csv") << "z,v\n10,0\n11,2\n";
  std::ofstream(dir_ / "xs2.csv") << "z,v\n10,0.1\n10.5,0.2\n10.5,0.3\n";
  for (nr::TableLink& l : nr::table_links().entries) l.source = path(l.source_as_read);
  nr::NwkTypeFlags b;
  b.b = true;
  bool error = false;
  nr::assign_section_lines(channel_object("B1"), b, 1, error);
  EXPECT_EQ(nr::section_lines().of(1).bg, 1);
  EXPECT_FALSE(nr::table_links().entry(2).taken());
  ASSERT_EQ(nr::section_lines().bridges.size(), 1u);
  const nr::BridgeEntry& e = nr::section_lines().bridges.front();
  EXPECT_EQ(e.channel, 1);
  EXPECT_EQ(e.bg.elevation, (std::vector<real>{real(10), real(11)}));
  ASSERT_TRUE(e.lc_present);
  EXPECT_EQ(e.lc.elevation.size(), 3u);
  EXPECT_TRUE(error);
  EXPECT_EQ(count("ERROR 1164 - Bridge LC table elevations not in ascending order for bridge channel B1"), 1u)
      << out();
  EXPECT_NE(out().find("Levels = 10.5, 10.5"), std::string::npos) << out();
  EXPECT_EQ(count("ERROR 1128"), 0u);
}


// Without interpolation the channel keeps the table of its midway line (the higher priority of
// two) as its own section rows, read for the channel; with interpolation the table waits for
// the interpolation and the channel gets no rows here.
TEST_F(SectionLines, WithoutInterpolationTheMidwayTableIsTheChannelsSection) {
  nr::jolda_options().interpolate_xs = false;
  across(4, 1);
  across(6, 2);
  nr::network_1d().channel(1).manning_n = real(0.03);
  bool error = false;
  nr::assign_section_lines(channel_object("A"), open_channel(), 1, error);
  EXPECT_FALSE(error) << out();
  const nr::Channel1d& ch = nr::network_1d().channel(1);
  EXPECT_EQ(ch.hw_rows, 2);
  EXPECT_EQ(ch.hw_level, (std::vector<real>{real(0), real(2)}));
  EXPECT_EQ(ch.hw_width, (std::vector<real>{real(4), real(4)}));  // xs2: 2 + 2 m
  EXPECT_EQ(ch.hw_flow_width, ch.hw_width);
  EXPECT_FLOAT_EQ(ch.manning_n, 0.03f);
  nr::take_own_section(nr::network_1d().channel(1));
  EXPECT_EQ(ch.section.level.size(), 2u);
  EXPECT_NE(ch.section.flags, "ORIG");

  nr::jolda_options().interpolate_xs = true;
  nr::section_lines().reset();
  nr::table_links().reset();
  across(5, 1);
  nr::assign_section_lines(channel_object("B"), open_channel(), 2, error);
  EXPECT_EQ(nr::section_lines().of(2).section, -1);
  EXPECT_EQ(nr::network_1d().channel(2).hw_rows, 0);
}

}  // namespace
}  // namespace kivran::testing
