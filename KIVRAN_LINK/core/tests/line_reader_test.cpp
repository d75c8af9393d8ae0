/*
 * Follows control file lines from raw text to command and value. clean_control_record, also
 * reached through read_control_line, removes tabs and comments and replaces <<name>> references
 * from the variables table; split_command then cuts the result at "==". The variables, reader
 * settings and message counts are shared engine state, which the EngineStateTest fixture resets
 * before each test. Fatal errors surface as an exit status through exit_status_of, after which the
 * console text can be checked.
 */
#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "line_reader_fixture.h"

namespace kivran::core::testing {
namespace {

class LineReaderTest : public EngineStateTest {
 protected:
  // Names are in mixed case because look-ups ignore case. Dir holds a reference itself, so <<dir>>
  // needs two passes: first <<OUT>>\x, then results\x.
  void define_variables() {
    set_variable("OUT", "results");
    set_variable("empty", "");
    set_variable("Dir", "<<OUT>>\\x");
    set_variable("CELL", "5");
  }
};

// A whole control file read through a unit: CRLF ends, tabs, both comments, blank lines,
// variables in any case.
TEST_F(LineReaderTest, ControlFileSplitsIntoCommandsAndValues) {
  define_variables();
  int unit = 0;
  open_unit(unit, "I ", (kivran::testing::data_dir() / "line_reader" / "model.kcf").string(), 1);
  ASSERT_NE(unit, 0);
  struct Expected {
    bool command;
    std::string command_text;
    std::string value;
  };
  // One entry for each record of model.kcf, in file order; a change to that file needs the same
  // change here. The blanks around "==" are kept, so "Cell Size " ends with one and " 5" starts
  // with one.
  const std::vector<Expected> expected = {
      {false, "", ""},
      {true, "Cell Size ", " 5"},
      {false, "", ""},
      {false, "", ""},
      {true, "Map Output Interval", " 300"},
      {true, "Read GIS Z Shape ", " gis\\z"},  // "#" starts a comment even inside a path
      {false, "", ""},
      {true, "Output Folder ", " ..\\results\\5m\\"},
      {true, "End If", ""},
  };
  for (std::size_t n = 0; n < expected.size(); ++n) {
    // Reports the record number counted from 1, as an editor shows it.
    SCOPED_TRACE(n + 1);
    std::string line;
    const bool is_command = read_control_line(unit, line);
    EXPECT_EQ(is_command, expected[n].command);
    if (!is_command) {
      EXPECT_EQ(trim_right(line), "");
      continue;
    }
    std::string value;
    std::string command;
    EXPECT_TRUE(split_command(line, value, command));
    EXPECT_EQ(command, expected[n].command_text);
    EXPECT_EQ(value, expected[n].value);
  }
  // "End If" has no "==" but is a known command without a value, so it raises no warning.
  EXPECT_EQ(message_counts().total_warnings, 0);

  // Past the end: a numbered error naming the unit, and the end of the run.
  std::string line;
  // This works only if the table above covers the whole file; with an entry too few, the read
  // would still find a record.
  EXPECT_EQ(exit_status_of([&] { read_control_line(unit, line); }), 1);
  // The unit number is right-aligned in five columns: unit 12 is printed as three blanks and "12".
  EXPECT_NE(console().find("ERROR 0202 - End-of-file encountered reading text line from file "
                           "unit number" +
                           std::string(5 - std::to_string(unit).size(), ' ') + std::to_string(unit)),
            std::string::npos)
      << console();
}

TEST_F(LineReaderTest, EchoShowsTheRawRecordBeforeCleaning) {
  reader_settings().echo_control_lines = true;
  std::string line = "\tA == 1 ! note   ";
  EXPECT_TRUE(clean_control_record(line));
  // The echo keeps the tab and the comment and loses just the trailing blanks. The cleaned line
  // loses the tab and everything from "!", but keeps the blank before it.
  EXPECT_EQ(console(), ">> \tA == 1 ! note\n");
  EXPECT_EQ(line, "A == 1 ");
}

struct CleanCase {
  const char* raw;
  const char* cleaned;
  bool is_command;
};

class CleanLineTest : public LineReaderTest, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanLineTest, CleansAsAControlFileLine) {
  define_variables();
  std::string line = GetParam().raw;
  EXPECT_EQ(clean_control_record(line), GetParam().is_command);
  EXPECT_EQ(line, GetParam().cleaned);
  // substitute_variables answers the other way round and keeps tabs.
  if (std::string(GetParam().raw).find('\t') == std::string::npos) {
    // Starts again from the raw text, because the call above has already changed its copy in
    // place.
    std::string again = GetParam().raw;
    EXPECT_EQ(substitute_variables(again), !GetParam().is_command);
    EXPECT_EQ(again, GetParam().cleaned);
  }
}

// Comments are cut before references are replaced, so <<UNDEFINED>> after "!" is never looked up.
// Quotes do not protect a "!" inside them. Tabs are removed, not turned into blanks, which makes
// "Read\tGIS" into "ReadGIS". Trailing blanks of the raw line go, but a blank in front of a
// comment stays.
INSTANTIATE_TEST_SUITE_P(Lines, CleanLineTest,
                         ::testing::Values(CleanCase{"   ! comment", "", false},
                                           CleanCase{"Timestep == 2 ! s", "Timestep == 2 ", true},
                                           CleanCase{"  # note", "", false}, CleanCase{" \t \t ", "", false},
                                           CleanCase{"", "", false},
                                           CleanCase{"Read GIS == a#b.shp", "Read GIS == a", true},
                                           CleanCase{"Read\tGIS == x", "ReadGIS == x", true},
                                           CleanCase{"Output == <<out>>\\r1", "Output == results\\r1", true},
                                           CleanCase{"<<OUT>> and <<Out>>", "results and results", true},
                                           CleanCase{"A == <<EMPTY>>   tail  ", "A ==    tail", true},
                                           CleanCase{"A == <<dir>>", "A == results\\x", true},
                                           CleanCase{"x ! <<UNDEFINED>>", "x ", true},
                                           CleanCase{"Name == \"a!b\"", "Name == \"a", true}));

TEST_F(LineReaderTest, WithoutVariablesReferencesStayUnchanged) {
  // With no variables defined, references are not examined at all. The same "a >> b << c" ends the
  // run with ERROR 0014 once the table has an entry, as the fatal cases below show.
  std::string line = "Output Folder == <<OUT>> and a >> b << c";
  EXPECT_TRUE(clean_control_record(line));
  EXPECT_EQ(line, "Output Folder == <<OUT>> and a >> b << c");
}

TEST_F(LineReaderTest, VariableTableHoldsAHundredNames) {
  for (int i = 1; i <= kMaxVariables; ++i)
    EXPECT_EQ(set_variable(" v" + std::to_string(i), "x"), SetVariableResult::added);
  // A full table still accepts a new value for a known name. "V7 " matches " v7" because names are
  // trimmed and compared without case, and the value is trimmed as well.
  EXPECT_EQ(set_variable("V7 ", "new  "), SetVariableResult::overwritten);
  // at1 counts from 1, so the seventh name added is at 7 and overwriting has not moved it.
  EXPECT_EQ(at1(variables_table().variable_values, 7), "new");
  EXPECT_EQ(set_variable("v101", "x"), SetVariableResult::table_full);
  // The refused v101 leaves the count as it was.
  EXPECT_EQ(variables_table().variable_count, kMaxVariables);
}

struct FatalCase {
  const char* line;
  const char* message;
  const char* detail;
};

class FatalLineTest : public LineReaderTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalLineTest, EndsTheRunWithItsMessage) {
  define_variables();
  // Both values refer to themselves. SELF yields the same line on every pass, so its length never
  // stops it; GROW adds a letter each time: a<<GROW>>, aa<<GROW>>, aaa<<GROW>>.
  set_variable("SELF", "<<self>>");
  set_variable("GROW", "a<<GROW>>");
  std::string line = GetParam().line;
  EXPECT_EQ(exit_status_of([&] { clean_control_record(line); }), 1);
  const std::string text = console();
  // The newlines on both sides make this a match of the complete message line, whereas the detail
  // below may be just the start of a longer line, as with the run of "a" from GROW.
  EXPECT_NE(text.find(std::string("\n") + GetParam().message + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
  EXPECT_EQ(message_counts().total_errors, 1);
}

// A name between the delimiters is not trimmed, so << OUT>> looks for " OUT" and fails. The
// message shows the name in upper case, while the reported line keeps its own spelling. In the
// SELF case that line reads <<self>>, the variable's value, which shows that a replacement had
// already taken place.
INSTANTIATE_TEST_SUITE_P(
    Lines, FatalLineTest,
    ::testing::Values(
        FatalCase{"a >> b << c", "ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".",
                  "Line: a >> b << c"},
        FatalCase{"x == <<>>", "ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".",
                  "Line: x == <<>>"},
        FatalCase{"x == <<OUT", "ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".",
                  "Line: x == <<OUT"},
        FatalCase{"x == <<nope>> ! c", "ERROR 0015 - Variable \"NOPE\" not defined.", "Line: x == <<nope>>"},
        FatalCase{"x == << OUT>>", "ERROR 0015 - Variable \" OUT\" not defined.", "Line: x == << OUT>>"},
        // The line so far is reported: the first reference has been replaced.
        FatalCase{"<<OUT>> <<nope>>", "ERROR 0015 - Variable \"NOPE\" not defined.",
                  "Line: results <<nope>>"},
        // A value that names its own variable must not loop.
        FatalCase{"x == <<SELF>>",
                  "ERROR 0054 - Variable substitution does not end: a variable's value refers "
                  "to itself.",
                  "Line: x == <<self>>"},
        // One that grows is cut at the line's length and loses its ">>".
        FatalCase{"x == <<GROW>>", "ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".",
                  "Line: x == aaaa"}));

struct SplitCase {
  const char* line;
  const char* command;
  const char* value;
  // True where the line has no "==" and is not a command known to stand without a value.
  bool warns;
};

class SplitCommandTest : public LineReaderTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCommandTest, SplitsAtTheFirstDoubleEquals) {
  // Both outputs start with old text, so a split that left one of them unset would show.
  std::string value = "old";
  std::string command = "old";
  // A missing "==" is just a warning by default, so the split succeeds in those rows too.
  EXPECT_TRUE(split_command(GetParam().line, value, command));
  EXPECT_EQ(command, GetParam().command);
  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(message_counts().total_warnings, GetParam().warns ? 1 : 0);
  if (GetParam().warns) {
    EXPECT_EQ(console(), std::string("\nWARNING 0060 - Command line is missing \"==\".\n"
                                     "Problematic Line: ") +
                             GetParam().line + "\n");
  } else {
    EXPECT_EQ(console(), "");
  }
}

// Without "==" the whole line becomes the command and its trailing blanks are dropped, unlike the
// blank kept before "==". Whether a warning follows can depend on the last word: "Write Check File
// All" is accepted, but "write check file" is not. "Else" may stand alone, while "Else If
// Scenario" needs a value. Of several "==" the first one splits, so "a == b == c" has the value "
// b == c".
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandTest,
    ::testing::Values(SplitCase{"Map Output Interval == 300", "Map Output Interval ", " 300", false},
                      SplitCase{"End If  ", "End If", "", false},
                      SplitCase{"Else If Scenario == A", "Else If Scenario ", " A", false},
                      SplitCase{"Else If Scenario", "Else If Scenario", "", true},
                      SplitCase{"Else", "Else", "", false},
                      SplitCase{"NONSTOP VALUE", "NONSTOP VALUE", "", false},
                      SplitCase{"a == b == c", "a ", " b == c", false},
                      SplitCase{"Write Check File All", "Write Check File All", "", false},
                      SplitCase{"write check file", "write check file", "", true},
                      SplitCase{"Output File None", "Output File None", "", false},
                      SplitCase{"JOLDA Control File Auto", "JOLDA Control File Auto", "", false},
                      SplitCase{"Start 1D Domain", "Start 1D Domain", "", false},
                      SplitCase{"Timestep 5", "Timestep 5", "", true}));

TEST_F(LineReaderTest, StrictSyntaxMakesAMissingDoubleEqualsFatal) {
  // The setting is shared, and the fixture's reset keeps it from reaching the next test.
  reader_settings().strict_command_syntax = true;
  std::string value;
  std::string command;
  // Number and text are those of the warning; strict syntax changes the severity and ends the run.
  EXPECT_EQ(exit_status_of([&] { split_command("Timestep 5", value, command); }), 1);
  EXPECT_NE(console().find("\nERROR 0060 - Command line is missing \"==\".\n"
                           "Problematic Line: Timestep 5\n"),
            std::string::npos)
      << console();
  // Value-less commands are still accepted.
  EXPECT_TRUE(split_command("End If", value, command));
}

}  // namespace
}  // namespace kivran::core::testing
