// The package settings file, the limits of the tables a package run fills and the expansion
// of a file name over the package variables.

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "packaging/package_files.h"
#include "packaging/package_gather.h"
#include "packaging/package_settings.h"
#include "packaging/package_state.h"

namespace kivran::testing {
namespace {

// Fixture for the tests below. Each test writes its input under dir_, calls the packaging code
// directly or through walk(), then reads the results from the shared package state, the shared
// named definitions or the captured console text.
class PackageTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    // Both tables are reached through accessor functions and outlive a single test. Without these
    // resets, records or limits assigned in one test would still be there in the next.
    packaging::package_state().reset();
    core::named_definitions().reset();
  }
  void TearDown() override {
    packaging::package_state().reset();
    core::named_definitions().reset();
    CoreServicesTest::TearDown();
  }
  std::string file(const std::string& name, const std::string& text) {
    write_text(dir_ / name, text);
    return path(name);
  }
  // Runs one gathering walk over a main control file holding `text`.
  template <class Pass>
  void walk(const std::string& text, Pass pass) {
    // The main file has the same name on each call, so a test that walks twice must not expect the
    // earlier text to remain on disk.
    const std::string main = file("m.kcf", text);
    int unit = 0;
    core::open_unit(unit, "I ", main, 0);
    {
      // The inner block ends the life of the walk before close_unit runs, so the walk never
      // outlives the unit it was built on. A pass gets it by reference and must not keep it.
      packaging::ControlWalk w(unit, main, dir_.string() + "/", true);
      pass(w);
    }
    core::close_unit(unit);
  }
};

// ---- settings file ----------------------------------------------------------------------

struct SettingsCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold nothing
  // but letters, digits or underscores, as GoogleTest requires.
  const char* name;
  const char* ini;
  // Chooses how the console is captured: true runs the reader inside fatal_console_text, false
  // calls it plainly and takes out() afterwards.
  bool fatal;
  const char* line;  // a console line the reader writes
};
class PackageSettings : public PackageTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PackageSettings, LineGivesItsMessage) {
  const SettingsCase& c = GetParam();
  const std::string ini = file("pm.ini", c.ini);
  // Just one arm of the conditional runs. In the second, the comma operator finishes the read
  // before out() is evaluated, so the text includes what the read printed.
  const std::string text = c.fatal ? fatal_console_text(out_, [&] { packaging::read_package_settings(ini); })
                                   : (packaging::read_package_settings(ini), out());
  // The added line feed pins the end of the message but not its start. An expected text may
  // therefore be the tail of a longer line, but it may not be cut short.
  EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << text;
}

