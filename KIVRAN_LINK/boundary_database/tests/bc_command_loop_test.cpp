// The .kbc line loop the readers share: what reaches each reader (the layer commands with
// their words, the Global Rainfall BC lines, the lines left over), a PAUSE line and the
// blocks left open at the end, each reader by its own rules.

#include "boundary_database/bc_command_loop.h"

#include "bc_test_support.h"

namespace kivran::testing {
namespace {

// Writes down what the loop hands on, one line each.
class Seen final : public bd::BcLineReader {
 public:
  void layers(const bd::BcLayerCommand& c) override {
    // Indexed by the integer value of the layer kind, so the names must stand in the order of the
    // enumerators, and a new kind needs its name here.
    static const char* kKinds[] = {"BC", "SA", "RF", "STREAM"};
    // The " list" mark tells a cell list from a layer, so a test sees both the kind and the form
    // of the command. Values are trimmed, which keeps blanks around a file name out of the
    // comparison.
    text += std::string(kKinds[static_cast<int>(c.kind)]) + (c.cell_list ? " list" : "") + ":" +
            core::trimmed(c.value) + "\n";
  }
  void global_rainfall(const std::string& value) override { text += "rain:" + core::trimmed(value) + "\n"; }
  // Receives the lines the loop did not use itself. A line missing from the text was therefore
  // either consumed or dropped by the loop.
  void other_line(const std::string& raw) override { text += "line:" + core::trimmed(raw) + "\n"; }
  std::string text;
};

// Lets a test run the shared loop on a text with the rules of one reader. Settings and rainfall
// parameters are members, so they keep their values from one read to the next until a test clears
// them.
class BcCommandLoopTest : public BcDatabaseTest {
 protected:
  // Reads `text` by `rules`: what the reader was handed.
  std::string read(const bd::BcReaderRules& rules, const std::string& text) {
    // The same file is written again for each read, so a test can try many texts under one name.
    write("loop.kbc", text);
    int unit = 0;
    core::open_unit(unit, "I ", model("loop.kbc"), 0);
    // The call carries pointers to the fixture's members, which is how a test can look at the
    // settings and losses after the loop has returned.
    bd::BcLoopCall call;
    call.unit = unit;
    call.scenarios = &scenarios_;
    call.folder = model_.string();
    call.settings = &settings_;
    call.rain = &rain_;
    Seen seen;
    bd::read_bc_lines(rules, call, seen);
    core::close_unit(unit);
    return seen.text;
  }
  // DEV is the one active scenario, so the If branch with a.mif is read and b.mif from the Else
  // branch must not show up.
  std::vector<std::string> scenarios_{"DEV"};
  bd::BcFileSettings settings_;
  bd::GlobalRainfallParameters rain_;
};

TEST_F(BcCommandLoopTest, EachReaderIsHandedItsOwnLines) {
  // One text holds a line for each route through the loop: a setting, a scenario block, rainfall,
  // layers, a cell list, a Z line and a fixed-field record. The differences between the readers
  // then come from their rules alone.
  const std::string kbc =
      "Blank BC Type == HT\n"
      "If Scenario == DEV\n  Read GIS BC == a.mif\nElse\n  Read GIS BC == b.mif\nEnd If\n"
      "Global Rainfall Initial Loss == 5\nGlobal Rainfall BC == Storm\n"
      "Read GIS SA RF == s.mif\nRead MID RF == r.mid\nRead GIS STREAM == t.mif\nRead GIS Z BC == z.mif\n"
      "HT     1   0     2  2   2  2\n";
  // The mesh's reader takes a layer word anywhere in the command and reads no fixed-field
  // records; the node scan reads no settings.
  const struct {
    const bd::BcReaderRules* rules;
    const char* seen;
    const char* blank_type;
  } cases[] = {
      {&bd::kGridReaderRules,
       "BC:a.mif\nrain:Storm\nSA:s.mif\nRF list:r.mid\nSTREAM:t.mif\nline:Read GIS Z BC == z.mif\n"
       "line:HT     1   0     2  2   2  2\n",
       "HT"},
      {&bd::kSizingPassRules,
       "BC:a.mif\nrain:Storm\nSA:s.mif\nRF list:r.mid\nSTREAM:t.mif\nline:Read GIS Z BC == z.mif\n"
       "line:HT     1   0     2  2   2  2\n",
       "HT"},
      {&bd::kNodeScanRules,
       "line:Blank BC Type == HT\nBC:a.mif\nline:Global Rainfall Initial Loss == 5\nline:Global Rainfall BC == Storm\nSA:s.mif\n"
       "RF list:r.mid\nSTREAM:t.mif\nline:Read GIS Z BC == z.mif\n",
       ""},
  };
  for (const auto& c : cases) {
    // Both are cleared because the loop writes into them; otherwise the node scan would show the
    // blank type and count of the reader before it.
    rain_ = {};
    settings_ = {};
    EXPECT_EQ(read(*c.rules, kbc), c.seen);
    EXPECT_EQ(settings_.blank_type, c.blank_type);
    // The expected blank type also tells whether the reader handles settings. Where it is empty
    // the Global Rainfall BC line was handed on as an ordinary line, so nothing was counted.
    EXPECT_EQ(rain_.bc_count, *c.blank_type ? 1 : 0);
  }
  // The sizing pass leaves the losses to the reader that reads them.
  rain_ = {};
  read(bd::kGridReaderRules, kbc);
  EXPECT_DOUBLE_EQ(rain_.initial_loss, 5);
  rain_ = {};
  read(bd::kSizingPassRules, kbc);
  // The same text gives 5 with the grid's rules and 0 here, although the sizing pass does count
  // the rainfall boundary.
  EXPECT_DOUBLE_EQ(rain_.initial_loss, 0);
  // The mesh refuses a cell list of SA or RF.
  const std::string mesh = fatal([&] { read(bd::kMeshReaderRules, kbc); });
  EXPECT_NE(mesh.find("ERROR 2815 - \"Read RowCol\" or \"Read MID\" boundary is not yet supported for ORTIS."),
            std::string::npos)
      << mesh;
  EXPECT_NE(mesh.find("KBC line: Read MID RF == r.mid"), std::string::npos) << mesh;
  rain_ = {};
  const std::string without_list = "Read GIS BC == a.mif\nGlobal Rainfall BC == Storm\nRead GIS Z BC == z.mif\n"
                                   "Read GIS SA RF == s.mif\nHT     1   0     2  2   2  2\n";
  // The Z BC line arrives as a BC layer here, where the grid's reader gets it as a leftover line.
  // The fixed-field record at the end is not handed on at all.
  EXPECT_EQ(read(bd::kMeshReaderRules, without_list), "BC:a.mif\nrain:Storm\nBC:z.mif\nSA:s.mif\n");
}

// The words a layer command carries, and the old forms the grid's readers refuse.
TEST_F(BcCommandLoopTest, LayerCommandsAndTheirWords) {
  bd::BcLayerCommand c;
  // SA decides the kind, and the RF and STREAM after it become marks on the same command instead
  // of kinds of their own.
  ASSERT_TRUE(bd::read_layer_command(bd::kGridReaderRules, "", "Read GIS SA RF STREAM ONLY ", "s.mif", c));
  EXPECT_EQ(c.kind, bd::BcLayerKind::kSa);
  EXPECT_TRUE(c.rf && c.stream && c.only);
  EXPECT_FALSE(c.ignore || c.all || c.pit || c.trigger || c.po || c.cell_list);
  // The record c is filled again for each command, so the kind and the list mark must come from
  // this one and not from the SA before it.
  ASSERT_TRUE(bd::read_layer_command(bd::kGridReaderRules, "", "Read RowCol RF ", "r.mid", c));
  EXPECT_EQ(c.kind, bd::BcLayerKind::kRf);
  EXPECT_TRUE(c.cell_list);
  ASSERT_TRUE(bd::read_layer_command(bd::kMeshReaderRules, "", "Read GIS SA ALL PIT PO", "s.mif", c));
  // ALL, PIT and PO each count as one choice.
  EXPECT_EQ(c.sa_choices(), 3);
  EXPECT_FALSE(bd::read_layer_command(bd::kGridReaderRules, "", "Read GIS Z Shape ", "z.mif", c));
  // The mesh's rules do not take the old word order as a layer command, whereas the two readers
  // below stop the run on it.
  EXPECT_FALSE(bd::read_layer_command(bd::kMeshReaderRules, "", "MI READ BC ", "a.mif", c));
  core::exit_state().prompt_at_exit = false;
  for (const bd::BcReaderRules* rules : {&bd::kGridReaderRules, &bd::kSizingPassRules}) {
    EXPECT_NE(fatal([&] { read(*rules, "MI Read BC == a.mif\n"); })
                  .find("SORRY - Please change the \"MI READ BC\" command to \"READ MI BC\" in all .kbc files."),
              std::string::npos);
    EXPECT_NE(fatal([&] { read(*rules, "Read MI SA Rainfall == a.mif\n"); })
                  .find("SORRY - \"Read MI SA Rainfall\" command has changed as of 2005-09-AD - see manual"),
              std::string::npos);
  }
}

// The grid's reader shows the line trimmed and the others show it with its blanks, the last two
// after an empty line. In each case the layer command that follows must still arrive.
TEST_F(BcCommandLoopTest, APauseLineIsShownAndNotHandedOn) {
  const struct {
    const bd::BcReaderRules* rules;
    const char* shown;
  } cases[] = {
      {&bd::kGridReaderRules, "Pause == look\n"},
      {&bd::kMeshReaderRules, "  Pause == look  \n"},
      {&bd::kSizingPassRules, "\n  Pause == look  \n"},
      {&bd::kNodeScanRules, "\n  Pause == look  \n"},
  };
  core::exit_state().prompt_at_exit = false;
  for (const auto& c : cases) {
    const std::size_t before = out_.str().size();
    EXPECT_EQ(read(*c.rules, "  Pause == look  \nRead GIS SA == s.mif\n"), "SA:s.mif\n");
    // The search starts where this read began, so the text of an earlier case cannot satisfy it.
    EXPECT_NE(out_.str().find(c.shown, before), std::string::npos) << out_.str().substr(before);
  }
}

TEST_F(BcCommandLoopTest, ABlockLeftOpenStopsInTheReadersWords) {
  const struct {
    const bd::BcReaderRules* rules;
    const char* tail;
  } cases[] = {
      {&bd::kGridReaderRules, "commands in .kbc file."},
      {&bd::kMeshReaderRules, "commands while reading .kbc file."},
      {&bd::kSizingPassRules, "commands while reading .kbc file."},
      {&bd::kNodeScanRules, "commands while reading .kbc [1D] file."},
  };
  for (const auto& c : cases) {
    // The file ends while the If block is still open. The start of the message is common to the
    // readers, and just the tail names the file in each reader's own words.
    const std::string text = fatal([&] { read(*c.rules, "If Scenario == DEV\nRead GIS BC == a.mif\n"); });
    EXPECT_NE(text.find(std::string("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" ") +
                        c.tail),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace kivran::testing
