// The sizing pass over fixed-format records and scenario blocks: tallies counted by hand.

#include "boundary_database/bc_sizing_pass.h"
#include "bc_test_support.h"
#include "core/paths.h"

namespace kivran::testing {
namespace {

class BcSizingTest : public BcDatabaseTest {
 protected:
  bd::SizingCounts scan(const std::string& text, std::vector<bd::SizingNode> nodes = {}, int domain = 1) {
    write("sizing.kbc", text);
    int unit = 0;
    core::open_unit(unit, "I ", model("sizing.kbc"), 0);
    bd::SizingCall call;
    call.unit = unit;
    call.domain = domain;
    call.folder = model_.string();
    call.domain_name = "Domain_001";
    call.grid.n_rows = 6;  // non-square on purpose
    call.grid.n_cols = 9;
    call.grid.di = 10;
    call.grid.dj = 10;
    call.nodes = std::move(nodes);
    call.scenarios = {"DEV"};
    call.method = method_;
    bd::SizingCounts counts;
    bd::scan_bc_file(call, counts);
    core::close_unit(unit);
    return counts;
  }
  bd::CellMethod method_ = bd::CellMethod::kA;
};

// Columns: type, flags, id(6-9), n(10-13), unused(14-16), i1 j1 (17-23), i2 j2 (24-30).
TEST_F(BcSizingTest, FixedRecordsGiveHandCountedTallies) {
  const bd::SizingCounts c = scan(
      "! fixed records\n"
      "HT      1  12      1  1   1  3\n"   // 3 cells along j, 12 rows on the next 4 lines
      "         0         1         2         3         4         5         6         7\n"
      "         8         9        10        11\n"
      "         1         1         1         1         1         1         1         1\n"
      "         1         1         1         1\n"
      "HQ      2   0      2  1   2  1       1.0       3.0                         0.001\n"  // a slope, no rows: 1 cell
      "HX      3   5      3  1   3  4\n"   // 4 cells, no table
      "HX      4   7      3  4   5  4\n"   // shares (3,4): 2 new cells
      "RF      5   4      4  4   4  4\n"   // RF counts twice its length
      "         0         1         2         3\n         0         1         1         0\n"
      "QT      6   2     -1 -1   0  0\n"   // no cell: counted once
      "         0         1\n         5         5\n"
      "If Scenario == OTHER | dev\n"
      "ST      7   3      5  5   6  6\n"   // diagonal: 2 cells
      "         0         1         2\n         1         2         3\n"
      "Else\n"
      "ST      8 999      1  1   6  9\n"
      "End If\n"
      "If Event == E1\n"
      "VT      9  99      1  1   1  1\n"
      "End If\n");
  EXPECT_EQ(c.nht, 3);
  EXPECT_EQ(c.ht_series_max, 12);
  EXPECT_EQ(c.nhq, 1);
  EXPECT_EQ(c.nhx, 6);
  EXPECT_EQ(c.nqt, 1);
  EXPECT_EQ(c.qt_series_max, 2);
  EXPECT_EQ(c.nst, 3);
  EXPECT_EQ(c.st_series_max, 8);
  EXPECT_EQ(c.nvt, 0);
  EXPECT_EQ(c.nbc(), 3 + 1 + 6 + 1 + 3);
  EXPECT_NE(out_.str().find("Just Read:      7     14      3      0      1      1"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("No SA(ST) inputs specified."), std::string::npos);
}

TEST_F(BcSizingTest, MethodCCountsAClaimedCellAgainOnlyForTwoVertexSources) {
  method_ = bd::CellMethod::kC;
  const bd::SizingCounts c = scan(
      "HT      1   0      2  2   2  2\n"
      "HT      2   0      2  2   2  2\n"
      "ST      3   0      2  3   2  3\n"
      "ST      4   0      2  3   2  3\n");
  // Records carry no command ordinal: the second HT on a claimed cell is not counted, the
  // second ST is.
  EXPECT_EQ(c.nht, 1);
  EXPECT_EQ(c.nst, 2);
}

TEST_F(BcSizingTest, PitConnectionsInsideAndOutside) {
  const bd::SizingCounts c =
      scan("", {{15, 25, "SX  ", 0}, {500, 500, "SX  ", 0}, {5, 5, "----", 0}, {5, 5, "X1  ", 0}});
  EXPECT_EQ(c.nsx, 1);
  EXPECT_EQ(c.pits_inside, 1);
  EXPECT_EQ(c.pits_outside, 1);
  EXPECT_NE(out_.str().find("Ignoring 1 pit SX connections outside 2D Domain Domain_001"), std::string::npos);
}

TEST_F(BcSizingTest, FatalFaultsEndTheRun) {
  struct Case {
    const char* kbc;
    const char* message;
  } cases[] = {
      {"WT     1   0     2  2   2  2\nWT     2   0     3  3   3  3\n", "more than one wind (WT)"},
      {"If Scenario == A\nIf Scenario == A\nIf Scenario == A\nIf Scenario == A\nIf Scenario == A\n"
       "If Scenario == A\nIf Scenario == A\nIf Scenario == A\nIf Scenario == A\nIf Scenario == A\n"
       "If Scenario == A\n",
       "ERROR 0040"},  // all skipped: the end of the file is met while skipping
      {"If Scenario == DEV\n", "ERROR 0043"},
      {"End If\n", "ERROR 0041"},
      {"HT      1  x4      2  2   2  2\n", "ERROR 2019"},
      {"Global Rainfall Bogus == 1\n", "ERROR 2015 - Invalid \"Global Rainfall\" command option"},
      {"Blank HQ Slope == steep\n", "ERROR 2019 - Reading 2D BC data while allocating memory."},
      {"ZZ     1   0     2  2   2  2\nHT     1   0     2  2   2  2\n", ""},  // not a record: passed over
  };
  for (const Case& k : cases) {
    if (std::string(k.message).empty()) {
      EXPECT_EQ(scan(k.kbc).nht, 1);
      continue;
    }
    const std::string text = fatal([&] { scan(k.kbc); });
    EXPECT_NE(text.find(k.message), std::string::npos) << k.kbc << "\n" << text;
  }
}

// The settings lines as the sizing pass tells them: the database quietly, the event text
// between blank lines, the blank type; the global rainfall's factor is left for the reader.
TEST_F(BcSizingTest, SettingsLinesInTheSizingPassesOwnWords) {
  bd::sizing_state().reset();
  scan("BC Database == db.csv\nBC Event Text == Q100\nBlank BC Type == HT\nBlank HQ Slope == 0.01\n"
       "Global Rainfall Area Factor == wide\n");
  const bd::SizingState& st = bd::sizing_state();
  EXPECT_EQ(st.database_path, core::path_join(model_.string(), "db.csv"));
  EXPECT_EQ(st.event_text, "Q100");
  EXPECT_EQ(st.blank_type, "HT");
  EXPECT_DOUBLE_EQ(st.blank_hq_slope, 0.01);
  const std::string text = out_.str();
  EXPECT_EQ(text.find("Setting BC Database to:"), std::string::npos) << text;
  EXPECT_NE(text.find("\nSetting BC Event Text to: Q100\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Setting blank type in 2d_bc to HT\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Setting zero HQ slope"), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

TEST_F(BcSizingTest, ElevenOpenLevelsStop) {
  std::string kbc;
  for (int k = 0; k < 11; ++k) kbc += "If Scenario == DEV\n";
  EXPECT_NE(fatal([&] { scan(kbc); }).find("ERROR 0042"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
