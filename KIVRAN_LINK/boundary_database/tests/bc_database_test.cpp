// The lookup through the export: names, groups, constants, events, sequential mode, the
// finishing steps and the boundary check file.

#include <algorithm>
#include <sstream>

#include "bc_test_support.h"
#include "core/messages.h"
#include "core/text.h"

namespace kivran::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Binary mode keeps line endings as they are on disk, which a byte for byte comparison depends on.
// A file that cannot be opened gives an empty string rather than an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

TEST_F(BcDatabaseTest, SizingThenReadingAppliesEventShiftFactorsAndZeroPoints) {
  caller_.bc_name = "  upstream ";  // case and blanks do not count
  caller_.events = {"~e~", "100y"};
  caller_.zero_before = true;
  caller_.zero_after = true;
  // The zero points already belong to the sizing count, so both passes have to agree on 5. The
  // expected points go back to rows at 0, 1 and 2 h with flows 10, 20 and 30: the zero points land
  // at -1 and 3 h, then 2 h is added to every time and each flow is halved.
  EXPECT_EQ(caller_.call(true), 5);  // three rows above the "Total" line, two zero points
  EXPECT_EQ(caller_.call(false), 5);
  // Zero points at one step before and after, then +2 h and x0.5.
  EXPECT_EQ(caller_.points(), (Points{{1, 0}, {2, 5}, {3, 10}, {4, 15}, {5, 0}}));
  // Two calls leave the counter at 1, because the sizing pass does not advance it; only a reading
  // pass numbers a boundary.
  EXPECT_EQ(caller_.bc_counter, 1);
  EXPECT_FALSE(caller_.error_flag);
  EXPECT_NE(out().find("Looking for data in columns 1, 2 after line starting with:\nTime,Flow"), std::string::npos);
  EXPECT_NE(out().find("Applying time shift of ...................:       2.000"), std::string::npos);
  EXPECT_NE(out().find("Column 1 ranges from        1.000 to        5.000"), std::string::npos);
}

TEST_F(BcDatabaseTest, ConstantEntryGroupAndDatabaseOnlyNames) {
  // The type is given in lower case and must come back in upper case. A constant has no time
  // column to read, so it is returned as two points, at 0 and 1, holding the same value.
  caller_.bc_type = "qc";
  caller_.bc_name = "Const5";
  EXPECT_EQ(caller_.call(true), 2);
  EXPECT_EQ(caller_.call(false), 2);
  EXPECT_EQ(caller_.bc_type, "QC");
  EXPECT_EQ(caller_.points(), (Points{{0, 5}, {1, 5}}));
  EXPECT_EQ(caller_.text(caller_.extra_text), "0.000     5.000");
  EXPECT_NE(out().find("Extracted Constant Boundary Value of .....:       5.000"), std::string::npos);

  // The group's entry names the table, the ID the column within it.
  caller_.bc_type = "QT";
  caller_.bc_name = "Inflow|Catchments";
  EXPECT_EQ(caller_.call(true), 3);
  EXPECT_EQ(caller_.call(false), 3);
  EXPECT_EQ(caller_.points(), (Points{{0, 1.5}, {0.5, 2.5}, {1.5, 4}}));
  // A reading pass needs no sizing pass before it. The same three times come back with the other
  // column's values, so the ID alone decides which column is taken.
  caller_.bc_name = "Other|Catchments";
  caller_.call(false);
  EXPECT_EQ(caller_.points(), (Points{{0, 7}, {0.5, 8}, {1.5, 9}}));
  EXPECT_FALSE(caller_.error_flag);
}

TEST_F(BcDatabaseTest, NonFatalErrorsSetTheFlagAndReturnNoSeries) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"Missing", "ERROR 0120 - Could not find \"Missing\" in database \"" + db() + "\""},
      {"flows.ts1", "ERROR 0106 - TS1 files can only be specified via the database."},
      {"runoff.tot", "ERROR 0106 - ZQ-MERUX files can only be specified via the database."},
      {"wbnm.out", "ERROR 0106 - WBNM files can only be specified via the database."},
      {"a.int", "ERROR 0106 - ZQ Interface files can only be specified via the database."},
      {"a.xml", "ERROR 0106 - XML files can only be specified via the database."},
      {"FEWS|a.xml", "ERROR 0106 - XML files can only be specified via the database."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so an error flag raised by one case cannot satisfy the
    // next; the captured output is cleared for the same reason.
    ExportCaller call = caller_;
    call.bc_name = c.name;
    out_.str("");
    EXPECT_EQ(call.call(false), 0);
    EXPECT_TRUE(call.error_flag);
    EXPECT_NE(out().find(c.message), std::string::npos) << out();
  }
  // Here the name is found in the database and the lookup fails one step later, on the type of the
  // source it names.
  write("bad_source.csv", "Name,Source\nX,flows.txt\n");
  caller_.database_file = model("bad_source.csv");
  caller_.bc_name = "X";
  caller_.call(false);
  EXPECT_NE(out().find("ERROR 0118 - Data source \"flows.txt\" is not a valid type or file format."),
            std::string::npos);
}