// The limits are tried on both sides of zero: 0 and -3 end the run as less than 1. Two numbers
// give a warning and no stop, while a fraction or a word is fatal. A lone "|" counts as no
// options, and a slot may be defined once.
const SettingsCase kSettings[] = {
    {"BlankFolder", "Base Folder ==\n", false, "ERROR 0700 - Blank Folder Specified with command \"Base Folder == \""},
    {"MissingFolder", "Copy Dest == /no/such/folder\n", true, "ERROR 0701 - Directory does not exist: /no/such/folder"},
    {"NoNumber", "Max Variable Name == many\n", true, "ERROR 0721 - Reading Max Variable Name, line: Max Variable Name == many"},
    {"TwoNumbers", "Max Event Source == 20 30\n", false,
     "WARNING 0722 - More than 1 number found when reading Max Event Source ==, line: Max Event Source == 20 30"},
    {"NotAWholeNumber", "Max Event Name == 2.5\n", true, "Line: Max Event Name == 2.5"},
    {"BelowOne", "Max Event Name == 0\n", true, "ERROR 0723 - Max Event Name == less than 1."},
    {"ValuesBelowOne", "Max Variable Values == -3\n", true, "ERROR 0723 - Max Variable Values == less than 1."},
    {"ThreeOptions", "Model Scenario ~s2~ == A | B | C\n", false, "Read 3 possible options."},
    {"SlotTen", "Model Scenario ~s10~ == A\n", true, "ERROR 0725 Unexpected scenario flag: Model Scenario ~s10~"},
    {"NoOptions", "Model Event ~e3~ == |\n", true, "ERROR 0724 - No event definitions for scenario 3"},
    {"SlotTwice", "Model Event ~e1~ == A\nModel Event ~e1~ == B\n", true, "ERROR 0729 - Event or Scenario already defined in .ini."},
};
INSTANTIATE_TEST_SUITE_P(Lines, PackageSettings, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Limits, a folder and slots are read from one file, so this also shows that settings the file
// leaves out keep their defaults beside those it changes.
TEST_F(PackageTest, SettingsFileSetsLimitsFoldersAndSlots) {
  const std::string ini = file("pm.ini",
                               "! only what a modeller changes\n\nMax Variable Values == 200\nMax Event Source == 20 30\n"
                               "Base Folder == " + dir_.string() + "\nModel Event ~E1~ == Q100|Q500\n"
                               "Model Scenario ~s2~ == DEV | EXG\n");
  packaging::read_package_settings(ini);
  const packaging::PackageSettings& s = packaging::package_state().settings;
  EXPECT_EQ(s.max_values, 200);
  // The line holds "20 30"; the first number is kept and the second dropped.
  EXPECT_EQ(s.max_event_sources, 20);
  // The file names neither this limit nor the one for event names, so 50 and 100 are the defaults.
  EXPECT_EQ(s.max_variables, 50);
  EXPECT_EQ(s.max_event_names, 100);
  EXPECT_EQ(s.base_folder, dir_.string());
  EXPECT_TRUE(s.copy_dest.empty());
  // Slot numbers count from 1 and the arrays from 0: ~E1~ fills events[0] and ~s2~ fills
  // scenarios[1]. The slot letter may be in either case, and blanks around "|" are not part of a
  // name.
  EXPECT_EQ(s.events[0].names, (std::vector<std::string>{"Q100", "Q500"}));
  EXPECT_EQ(s.scenarios[1].names, (std::vector<std::string>{"DEV", "EXG"}));
  EXPECT_FALSE(s.scenarios[0].defined);
  // rfind with start position 0 can match at the very beginning only, so this asks for the heading
  // to be the first thing printed.
  EXPECT_EQ(out().rfind("\nReading ini file: " + ini + "\n", 0), 0u) << out();
  EXPECT_NE(out().find("\nSetting Base Folder to: " + dir_.string() + "\n"), std::string::npos) << out();
}

// ---- limits -------------------------------------------------------------------------------

struct LimitCase {
  const char* name;
  const char* kcf;
  // The rows of kLimits fill these by position, so their order here must match both the table and
  // the sense of each number. All four are integers, and a swap would still compile.
  int max_event_sources, max_event_names, max_variables, max_values;
  bool events;  // the event pass, else the variables pass
  const char* line;
};
class PackageLimits : public PackageTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PackageLimits, EndTheRunWithTheirMessage) {
  const LimitCase& c = GetParam();
  packaging::PackageSettings& s = packaging::package_state().settings;
  // The limits go straight into the shared settings with no settings file, so a row may use values
  // as small as 1 or 2 and reach the stop with two to four lines.
  s.max_event_sources = c.max_event_sources;
  s.max_event_names = c.max_event_names;
  s.max_variables = c.max_variables;
  s.max_values = c.max_values;
  std::string text;
  // The event pass reads the variables the variables pass gathered.
  if (c.events) walk(c.kcf, [&](packaging::ControlWalk& w) { packaging::pm_get_variables(w, {}); });
  walk(c.kcf, [&](packaging::ControlWalk& w) {
    // The capture sits inside the pass, so walk() carries on after the stop and closes its unit
    // before the text is checked.
    text = fatal_console_text(out_, [&] {
      if (c.events)
        packaging::pm_get_event_sources(w, {});
      else
        packaging::pm_get_variables(w, {});
    });
  });
  EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << text;
}

