// The 1D options: each command and value reaching its field and its echo line, the keyword
// order, the failures, the defaults of three defaults levels as golden echoes, and the 1D
// time step reconciled with the 2D steps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/terminator.h"
#include "core/text.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "golden.h"
#include "jolda_options_fixture.h"
#include "network_setup/jolda_option_table.h"
#include "network_setup/jolda_timestep.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace nr = kivran::network_reader;
using O = nr::JoldaOptions;

// The year is the last one before the change, so PRE 2013 gives 2012. PRE 2006-06 also clears
// every since flag. A name without a branch, the empty one included, leaves the current defaults.
nr::DefaultsLevel level_of(const std::string& name) {
  nr::DefaultsLevel l;
  if (name == "PRE 2013") l.year = 2012;
  if (name == "PRE 2016") l.year = 2013;
  if (name == "PRE 2006-06") {
    l.year = 2005;
    l.since.fill(false);
  }
  return l;
}

// Joins the echo groups into one text, with each group's blank lines ahead of its own lines. Every
// line ends in a newline, which lets the tests match up to the end of a line.
std::string echo_text(int zones = 0) {
  std::string s;
  for (const ns::EchoGroup& g : ns::jolda_option_echo(zones)) {
    for (int i = 0; i < g.n_blank; ++i) s += "\n";
    for (const std::string& l : g.lines) s += l + "\n";
  }
  return s;
}

class JoldaOptionsTest : public JoldaOptionsFixture {
 protected:
  // Rebuilds the control file line from command and value, because error messages quote it. The
  // command must be recognised; a refused one fails the test, while a bad value ends the run.
  void apply(const std::string& command, const std::string& value, const ns::OptionLineContext& c = {}) {
    EXPECT_TRUE(ns::apply_jolda_option(command, value, command + " == " + value, c)) << command;
  }
};

// One row of the table below: a command with its value, a check on the resulting options, and the
// echo line, or null where no echo is checked.
struct OptionCase {
  const char* command;
  const char* value;
  std::function<bool(const O&)> field;
  const char* echo;  // a line the echo must hold
};

