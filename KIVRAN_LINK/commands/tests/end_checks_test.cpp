// The first two sections of the end stage: block balance, events, the quadtree choice and
// its mesh, solver consistency and defaults, module starts; the time window, the time steps
// of every domain and the map output timing, read end to end through the interpreter.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/end_stage.h"
#include "core/exit_state.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;
using commands::EndStageServices;

// In a single-precision build this tolerance is finer than the spacing of large values. Near 3600
// neighbouring floats lie about 0.00024 apart, so a check against 3600 with it asks for that exact
// value, while for steps and factors near one it leaves room for rounding.
constexpr double kTol = 1e-6;
// The width of real tells the builds apart, since the same tests compile for both. It lets the
// case about double-precision builds skip itself where its error cannot arise.
constexpr bool kDoubleBuild = sizeof(real) == 8;

// Grid-solver models run in both builds.
const std::string kVelix = "Solution Scheme == VELIX\nVELIX DP Check == OFF\n";
// At the current defaults level a model without this command ends with ERROR 0045, as the
// NoMapOutputInterval case shows. Models that test something else therefore append it, and a new
// model has to do the same unless the missing interval is its subject.
const std::string kInterval = "Map Output Interval == 300\n";

// The first two sections of the end stage only: the later ones need a complete model
// (domain control files, map output) that these cases leave out on purpose.
void first_end_sections(int control_unit, int log_unit, real& start_time, real& end_time, real& time_step) {
  // The context has to reach the caller's own time variables and not copies of them: a step raised
  // by the end stage must come back through this signature to whoever called kdsetup. The
  // outside-scheme test depends on that.
  commands::EndStageContext ctx{control_unit, log_unit, start_time, end_time, time_step};
  commands::end_stage_checks(ctx);
  commands::end_stage_times(ctx);
}

// Fixture that writes a control file, reads it with the shortened end stage installed and hands
// back the log. Services, hooks and the message log unit are process-wide, so they are reset
// around each test; otherwise a stub installed by one case would still be there in the next, and
// the cases expecting "not available in this build" would no longer fail as they should.
class EndChecks : public InterpreterTest {
 protected:
  // The hook is set last, after the services are reset. The quadtree loop further down repeats
  // this same pair in the same order when it starts over within one test.
  void SetUp() override {
    InterpreterTest::SetUp();
    commands::reset_end_stage_services();
    commands::interpreter_hooks().end_stage = &first_end_sections;
  }
  // A read that ends the run inside kdsetup never gets to the line of read_model that clears the
  // log unit, so it is cleared again here. The interface hooks are reset because some defaults
  // cases install a layer reader.
  void TearDown() override {
    commands::reset_end_stage_services();
    commands::reset_interface_hooks();
    core::message_channels().log_unit = 0;
    InterpreterTest::TearDown();
  }

  // Reads the control file through the interpreter and its end stage with a simulation log
  // open; returns the log's text.
  std::string read_model(const std::string& kcf) {
    // The control file has to exist, and its path and folder have to be set in the run, before
    // kdsetup starts, because file names given in commands are expected back joined to that
    // folder.
    file("model.kcf", kcf);
    run().control_file = path("model.kcf");
    run().control_folder = core::path_folder(path("model.kcf"));
    int control = 0;
    core::open_unit(control, "I ", path("model.kcf"), 0);
    core::open_unit(log_unit_, "O ", path("model.klf"), 1);
    // Messages reach the log text only while this channel names the open unit, so it is set before
    // the read and cleared before the unit is closed. Set any later, warnings from the first
    // commands would be absent from the returned text.
    core::message_channels().log_unit = log_unit_;
    std::int32_t n1 = -1, n2 = -1;
    // The three caller values are members, so a test can preset them as an outside scheme would
    // and look at them again after the read. The two counts are only there to satisfy the call and
    // are not looked at.
    commands::kdsetup(control, log_unit_, n1, n2, caller_start_, caller_end_, caller_step_);
    core::message_channels().log_unit = 0;
    // Copied before close_unit is handed the variable, so that a test can still compare the unit a
    // service received with the one that was open during the read.
    opened_log_ = log_unit_;
    core::close_unit(log_unit_);
    core::close_unit(control);
    // The log is read back from disk after its unit is closed, so buffered output is already in
    // the file.
    return read_text(dir_ / "model.klf");
  }
  // For models that are expected to end the run. The returned text is what the error cases search
  // for their messages; the log that read_model would return is not available on this path.
  std::string fatal_read(const std::string& kcf) {
    return fatal([&] { read_model(kcf); });
  }
  // Builds the expected full name of a file given in a command. It uses the control folder that
  // read_model puts into the run, so call it after the read and not before.
  static std::string joined(const std::string& name) { return core::path_join(run().control_folder, name); }

  // These stay zero unless a test plays the outside scheme, in which case it must fill them before
  // read_model.
  real caller_start_ = 0, caller_end_ = 0, caller_step_ = 0;
  int log_unit_ = 0;
  int opened_log_ = 0;  // the log's unit while the model was read
};

// On failure the whole searched text is printed, because a missing log line can seldom be
// explained without its surroundings. The text argument is evaluated a second time then, so pass
// something that can be evaluated twice.
#define EXPECT_HAS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)
#define EXPECT_LACKS(text, part) EXPECT_EQ((text).find(part), std::string::npos) << (text)

// ---- services installed by the tests ------------------------------------------------------

struct ServiceCalls {
  // Names in the order the services ran, so comparing the whole vector checks the order, and also
  // that nothing ran twice or ran unasked.
  std::vector<std::string> calls;
  int log_unit = -1;
  std::string base_folder, quadtree_file, kgc, kbc;
  EndStageServices::ModuleStart start;
  EndStageServices::AdStart ad;
};
// The stubs are free functions and have no object to record into, hence a variable at namespace
// scope. It outlives a test, so a test that uses it assigns a fresh ServiceCalls first; without
// that the call list would keep growing.
ServiceCalls g_calls;

// Builds no mesh and only records its arguments, which lets a model pass the quadtree choice
// although files such as m.kgc are never written.
void stub_quadtree(int log_unit, const std::string& base, const std::string& file, const std::string& kgc,
                   const std::string& kbc) {
  g_calls.calls.push_back("quadtree");
  g_calls.log_unit = log_unit;
  g_calls.base_folder = base;
  g_calls.quadtree_file = file;
  g_calls.kgc = kgc;
  g_calls.kbc = kbc;
}
void stub_morphology(const EndStageServices::ModuleStart& s) {
  g_calls.calls.push_back("morphology");
  g_calls.start = s;
}
// Overwrites the start record left by stub_morphology. When both modules run, g_calls.start is
// therefore the one handed to whichever service ran last.
void stub_ad(const EndStageServices::ModuleStart& s, const EndStageServices::AdStart& ad) {
  g_calls.calls.push_back("ad");
  g_calls.start = s;
  g_calls.ad = ad;
}
void install_quadtree() { commands::end_stage_services().quadtree_setup = &stub_quadtree; }

