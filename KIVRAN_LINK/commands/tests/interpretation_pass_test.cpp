// The interpretation pass: hand-over, bounded output times, counts, projection files, run
// file names and the constituents of the advection-dispersion module.

#include "commands/interpretation_pass.h"
#include "gis_objects/check_settings.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::check_output_projection;

// Drives the interpretation pass over small control files written to a scratch folder, then checks
// the records, console text and files it leaves behind. Results travel through process-wide
// records, so a test fills what the first pass would have found, calls pass(), and reads cs(),
// out() or the disk. Hooks replace the module scan and the end stage where a test needs them, and
// have to be set before pass(). The parameterised suite at the end enters one stage earlier,
// through the first pass, to check that the defaults level it scanned reaches the interpreter.
class InterpretationPass : public InterpreterTest {
 protected:
  // The base set-up has to run first: it resets the records and fills control_folder, which is
  // copied here. With the output folder equal to the control folder, files without an Output
  // Folder command land directly in dir_.
  void SetUp() override {
    InterpreterTest::SetUp();
    naming().simulation_name = "run_01";
    cs().files.output_folder = run().control_folder;
  }
  // Writes model.kcf and hands the opened unit to the pass. The three times are passed by
  // reference but dropped afterwards; tests read the outcome from the records. A second call in
  // one test overwrites the file and performs no reset of its own.
  void pass(const std::string& kcf) {
    file("model.kcf", kcf);
    int unit = 0;
    core::open_unit(unit, "I ", path("model.kcf"), 0);
    real start = 0;
    real end = 0;
    real step = 0;
    commands::interpretation_pass(unit, 0, start, end, step);
  }
};

TEST_F(InterpretationPass, OutputTimesAreBounded) {
  // The requested series start 0 lies before the start time 1 and is raised to 1. The expected
  // interval of 6 is the timestep of the second domain, not the 3 of the first.
  pass("Start Time == 1\nEnd Time == 5\nStart Time Series Output == 0\nStart 2D Domain\nTimestep == 3\n"
       "End 2D Domain\nStart 2D Domain\nTimestep == 6\nEnd 2D Domain\n");
  EXPECT_DOUBLE_EQ(cs().times.time_series_output_start, 1.0);
  EXPECT_DOUBLE_EQ(cs().output_timing.time_series_output_interval, 6.0);
  // No line sets the wind output start, so it has to follow the start time.
  EXPECT_DOUBLE_EQ(cs().output_timing.wind_output_start, 1.0);
  EXPECT_NE(out().find("\n\nFound 0 User Defined Output Zone(s)\n"), std::string::npos) << out();
  EXPECT_NE(out().find("\n\nFound 2 2D domain(s)\n\n"), std::string::npos) << out();

  // The other bound: a start of 9 lies past the end time 5 and is lowered to 5.
  pass("Start Time == 1\nEnd Time == 5\nStart Time Series Output == 9\n");
  EXPECT_DOUBLE_EQ(cs().times.time_series_output_start, 5.0);
}

TEST_F(InterpretationPass, ProjectionFileInEveryZoneFolder) {
  settings().gis_output_extension = ".shp";
  // The blanks around the projection are deliberate: the .prj line expected below has none, so the
  // text must be trimmed before it is written.
  settings().shp_projection = "  PROJCS[\"GDA94 / MGA zone 56\"]  ";
  // Zones have to be declared here, as the first pass would do, because the interpreter skips the
  // block of an undeclared zone and its folder would then get no file.
  settings().model_output_zones = {"North", "South"};
  pass("Projection Output Name == Projection\nOutput Folder == results\\\n"
       "Define Output Zone == North\nOutput Folder == results\\north\\\nEnd Define\n"
       "Define Output Zone == South\nOutput Folder == results\\south\\\nEnd Define\n");
  // The first folder belongs to the whole model, the others to the two zones. The commands use
  // backslashes, the checks forward slashes, so the pass also has to convert separators.
  for (const char* folder : {"results", "results/north", "results/south"}) {
    const fs::path prj = dir_ / folder / "Projection.prj";
    ASSERT_TRUE(fs::exists(prj)) << prj;
    EXPECT_EQ(read_lines(prj), (std::vector<std::string>{"PROJCS[\"GDA94 / MGA zone 56\"]"}));
  }
  EXPECT_NE(out().find("\nProjection output: Projection.prj\n"), std::string::npos);
}