// Each row starts from fresh defaults, so a check may also name fields the command must leave
// alone, as the first row does with head_limit. Several rows show stored values that differ from
// the input: 7.5 percent is held as 0.075, an interval of 60 s as 1/60 h, a negative storage or
// exit coefficient as 0, and SXLONG is cut to four characters. For the critical H/D, 0.8 comes out
// as 1.2 and 0.5 as 1, and values may be parted by commas or blanks.
const OptionCase kCases[] = {
    {"Head Rate Limit Minimum", "0.01", [](const O& o) { return o.head_limit_minimum == 0.01 && o.head_limit == 0.1; },
     "Head Rate Limit == OFF"},
    {"Head Rate Limit", "OFF", [](const O& o) { return !o.head_limit_on && o.head_limit == 0.1; },
     "Head Rate Limit == OFF"},
    {"Head Rate Limit", "0.25", [](const O& o) { return o.head_limit_on && o.head_limit == 0.25; },
     "Head Rate Limit == 0.25"},
    {"Culvert Flow", "method c", [](const O& o) { return o.culvert_c && !o.culvert_d && !o.culvert_a; },
     "Culvert Flow == Method C"},
    {"Culvert Critical H/D", "0.8",
     [](const O& o) { return o.culvert_critical_hd == std::array<double, 3>{1.2, 1.0, 1.0}; },
     "Culvert Critical H/D == 1.2, 1., 1."},
    {"Culvert Critical H/D", "2, 0.5 3",
     [](const O& o) { return o.culvert_critical_hd == std::array<double, 3>{2.0, 1.0, 3.0}; },
     "Culvert Critical H/D == 2., 1., 3."},
    {"Manhole Default Type", "cjr", [](const O& o) { return o.manhole_type == -11; },
     "Manhole Default Type == CJR  ! [ C | R | J | {CJR} | CR ]"},
    {"Manhole Default Type", "\"CR\" ", [](const O& o) { return o.manhole_type == -12; },
     "Manhole Default Type == CR  ! [ C | R | J | {CJR} | CR ]"},
    {"Storage Above Structure Obvert (%)", "7.5",
     [](const O& o) { return o.obvert_percent && std::abs(o.obvert_value - 0.075) < 1e-12; },
     "Storage Above Structure Obvert (%) == 7.5"},
    {"Storage Above Structure Obvert", "-3", [](const O& o) { return !o.obvert_percent && o.obvert_value == 0.0; },
     "Storage Above Structure Obvert == 0.  ! m2"},
    {"Maximum 1D Timestep", "0.5", [](const O& o) { return o.timestep == 0.5; }, nullptr},
    {"Timestep (1D)", "2", [](const O& o) { return o.timestep == 2.0; }, nullptr},
    {"Structure Losses SX Velocity", "MAX",
     [](const O& o) { return o.sx_velocity_code == 2 && o.sx_losses_code == 0 && o.losses_adjust; }, nullptr},
    {"Structure Losses SX", "ADJUST APPLY SKEW", [](const O& o) { return o.sx_losses_code == 2; },
     "Zero Skew Angle == 0.01"},
    {"Structure Losses", "ADJUST EXCEPT BG TABLES", [](const O& o) { return o.losses_adjust && !o.losses_adjust_bg; },
     "Structure Losses == ADJUST EXCEPT BG TABLES  ! Culverts and B bridges without BG tables adjusted.  BB "
     "bridges are always adjusted."},
    {"Minimum NA PIT (%)", "3", [](const O& o) { return o.minimum_na_pit == 3.0 && o.minimum_na_percent == 0.0; },
     "Minimum NA PIT == 3."},
    {"Vel Rate Creep Factor", "0.5", [](const O& o) { return o.vel_creep == 0.5; }, "Vel Rate Creep Factor == 1."},
    {"Depth Limit Factor", "0", [](const O& o) { return o.depth_limit_factor == 0.01; }, "Depth Limit Factor == 0.01"},
    {"S Channel Approach", "PRE 2004-06-AA METHOD B",
     [](const O& o) { return o.s_channel_pre2004 && !o.s_channel_b; }, "S Channel Approach == PRE 2004-06-AA"},
    {"Manholes at All Culvert Junctions", "OFF", [](const O& o) { return !o.manholes_in_use; },
     "! Manhole Default Loss Approach == n/a  ! No manholes specified  [ NONE | FIXED | {ENGELUND} ]"},
    {"Manhole Default R Exit Coefficient", "-0.2", [](const O& o) { return o.manhole_r_exit == 0.0; },
     "Manhole Default R Exit Coefficient == 0.00"},
    {"Pit Default 2D Connection", "  SXLONG", [](const O& o) { return o.pit_default_connection == "SXLO"; },
     "Pit Default 2D Connection == SXLO"},
    {"Bridge Pressure Flow", "Method B enforce HBW", [](const O& o) { return o.bridge_enforce_hbw; },
     "Bridge Pressure Flow == Method B Enforce HBW"},
    {"Output Interval (s)", "60", [](const O& o) { return std::abs(o.output_interval - 1.0 / 60.0) < 1e-15; },
     "Output Interval (s) == 60."},
    {"CSV Maximum Number Columns", "-5", [](const O& o) { return o.csv_max_columns == 2147483645; }, nullptr},
    {"CSV Output Data Types", "h v",
     [](const O& o) { return o.type_lists[0] == "h v" && o.type_lists[1].empty() && o.result_types[2]; }, nullptr},
    {"Read GIS WLL", "gis/1d_wll.shp", [](const O& o) { return o.wll_layers; }, nullptr},
    {"WLL Automatic", "CULVERTS", [](const O& o) { return o.wll_layers && o.wll_auto_culverts; },
     "WLL Automatic == CULVERTS"},
    {"Write Check Files", "off", [](const O& o) { return !o.check_files_on; }, "Write Check Files == OFF"},
};

// Takes the parameter from one base and apply() from the other; SetUp runs for every row, so no
// row sees the options of another.
class OptionCaseTest : public JoldaOptionsTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionCaseTest, ReachesItsFieldAndEcho) {
  const OptionCase& c = GetParam();
  apply(c.command, c.value);
  EXPECT_TRUE(c.field(nr::jolda_options())) << c.command << " == " << c.value;
  // The added newline makes the match run to the end of the echo line: an expected 0.25 would not
  // be met by 0.251. The start is not tied, so text may stand before the match.
  if (c.echo != nullptr) EXPECT_NE(echo_text().find(std::string(c.echo) + "\n"), std::string::npos) << c.echo;
}
INSTANTIATE_TEST_SUITE_P(Commands, OptionCaseTest, ::testing::ValuesIn(kCases));