// Names the geometry and boundary files that the quadtree choice insists on; the error cases spell
// the commands out again with one of them left out or of the wrong kind. It is built from kVelix,
// which must stay above it in this file so that it is initialised first.
const std::string kQuadtree = kVelix + "Quadtree Control File == SINGLE LEVEL\nGeometry Control File == m.kgc\n"
                                       "BC Control File == m.kbc\n";

// ---- errors that end the run ----------------------------------------------------------------

struct ErrorCase {
  // Becomes the last part of the test's name, so it must be unique within its table and made of
  // letters and digits, without blanks or hyphens.
  const char* name;
  std::string kcf;
  // The search for each entry starts behind the previous match, so a message listed twice must
  // really be printed twice, and entries written in the wrong order fail.
  std::vector<std::string> lines;  // in the console text, in this order
  // Runs after SetUp and just before the read. Settings that do not come from the control file,
  // such as selected events or the defaults level, are prepared here; when it is null nothing is
  // prepared.
  std::function<void()> before = nullptr;
  bool double_build_only = false;
};
// GoogleTest finds this by argument type and prints the case name on failure in place of a dump of
// the structure's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class EndCheckErrors : public EndChecks, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(EndCheckErrors, EndTheRun) {
  const ErrorCase& c = GetParam();
  if (c.double_build_only && !kDoubleBuild) GTEST_SKIP() << "single-precision build";
  g_calls = ServiceCalls{};
  // Written for every case, though only those with an Event File command read it. It defines Q100
  // alone, so of the selected events Q100, 2h and 6h the last two are the undefined ones.
  file("events.kef", "Define Event == Q100\n  Timestep == 2\nEnd Define\n");
  if (c.before) c.before();
  const std::string text = fatal_read(c.kcf);
  std::size_t at = 0;
  for (const std::string& line : c.lines) {
    // Three sources whose texts match apart from case and quotes give three messages. Pairs 1-2
    // and 1-3 are named by the first text, ~Q~, and pair 2-3 by ~q~, which is why that case lists
    // the ~Q~ line twice. Starting from the end of the last match keeps one printed line from
    // satisfying both entries.
    const std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n---\n" << text;
    at = found + line.size();
  }
}

// Events selected for the run, in slots 1, 2, ...
void events(std::initializer_list<const char*> names) {
  // Every call starts again at the first event slot, so a second call in the same test replaces
  // the earlier names from the front instead of adding to them. Name and selection have to go into
  // the same slot, hence the increment only in the second assignment.
  int slot = control_passes::kFirstEventSlot;
  for (const char* n : names) {
    control_passes::scenario_event_slots().name(slot) = n;
    control_passes::scenario_event_slots().is_selected(slot++) = true;
  }
}
// The lambdas in the case tables are defined outside the fixture, so they reach the process-wide
// settings through these short functions. The reference is fetched when the lambda runs, not when
// the table is built.
ControlSettings& settings_now() { return commands::control_settings(); }
control_passes::FirstPassSettings& first_pass() { return control_passes::first_pass_settings(); }

