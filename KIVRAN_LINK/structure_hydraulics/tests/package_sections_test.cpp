// Channel sections read from MIKE 11 and ULMA files written here.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/units.h"
#include "fatal_capture.h"
#include "kivran/real.h"
#include "structure_hydraulics/package_sections.h"
#include "structure_test.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

// Reads channel sections out of link channel, processed cross-section and ULMA texts that the
// tests write themselves, and compares the tables with values worked out by hand. The readers are
// called in pairs on one open unit: a sizing call that counts the rows, then a processing call
// that fills the columns. The reference names the wanted section and, for the first two formats,
// takes back its inverts. Columns, row count, error flag and unit are shared by the calls of a
// test, so error has to be cleared where a later check relies on it.
class PackageSections : public StructureTest {
 protected:
  static constexpr std::size_t kRows = 100;
  // The other columns copy level, which works because members are initialised in the order they
  // are declared; level has to stay first.
  std::vector<real> level = std::vector<real>(kRows), sw = level, fw = level, area = level, per = level, vrf = level;
  std::int32_t rows = -7;
  bool error = false;
  sh::SectionReference ref;
  int unit_ = 0;
  void TearDown() override {
    // The unit of the last open() is still held when a test ends, so it is closed here, ahead of
    // the base class.
    core::close_unit(unit_);
    StructureTest::TearDown();
  }
  sh::SectionColumns table() { return {level, sw, fw, area, per, vrf}; }
  // A sizing call is after the row count, so it is given a single entry per column and not the
  // full table.
  sh::SectionColumns one_row() { return {std::span(level).first(1), std::span(sw).first(1), std::span(fw).first(1),
                                         std::span(area).first(1), std::span(per).first(1), std::span(vrf).first(1)}; }
  int open(const std::string& name, const std::string& text) {
    // One unit is held at a time: opening the next file ends the use of the number returned
    // before.
    core::close_unit(unit_);
    std::ofstream(path(name)) << text;
    core::open_unit(unit_, "I ", path(name), 0);
    return unit_;
  }
};

// Three branches: a plain one and two link channels whose lengths lie on either side of 249.5.
// LINK1 has widths 2, 4 and 6 at levels 0, 1 and 2, and relation rows of level, area and radius
// that agree with them: the area at 1.5 is 3 + 0.5 * (4 + 5) / 2 = 5.25.
const char* kNetwork = R"([MIKE_11_Network_editor]
   [BRANCHES]
      [branch]
         definitions = 'RIVER', 'TOPO', 0, 5000, 3, 0, 0
      EndSect  // branch
      [branch]
         definitions = 'LINK0', 'TOPO$Link', 0, 249.4, 3, 0, 1
      EndSect  // branch
      [branch]
         definitions = 'LINK1', 'TOPO$Link', 0, 249.6, 3, 0, 1
         [linkchannel]
            Geometry = 10, 9
            [Cross_Section]
               Data = 0, 2
               Data = 1, 4
               Data = 2, 6
            EndSect  // Cross_Section
            [QH_Relations]
               Data = 0, 0, 0
               Data = 1, 3, 0.75
               Data = 1.5, 5.25, 0.0005
            EndSect  // QH_Relations
         EndSect  // linkchannel
      EndSect  // branch
)";