TEST_F(JoldaOptionsTest, EveryKeywordReachesAnOptionInItsOrder) {
  // Each keyword, written as a command alone, is taken by its own entry: no earlier keyword
  // catches it (the longer keywords stand before the ones they contain).
  const auto& words = ns::jolda_option_keywords();
  // The count and the two ends pin the table. Adding or removing a keyword must change the 81 here
  // too, and a new first or last entry the checks below.
  EXPECT_EQ(words.size(), 81u);
  EXPECT_EQ(words.front(), "START TIME");
  EXPECT_EQ(words.back(), "JOF CHANNEL/NODE FORMAT");
  // Commands that are no 1D options return false and do not end the run, so a caller can tell them
  // apart from a bad value of a known option.
  EXPECT_FALSE(ns::apply_jolda_option("Read GIS Network", "x.shp", "Read GIS Network == x.shp"));
  EXPECT_FALSE(ns::apply_jolda_option("Units", "US", "Units == US"));
}

// A distance of 0 means the search is off and does not count as the first value: the 20 after it
// is echoed as a plain distance, and only the 30 makes it vary.
TEST_F(JoldaOptionsTest, PitSearchDistanceVariesAfterItsFirstValue) {
  apply("Pit Search Distance", "0");
  EXPECT_NE(echo_text().find("Pit Search Distance (m) ==  ! Pit search feature not enabled.\n"), std::string::npos);
  apply("Pit Search Distance", "20");
  // The expected text goes through a number conversion instead of being typed in, so the test does
  // not depend on how many digits that conversion gives.
  const std::string twenty(core::trim(core::real_to_text_precise(20.0)));
  EXPECT_NE(echo_text().find("Pit Search Distance (m) == " + twenty + "\n"), std::string::npos);
  apply("Pit Search Distance", "30");
  const O& o = nr::jolda_options();
  EXPECT_TRUE(o.pit_search_on && o.pit_search_varies);
  // The later 30 sets pit_search_varies but does not replace the starting distance, which the echo
  // reports beside <Varies>.
  EXPECT_EQ(o.pit_search_distance, 20.0);
  EXPECT_NE(echo_text().find("Pit Search Distance (m) == <Varies>  ! Starting value is " + twenty + "\n"), std::string::npos);
}

// The minimum of 0.2 lies above the limit of 0.05 and is brought down to it; the limit itself
// stays. The clamp is a separate call because it needs both values, and each arrives by its own
// command.
TEST_F(JoldaOptionsTest, RateLimitsAreClampedBeforeTheEcho) {
  apply("Vel Rate Limit", "0.05");
  apply("Vel Rate Limit Minimum", "0.2");
  ns::clamp_rate_limits();
  EXPECT_EQ(nr::jolda_options().vel_limit, 0.05);
  EXPECT_EQ(nr::jolda_options().vel_limit_minimum, 0.05);
}

// The methods exclude one another, though each has its own flag: choosing A has to clear the F set
// before it, or two would be on together.
TEST_F(JoldaOptionsTest, CulvertMethodFThenA) {
  apply("Culvert Flow", "Method F");
  apply("Culvert Flow", "Method A");
  const O& o = nr::jolda_options();
  EXPECT_TRUE(o.culvert_a && !o.culvert_c && !o.culvert_d && !o.culvert_e && !o.culvert_f);
}

TEST_F(JoldaOptionsTest, CheckFilePrefixFromTheControlFileFolder) {
  // The run name has to be set first, since the prefix is put together while the command is
  // applied and ends in that name.
  nr::jolda_options().run_name = "run";
  apply("Write Check Files", "..\\check\\", {"/m/1d/"});
  EXPECT_TRUE(nr::jolda_options().check_files_on);
  EXPECT_EQ(nr::jolda_options().check_prefix, "/m/check/run");
  // A folder whose name merely begins with OFF must not be read as the value OFF.
  apply("Write Check Files", "OFFSET\\", {"/m/"});
  EXPECT_EQ(nr::jolda_options().check_prefix, "/m/OFFSET/run");
  // With the second member of the context true, the command switches check files off even though
  // its value is a folder name.
  apply("Write Check Files", "x", {"/m/", true});
  EXPECT_FALSE(nr::jolda_options().check_files_on);
}