// Each row goes one past its limit. With 2 values allowed, A, a and A are one variable whatever
// the case, and its third value, 3, ends the run. With 1 source allowed, ~e2~ is the one too many.
const LimitCase kLimits[] = {
    {"EventSources", "BC Event Source == ~e1~ | A\nBC Event Source == ~e2~ | B\n", 1, 100, 50, 100, true,
     "ERROR 0706 - Exceeded number of event sources in package model"},
    {"EventNamesOfAKnownWildcard", "BC Event Source == ~e1~ | A\nBC Event Source == ~e1~ | B\nBC Event Source == ~e1~ | C\n",
     50, 2, 50, 100, true, "ERROR 0707 - Exceeded number of event names for an event source of 2\nUse .ini file to increase."},
    // A variable's values become the names of a new wildcard: more than the limit end the run too.
    {"EventNamesFromAVariable", "Set Variable EV == A\nSet Variable EV == B\nSet Variable EV == C\nBC Event Source == ~e1~ | <<EV>>\n",
     50, 2, 50, 100, true, "ERROR 0707 - Exceeded number of event names for an event source of 2"},
    {"Variables", "Set Variable A == 1\nSet Variable B == 2\n", 50, 100, 1, 100, false,
     "ERROR 0713 - Exceeded number of variables in package model, use .ini file to increase."},
    {"Values", "Set Variable A == 1\nSet Variable a == 2\nSet Variable A == 3\n", 50, 100, 50, 2, false,
     "ERROR 0716 - Exceeded number of variable options for a variable of 2"},
};
INSTANTIATE_TEST_SUITE_P(Tables, PackageLimits, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackageTest, VariablesGatherEveryBranchAndTakeOverReferencedValues) {
  // The scenario slot is filled by hand, with defined, names and count agreeing, because no
  // settings file is read here. It is expected back as the first variable, ~s2~.
  packaging::package_state().settings.scenarios[1].defined = true;
  packaging::package_state().settings.scenarios[1].names = {"DEV", "EXG"};
  packaging::package_state().settings.scenarios[1].count = 2;
  walk("If Scenario == DEV\n  Set Variable Z == high\nElse\n  Set Variable Z == low\nEnd If\nSet Variable z == HIGH\n"
       "Set Variable COPY == pre_<<z>>_post\nSet Variable Gone == <<nothing>>\n",
       [&](packaging::ControlWalk& w) {
         // The last line of the control text ends the run, so the whole pass is captured at once.
         // The CHECK for the earlier COPY line is then found in the same text as the error.
         const std::string text = fatal_console_text(out_, [&] { packaging::pm_get_variables(w, {}); });
         EXPECT_NE(text.find("CHECK 0714 - Set Variable command refers to existing variable name: z\n"), std::string::npos);
         EXPECT_NE(text.find("ERROR 0715 - Set Variable refers to existing variable which has not been found.\n"
                             "Could not find existing variable name: nothing\nLine: Set Variable Gone == <<nothing>>"),
                   std::string::npos)
             << text;
       });
  const auto& v = core::named_definitions().records;
  // The four are ~s2~, Z, COPY and Gone: the variable whose reference fails is already in the
  // table when the run stops.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].name, "~s2~");
  EXPECT_EQ(v[0].names, (std::vector<std::string>{"DEV", "EXG"}));
  // Values come from both branches of the If block. The later HIGH differs from high in case alone
  // and adds nothing, and the first spelling stays.
  EXPECT_EQ(v[1].names, (std::vector<std::string>{"high", "low"}));
  // COPY takes the values of z as they are; pre_ and _post around the reference do not become part
  // of them.
  EXPECT_EQ(v[2].names, (std::vector<std::string>{"high", "low"}));
}

TEST_F(PackageTest, EventSourcesGatherNamesOncePerWildcard) {
  walk("BC Event Source == ~e1~ | Q100\nBC Event Source == ~E1~ | q100\nBC Event Source == ~e1~ | Q500\n"
       "BC Event Source == ~e2~ | 1h\nBC Event Source ==  | lost\nBC Event Source == ~e2~ | 2h\n"
       "BC Event Source == ~e2~ | 6h\n",
       [&](packaging::ControlWalk& w) { packaging::pm_get_event_sources(w, {}); });
  const auto& s = packaging::package_state().event_sources;
  ASSERT_EQ(s.size(), 2u);  // a blank wildcard adds no source
  EXPECT_EQ(s[0].names, (std::vector<std::string>{"Q100", "Q500"}));
  EXPECT_EQ(s[1].names, (std::vector<std::string>{"1h", "2h", "6h"}));
  // The product of the names per source: 2 for ~e1~ times 3 for ~e2~ gives 6. Counting q100 as a
  // new name would have made it 9.
  EXPECT_EQ(packaging::package_state().event_combinations, 6);
  EXPECT_NE(out().find("\nFound a maximum possible number of event combinations of 6\n"), std::string::npos) << out();
}