TEST_F(PackageSections, LinkChannel) {
  const int u = open("net.nwk11", kNetwork);
  ref.channel_id = "LC1";
  // The leading blank and the small letters must not keep this from matching LINK1.
  ref.branch = " link1";
  ref.topo_id = "TOPO$Link";
  // The chainage is compared as a whole number: 249.6 rounds to 250 and matches, while the length
  // returned below keeps its fraction.
  ref.chainage = 250;
  real length = 0;
  sh::read_link_channel_sections(u, "net.nwk11", ref, 100, 50, one_row(), rows, real(-99999), length, true, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(rows, 3);
  EXPECT_NEAR(length, 249.6, 1e-4);
  EXPECT_NE(out().find("...Channel: LC1 ...searching for MIKE 11 Link Channel: link1"), std::string::npos);
  sh::read_link_channel_sections(u, "net.nwk11", ref, 100, 50, table(), rows, real(-99999), length, false, error);
  ASSERT_EQ(rows, 3);
  EXPECT_EQ(level[0], real(9.5));  // the mean of the inverts added
  // The relation level of 1.5 on top of the mean invert of 9.5.
  EXPECT_EQ(level[2], real(11));
  EXPECT_EQ(sw[1], 4);  // a level on a cross-section level takes its width
  // Level 1.5 lies halfway between the section levels 1 and 2, so the width is halfway between 4
  // and 6.
  EXPECT_EQ(sw[2], 5);
  // Area over radius, 3 / 0.75.
  EXPECT_EQ(per[1], 4);
  EXPECT_EQ(per[2], 0);  // radius below 0.001
  EXPECT_EQ(ref.us_invert, 10);
  EXPECT_EQ(ref.ds_invert, 9);
  // 249.4 rounds to 249: no match, and a branch that is no link channel.
  ref.branch = "LINK0";
  sh::read_link_channel_sections(u, "net.nwk11", ref, 100, 50, one_row(), rows, 5, length, true, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1083 - Could not read, or find processed data for MIKE 11 link channel: TOPO$Link, LINK0, "
                       "250"),
            std::string::npos);
  ref.branch = "RIVER";
  sh::read_link_channel_sections(u, "net.nwk11", ref, 100, 50, one_row(), rows, 5, length, true, error);
  EXPECT_NE(out().find("ERROR 1081 - MIKE 11 branch is not a link channel"), std::string::npos);
}

TEST_F(PackageSections, LinkChannelFileEndingEarly) {
  std::string text(kNetwork);
  // The cut falls just after the definitions line of LINK1, so the file ends before any geometry
  // or relations.
  text = text.substr(0, text.find("         [linkchannel]"));
  const int u = open("short.nwk11", text);
  ref.branch = "LINK1";
  ref.chainage = 10;
  real length = 0;
  sh::read_link_channel_sections(u, "short.nwk11", ref, 100, 50, one_row(), rows, 5, length, true, error);
  EXPECT_TRUE(error);
  // The count is set to 0 and does not keep the -7 it started with.
  EXPECT_EQ(rows, 0);
  EXPECT_NE(out().find("ERROR 1085 - End of MIKE 11 .nwk11 file encountered."), std::string::npos);
  // A cross-section of more than 100 levels ends the run.
  std::string many(kNetwork);
  std::string data;
  for (int i = 0; i < 101; ++i) data += "               Data = " + std::to_string(i) + ", 1\n";
  // The 101 new levels go in before the section's closing line, behind the three already there,
  // which makes 104.
  many.insert(many.find("            EndSect  // Cross_Section"), data);
  const int v = open("many.nwk11", many);
  // This error stops the run instead of setting the flag, so the call is wrapped and its text
  // captured.
  const std::string fatal = fatal_console_text(out_, [&] {
    sh::read_link_channel_sections(v, "many.nwk11", ref, 100, 50, one_row(), rows, 5, length, true, error);
  });
  EXPECT_NE(fatal.find("ERROR 1082 - Exceeded maximum number of elevations allowed for a link channel cross-section.  "
                       "Limit is 100"),
            std::string::npos)
      << fatal;
}

