// The walk over a small model's 1D tree: a .kcf with a 1D line, a 1D domain block and its
// 1D control file named AUTO, which reads a file in a sibling folder; scenario blocks with
// ELSE IF and ELSE, event definitions, an output zone's block and the override file. A
// recording handler shows the lines, folders and depths the passes get; the walk's fatal
// limits end the run.

#include "network_reader/jcf_pass.h"

#include <vector>

#include "core/paths.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

struct Seen {
  std::string command, value, folder;
  int depth;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.command << " | " << s.value << " | " << s.folder << " | " << s.depth << "}";
}

class JcfPass : public NetworkReaderTest {
 protected:
  std::vector<Seen> walk() {
    std::vector<Seen> seen;
    nr::JcfPassHandler h;
    h.command = [&](const nr::JcfLine& l) { seen.push_back({l.command, l.value, l.folder, l.depth}); };
    nr::run_rewound_jcf_pass(h);
    return seen;
  }
  std::string folder(const fs::path& p) { return core::path_folder((p / "x").string()); }
};

TEST_F(JcfPass, HandsTheOneDLinesOfTheTreeToThePass) {
  const fs::path model = dir_ / "model", pits = dir_ / "pits";
  write(model / "run.kcf",
        "! the 2D model\n"
        "Timestep == 5\n"
        "1D Output Interval == 60\n"
        "Start 1D Domain\n"
        "  Output Folder == out\\  ! inside the domain block\n"
        "End 1D Domain\n"
        "Set Zone == 3\n"
        "Define Output Zone == West\n"
        "  1D Inside Zone == 1\n"
        "  Read File == missing_zone.kcf\n"
        "End Define\n"
        "If Scenario == X\n"
        "  1D Skipped == 1\n"
        "End If\n"
        "JOLDA Control File == AUTO\n"
        "Read GIS Reporting Location == gis\\rl.mif\n");
  write(model / "run.jcf",
        "Read File == ..\\pits\\pits.jcf\n"
        "If Scenario == A | B\n"
        "  Depth Limit Factor == 1\n"
        "Else If Scenario == C\n"
        "  Never == 2\n"
        "Else\n"
        "  Never == 3\n"
        "End If\n"
        "If Scenario == Q\n"
        "  Never == 4\n"
        "  If Scenario == B\n"
        "    Never == 5\n"
        "  Else\n"
        "    Never == 6\n"
        "  End If\n"
        "Else If Scenario == B\n"
        "  Head Rate Limit == 7\n"
        "Else\n"
        "  Never == 8\n"
        "End If\n"
        "If Scenario == Q\n"
        "Else\n"
        "  Vel Rate Limit == 9\n"
        "End If\n"
        "Event File == events.jcf\n");
  // Definitions live in the event file; one not of the run's events is skipped unread.
  write(model / "events.jcf",
        "Define Event == Other\n"
        "  Read File == missing.jcf\n"
        "End Define\n"
        "Define Event == Storm\n"
        "  BC Event Name == storm_100\n"
        "End Define\n");
  write(pits / "pits.jcf", "Pit Inlet Database == pits.csv\nRead File == pit_options.jcf\n");
  write(model / "pit_options.jcf", "Pit Search Distance == 2.5\n");
  write(model / "_KIVRAN_Override.kcf", "1D Timestep == 0.5\n");
  select_scenario(2, "B");
  nr::one_d_settings().definition_names[1] = "Storm";
  nr::one_d_settings().definition_in_use[1] = true;
  open_main(model / "run.kcf");

  const std::string m = folder(model);
  const std::vector<Seen> seen = walk();
  const std::vector<Seen> expected = {
      {"1D Output Interval", "60", m, 1},
      {"Output Folder", "out\\", m, 1},
      {"Pit Inlet Database", "pits.csv", m, 3},
      {"Pit Search Distance", "2.5", m, 4},
      {"Depth Limit Factor", "1", m, 2},
      {"Head Rate Limit", "7", m, 2},
      {"Vel Rate Limit", "9", m, 2},
      {"BC Event Name", "storm_100", m, 3},
      {"Read GIS Reporting Location", "gis\\rl.mif", m, 1},
      {"1D Timestep", "0.5", m, 2},
  };
  EXPECT_EQ(seen, expected);
  const std::string o = out();
  EXPECT_NE(o.find("JOLDA Control File == " + (model / "run.jcf").string() + "...redirecting input to this file."),
            std::string::npos) << o;
  EXPECT_NE(o.find("Read File == " + (pits / "pits.jcf").string()), std::string::npos) << o;
  EXPECT_NE(o.find("including scenario \"A | B\""), std::string::npos);
  EXPECT_NE(o.find("finished including scenario \"B\""), std::string::npos);
  EXPECT_NE(o.find("skipping scenario \"X\""), std::string::npos);
  EXPECT_NE(o.find("skipping definition for \"Other\""), std::string::npos);
  // An output zone's block is the 2D passes'; this one steps over it whole.
  EXPECT_EQ(o.find("missing_zone.kcf"), std::string::npos);
  EXPECT_NE(o.find("found definition for \"Storm\""), std::string::npos);
  EXPECT_NE(o.find("finished definition for \"Storm\""), std::string::npos);
  EXPECT_EQ(o.find("missing.jcf"), std::string::npos);  // inside a skipped definition
  // A second pass sees the same lines.
  EXPECT_EQ(walk(), expected);
}