// The older single-source lines and event names given by a variable.
struct EventCase {
  const char* name;
  const char* kcf;
  bool fatal;
  const char* wildcard;  // of the first source, "" when it has none
  std::vector<std::string> names;
  const char* line;      // a line of the pass
};
class PackageEvents : public PackageTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(PackageEvents, GiveTheirSourcesAndLines) {
  const EventCase& c = GetParam();
  // The variables pass must come first, because <<ev>> in an event line is replaced from the
  // records it leaves behind.
  walk(c.kcf, [&](packaging::ControlWalk& w) { packaging::pm_get_variables(w, {}); });
  std::string text;
  walk(c.kcf, [&](packaging::ControlWalk& w) {
    text = c.fatal ? fatal_console_text(out_, [&] { packaging::pm_get_event_sources(w, {}); })
                   : (packaging::pm_get_event_sources(w, {}), out());
  });
  EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << text;
  // After a stop the tables may be half filled, so a fatal row is judged by its message alone.
  if (c.fatal) return;
  const auto& s = packaging::package_state().event_sources;
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].wildcard_set, *c.wildcard != '\0');
  EXPECT_EQ(s[0].wildcard, c.wildcard);
  if (!c.names.empty()) EXPECT_EQ(s[0].names, c.names);
  // A source without a wildcard counts as one combination however it is named; with a wildcard,
  // the count is its number of names, such as 2 for Q1 and Q2.
  EXPECT_EQ(packaging::package_state().event_combinations, static_cast<std::int64_t>(c.wildcard[0] ? c.names.size() : 1));
}