TEST_F(PackageSections, ProcessedCrossSections) {
  // The first block has no processed data. The second is the one wanted, though its names are
  // indented and in small letters and its chainage of 999.6 has to round to 1000.
  const int u = open("xs.txt",
                     "TOPO2\nRIVER\n1000\nraw data only\n*******\n"
                     "  topo1\n  river\n  999.6\nRaw data\n1 2\nPROCESSED DATA\nhead 1\nhead 2\n"
                     " 5.0 0.0 0.0 2.0 0 1.0\n 5.0 0.0 0.0 3.0 0 1.0\n 6.0 3.0 0.75 4.0 0 1.0\n*******\n");
  ref.channel_id = "C7";
  ref.branch = "RIVER";
  ref.topo_id = "TOPO1";
  ref.chainage = 1000;
  sh::read_processed_sections(u, "xs.txt", ref, 1, 2, one_row(), rows, true, error);
  EXPECT_EQ(rows, 3);
  // The same unit is read again without being reopened, so a call has to search from the top of
  // the file.
  sh::read_processed_sections(u, "xs.txt", ref, 1, 2, table(), rows, false, error);
  EXPECT_FALSE(error);
  // The level 5.0 occurs twice and both rows stay, unlike a repeated level in the ULMA table.
  ASSERT_EQ(rows, 3);
  EXPECT_EQ(fw[0], 2);
  EXPECT_EQ(fw[1], 3);  // no storage area below yet: the width
  // The width of 4 is scaled by the area of 3 over the area between the two widths, 0.5 * (4 + 3)
  // * 1 = 3.5, which gives about 3.43.
  EXPECT_NEAR(fw[2], 4 * 3 / (0.5 * (4 + 3) * 1), 1e-6);
  EXPECT_EQ(per[2], 4);
  EXPECT_EQ(ref.us_invert, 5);
  EXPECT_NE(out().find(" ...Found"), std::string::npos);
  // This block exists but closes without processed data, which counts as not found.
  ref.topo_id = "topo2";
  sh::read_processed_sections(u, "xs.txt", ref, 1, 2, one_row(), rows, true, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1088 - Could not read, or find processed data for MIKE 11 cross-section: topo2, RIVER, 1000"),
            std::string::npos);
}

// Fields are ten columns wide and follow one another without separators, so a value is found by
// its column.
std::string row10(const std::vector<double>& v) {
  std::string s;
  for (double d : v) s += core::edit_f(d, 10, 3);
  return s;
}

TEST_F(PackageSections, UlmaProcessedLabels) {
  // Two lines stand between the label and the rows. The table ends at the line with the
  // exclamation mark, so the row at level 4 after it is not read.
  const std::string text = "label    XS12        \nskip\nskip\n" + row10({0, 1, 0, 0, 0, 0, 0, 2}) + "\n" +
                           row10({0, 1, 0, 0, 0, 9, 9, 9}) + "\n" + row10({0, 2, 0, 0, 0, 3, 50, 4}) + "\n" +
                           row10({0, 3, 0, 0, 0, 8, 0, 6}) + "\n! end\n" + row10({0, 4, 0, 0, 0, 1, 1, 1}) + "\n";
  const int u = open("ulma.txt", text);
  ref.channel_id = "U1";
  ref.topo_id = "xs12";
  std::vector<real> none;
  // This format has no section points, so the point arrays are empty and their limit is 0.
  const sh::XzPoints pts{none, none, none, none, 0};
  std::array<real, 2> lt{}, rt{};
  sh::read_ulma_sections(u, "ulma.txt", ref, real(0.03), 1, 1, pts, one_row(), lt, rt, rows, false, 8, true, error);
  // The sizing call counts the repeated level 1 as well, so its 4 is an upper bound for the 3 rows
  // filled later.
  EXPECT_EQ(rows, 4);
  sh::read_ulma_sections(u, "ulma.txt", ref, real(0.03), 1, 1, pts, table(), lt, rt, rows, false, 8, false, error);
  EXPECT_FALSE(error);
  ASSERT_EQ(rows, 3);  // the repeated level gave its place to the next row
  EXPECT_EQ(level[1], 2);
  // Manning's equation solved for the perimeter: area 3, conveyance 50 and n = 0.03 give 3^2.5 /
  // 1.5^1.5, about 8.49.
  EXPECT_NEAR(per[1], std::pow(3.0, 2.5) / std::pow(50 * 0.03, 1.5), 1e-4);
  // The formula would divide by zero here, so the perimeter is set to 0.
  EXPECT_EQ(per[2], 0);  // no conveyance
  EXPECT_EQ(vrf[2], 1);
  EXPECT_NE(out().find("...Channel: U1 ...searching for ULMA X-Sect: xs12... ...Found"), std::string::npos) << out();
  ref.topo_id = "XS13";
  sh::read_ulma_sections(u, "ulma.txt", ref, 0, 1, 1, pts, one_row(), lt, rt, rows, false, 8, true, error);
  EXPECT_NE(out().find("ERROR 1071 - A Manning's n value must be specified for an ULMA based channel: U1"),
            std::string::npos);
  error = false;
  sh::read_ulma_sections(u, "ulma.txt", ref, real(0.03), 1, 1, pts, one_row(), lt, rt, rows, false, 8, true, error);
  EXPECT_NE(out().find("ERROR 1073 - Could not find ULMA processed data for Topo ID: XS13"), std::string::npos);
}