// The check is strict: rows 2 and 3 share time 1.0 and fail as well as rows 3 and 4, where time
// falls from 1.0 to 0.5. Each message lists both rows of its pair, so row 3 appears twice. The
// error sets the flag but leaves all five points in file order.
TEST_F(BcDatabaseTest, AscendingCheckReportsEachFailingPairAndKeepsTheSeries) {
  caller_.bc_name = "\"Bad, Order\"";
  caller_.call(false);
  EXPECT_TRUE(caller_.error_flag);
  EXPECT_EQ(count_of(out(), "ERROR 0115 - First column values not in ascending order."), 2);
  EXPECT_NE(out().find("    2      1.0000      2.0000\n    3      1.0000      3.0000"), std::string::npos);
  EXPECT_NE(out().find("    3      1.0000      3.0000\n    4      0.5000      4.0000"), std::string::npos);
  EXPECT_EQ(caller_.points(), (Points{{0, 1}, {1, 2}, {1, 3}, {0.5, 4}, {2, 5}}));
}

TEST_F(BcDatabaseTest, ZeroPointsNeedTwoPointsAndRoom) {
  // A single point has no time step from which to place a neighbour, so both zero points are
  // dropped and the count stays 1.
  write("one.csv", "T,Q\n3,7\n");
  write("z.csv", "Name,Source,Time,Value,Add Col 1,Mult Col 2,Add Col 2\nOne,one.csv,T,Q\nFull,catchments.csv,Time,Inflow,,,1\n");
  caller_.database_file = model("z.csv");
  caller_.zero_before = caller_.zero_after = true;
  caller_.bc_name = "One";
  EXPECT_EQ(caller_.call(true), 1);
  caller_.call(false);
  EXPECT_EQ(caller_.points(), (Points{{3, 7}}));
  // Room for one more point only: the leading one; the value addition lifts it to 1.
  caller_.bc_name = "Full";
  // Three rows and a capacity of 4 leave one place. The leading point goes one step of 0.5 before
  // time 0, and since the addition of 1 is applied after the zero points are inserted, its value
  // ends as 1 and not 0.
  caller_.capacity = 4;
  caller_.call(false);
  EXPECT_EQ(caller_.points(), (Points{{-0.5, 1}, {0, 2.5}, {0.5, 3.5}, {1.5, 5}}));
}

TEST_F(BcDatabaseTest, SequentialModeWalksTheDatabaseAndEnds) {
  write("seq.csv", "Name,Source,Value,ETC\nA,,1\n\nB,,2\nC,,3\n");
  caller_.database_file = model("seq.csv");
  caller_.sequential = true;
  std::vector<std::string> names;
  std::vector<int> counts;
  std::vector<double> values;
  // The limit of six calls keeps the test from hanging should the sequential flag never clear; the
  // walk is expected to stop after five.
  for (int k = 0; k < 6 && caller_.sequential; ++k) {
    counts.push_back(caller_.call(false));
    names.push_back(caller_.text(caller_.bc_name));
    values.push_back(caller_.col[1][0]);
  }
  // A blank database line and the end of the database both return 0 and leave the previous name in
  // place, so a count of 0 does not mean the walk is over. Only the cleared sequential flag tells
  // the caller that.
  EXPECT_EQ(counts, (std::vector<int>{2, 0, 2, 2, 0}));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A", "B", "C", "C"}));
  EXPECT_FALSE(caller_.sequential);
  EXPECT_EQ(caller_.database_unit, 0);
  EXPECT_EQ(values, (std::vector<double>{1, -1, 2, 3, -1}));
}

TEST_F(BcDatabaseTest, CheckFileBlocksMatchTheReferenceByteForByte) {
  int unit = 0;
  core::open_unit(unit, "O ", path("bc_check.csv"), 80);
  caller_.check_unit = unit;
  caller_.events = {"~e~", "100y"};
  caller_.zero_before = caller_.zero_after = true;
  // The order matters: every reading call takes the next boundary number, so the HS call after
  // these five is number 6 in its description.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"QT", "Upstream"}, {"QC", "Const5"}, {"QT", "Inflow|Catchments"}, {"HT", "Bad, Order"}, {"QT", "Hydro"}};
  for (const auto& [type, name] : calls) {
    caller_.bc_type = type;
    caller_.bc_name = name;
    caller_.bc_label = "BND_" + type;
    caller_.call(false);
  }
  caller_.bc_type = "HS";
  caller_.is_1d = true;
  caller_.bc_name = "FixedJ";
  caller_.bc_label = "BND_HS";
  caller_.call(false);
  // The 42 characters compared stop at the slash that begins the path, because the rest depends on
  // where the test's model folder lies.
  EXPECT_EQ(caller_.text(caller_.description).substr(0, 42), "BC000006: HS BC BND_HS.  Data from file \"/");
  // The unit has to be closed before the file is read back, so that everything written to it is on
  // disk.
  core::close_unit(unit);
  std::string expected = slurp(std::string(KIVRAN_TEST_DATA) + "/expected_check.csv");
  // The reference names the model folder by a placeholder.
  for (std::size_t p = expected.find("@MODEL@"); p != std::string::npos; p = expected.find("@MODEL@"))
    expected.replace(p, 7, model_.string());
  EXPECT_EQ(slurp(path("bc_check.csv")), expected);
}