struct BadCase {
  const char* command;
  const char* value;
  const char* message;
};
// Most rows lie close to valid input: CJ is one letter short of CJR, and the critical H/D takes
// one value or three but not two. The 1308 messages quote the whole line, so they also check that
// the line is handed through.
const BadCase kBad[] = {
    {"Culvert Critical H/D", "0.8 1.1", "ERROR 1308 - Reading parameter/option in: \"Culvert Critical H/D == 0.8 1.1\""},
    {"Froude Check", "abc", "ERROR 1308 - Reading parameter/option in: \"Froude Check == abc\""},
    {"Manhole Default Type", "CJ", "ERROR 1308 - Reading parameter/option in: \"Manhole Default Type == CJ\""},
    {"Momentum Equation", "NEW", "ERROR 1308 - Reading parameter/option in: \"Momentum Equation == NEW\""},
    {"Culvert Zero Coefficients", "1 2 3", "ERROR 1308 - Reading parameter/option in: \"Culvert Zero Coefficients == 1 2 3\""},
    {"Manhole Default Side Clearance", "0.0005", "ERROR 1285 - Manhole Default Side Clearance must be greater than 0.0."},
    {"Manhole Minimum Dimension", "0", "ERROR 1287 - Manhole Minimum Dimension must be greater than 0.0."},
};
class BadOptionTest : public JoldaOptionsTest, public ::testing::WithParamInterface<BadCase> {};
TEST_P(BadOptionTest, EndsTheRun) {
  const BadCase& c = GetParam();
  const std::string line = std::string(c.command) + " == " + c.value;
  // The call has to end the run. If it merely returned false, the captured text would lack the
  // message and the check below would fail.
  const std::string text = ends([&] { ns::apply_jolda_option(c.command, c.value, line); });
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
}
INSTANTIATE_TEST_SUITE_P(Values, BadOptionTest, ::testing::ValuesIn(kBad));

// Above 1 the coefficient is questioned but kept as given, unlike a negative one, which the table
// above shows being set to 0.
TEST_F(JoldaOptionsTest, ExitCoefficientAboveOneWarnsAndStays) {
  apply("Manhole Default R Exit Coefficient", "1.5");
  EXPECT_NE(out_.str().find("WARNING 1381 - Manhole Default R Exit Coefficient is greater than 1."), std::string::npos);
  EXPECT_EQ(nr::jolda_options().manhole_r_exit, 1.5);
}

TEST_F(JoldaOptionsTest, WllMethodAPointsAndZones) {
  apply("WLL Approach", "METHOD A");
  apply("WLL Additional Points", "2");
  EXPECT_NE(echo_text().find("!WLLP Interpolate Bed == ON | OFF\n"), std::string::npos);
  // The clash with map output zones is found while the echo is built, because that is where the
  // number of zones comes in; both WLL commands are accepted before it. The echo with no zones
  // passes above.
  const std::string text = ends([] { ns::jolda_option_echo(1); });
  EXPECT_NE(text.find("ERROR 1130 - WLL Approach == METHOD A cannot be used with Map Output Zones."), std::string::npos);
}

class DefaultsEchoTest : public JoldaOptionsTest, public ::testing::WithParamInterface<const char*> {};
TEST_P(DefaultsEchoTest, GoldenEcho) {
  const std::string level = GetParam();
  // Replaces the current defaults from SetUp by those of the level under test, so the echo shows
  // that level with no command applied.
  ns::init_jolda_options(level_of(level));
  // The level also names the golden file: the empty name becomes current and blanks become
  // underscores, as in echo_PRE_2006-06.txt. Renaming a level means renaming its file.
  std::string name = level.empty() ? "current" : level;
  for (char& ch : name)
    if (ch == ' ') ch = '_';
  // A file of this process's own: both precisions' tests (and other work trees) run at once.
  const std::filesystem::path written =
      std::filesystem::temp_directory_path() / ("kivran_echo_" + name + "_" + std::to_string(::getpid()) + ".txt");
  // The stream is a temporary, closed at the end of this statement, so the text is complete on
  // disk before the comparison. Binary mode keeps the line ends as written.
  std::ofstream(written, std::ios::binary) << echo_text();
  expect_golden(written.string(), "echo_" + name + ".txt");
  std::filesystem::remove(written);
}
INSTANTIATE_TEST_SUITE_P(Levels, DefaultsEchoTest, ::testing::Values("", "PRE 2013", "PRE 2006-06"));

// ---- the 1D time step --------------------------------------------------------------------

TEST_F(JoldaOptionsTest, ClassicStepsOfTwoAndSixWithPointNine) {
  const std::vector<double> domains{2.0, 6.0};
  ns::TimestepCall c;
  c.specified = 0.9;
  c.smallest_2d = 2.0;
  c.largest_2d = 6.0;
  c.domain_timesteps = domains;
  ns::TimestepResult r = ns::reconcile_1d_timestep(c);
  // The adopted step must go into both 2D steps without a remainder and not exceed the 0.9 asked
  // for: 2/3 s fits 3 times into 2 s and 9 times into 6 s.
  EXPECT_DOUBLE_EQ(r.timestep, 2.0 / 3.0);
  EXPECT_EQ(r.iterations, 9);
  EXPECT_EQ(out_.str().find("ERROR 1299"), std::string::npos);
  EXPECT_NE(out_.str().find("Specified 1D Timestep = 0.9   Minimum 2D Timestep = 2.   Maximum 2D Timestep = 6.   "
                            "Iterations = 9   Adopted 1D Timestep = "),
            std::string::npos)
      << out_.str();
  // The older level fits the step to the largest 2D step alone: 6 / 0.9 = 6.67 goes up to 7 parts
  // of 6/7 s, which do not fit a whole number of times into 2 s.
  c.level = level_of("PRE 2013");
  r = ns::reconcile_1d_timestep(c);
  EXPECT_DOUBLE_EQ(r.timestep, 6.0 / 7.0);
  EXPECT_EQ(r.iterations, 7);
}