TEST_F(JcfPass, ANamedControlFileIsTheFolderOfItsOwnNames) {
  const fs::path model = dir_ / "model";
  write(model / "run.kcf", "JOLDA Control File == 1d\\net.jcf\n1D After == 1\nJolda Control File AUTO\n");
  write(model / "1d" / "net.jcf", "Read File == ..\\common.jcf\nXS Database == xs.csv\n");
  write(model / "common.jcf", "Timestep == 1\n");
  write(model / "run.jcf", "Timestep == 2\n");
  open_main(model / "run.kcf");
  const std::vector<Seen> expected = {{"Timestep", "1", folder(model / "1d"), 3},
                                      {"XS Database", "xs.csv", folder(model / "1d"), 2},
                                      {"1D After", "1", folder(model), 1},
                                      {"Timestep", "2", folder(model), 2}};
  EXPECT_EQ(walk(), expected);
}

TEST_F(JcfPass, InAOneDOnlyModelEveryLineGoesOn) {
  const fs::path model = dir_ / "model";
  write(model / "only.jcf", "Start 1D Domain\nTimestep == 1\nJolda Control File == x.jcf\n");
  open_main(model / "only.jcf", true);
  const std::string m = folder(model);
  EXPECT_EQ(walk(), (std::vector<Seen>{{"Start 1D Domain", "", m, 1},
                                       {"Timestep", "1", m, 1},
                                       {"Jolda Control File", "x.jcf", m, 1}}));
}

// The walk passes over what no 1D pass reads: an output zone's block of the .kcf, and the
// lines of a skipped branch or definition as written, whose variables only their own
// scenario or event would set.
TEST_F(JcfPass, PassesOverZoneBlocksAndSkippedLinesUnread) {
  const fs::path model = dir_ / "model";
  write(model / "run.kcf",
        "Define Output Zone == Z1\n"
        "  1D Inside Zone == 1\n"
        "End Define\n"
        "If Scenario == X\n"
        "  1D Timestep == <<X_STEP>>\n"
        "Else\n"
        "  1D Timestep == 2\n"
        "End If\n"
        "Event File == events.kcf\n");
  write(model / "events.kcf", "Define Event == Other\n  1D Timestep == <<OTHER_STEP>>\nEnd Define\n");
  select_scenario(1, "A");
  open_main(model / "run.kcf");
  EXPECT_EQ(walk(), (std::vector<Seen>{{"1D Timestep", "2", folder(model), 1}}));
}

struct FatalCase {
  const char* name;
  int files;         // nested READ FILE chain below the .jcf
  int if_levels;     // nested taken IF SCENARIO blocks
  const char* tail;  // last lines of the innermost file
  const char* message;
};

class JcfPassLimits : public JcfPass, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(JcfPassLimits, EndTheRun) {
  const FatalCase& c = GetParam();
  const fs::path model = dir_ / "model";
  write(model / "run.kcf", "JOLDA Control File == AUTO\n");
  // run.kcf at depth 1, run.jcf at 2, then f1 .. f<files>.
  std::string text;
  for (int f = 1; f <= c.files; ++f) {
    write(model / ("f" + std::to_string(f - 1) + ".jcf"), "Read File == f" + std::to_string(f) + ".jcf\n");
  }
  for (int l = 0; l < c.if_levels; ++l) text += "If Scenario == S\n";
  text += c.tail;
  write(model / ("f" + std::to_string(c.files) + ".jcf"), text);
  write(model / "run.jcf", "Read File == f0.jcf\n");
  select_scenario(1, "S");
  open_main(model / "run.kcf");
  if (*c.message == '\0') {  // at the limit: read through
    EXPECT_EQ(walk().size(), 1u);
    return;
  }
  const std::string o = ends([&] { walk(); });
  EXPECT_NE(o.find(c.message), std::string::npos) << o;
}

constexpr FatalCase kFatal[] = {
    {"TenFilesOpen", 7, 0, "1D Fine == 1\n", ""},
    {"ElevenFiles", 8, 0, "", "ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files)."},
    {"TenIfLevels", 0, 10,
     "1D Fine == 1\nEnd If\nEnd If\nEnd If\nEnd If\nEnd If\nEnd If\nEnd If\nEnd If\nEnd If\nEnd If\n", ""},
    {"ElevenIfLevels", 0, 11, "", "ERROR 0042 - Exceeded limit of 10 nested If Scenario/If Event levels."},
    {"EndIfAtLevelZero", 0, 0, "End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [01]."},
};
INSTANTIATE_TEST_SUITE_P(Walk, JcfPassLimits, ::testing::ValuesIn(kFatal),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