TEST_F(BcDatabaseTest, EventValueHoldingItsOwnTextIsReplacedOnce) {
  write("ev.csv", "Name,Source,Time,Value\nE,,~v~,~v~5\n");
  caller_.database_file = model("ev.csv");
  caller_.bc_name = "E";
  caller_.bc_type = "QC";
  // The list alternates event text and value. "~V~" matches "~v~" whatever its case, and its value
  // contains the text itself, so replacing until nothing matches would never finish. The second
  // pair occurs nowhere in the line.
  caller_.events = {"~V~", "1~v~", "unused", "x"};
  // "~v~5" -> "1~v~5" is no number: the run ends naming it, instead of looping for ever.
  const std::string text = fatal([&] {
    bd::BoundaryCall b = internal_call(caller_, false);
    bd::extract_boundary_from_database(b);
  });
  EXPECT_NE(text.find("Found database line: E,,1~v~,1~v~5"), std::string::npos) << text;
}

TEST_F(BcDatabaseTest, FatalLookupErrorsEndTheRun) {
  write("nolabels.csv", "A,B\n");
  struct Case {
    std::string database;
    std::string name;
    int columns;
    std::string message;
  };
  const Case cases[] = {
      {"", "X", 2, "ERROR 0100 - A \"BC DATABASE\" command must occur before a \"READ BC\" command"},
      {model("nolabels.csv"), "X", 2, "ERROR 0101 - Could not find column labels \"Name\" and \"Source\" in\n        "},
      {db(), " |Catchments", 2, "ERROR 0102 - No ID in front of a BC with ID|Group definition: \"|Catchments\"."},
      {db(), "Inflow|Catchments", 3, "ERROR 0140 - Column 3 and 4 not supported for grouped boundary."},
      {db(), "X", 5, "Invalid nCol value in ExtractBoundaryFromDatabase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ExportCaller call = caller_;
    call.database_file = c.database;
    call.bc_name = c.name;
    call.column_count = c.columns;
    const std::string text = fatal([&] {
      bd::BoundaryCall b = internal_call(call, false);
      bd::extract_boundary_from_database(b);
    });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    // The run was cut short inside the lookup, which may leave units open; clearing the table
    // gives the next case a fresh start.
    core::unit_table().reset();
  }
}

TEST_F(BcDatabaseTest, NonFatalErrorWithoutAConsoleEndsTheRunInsteadOfWaiting) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The statement runs in a child process, so neither the exit nor the changed exit state reaches
  // the other tests. The empty pattern accepts any error output; the exit code of 1 is what is
  // checked.
  EXPECT_EXIT(
      {
        core::exit_state().exit_without_prompt = true;
        caller_.bc_name = "Missing";
        caller_.call(false);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The pairs every boundary reader hands a lookup: the run's event sources in their order,
// a boundary file's own "BC Event Text" and "BC Event Name" standing for the first pair.
TEST(RunEventTable, ReadersGetTheRunsPairsWithTheirOwnFirstPair) {
  const struct {
    std::vector<std::string> texts, values;
    const char *file_text, *file_name;
    std::vector<std::string> want_texts, want_values;
  } cases[] = {
      {{}, {}, "", "", {}, {}},
      {{"~e1~", "~e2~"}, {"Q100", "2h"}, "", "", {"~e1~", "~e2~"}, {"Q100", "2h"}},
      {{}, {}, "~e~", "Q10", {"~e~"}, {"Q10"}},
      {{"~e1~", "~e2~"}, {"Q100", "2h"}, " ~x~ ", "", {"~x~", "~e2~"}, {"Q100", "2h"}},
      {{"~e1~"}, {"Q100"}, "", "Q5", {"~e1~"}, {"Q5"}},
  };
  for (const auto& c : cases) {
    bd::RunEventTable& t = bd::run_event_table();
    t.texts = c.texts;
    t.values = c.values;
    bd::BoundaryCall b;
    // The leftover entry shows that the call's list is replaced and not appended to: with no run
    // events and no file pair it must end up empty.
    b.event_texts = {"stale"};
    // The file's text and name override the first pair independently, and a blank one keeps the
    // run's own. With " ~x~ " and no name, the first pair becomes "~x~" with "Q100", trimmed of
    // its blanks, while the second pair is untouched.
    bd::add_run_events(b, c.file_text, c.file_name);
    EXPECT_EQ(b.event_texts, c.want_texts) << c.file_text;
    EXPECT_EQ(b.event_values, c.want_values) << c.file_name;
  }
  // The table is shared by the whole process, so the last case's events would otherwise remain for
  // later tests.
  bd::run_event_table().reset();
}

}  // namespace
}  // namespace kivran::testing