// In TextAfterASource the later BC Event Text replaces the source already read: one source
// remains, ~e1~ with Q5, and ~e2~ with A is gone. In UnknownVariable the unresolved token stays in
// the name as written.
const EventCase kEvents[] = {
    {"TextThenName", "BC Event Text == ~e1~\nBC Event Name == Q100\n", false, "~e1~", {"Q100"},
     "Event name 1 - Q100"},
    {"TextAfterASource", "BC Event Source == ~e2~ | A\nBC Event Text == ~e1~\nBC Event Name == Q5\n", false, "~e1~",
     {"Q5"}, "WARNING 0708 - Not expecting BC Event Text as event file already read."},
    // A name alone gives a source without a wildcard, which matches no database source.
    {"NameAlone", "BC Event Name == Q100\n", false, "", {"Q100"},
     "No \"BC Event Source\" or \"BC Event Text\" commands were found."},
    {"NamesOfAVariable", "Set Variable EV == Q1\nSet Variable EV == Q2\nBC Event Source == ~e1~ | <<ev>>\n", false,
     "~e1~", {"Q1", "Q2"}, "BC Event Source includes variables..."},
    {"UnknownVariable", "BC Event Source == ~e1~ | <<~e3~>>\n", false, "~e1~", {"<<~e3~>>"},
     "WARNING 0720 - Event name appears to contain an event/scenario variable and may not copy correctly."},
    {"TwoVariables", "Set Variable A == 1\nSet Variable B == 2\nBC Event Source == ~e1~ | <<A>>_<<B>>\n", true, "", {},
     "ERROR 0726 - A BC Event Source can currently have a maximum of 1 variable."},
};
INSTANTIATE_TEST_SUITE_P(Lines, PackageEvents, ::testing::ValuesIn(kEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackageTest, ListingOfOnePatternStopsAfterAHundredFiles) {
  fs::create_directories(dir_ / "many");
  for (int k = 1; k <= 100; ++k) write_text(dir_ / "many" / ("f" + std::to_string(k) + ".txt"), "");
  // Exactly 100 files are still accepted, and F*.TXT finds f1.txt to f100.txt because case is
  // ignored. The file added below makes 101 and brings the stop.
  EXPECT_EQ(packaging::pm_list_files(path("many/F*.TXT")).size(), 100u);
  EXPECT_TRUE(packaging::pm_list_files(path("many/g*")).empty());
  write_text(dir_ / "many" / "f101.txt", "");
  const std::string text = fatal_console_text(out_, [&] { packaging::pm_list_files(path("many/f*")); });
  EXPECT_NE(text.find("\nERROR 0710 - More the 100 input files specified. Please contact"), std::string::npos) << text;
}

// ---- expansion ----------------------------------------------------------------------------

TEST_F(PackageTest, ExpansionTriesCombinationsInVariableOrderLastFastest) {
  // The third entry of a record is its number of values and must agree with the list after it.
  // Here 2 times 3 gives the 6 combinations printed.
  core::named_definitions().records = {{1, "A", 2, {"a1", "a2"}}, {2, "B", 3, {"b1", "b2", "b3"}}};
  for (const char* a : {"a1", "a2"})
    for (const char* b : {"b1", "b2", "b3"}) write_text(dir_ / (std::string(b) + "_" + a + ".txt"), "");
  // The pattern names b before A, yet the order follows the records: A stays at a1 while B runs
  // through b1, b2 and b3, then A moves to a2.
  const auto files = packaging::pm_expand_filename(path("<<b>>_<<A>>.txt"));
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(core::file_name_part(f));
  EXPECT_EQ(names, (std::vector<std::string>{"b1_a1.txt", "b2_a1.txt", "b3_a1.txt", "b1_a2.txt", "b2_a2.txt", "b3_a2.txt"}));
  EXPECT_NE(out().find("a total of 6 combinations could exist."), std::string::npos);
}

TEST_F(PackageTest, ExpansionReplacesOncePerPlaceAndKeepsUnknownNames) {
  // A value holding its own token is not searched again.
  core::named_definitions().records = {{1, "A", 1, {"<<A>>x"}}, {2, "E", 0, {}}};
  write_text(dir_ / "<<A>>x.txt", "");
  // The token becomes <<A>>x, which holds the token again. Searching the result once more would
  // give <<A>>xx and never settle, so each place is replaced once.
  EXPECT_EQ(packaging::pm_expand_filename(path("<<A>>.txt")), (std::vector<std::string>{path("<<A>>x.txt")}));
  // A known variable with no values gives zero combinations and so an empty list, unlike an
  // unknown name, which comes back unchanged with a warning.
  EXPECT_TRUE(packaging::pm_expand_filename(path("<<E>>.txt")).empty());
  EXPECT_NE(out().find("a total of 0 combinations could exist."), std::string::npos);
  EXPECT_EQ(packaging::pm_expand_filename(path("<<none>>.txt")), (std::vector<std::string>{path("<<none>>.txt")}));
  EXPECT_NE(out().find("WARNING 0718 - \"<<\" found in filename, but no defined variables found.\n"), std::string::npos);
  // A name without a token is handed back even though no such file exists, so a result is no proof
  // that the file is there.
  EXPECT_EQ(packaging::pm_expand_filename("no_such.kgc"), (std::vector<std::string>{"no_such.kgc"}));
}

// ---- cache tag ----------------------------------------------------------------------------

TEST_F(PackageTest, CacheTagIsTheLastLineOfTheFilesReadIntoTheMainControlFile) {
  file("inc.kcf", "XF Files Include in Filename == _inc\n");
  file("e.kef", "XF Files Include in Filename == _event\n");
  std::string tag;
  walk("If Scenario == A\n  XF Files Include in Filename == _a\nElse\n  Read File == inc.kcf\nEnd If\n"
       "Event File == e.kef\nXF File Include in Filename == _misspelt\n",
       [&](packaging::ControlWalk& w) { tag = packaging::pm_get_xf_tag(w); });
  // Both branches are read, so _inc from the included file follows _a and wins. The later _event
  // does not count because it stands in an event file, nor does _misspelt, whose command lacks the
  // s in Files.
  EXPECT_EQ(tag, "_inc");
  EXPECT_NE(out().find("\n    Finished\n"), std::string::npos) << out();
  EXPECT_NE(out().find("\nXF Files Include in Filename == _inc\n"), std::string::npos) << out();

  walk("XF Files Include in Filename == " + std::string(90, 't') + "\n",
       [&](packaging::ControlWalk& w) { tag = packaging::pm_get_xf_tag(w); });
  // The tag is cut to 80 characters: 90 go in and the first 80 come out.
  EXPECT_EQ(tag, std::string(80, 't'));
  walk("Timestep == 1\n", [&](packaging::ControlWalk& w) { tag = packaging::pm_get_xf_tag(w); });
  // The variable still held the 80 characters of the walk before, so an empty text here shows that
  // a file without the command returns an empty tag.
  EXPECT_EQ(tag, "");
  EXPECT_NE(out().find("\n!XF Files Include in Filename == ! Not set\n"), std::string::npos) << out();
}

}  // namespace
}  // namespace kivran::testing