TEST_F(JoldaOptionsTest, StepAboveTheSmallest2DStepWarns) {
  const std::vector<double> domains{2.0};
  // The 5 s asked for exceed the only 2D step. The run goes on with a warning and the 2 s of that
  // domain.
  ns::TimestepCall c{1, false, 5.0, 2.0, 2.0, domains};
  const ns::TimestepResult r = ns::reconcile_1d_timestep(c);
  EXPECT_EQ(r.timestep, 2.0);
  EXPECT_NE(out_.str().find("WARNING 1298 - 1D timestep must be less than or equal to smallest timestep from the 2D "
                            "domains"),
            std::string::npos);
  EXPECT_NE(out_.str().find("1D timestep reset to smallest 2D timestep of 2. seconds."), std::string::npos);
}

TEST_F(JoldaOptionsTest, SolverLibrariesTakeHalfTheStartingStep) {
  ns::TimestepCall c;
  c.solver_select = 3;
  c.smallest_2d = 3.0;
  c.largest_2d = 3.0;
  // No step is specified, so half of 3 s is taken as the maximum.
  EXPECT_EQ(ns::reconcile_1d_timestep(c).timestep, 1.5);
  EXPECT_NE(out_.str().find("Maximum 1D Timestep == 1.5  ! 1D maximum timestep not specified - set to half the "
                            "starting 2D timestep."),
            std::string::npos);
  // A specified step is kept as it is with this solver: 0.4 does not divide 3 s evenly, yet it is
  // neither rounded nor refused.
  c.specified = 0.4;
  EXPECT_EQ(ns::reconcile_1d_timestep(c).timestep, 0.4);
  EXPECT_NE(out_.str().find("Maximum 1D Timestep = 0.4"), std::string::npos);
}

TEST_F(JoldaOptionsTest, MultiplesAreMeasuredToTheNearestMultiple) {
  // floor(1.2 / 0.2) is 5 in doubles: the nearest multiple, 6 x 0.2, is the one to measure.
  const std::vector<double> ok{1.0, 1.2};
  ns::TimestepCall c{1, false, 0.2, 1.0, 1.2, ok};
  const ns::TimestepResult r = ns::reconcile_1d_timestep(c);
  EXPECT_DOUBLE_EQ(r.timestep, 0.2);
  EXPECT_EQ(r.iterations, 6);
  EXPECT_EQ(out_.str().find("ERROR 1299"), std::string::npos);

  // 1.3 / 0.2 = 6.5 lies half a step from the nearest multiple, while 1.0 and 1.6 are 5 and 8
  // whole steps. The odd one is neither the smallest nor the largest, so checking those two alone
  // would miss it.
  const std::vector<double> bad{1.0, 1.3, 1.6};
  c.largest_2d = 1.6;
  c.domain_timesteps = bad;
  const std::string text = ends([&] { ns::reconcile_1d_timestep(c); });
  // Domains are numbered from 1 in the message, so index 1 is Domain 2; the checks below make sure
  // the two fitting domains are not blamed.
  EXPECT_NE(text.find("ERROR 1299 - 1D timestep is not a multiple of timestep for Domain 2."), std::string::npos);
  EXPECT_NE(text.find("2D Timestep Domain 2 = 1.3"), std::string::npos);
  EXPECT_EQ(text.find("Domain 1."), std::string::npos);
  EXPECT_EQ(text.find("Domain 3."), std::string::npos);
}

TEST_F(JoldaOptionsTest, NoStepGivenTakesTheLinkIterations) {
  const std::vector<double> domains{2.0};
  // The -1 means no 1D step was specified, and the last member gives the link iterations: 2 s / 4
  // = 0.5 s.
  ns::TimestepCall c{1, false, -1.0, 2.0, 2.0, domains, 4};
  EXPECT_EQ(ns::reconcile_1d_timestep(c).timestep, 0.5);
  EXPECT_NE(out_.str().find("1D Timestep == 0.5  ! set to the smallest timestep of the 2D domains divided by Number "
                            "2D2D Link Iterations == 4"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