// Where a model breaks several rules, the expected text pins down which check comes first.
// DomainStepTooSmallToCount works by size: 1000 s divided by 0.0000002 s is 5,000,000,000 steps,
// beyond the 2,147,483,647 that the 32-bit step multiple can hold. The levels matter to the year
// as well: VELIX alone is refused at 2016 but runs at 2017, where the quadtree is still refused.
const ErrorCase kErrorCases[] = {
    // An IF block still open at the end comes before every event check.
    {"UnmatchedIfEvent",
     "Event File == events.kef\nIf Event == Q100\n" + kInterval,
     {"ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kcf file."},
     [] { events({"Q100", "2h"}); }},
    // Every undefined event is named before the run ends.
    {"UndefinedEvents",
     "Event File == events.kef\n" + kInterval,
     {"ERROR 2308 - Event \"2h\" not defined by \"Define Event ==\" command.",
      "ERROR 2308 - Event \"6h\" not defined by \"Define Event ==\" command."},
     [] { events({"Q100", "2h", "6h"}); }},
    {"DuplicateEventTexts",
     "BC Event Source == ~Q~ | A\nBC Event Source == ~q~ | B\nBC Event Source == \"~Q~\" | C\n" + kInterval,
     {" 1  Text = \"~Q~\"  Name = \"A\"", " 3  Text = \"\"~Q~\"\"  Name = \"C\"",
      "ERROR 2313 - Event Source Text \"~Q~\" used more than once.",
      "ERROR 2313 - Event Source Text \"~Q~\" used more than once.",
      "ERROR 2313 - Event Source Text \"~q~\" used more than once."}},
    {"QuadtreeWithoutVelix", "Quadtree Control File == SINGLE LEVEL\n" + kInterval,
     {"ERROR 2845 - Quadtree control file specified without \"Solution scheme == VELIX\"."}},
    {"LegacyGpuWithExternalScheme", "GPU Solver == ON\nVELIX DP Check == OFF\n" + kInterval,
     {"ERROR 2320 - KIVRAN 2016-03 GPU Solver does not link with external 1D schemes."},
     [] { settings_now().end_checks.external_scheme_run = true; }},
    {"LegacyGpuWith1dLinks", "GPU Solver == ON\nVELIX DP Check == OFF\nJOLDA Control File == m.ecf\n" + kInterval,
     {"ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support 1D links."}},
    {"QuadtreeWithoutKgc", kVelix + "Quadtree Control File == SINGLE LEVEL\nBC Control File == m.kbc\n" + kInterval,
     {"ERROR 2838 - Trying to run quadtree solver with no .kgc"}},
    {"QuadtreeWithLegacyGeometry",
     kVelix + "Quadtree Control File == SINGLE LEVEL\nGeometry Control File == m.kgf\nBC Control File == m.kbc\n" +
         kInterval,
     {"ERROR 2838 - Trying to run quadtree solver with no .kgc"}},
    {"QuadtreeWithoutKbc", kVelix + "Quadtree Control File == SINGLE LEVEL\nGeometry Control File == m.kgc\n" + kInterval,
     {"ERROR 2838 - Trying to run quadtree solver, with no .kbc"}},
    {"QuadtreeSetUpNotInstalled", kQuadtree + kInterval,
     {"Solution scheme == VELIX, with a quadtree control file, using Quadtree solver.",
      "ERROR 0090 - The quadtree mesh set-up is not available in this build."}},
    {"DoublePrecisionGridSolver", "Solution Scheme == VELIX\n" + kInterval,
     {"ERROR 2420 - It is recommended to run KIVRAN VELIX or GPU Solver using single precision (SP) builds.",
      "             To run KIVRAN VELIX or GPU Solver using a double precision (DP) build specify \"VELIX DP Check == "
      "OFF\"."},
     nullptr, true},
    {"ClassicOnGpuHardware", "Hardware == GPU\n" + kInterval,
     {"ERROR 2782 - Stelling 2D ADI Implicit Scheme not available on GPU Hardware."}},
    {"QuadtreeUnderPre2020Defaults", kQuadtree + kInterval,
     {"ERROR 2484 - Defaults of \"PRE 2020-01\" or earlier are not valid with Quadtree solver."},
     [] {
       // The service is installed as well, because without it the run could end with ERROR 0090
       // about the mesh set-up and the defaults level would never be reported.
       first_pass().defaults_level = 2017;
       install_quadtree();
     }},
    {"VelixUnderPre2017Defaults", kVelix + kInterval,
     {"ERROR 2484 - Defaults of \"PRE 2017\" or earlier are not valid with VELIX solver."},
     [] { first_pass().defaults_level = 2016; }},
    {"VelixWithChezy", kVelix + "Bed Resistance Values == CHEZY\n" + kInterval,
     {"ERROR 2320 - Chezy value commands not yet supported in VELIX or GPU solver."}},
    {"MethodBWithChezy", "Wetting and Drying == ON METHOD B\nBed Resistance Values == CHEZY\n" + kInterval,
     {"ERROR 2341 - Chezy values not currently supported using Wetting and Drying == ON METHOD B.",
      "Use Wetting and Drying == ON."}},
    {"SgsMaterialOutsideMethodC", "SGS Approach == Method B\nSGS Material == ON\n" + kInterval,
     {"ERROR 3539 - Sub-grid material sampling is only supported by SGS Approach == Method C."}},
    {"MorphologyNotInstalled", "Morphology Control File == bed.kmcf\n" + kInterval,
     {"ERROR 0090 - The morphology module is not available in this build."}},
    {"AdNotInstalled", "AD Control File == salt.adcf\n" + kInterval,
     {"ERROR 0090 - The advection-dispersion module is not available in this build."}},
    // Both zones are named before the run ends.
    {"ZonesWithoutLayers", kInterval,
     {"ERROR 2469 - No GIS layer specified for output zone named: Town",
      "ERROR 2469 - No GIS layer specified for output zone named: Rural"},
     [] { first_pass().model_output_zones = {"Town", "Rural"}; }},
    {"DomainStepTooSmallToCount",
     "Timestep == 0.0000002\nStart 2D Domain == A\nEnd 2D Domain\nStart 2D Domain == B\nTimestep == 1000\n"
     "End 2D Domain\n" + kInterval,
     {"ERROR 2866 - 2D domain timestep is too small for the primary 2D timestep.",
      "2D Domain = A; Timestep = 0.0000002; Primary 2D timestep = 1000."}},
    {"NoMapOutputInterval", "End Time == 2\n", {"ERROR 0045 - Map Output Interval is not specified."}},
    {"EndTimeAtStartTime", "Start Time == 2\nEnd Time == 2\n" + kInterval,
     {"ERROR 2121 - End time at or before start time.", "Start Time = 2.; End Time = 2."}},
};
INSTANTIATE_TEST_SUITE_P(Stage, EndCheckErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- events ----------------------------------------------------------------------------------

TEST_F(EndChecks, EventSourcesAreListed) {
  // The second source has no blanks around its bar, yet the same layout is expected in the list,
  // so the blanks must not become part of the text or the name.
  const std::string log = read_model("BC Event Source == ~Q~ | Q100\nBC Event Source == ~D~|2h\n" + kInterval);
  EXPECT_HAS(log, "\n\nEvent Sources found:\n 1  Text = \"~Q~\"  Name = \"Q100\"\n 2  Text = \"~D~\"  Name = \"2h\"\n");
  EXPECT_HAS(out(), " 2  Text = \"~D~\"  Name = \"2h\"\n");
  EXPECT_EQ(cs().bc_events.bc_event_source_count, 2);
}

// BC EVENT TEXT and BC EVENT NAME make the one source after the list says there is none.
TEST_F(EndChecks, EventTextAndNameBecomeTheOnlySource) {
  const std::string log = read_model("BC Event Text == ~E~\nBC Event Name == Q100\n" + kInterval);
  EXPECT_HAS(log, "\n\nNo Event Sources found.\n");
  const commands::BoundaryEventSettings& ev = cs().bc_events;
  EXPECT_EQ(ev.bc_event_source_count, 1);
  EXPECT_EQ(ev.bc_event_source_text[0], "~E~");
  EXPECT_EQ(ev.bc_event_source_name[0], "Q100");
}

// Selected events without any DEFINE EVENT block need no definitions.
TEST_F(EndChecks, EventsWithoutDefinitionsAreNotChecked) {
  // Without an Event File command nothing is defined here, not even Q100. What separates this from
  // the UndefinedEvents case is that at least one definition was read there, and that is what
  // turns the check on.
  events({"Q100", "2h"});
  read_model(kInterval);
  EXPECT_LACKS(out(), "ERROR 2308");
}

// ---- the quadtree solver and the module starts ----------------------------------------------

// SINGLE LEVEL runs the quadtree without a control file; a named file is handed on as read.
TEST_F(EndChecks, QuadtreeMeshIsBuiltWithTheDomainOneFiles) {
  // Both passes share one test, so each has to leave the services as it found them; the last two
  // lines of the loop do that, and the stub is installed anew at the top.
  for (const std::string file : {"SINGLE LEVEL", "mesh\\levels.kqcf"}) {
    SCOPED_TRACE(file);
    g_calls = ServiceCalls{};
    install_quadtree();
    const std::string log = read_model(kVelix + "Quadtree Control File == " + file +
                                       "\nGeometry Control File == m.kgc\nBC Control File == m.kbc\n"
                                       "Write PO Online == ON\n" + kInterval);
    EXPECT_EQ(cs().solver_select, 3);
    // SINGLE LEVEL is a keyword and no file, so the stored name must be empty. Joining it to the
    // folder would give a path that does not exist.
    const std::string expected_file = file == "SINGLE LEVEL" ? "" : joined(file);
    EXPECT_EQ(cs().modules.quadtree_control_file, expected_file);
    ASSERT_EQ(g_calls.calls, std::vector<std::string>{"quadtree"});
    // Compared with the saved unit, since log_unit_ has already been through close_unit by now.
    EXPECT_EQ(g_calls.log_unit, opened_log_);
    EXPECT_EQ(g_calls.base_folder, run().control_folder);
    EXPECT_EQ(g_calls.quadtree_file, expected_file);
    EXPECT_EQ(g_calls.kgc, joined("m.kgc"));
    EXPECT_EQ(g_calls.kbc, joined("m.kbc"));
    EXPECT_HAS(log, "\n\nSolution scheme == VELIX, with a quadtree control file, using Quadtree solver.\n");
    // An option the quadtree lacks is switched off with a warning and does not end the run, so
    // both the message and the cleared setting are checked.
    EXPECT_HAS(log, "WARNING 2815 - Write PO Online not yet supported in Quadtree");
    EXPECT_FALSE(cs().series_display.write_po_online);
    commands::reset_end_stage_services();
    commands::interpreter_hooks().end_stage = &first_end_sections;
  }
}

// The morphology starts before the advection-dispersion module; both get the run's names.
TEST_F(EndChecks, ModulesStartThroughTheirServices) {
  g_calls = ServiceCalls{};
  commands::end_stage_services().morphology_start = &stub_morphology;
  commands::end_stage_services().ad_start = &stub_ad;
  naming().simulation_name = "M01";
  first_pass().log_base_path = "/logs/M01";
  first_pass().gis_output_extension = ".shp";
  first_pass().shp_projection = "PROJCS[x]";
  read_model("Morphology Control File == bed.kmcf\nAD Control File == salt.adcf\nOutput Folder == results/\n"
             "BC Event Source == ~Q~ | Q100\nBC Event Source == ~D~ | 2h\n" + kInterval);
  EXPECT_EQ(g_calls.calls, (std::vector<std::string>{"morphology", "ad"}));
  // This is the record of the advection-dispersion start, which came second and replaced that of
  // the morphology. The checks below thus apply to that call.
  const EndStageServices::ModuleStart& s = g_calls.start;
  EXPECT_EQ(s.control_file, path("model.kcf"));
  EXPECT_EQ(s.control_folder, run().control_folder);
  // The folder is given with a closing slash and the expected prefix is built without one plus an
  // ensured separator, so exactly one separator may stand before the simulation name.
  EXPECT_EQ(s.output_prefix, core::path_ensure_separator(joined("results")) + "M01");
  EXPECT_EQ(s.log_prefix, "/logs/M01");
  EXPECT_EQ(s.gis_output_extension, ".shp");
  EXPECT_EQ(s.shp_projection, "PROJCS[x]");
  const EndStageServices::AdStart& ad = g_calls.ad;
  // No solution scheme is given in this model, so the classic solver, number 1, is handed on; the
  // quadtree test above expects 3.
  EXPECT_EQ(ad.solver_select, 1);
  EXPECT_EQ(ad.bc_event_source_count, 2);
  // Comparing the whole vector also proves that it is cut to the two sources in use and carries no
  // blank entries behind them.
  EXPECT_EQ(ad.bc_event_source_name, (std::vector<std::string>{"Q100", "2h"}));
  EXPECT_EQ(ad.real_width, static_cast<std::int32_t>(sizeof(real)));
}

// ---- consistency and defaults ----------------------------------------------------------------

struct DefaultsCase {
  const char* name;
  std::string kcf;
  std::function<void(const ControlSettings&, const std::string& log)> check;
  std::function<void()> before = nullptr;
};
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }

class EndCheckDefaults : public EndChecks, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(EndCheckDefaults, AreCompleted) {
  if (GetParam().before) GetParam().before();
  // The interval is appended here, so the case texts leave it out. Each text must end with a
  // newline, or the interval command would run on into its last line.
  const std::string log = read_model(GetParam().kcf + kInterval);
  GetParam().check(cs(), log);
}

void wll_reader(int, const std::string&, const std::string&, std::int32_t& lines, std::int32_t&, std::int32_t&,
                bool&) {
  // Counts one line for each layer command and leaves the other results untouched. One command
  // thus gives a total of 1, below the two that are needed, and two commands give 2, which keeps
  // the external lines.
  lines += 1;
}

// Cases come mostly in pairs, one that triggers a rule and one just beside it that must not. The
// display interval is an example: 10 for the grid solver, 100 when it runs on GPU hardware, 1 for
// the classic scheme, and a given 5 is left alone.
const DefaultsCase kDefaultsCases[] = {
    // ---- grid and quadtree solvers ----
    {"GridSolverDisplayInterval", kVelix,
     [](const ControlSettings& s, const std::string&) { EXPECT_EQ(s.series_display.screen_log_display_interval, 10); }},
    {"GridSolverOnGpuDisplayInterval", kVelix + "Hardware == GPU\n",
     [](const ControlSettings& s, const std::string&) { EXPECT_EQ(s.series_display.screen_log_display_interval, 100); }},
    {"GivenDisplayIntervalKept", kVelix + "Screen/Log Display Interval == 5\n",
     [](const ControlSettings& s, const std::string&) { EXPECT_EQ(s.series_display.screen_log_display_interval, 5); }},
    {"GridSolverDefaultsAtCurrentLevel", kVelix,
     [](const ControlSettings& s, const std::string&) {
       EXPECT_EQ(s.interface.oblique_boundary_code, 0);  // not given: off
       EXPECT_TRUE(s.hydraulics.coefficients.viscosity_approach_method_b);
       EXPECT_NEAR(s.map_output.maximum_velocity_cutoff_depth, 0.1, kTol);
       EXPECT_EQ(s.solver.velix_infiltration_drying_approach, 0);  // no sub-grid sampling
       EXPECT_EQ(s.solver.gpu_peer_to_peer_access, 1);
     }},
    {"GridSolverDefaultsAtLevel2017", kVelix + "Oblique Boundary Method == ON METHOD 2\nSGS Approach == Method B\n",
     [](const ControlSettings& s, const std::string&) {
       EXPECT_EQ(s.interface.oblique_boundary_code, 1);  // limited to method 1
       EXPECT_FALSE(s.hydraulics.coefficients.viscosity_approach_method_b);
       EXPECT_NEAR(s.map_output.maximum_velocity_cutoff_depth, 0.0, kTol);
       EXPECT_EQ(s.solver.velix_infiltration_drying_approach, 1);
     },
     [] { first_pass().defaults_level = 2017; }},
    // ---- sub-grid depth modes ----
    {"MapCutoffSgsSetsTheInterpolation", kVelix + "SGS Approach == Method C\nMap Cutoff SGS == PERC | 50\n",
     [](const ControlSettings& s, const std::string& log) {
       EXPECT_HAS(log, "CHECK 3541 - \"Map Cutoff SGS\" set without \"SGS Depth Interpolation Approach\" command.\n"
                       "Updating SGS Depth Interpolation Approach\n");
       // Both sub-grid settings use the same mode numbers: 1 for MIN, 4 for MEDIAN and 5 for PERC.
       // The mode can therefore be carried from one setting to the other, along with the
       // percentile, which is given as 50 and stored as 0.5.
       EXPECT_EQ(s.extras.sgs_depth_interpolation_mode, 5);
       EXPECT_NEAR(s.extras.sgs_depth_interpolation_percentile, 0.5, kTol);
     }},
    {"InterpolationSetsTheMapCutoff", kVelix + "SGS Approach == Method C\nSGS Depth Interpolation Approach == MEDIAN\n",
     [](const ControlSettings& s, const std::string& log) {
       // The two blanks before "set" belong to the message as it is printed; the matching message
       // for the opposite direction has one.
       EXPECT_HAS(log, "CHECK 3541 - \"SGS Depth Interpolation Approach\"  set without \"Map Cutoff SGS\" command.\n"
                       "Updating Map Cutoff SGS\n");
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 4);
     }},
    {"DifferentDatumsWarned",
     kVelix + "SGS Approach == Method C\nMap Cutoff SGS == MIN\nSGS Depth Interpolation Approach == MEDIAN\n",
     [](const ControlSettings& s, const std::string& log) {
       EXPECT_HAS(log, "WARNING 3540 - \"Map Cutoff SGS\" set to different datum than \"SGS Depth Interpolation "
                       "Approach\".");
       // With both commands given neither is adjusted to the other: the cut-off keeps its minimum
       // and the interpolation its median, and the warning is the only effect.
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 1);
       EXPECT_EQ(s.extras.sgs_depth_interpolation_mode, 4);
     }},
    {"MinimumCutoffTakesTheLargerDepth", "SGS Approach == Method C\nMap Cutoff Depth == 0.1\nMap Cutoff SGS == MIN | 0.3\n",
     [](const ControlSettings& s, const std::string& log) {
       // Of 0.1 and 0.3 the larger wins and is written to both settings, so that later use of
       // either one sees the same depth.
       EXPECT_HAS(log, "CHECK 3528 - Both \"Map Cutoff Depth == \" and \"Map Cutoff SGS == MIN\" have been "
                       "specified...\nUsing larger value of 0.3\n");
       EXPECT_NEAR(s.map_output.map_cutoff_depth, 0.3, kTol);
       EXPECT_NEAR(s.map_output.map_cutoff_sgs_value, 0.3, kTol);
     }},
    {"MinimumCutoffWithoutDepth", "SGS Approach == Method C\nMap Cutoff SGS == MIN | 0.2\n",
     [](const ControlSettings& s, const std::string& log) {
       // With no separate depth there is nothing to choose between, so 0.2 is copied across
       // without a message.
       EXPECT_LACKS(log, "CHECK 3528");
       EXPECT_NEAR(s.map_output.map_cutoff_depth, 0.2, kTol);
     }},
    // A cut-off depth taken as a percentile is bounded to 99.9 per cent.
    {"PercentileBounded", "SGS Approach == Method C\nMap Cutoff Depth == 1.2\nMap Cutoff SGS == PERC | 50\n",
     [](const ControlSettings& s, const std::string& log) {
       // The depth of 1.2 is read as a fraction, that is 120 per cent, and is cut to 0.999. It
       // also takes the place of the 50 given with PERC, which would have been stored as 0.5.
       EXPECT_HAS(log, "WARNING 3511 - SGS Map Cutoff Percentage greater than 99.9, using 99.9");
       EXPECT_NEAR(s.map_output.map_cutoff_sgs_value, 0.999, kTol);
       EXPECT_EQ(s.map_output.map_cutoff_sgs_mode, 5);
     }},
    {"BreaklinesOnlyWithMethodC", "SGS Approach == Method B\nSGS Breakline Detection Delta == 0.5\n",
     [](const ControlSettings& s, const std::string& log) {
       EXPECT_HAS(log, "CHECK 3539 - \"SGS Breakline Detection Delta\" only supported with \"SGS Approach == Method "
                       "C\", disabling breakline detection.");
       EXPECT_FALSE(s.extras.sgs_breakline_detection);
     }},
    {"BreaklinesKeptWithMethodC", "SGS Approach == Method C\nSGS Breakline Detection Delta == 0.5\n",
     [](const ControlSettings& s, const std::string&) { EXPECT_TRUE(s.extras.sgs_breakline_detection); }},
    // ---- classic scheme ----
    {"ClassicMethodB", "Wave Front == METHOD A\nSupercritical == OFF\n",
     [](const ControlSettings& s, const std::string&) {
       EXPECT_EQ(s.series_display.screen_log_display_interval, 1);
       // Here and for the supercritical setting below, the control file asks for the opposite. The
       // values given are overruled, not merely filled in where absent.
       EXPECT_TRUE(s.series_display.wave_front_method_b);
       EXPECT_TRUE(s.hydraulics.coefficients.supercritical);
       EXPECT_TRUE(s.hydraulics.coefficients.viscosity_approach_method_b);
       EXPECT_TRUE(s.hydraulics.wetting.cell_side_check_method_b);
     }},
    {"ClassicWithoutMethodBDropsTheWaveFront", "Wetting and Drying == ON\nWave Front == METHOD B\n",
     [](const ControlSettings& s, const std::string&) { EXPECT_FALSE(s.series_display.wave_front_method_b); }},
    {"ClassicMethodBWinsOverWaveFrontA", "Wetting and Drying == ON METHOD B\nWave Front == METHOD A\n",
     [](const ControlSettings& s, const std::string&) { EXPECT_TRUE(s.series_display.wave_front_method_b); }},
    {"Pre2012DefaultsRunMethodA", "",
     [](const ControlSettings& s, const std::string&) { EXPECT_FALSE(s.series_display.wave_front_method_b); },
     [] { first_pass().defaults_level = 2011; }},  // "PRE 2012"
    {"Pre2013DefaultsRunMethodB", "",
     [](const ControlSettings& s, const std::string&) { EXPECT_TRUE(s.series_display.wave_front_method_b); },
     [] { first_pass().defaults_level = 2012; }},  // "PRE 2013"
    // ---- links, external water-level lines, file traces ----
    {"PlainLinksBelowMethodD", "",
     [](const ControlSettings& s, const std::string&) {
       EXPECT_EQ(s.iterations.link_2d2d_approach, 1);
       EXPECT_FALSE(s.iterations.link_2d2d_distribute_flow);
       EXPECT_NEAR(s.iterations.link_2d2d_weighting_factor, 1.0, kTol);
     },
     [] { first_pass().defaults_level = 2012; }},
    {"OneExternalWllIsDropped", "Read GIS X1D WLL == wll_L.shp\n",
     [](const ControlSettings& s, const std::string& log) {
       // The stub reader has counted a single line by the end of the read, so the external lines
       // are dropped with a warning and the run goes on.
       EXPECT_HAS(log, "WARNING 2069 - Less than a total of two external 1D WLLs found.");
       EXPECT_FALSE(s.interface.wll_present);
     },
     [] { commands::interface_hooks().read_wll_layer = &wll_reader; }},
    {"TwoExternalWllsKept", "Read GIS X1D WLL == wll_L.shp\nRead GIS X1D WLL == more_L.shp\n",
     [](const ControlSettings& s, const std::string& log) {
       EXPECT_LACKS(log, "WARNING 2069");
       EXPECT_TRUE(s.interface.wll_present);
     },
     [] { commands::interface_hooks().read_wll_layer = &wll_reader; }},
    {"QuietFileTraces", "",
     [](const ControlSettings&, const std::string&) {
       const core::ExitState& x = core::exit_state();
       // Joined with "or" so that it is false only if all four flags are off; the verbose case
       // uses "and" and so needs all four on. A change to just one of the live or saved flags
       // fails either way.
       EXPECT_FALSE(x.trace_console || x.trace_log || x.trace_console_saved || x.trace_log_saved);
     }},
    {"VerboseKeepsFileTraces", "Verbose == ON\n",
     [](const ControlSettings&, const std::string&) {
       const core::ExitState& x = core::exit_state();
       EXPECT_TRUE(x.trace_console && x.trace_log && x.trace_console_saved && x.trace_log_saved);
     }},
};
INSTANTIATE_TEST_SUITE_P(Stage, EndCheckDefaults, ::testing::ValuesIn(kDefaultsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- time window and time steps ----------------------------------------------------------------

std::string fixture_text(const std::string& name) {
  // The model and its expected log form a pair in the data folder; changing a step or a domain
  // name in the one means changing the other.
  return read_text(data_dir() / "end_checks_domains" / name);
}

// 2.0 s, 0.7 s and 0.5 s: the largest leads; 0.7 s does not divide it (2.857 steps), so its
// domain takes three steps of 0.667 s; 0.5 s divides it four times.
TEST_F(EndChecks, DomainsStepInWholeMultiplesOfTheLargestStep) {
  const std::string log = read_model(fixture_text("model.kcf"));
  // The expected text must follow directly after the event line, so nothing may be printed between
  // the two sections.
  EXPECT_HAS(log, "\nNo Event Sources found.\n" + fixture_text("expected.klf"));
  const ControlSettings& s = cs();
  const commands::EndChecksSettings& e = s.end_checks;
  EXPECT_NEAR(e.primary_timestep, 2.0, kTol);
  EXPECT_NEAR(s.times.timestep, 2.0, kTol);
  // Step counts are rounded up, never to the nearest lower number, so a domain does not exceed the
  // step it asked for: 2.0 / 0.7 = 2.857 gives 3, and 2.0 / 0.5 gives 4. The fourth entry belongs
  // to no domain of the model and stays at 1.
  EXPECT_EQ(std::vector<std::int32_t>(e.domain_timestep_multiple.begin(), e.domain_timestep_multiple.begin() + 4),
            (std::vector<std::int32_t>{1, 3, 4, 1}));
  EXPECT_NEAR(s.times.domain_timestep[1], 2.0 / 3.0, 1e-5);
  EXPECT_NEAR(s.times.domain_timestep[2], 0.5, kTol);
  EXPECT_EQ(e.max_timestep_multiple, 4);
  EXPECT_NEAR(e.min_domain_timestep, 0.5, kTol);
  // The run clock starts at the start time, one hour after the last report.
  EXPECT_NEAR(e.current_time, 0.5, kTol);
  EXPECT_NEAR(e.last_report_time, -0.5, kTol);
  EXPECT_NEAR(e.boundary_start_time, 0.5, kTol);
}

TEST_F(EndChecks, WithoutTimestepsEveryDomainRunsAtOneSecond) {
  const std::string log = read_model("Start 2D Domain == A\nEnd 2D Domain\nStart 2D Domain == B\nEnd 2D Domain\n" + kInterval);
  EXPECT_HAS(log, "\n\nPrimary 2D timestep (the largest) set to 1. secs\n\n"
                  "Domain: A             Original Timestep:    1.00  Iterations:   1  Adopted Timestep:    1.00\n\n"
                  "Domain: B             Original Timestep:    1.00  Iterations:   1  Adopted Timestep:    1.00\n");
  // Goes through the whole array and not just the two domains, since entries beyond them must hold
  // a usable step too. ASSERT stops at the first wrong entry instead of repeating the failure for
  // each.
  for (real dt : cs().times.domain_timestep) ASSERT_NEAR(dt, 1.0, kTol);
}

// With the Courant control every domain runs at the smallest step, one step at a time; the
// legacy GPU solver takes the Courant number as its control number factor.
TEST_F(EndChecks, CourantControlRunsEveryDomainAtTheSmallestStep) {
  const std::string log = read_model("GPU Solver == ON\nVELIX DP Check == OFF\nMaximum Courant Number == 0.8\n"
                                     "Start 2D Domain == A\nTimestep == 2\nEnd 2D Domain\n"
                                     "Start 2D Domain == B\nTimestep == 0.5\nEnd 2D Domain\n" + kInterval);
  // Without the Courant control 2 s over 0.5 s would give domain A one step and domain B four,
  // with a line for each. Here no such table is printed, and the primary step stays on record as 2
  // although no domain runs at it.
  EXPECT_LACKS(log, "Domain: ");
  const ControlSettings& s = cs();
  EXPECT_NEAR(s.end_checks.primary_timestep, 2.0, kTol);
  EXPECT_EQ(s.end_checks.max_timestep_multiple, 1);
  EXPECT_NEAR(s.end_checks.min_domain_timestep, 0.5, kTol);
  for (std::int32_t m : s.end_checks.domain_timestep_multiple) ASSERT_EQ(m, 1);
  for (real dt : s.times.domain_timestep) ASSERT_NEAR(dt, 0.5, kTol);
  EXPECT_NEAR(s.times.control_number_factor_effective, 0.8, kTol);
}

// An outside scheme gives the window and the step; a domain that needs a longer step wins,
// with a warning, and the caller gets the step back.
TEST_F(EndChecks, OutsideSchemeGivesTheWindowAndGetsTheStepBack) {
  // Set before the read, because kdsetup receives the window and the step through the caller
  // variables. The start and end times in the model, 0 and 1, differ on purpose so that it shows
  // which side wins.
  cs().end_checks.external_scheme_run = true;
  caller_start_ = real(1.5);
  caller_end_ = real(4.0);
  caller_step_ = real(3.0);
  const std::string log =
      read_model("Start Time == 0\nEnd Time == 1\nStart 2D Domain == Main\nTimestep == 5\nEnd 2D Domain\n" + kInterval);
  EXPECT_HAS(log,
             "\n\nStart Time (h):.......     1.500  [Specified externally to KIVRAN]\n"
             "Finish Time (h):......     4.000  [Specified externally to KIVRAN]\n"
             "Default Timestep (s):     3.000  [Specified externally to KIVRAN]\n\n"
             "Primary 2D timestep (the largest) set to 5. secs\n\n"
             "WARNING 2305 - Maximum 2D timestep has been changed from that provided by external 1D scheme.\n"
             "               Check final timesteps below or search .klf file.\n"
             "Timestep provided by 1D scheme = 3.; Maximum 2D timestep = 5.\n");
  // The caller offered 3 s and the domain asks for 5 s, so the caller's own variable must now hold
  // 5; otherwise the two schemes would advance with different steps.
  EXPECT_NEAR(caller_step_, 5.0, kTol);
  EXPECT_NEAR(cs().times.start_time, 1.5, kTol);
  EXPECT_NEAR(cs().times.end_time, 4.0, kTol);
}

// ---- map output timing ----------------------------------------------------------------------

// A zone asking for output before the run takes the whole model's start, one within the run
// keeps its own; ends past the run take the whole model's; a format slot's interval is at
// least one step, and the smallest active one leads the run's output.
TEST_F(EndChecks, ZonesAndFormatsTakeTheirTimingFromTheirReference) {
  // Zone names must be known from the first pass before the definitions are read. Their order
  // gives the index: zone 0 is the whole model, Town is 1 and Rural is 2.
  first_pass().model_output_zones = {"Town", "Rural"};
  const std::string log = read_model(
      "Start Time == 1\nEnd Time == 5\nMap Output Format == XMDF ASC\nMap Output Interval == 600\n"
      "Define Output Zone == Town\n  Read GIS Output Zone == town_R.shp\n  Start Map Output == 0\nEnd Define\n"
      "Define Output Zone == Rural\n  Read GIS Output Zone == rural_R.shp\n  Start Map Output == 2\n"
      "  End Map Output == 9\n  Map Output Interval == 30\n  ASC Map Output Interval == 0.5\nEnd Define\n");
  // In each zone entry 0 is the reference that holds the general timing, and the format entries
  // fall back on it for whatever they do not set themselves.
  const auto& whole = cs().zone(0).map.requests;
  const auto& town = cs().zone(1).map.requests;
  const auto& rural = cs().zone(2).map.requests;
  EXPECT_EQ(whole[0].types, "hV");
  EXPECT_EQ(rural[commands::kFormatAsc].types, "hV");
  EXPECT_NEAR(whole[0].start, 1.0, kTol);
  EXPECT_NEAR(whole[0].end, 5.0, kTol);
  EXPECT_NEAR(town[0].start, 1.0, kTol);
  EXPECT_NEAR(town[0].end, 5.0, kTol);
  EXPECT_NEAR(town[0].interval, 600.0, kTol);
  EXPECT_NEAR(rural[0].start, 2.0, kTol);
  EXPECT_NEAR(rural[0].end, 5.0, kTol);
  EXPECT_NEAR(rural[commands::kFormatXmdf].interval, 30.0, kTol);
  // The interval of 0.5 s is shorter than the default step of 1 s. Output can only fall on a step,
  // so it is raised to 1.
  EXPECT_NEAR(rural[commands::kFormatAsc].interval, 1.0, kTol);
  EXPECT_TRUE(rural[commands::kFormatAsc].used);
  EXPECT_FALSE(rural[commands::kFormatDat].used);
  // The active intervals include 600 s, 30 s and the raised 1 s; the smallest is the one reported
  // for the run, or the ASC output of Rural would miss its times.
  EXPECT_HAS(log, "\n\nStart Output (h):.....     1.000\nOutput Interval (s):..     1.000\n"
                  "Maximums Start Track Time:      1.000\n");
}

// Under the grid solvers no interval exceeds the run, 3600 s for a run of one hour: a zone
// defined before the interval takes the whole model's, one defined after it settles its
// own. The classic scheme keeps the interval as given.
TEST_F(EndChecks, GridSolverIntervalsAreAtMostTheRun) {
  const std::string zone = "Define Output Zone == Town\n  Read GIS Output Zone == town_R.shp\nEnd Define\n";
  // Twice the length of the one-hour run, so that a limit to the run shows up clearly as 3600.
  const std::string interval = "Map Output Interval == 7200\n";
  struct Case {
    const char* name;
    std::string kcf;
    double expected;
    const char* shown;
  };
  const Case cases[] = {
      {"zone before the interval", kVelix + zone + interval, 3600, "  3600.000"},
      {"zone after the interval", kVelix + interval + zone, 3600, "  3600.000"},
      {"classic", zone + interval, 7200, "  7200.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again in each pass, ahead of the read that needs the name for its zone definition.
    first_pass().model_output_zones = {"Town"};
    const std::string log = read_model("End Time == 1\nMap Output Format == ASC\n" + c.kcf);
    EXPECT_NEAR(cs().zone(0).map.requests[0].interval, c.expected, kTol);
    EXPECT_NEAR(cs().zone(1).map.requests[0].interval, c.expected, kTol);
    // The format entry must follow the limited reference. If the limit were applied after the
    // formats had been filled, this one would still hold 7200.
    EXPECT_NEAR(cs().zone(1).map.requests[commands::kFormatAsc].interval, c.expected, kTol);
    EXPECT_HAS(log, std::string("Output Interval (s):..") + c.shown + "\n");
  }
}

TEST_F(EndChecks, GridMaximaOnlyLeaveNoTemporalOutput) {
  // Both members of each pair are plain C strings so that the two pairs have one type, which the
  // braced list of the loop requires. An empty track stands for no command and gives a start at 0.
  for (const auto& [track, shown] : {std::pair{"", "0.000"}, std::pair{"Maximums Start Track Time == 0.25\n", "0.250"}}) {
    SCOPED_TRACE(track);
    const std::string log = read_model(std::string("Map Output Format == ASC\nMaximums and Minimums Only for Grid == ON\n") +
                                       track + kInterval);
    EXPECT_HAS(log, std::string("\n\nNo Temporal Map Output.\nStart Output (h):.....! disabled\n"
                                "Output Interval (s):. .! disabled\nMaximums Start Track Time:      ") +
                        shown + "\n");
    EXPECT_FALSE(cs().end_checks.temporal_map_output);
  }
}

TEST_F(EndChecks, QuadtreeAndSubGridOnlyFormatsAreDropped) {
  install_quadtree();
  const std::string log = read_model(kQuadtree + "Map Output Format == XMDF T3 WRB WRC CC HRFLT\n" + kInterval);
  // HRFLT is left out of this loop because it is dropped for a different reason, the absence of
  // sub-grid method C, and has its own warning number.
  for (const char* f : {"T3", "WRB", "WRC", "CC"})
    EXPECT_HAS(log, std::string("WARNING 2815 - Map Output Format \"") + f + "\" not currently supported for Quadtree.\n");
  EXPECT_HAS(log, "WARNING 3539 - Map Output Format \"HRFLT\" only supported by SGS Approach == Method C.\n");
  const commands::ZoneMapOutput& m = cs().zone(0).map;
  EXPECT_FALSE(m.formats.map_output_t3 || m.formats.map_output_wrb || m.formats.map_output_wrc ||
               m.formats.map_output_cc || m.formats.map_output_hrflt);
  // Dropping a format must clear its request as well as its flag, while XMDF, which the quadtree
  // does support, has to come through untouched.
  EXPECT_TRUE(m.requests[commands::kFormatXmdf].used);
  EXPECT_FALSE(m.requests[commands::kFormatT3].used);
  EXPECT_FALSE(m.requests[commands::kFormatHrflt].used);
}

// Older defaults levels take every step when the interval is missing.
TEST_F(EndChecks, MissingIntervalDefaultsToEveryStepAtOldLevels) {
  first_pass().defaults_level = 2012;
  // The interval is left out on purpose. At the current level that ends the run; at this one the
  // output interval becomes the step, so 5 s is reported.
  const std::string log = read_model("Timestep == 5\n");
  EXPECT_HAS(log, "WARNING 0045 - Map Output Interval is not specified.  Defaulting to every timestep.");
  EXPECT_HAS(log, "Output Interval (s):..     5.000\n");
}

// ---- depths and factors ----------------------------------------------------------------------

struct DepthCase {
  const char* name;
  bool us;
  // Expected results in the unit system of the case, metres or feet.
  double cell, side, unstable;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }
class EndCheckDepths : public EndChecks, public ::testing::WithParamInterface<DepthCase> {};

// Depths given as zero take the defaults of the unit system.
TEST_P(EndCheckDepths, ZeroDepthsTakeTheDefaults) {
  const DepthCase& c = GetParam();
  // The flag comes first, since set_us_units works out the unit constants from it, and both must
  // be in place before the model is read.
  control_passes::unit_constants().us_customary = c.us;
  control_passes::set_us_units();
  first_pass().defaults_level = 2007;  // zero depths are kept as given
  read_model("Cell Wet/Dry Depth == 0\nCell Side Wet/Dry Depth == 0\nInstability Water Level == 0\n" + kInterval);
  const ControlSettings& s = cs();
  EXPECT_NEAR(s.hydraulics.wetting.cell_wet_dry_depth[0], c.cell, kTol);
  EXPECT_NEAR(s.hydraulics.wetting.cell_side_wet_dry_depth[0], c.side, kTol);
  // Wider than kTol because of the value in feet: floats just above 32 are about 0.0000038 apart,
  // so a tolerance of 0.000001 could fail on rounding alone in a single-precision build.
  EXPECT_NEAR(s.interface.instability_water_level[0], c.unstable, 1e-5);
}
// The values in feet are the metric ones times 3.2808333, for example 10 m gives 32.808333.
// Dividing by 0.3048 instead would give 32.808399, which is off by 0.000066 and fails the check,
// so these numbers also fix the conversion factor.
const DepthCase kDepthCases[] = {
    {"Metric", false, 0.05, 0.03, 10.0},
    {"UsCustomary", true, 0.16404166665, 0.09842499999, 32.80833333},
};
INSTANTIATE_TEST_SUITE_P(Stage, EndCheckDepths, ::testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A side depth above the cell depth is held back as an error for the end of the stage (a
// warning at the oldest levels); the reading itself goes on. Only levels before 2008-08 read
// a side depth of its own.
TEST_F(EndChecks, SideDepthAboveCellDepthIsHeldBack) {
  // At this level the default cell depth is 0.002, so a side depth of 0.01 is too large.
  // read_model returning normally is part of the check: the error is counted, and the run is not
  // ended at this point.
  first_pass().defaults_level = 2007;
  const std::string log = read_model("Cell Side Wet/Dry Depth == 0.01\n" + kInterval);
  EXPECT_HAS(log, "ERROR 2125 - 2D domain \"Cell Side Wet/Dry Depth\" is greater than the \"Cell Wet/Dry Depth\".\n"
                  "2D Domain = Domain_001; Cell Wet/Dry Depth = 0.002; Cell Side Wet/Dry Depth = 0.01\n");
  EXPECT_EQ(cs().end_checks.pending_error_count, 1);

  first_pass().defaults_level = 2006;
  const std::string old = read_model("Cell Side Wet/Dry Depth == 0.01\n" + kInterval);
  EXPECT_HAS(old, "WARNING 2071 - The Cell Side Wet/Dry Depth is greater than the Cell Wet/Dry Depth.\n"
                  "2D Domain = Domain_001\n");
  // The first read left a count of 1, so zero here shows both that a warning is not counted and
  // that the count starts afresh with every read.
  EXPECT_EQ(cs().end_checks.pending_error_count, 0);
}

TEST_F(EndChecks, HydraulicFactorsAndCoriolis) {
  read_model("Global Weir Factor == 0\nShallow Depth Weir Factor Multiplier == 1.5\nLatitude == -30\n"
             "Cell Size == 5\n" + kInterval);
  const ControlSettings& s = cs();
  const commands::CoefficientSettings& c = s.hydraulics.coefficients;
  // A factor of zero would stop all flow over weirs, so a zero is taken as "not set" and becomes
  // 1.
  EXPECT_NEAR(c.global_weir_factor, 1.0, kTol);
  EXPECT_NEAR(c.shallow_depth_weir_factor_multiplier, 0.5, kTol);  // the excess over one
  EXPECT_NEAR(c.shallow_depth_weir_factor_cutoff_depth, 0.0001, 1e-9);
  EXPECT_NEAR(s.hydraulics.resistance.global_fc_ch_factor, 0.8, kTol);
  // Twice the earth's rate of rotation times the sine of the latitude, negative in the south: 2 x
  // (2 x 3.14159 / 86400) x sin(-30 degrees). With a full value of pi the result is -7.2722052e-5,
  // about 1.2e-10 away and outside this tolerance, so a more exact constant would fail here.
  EXPECT_NEAR(s.end_checks.coriolis_parameter, -7.2721935e-5, 1e-11);  // pi taken as 3.14159
  // One command gives both directions, so a single cell size has to fill x and y alike.
  EXPECT_NEAR(s.end_checks.cell_size_x[0], 5.0, kTol);
  EXPECT_NEAR(s.end_checks.cell_size_y[0], 5.0, kTol);
}

}  // namespace
}  // namespace kivran::testing