TEST_F(PackageSections, UlmaSectionPointsAndBanks) {
  std::string text = "SECTION\nXS1     \n     0.0\n        10\n";
  const double z[10] = {5, 4, 3, 1, 0, 0.5, 1, 3, 4, 5};
  for (int i = 0; i < 10; ++i) {
    // Three fields of ten, a blank and a field of nine fill forty columns, so the bank label
    // starts in column 41.
    std::string l = core::edit_f(i, 10, 1) + core::edit_f(z[i], 10, 2) + core::edit_f(0.03, 10, 3) + " " +
                    core::edit_f(0, 9, 1);
    // Two points are marked left. The later one, point 2, is the bank that counts, as the codes
    // below show.
    if (i == 0 || i == 2) l += "left    ";
    if (i == 7) l += "RIGHT   ";
    text += l + "\n";
  }
  const int u = open("model.dat", text);
  ref.channel_id = "U2";
  ref.topo_id = "xs1";
  std::vector<real> off(12), elev(12), n(12), code(12);
  const sh::XzPoints pts{off, elev, n, code, 12};
  std::array<real, 2> lt{}, rt{};
  sh::structure_settings().progress_report_on = false;
  sh::structure_settings().flow_area_effective = false;
  // With the flag after rows set, section points are read, and the sizing call already fills
  // offsets, codes and n.
  sh::read_ulma_sections(u, "model.dat", ref, real(0.03), 1, 1, pts, one_row(), lt, rt, rows, true, 8, true, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(code[0], 1);
  EXPECT_EQ(code[1], 1);
  EXPECT_EQ(code[2], 2);
  EXPECT_EQ(code[7], 2);
  EXPECT_EQ(code[8], 3);
  // Points outside the banks carry a negative n.
  EXPECT_LT(n[0], 0);
  EXPECT_LT(n[9], 0);
  EXPECT_EQ(lt[0], 3);
  EXPECT_EQ(lt[1], 3);
  EXPECT_EQ(rt[0], 3);  // from the last point below the left bank (point 7) to the right bank
  // The processing call turns Manning's n into factors of the lowest main-channel point.
  sh::read_ulma_sections(u, "model.dat", ref, real(0.03), 1, 1, pts, table(), lt, rt, rows, true, 8, false, error);
  EXPECT_FALSE(error);
  // The table runs from the lowest point at 0 up to the banks at 3: 31 rows, 30 steps of 0.1 on
  // average.
  EXPECT_EQ(rows, 31);
  EXPECT_EQ(level[0], 0);
  EXPECT_EQ(level[30], 3);
  // Point 4 is the lowest, so its factor is 0.03 / 0.03.
  EXPECT_NEAR(n[4], 1, 1e-6);
  EXPECT_LT(n[0], 0);
  sh::structure_settings().trim_xz_profile = true;
  sh::read_ulma_sections(u, "model.dat", ref, real(0.03), 1, 1, pts, one_row(), lt, rt, rows, true, 8, true, error);
  // Trimming keeps the points from bank to bank, 2 to 7, and moves them to the front of the
  // arrays.
  EXPECT_EQ(off[0], 2);
  EXPECT_EQ(off[5], 7);
  EXPECT_EQ(code[5], 2);
  // More points than the caller holds.
  const sh::XzPoints few{off, elev, n, code, 9};
  // The limit of 9 counts the ten points in the file, not the six that trimming would leave.
  sh::read_ulma_sections(u, "model.dat", ref, real(0.03), 1, 1, few, one_row(), lt, rt, rows, true, 8, true, error);
  EXPECT_NE(out().find("ERROR 1072 - Exceeded cross-section XZ array size allocation when reading ULMA data.  Limit of 9 "
                       "points."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
