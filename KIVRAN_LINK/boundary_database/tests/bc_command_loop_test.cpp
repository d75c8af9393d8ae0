// The .kbc line loop the three readers share: what reaches the reader, a PAUSE line and the
// blocks left open at the end, each reader in its own words.

#include "boundary_database/bc_command_loop.h"

#include "bc_test_support.h"

namespace kivran::testing {
namespace {

class BcCommandLoopTest : public BcDatabaseTest {
 protected:
  // Reads `text` with `rules`: the lines handed back, one a line, command then value.
  std::string read(const bd::BcReaderRules& rules, const std::string& text) {
    write("loop.kbc", text);
    int unit = 0;
    core::open_unit(unit, "I ", model("loop.kbc"), 0);
    bd::BcLoopCall call;
    call.unit = unit;
    call.scenarios = &scenarios_;
    call.folder = model_.string();
    call.settings = &settings_;
    call.rain = &rain_;
    std::string seen;
    call.global_rainfall = [&](const std::string& value) { seen += "rain:" + core::trimmed(value) + "\n"; };
    call.command = [&](const std::string&, const std::string& command, const std::string& value) {
      seen += core::trimmed(command) + "|" + core::trimmed(value) + "\n";
    };
    bd::read_bc_lines(rules, call);
    core::close_unit(unit);
    return seen;
  }
  std::vector<std::string> scenarios_{"DEV"};
  bd::BcFileSettings settings_;
  bd::GlobalRainfallParameters rain_;
};

TEST_F(BcCommandLoopTest, OnlyTheReadersOwnLinesComeBack) {
  const std::string kbc =
      "Blank BC Type == HT\n"
      "If Scenario == DEV\n  Read GIS BC == a.mif\nElse\n  Read GIS BC == b.mif\nEnd If\n"
      "Global Rainfall Initial Loss == 5\nGlobal Rainfall BC == Storm\n"
      "HT     1   0     2  2   2  2\n";
  // The quadtree reads no fixed-field records: the loop passes them over.
  const struct {
    const bd::BcReaderRules* rules;
    const char* seen;
  } cases[] = {
      {&bd::kGridReaderRules, "Read GIS BC|a.mif\nrain:Storm\nHT     1   0     2  2   2  2|\n"},
      {&bd::kSizingPassRules, "Read GIS BC|a.mif\nrain:Storm\nHT     1   0     2  2   2  2|\n"},
      {&bd::kMeshReaderRules, "Read GIS BC|a.mif\nrain:Storm\n"},
  };
  for (const auto& c : cases) {
    rain_ = {};
    EXPECT_EQ(read(*c.rules, kbc), c.seen);
    EXPECT_EQ(settings_.blank_type, "HT");
    EXPECT_EQ(rain_.bc_count, 1);
  }
  // The sizing pass leaves the losses to the reader that reads them.
  rain_ = {};
  read(bd::kGridReaderRules, kbc);
  EXPECT_DOUBLE_EQ(rain_.initial_loss, 5);
  rain_ = {};
  read(bd::kSizingPassRules, kbc);
  EXPECT_DOUBLE_EQ(rain_.initial_loss, 0);
}

TEST_F(BcCommandLoopTest, APauseLineIsShownAndNotHandedOn) {
  const struct {
    const bd::BcReaderRules* rules;
    const char* shown;
  } cases[] = {
      {&bd::kGridReaderRules, "Pause == look\n"},
      {&bd::kMeshReaderRules, "  Pause == look  \n"},
      {&bd::kSizingPassRules, "\n  Pause == look  \n"},
  };
  core::exit_state().prompt_at_exit = false;
  for (const auto& c : cases) {
    const std::size_t before = out_.str().size();
    EXPECT_EQ(read(*c.rules, "  Pause == look  \nRead GIS SA == s.mif\n"), "Read GIS SA|s.mif\n");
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
  };
  for (const auto& c : cases) {
    const std::string text = fatal([&] { read(*c.rules, "If Scenario == DEV\nRead GIS BC == a.mif\n"); });
    EXPECT_NE(text.find(std::string("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" ") +
                        c.tail),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace kivran::testing