TEST_F(InterpretationPass, ShapefilesWithoutProjectionWriteNoPrj) {
  settings().gis_output_extension = ".shp";
  pass("Timestep == 1\n");
  EXPECT_NE(out().find("WARNING 0307 - No GIS Projection specified. No output .prj file will be created."),
            std::string::npos);
  // Neither the console line nor the file may appear; the warning takes their place.
  EXPECT_EQ(out().find("Projection output:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "run_01.prj"));
}

TEST_F(InterpretationPass, MapInfoProjectionLayerNamedAfterTheSimulation) {
  const std::string coordsys = "CoordSys Earth Projection 8, 33, \"m\", 153, 0, 0.9996, 500000, 10000000 Bounds "
                               "(-7745874.38492, 2498.97387) (8745874.38492, 19997501.0261)";
  settings().mi_projection = coordsys;
  // The projection is held in two records, the first pass's settings and the MIF run settings, and
  // the test gives both the same text.
  gis_objects::mif_run_settings().mi_projection = coordsys;
  pass("Timestep == 1\n");
  const std::vector<std::string> lines = read_lines(dir_ / "run_01.mif");
  // Stops the test on a short file, since lines.end() - 4 below would otherwise point before the
  // first line.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), coordsys), lines.end());
  // The layer holds one dummy text column and no objects; the last, empty string is the line after
  // "Data".
  EXPECT_EQ((std::vector<std::string>(lines.end() - 4, lines.end())),
            (std::vector<std::string>{"Columns 1", "  Dummy Char(200)", "Data", ""}));
  // A MIF layer is a pair of files, so the .mid must exist even without rows.
  EXPECT_TRUE(fs::exists(dir_ / "run_01.mid"));
  EXPECT_NE(out().find("Projection output: use simulation name."), std::string::npos);
}

TEST_F(InterpretationPass, RunFileNamesFromZoneZero) {
  pass("Output Folder == results\\\n");
  const commands::RunFileNames& f = commands::run_file_names();
  // Names are appended straight to this folder, so the joined path has to keep its trailing
  // separator: "results\" plus "run_01.sol" must not become "resultsrun_01.sol".
  const std::string folder = core::path_join(run().control_folder, "results\\");
  EXPECT_EQ(f.plot_folder, folder + "plot/");
  EXPECT_EQ(f.sol_file, folder + "run_01.sol");
  EXPECT_EQ(f.plot_output_base, folder + "run_01_PO");
  EXPECT_EQ(f.restart_2d, folder + "run_01.krf");
  EXPECT_EQ(f.restart_1d, folder + "run_01.jrf");
  EXPECT_EQ(f.output_base, folder + "run_01_");
  EXPECT_EQ(f.work_file, folder + "run_01.kwf");
}

// Constituents per domain as a fake module would read them from each control file.
std::vector<std::vector<std::string>> g_constituents;
// Replaces the module's scan. Domains count from 1, the list from 0, so g_constituents needs an
// entry for each domain that is scanned, or the index runs past its end. The control file name is
// ignored.
void fake_scan(const std::string&, int domain, int& count, std::vector<std::string>& names, bool& mass_balance) {
  names = g_constituents[static_cast<std::size_t>(domain - 1)];
  count = static_cast<int>(names.size());
  mass_balance = true;
}

TEST_F(InterpretationPass, ConstituentsMustMatchThePrimaryDomain) {
  commands::interpreter_hooks().ad_scan_for_constituents = &fake_scan;
  const std::string three_domains =
      "Start 2D Domain\nEnd 2D Domain\nStart 2D Domain\nEnd 2D Domain\nStart 2D Domain\nEnd 2D Domain\n";
  for (std::size_t d = 0; d < 3; ++d) {
    cs().modules.ad_domain[d] = true;
    cs().modules.ad_control_file[d] = "ad.kadcf";
  }
  // Domain 2 has the same two names in swapped order, so the count agrees and the comparison fails
  // at the first position, Salt against heat. The message quotes names as spelled in each file.
  g_constituents = {{"Salt", "Heat"}, {"heat", "salt"}, {"Salt", "Heat"}};
  const std::string text = fatal([&] { pass(three_domains); });
  EXPECT_NE(text.find("ERROR 2802 - AD Constituent order or names in sub domain 2 does not match primary domain."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("AD Constituent name in primary domain: Salt in secondary domain: heat"), std::string::npos)
      << text;

  // Now the shared first name agrees and the counts differ, 1 against 2, which has its own error
  // number.
  g_constituents = {{"Salt"}, {"Salt", "Heat"}, {"Salt"}};
  const std::string count_text = fatal([&] { pass(three_domains); });
  EXPECT_NE(count_text.find("ERROR 2801 - Number of AD Constituents in domain 2 does not match primary domain."),
            std::string::npos)
      << count_text;
}

TEST_F(InterpretationPass, GridSolverKeepsOneTracer) {
  commands::interpreter_hooks().ad_scan_for_constituents = &fake_scan;
  cs().modules.ad_domain[0] = true;
  cs().modules.ad_domain[1] = true;
  // Counts of 2 and 1 would end the run with ERROR 2801 if they were compared as read. The run
  // completes because the primary domain is first cut to one tracer.
  g_constituents = {{"Salt", "Heat"}, {"Salt"}};
  // The solution-scheme command joins the chain later; until then the end stage stands in.
  commands::interpreter_hooks().end_stage = [](int, int, real&, real&, real&) { commands::control_settings().solver_select = 2; };
  // solver_select becomes 2 while the pass runs the end stage, so the tracer limit has to be
  // applied after that stage for the warning to appear.
  pass("Start 2D Domain\nEnd 2D Domain\nStart 2D Domain\nEnd 2D Domain\n");
  EXPECT_NE(out().find("WARNING 4023 - VELIX AD module currently only supports a single tracer."), std::string::npos);
  EXPECT_EQ(commands::ad_constituents().count[0], 1);
  EXPECT_EQ(commands::ad_constituents().count[1], 1);
}

// The first pass over its fixture model (run as -s1 A -e1 Q100) with the interpreter
// installed and a line without "==" at the end of the main file: the levels that the first
// pass scanned decide whether the interpreter's reading of that line ends the run.
struct LevelEdit {
  const char* name;
  const char* added;  // lines appended to the main control file
  // Expected outcome: true if the line ends the run, false if it is just warned about.
  bool strict;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LevelEdit; otherwise failures print the raw bytes of the parameter.
void PrintTo(const LevelEdit& e, std::ostream* os) { *os << e.name; }

class StrictSyntaxHandover : public InterpreterTest, public ::testing::WithParamInterface<LevelEdit> {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    const fs::path main = copy_fixture_model();
    // The level edit goes in before the bad line, which stays last in the file.
    write_text(main, read_text(main) + GetParam().added + "I would rather be outside\n");
    // Must follow the base set-up, which resets the interpreter hooks.
    install_interpreter_hooks();
    select({{1, "A"}}, {{1, "Q100"}});
  }
};

TEST_P(StrictSyntaxHandover, InterpreterRejectsALineWithoutSeparatorOnlyWhenStrict) {
  const std::string kcf = "model/M01_~e1~_~s1~.kcf";
  std::string o;
  if (GetParam().strict) {
    // A strict run throws, so its console text comes back from fatal(); the other branch also
    // fails the test if the run throws.
    o = fatal([&] { run_first_pass(kcf); });
  } else {
    run_first_pass(kcf);
    o = out();
  }
  // The first pass's scans only warn; the interpreter's reading comes after its opening line.
  const std::size_t interpreting = o.find("Free-Form Input Assumed...");
  // An assertion rather than an expectation, because substr() below throws when given npos.
  ASSERT_NE(interpreting, std::string::npos) << o;
  const std::string problem = "\nProblematic Line: I would rather be outside\n";
  const std::size_t scans = o.find("WARNING 0060 - Command line is missing \"==\"." + problem);
  ASSERT_NE(scans, std::string::npos) << o;
  EXPECT_LT(scans, interpreting);
  // Cutting here keeps the first pass's own warning, which has the same wording, from satisfying
  // the checks on the interpreter.
  const std::string later = o.substr(interpreting);
  const std::string error = "ERROR 0060 - Command line is missing \"==\"." + problem;
  const std::string warning = "WARNING 0060 - Command line is missing \"==\"." + problem;
  // Each form is checked for presence and absence, so the line must give an error or a warning,
  // not both.
  EXPECT_EQ(later.find(error) != std::string::npos, GetParam().strict) << later;
  EXPECT_EQ(later.find(warning) != std::string::npos, !GetParam().strict) << later;
  if (!GetParam().strict) {
    EXPECT_NE(later.find("Found 0 User Defined Output Zone(s)"), std::string::npos) << later;
  }
}

// The two older levels sit on either side of the change: PRE 2016 tolerates the line, PRE 2017
// rejects it like the build's defaults.
INSTANTIATE_TEST_SUITE_P(
    Levels, StrictSyntaxHandover,
    ::testing::Values(LevelEdit{"DefaultLevels", "", true},
                      LevelEdit{"Pre2016Defaults", "Defaults == PRE 2016\n", false},
                      LevelEdit{"Pre2017Defaults", "Defaults == PRE 2017\n", true}),
    [](const ::testing::TestParamInfo<LevelEdit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
