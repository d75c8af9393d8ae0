// Command lines of every family through the interpreter: the values they store, and the
// numbered errors of lines that cannot be read.

#include <functional>

#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::ControlSettings;

// Runs short control-file texts through the complete interpreter, from keyword matching to the
// stored value, the echo or the fatal message. Two tables drive most of it: a value case pairs its
// text with a function that inspects the settings, and an error case pairs its text with the
// message that must appear. The single tests at the end cover what needs preparation first, such
// as older defaults, command-line switches or a build identity, which must be set before interpret
// is called.
struct ValueCase {
  const char* name;
  const char* kcf;
  std::function<void(ControlSettings&)> check;
};

class CommandValues : public InterpreterTest, public ::testing::WithParamInterface<ValueCase> {};

// A case with nothing to inspect still tests something: its lines have to be accepted without
// ending the run.
TEST_P(CommandValues, StoresTheValue) {
  interpret(GetParam().kcf);
  GetParam().check(cs());
}

// Most cases put several lines in one text, so they also show that one command does not disturb
// what another has stored.
const ValueCase kValueCases[] = {
    {"ReadGisSynonyms",
     "Start 2D Domain\nRead GIS Sub Domain == gis\\sd_a.shp\nEnd 2D Domain\nStart 2D Domain == Two\n"
     "read mi sub domain == gis/sd_b.mif\nEnd 2D Domain\n",
     [](ControlSettings& s) {
       // GIS and MI are interchangeable in the command. The forward slash in the second name is
       // expected as a backslash in the stored path.
       const std::string& folder = commands::first_pass_view().control_folder();
       EXPECT_EQ(s.domains.subdomain_file[0], core::path_join(folder, "gis\\sd_a.shp"));
       EXPECT_EQ(s.domains.subdomain_file[1], core::path_join(folder, "gis\\sd_b.mif"));
     }},
    {"KeywordCase", "sTaRt TiMe == 2.5\nEND TIME==7 ! comment\n",
     [](ControlSettings& s) {
       // Keywords match in any case, blanks around "==" are optional, and the text from "!" on is
       // not part of the value.
       EXPECT_DOUBLE_EQ(s.times.start_time, 2.5);
       EXPECT_DOUBLE_EQ(s.times.end_time, 7.0);
     }},
    {"LongerKeywordFirst", "Start Time Series Output == 1.5\nEnd After Maximums Start Time == 3\n",
     [](ControlSettings& s) {
       // Both commands contain the words "Start Time"; the start time still at 0 shows that
       // neither was taken for the shorter command.
       EXPECT_DOUBLE_EQ(s.times.time_series_output_start, 1.5);
       EXPECT_DOUBLE_EQ(s.times.end_after_maximum_start_time, 3.0);
       EXPECT_DOUBLE_EQ(s.times.start_time, 0.0);
     }},
    {"EndAfterMaximumTolerance", "End After Maximums == 2 | 0.01\n",
     [](ControlSettings& s) {
       // The number after the bar is the tolerance. 0.01 has no exact binary form and real may be
       // single or double precision, so it is compared with a margin, while 2.0 is exact.
       EXPECT_DOUBLE_EQ(s.times.end_after_maximum, 2.0);
       EXPECT_NEAR(s.times.end_after_maximum_tolerance, 0.01, 1e-7);
     }},
    {"EndAfterMaximumKeepsTolerance", "End After Maximums == 2 | 0.01\nEnd After Maximums == 4\n",
     [](ControlSettings& s) {
       // A later command without a bar replaces the time alone and leaves the earlier tolerance in
       // force.
       EXPECT_DOUBLE_EQ(s.times.end_after_maximum, 4.0);
       EXPECT_NEAR(s.times.end_after_maximum_tolerance, 0.01, 1e-7);
     }},
    {"ControlNumberFactors", "Control Number Factor == 0.5\nControl Number Factor == 0.9, 0.8  0.5\n",
     [](ControlSettings& s) {
       // Three numbers replace the single factor given before: the 0.5 of the first line is gone
       // and the common factor is back at 1. Commas and blanks both separate the numbers.
       EXPECT_DOUBLE_EQ(s.times.control_number_factor, 1.0);
       EXPECT_NEAR(s.times.control_number_factor_nu, 0.9, 1e-6);
       EXPECT_NEAR(s.times.control_number_factor_nc, 0.8, 1e-6);
       EXPECT_NEAR(s.times.control_number_factor_nd, 0.5, 1e-6);
       EXPECT_DOUBLE_EQ(s.times.control_number_factor_effective, 1.0);
     }},
    {"TimestepLimits",
     "Timestep Maximum Increase == 5\nTimestep Maximum == auto\nTimestep Minimum == 0.25\nTimestep Repeat == 4\n",
     [](ControlSettings& s) {
       // The increase is given in percent and stored as a multiplier: 5 becomes 1 + 5/100 = 1.05.
       EXPECT_NEAR(s.times.timestep_maximum_increase, 1.05, 1e-6);
       // "auto" is stored as -1, so a reader of this limit has to test for it before using it as a
       // time.
       EXPECT_DOUBLE_EQ(s.times.timestep_maximum, -1.0);
       EXPECT_DOUBLE_EQ(s.times.timestep_minimum, 0.25);
       EXPECT_EQ(s.times.timestep_repeat, 4);
     }},
    {"InitialTimestep", "Timestep Initial == 2\n",
     [](ControlSettings& s) {
       // The value goes into the ordinary timestep; the flag alone records that it is just the
       // initial one.
       EXPECT_DOUBLE_EQ(s.times.timestep, 2.0);
       EXPECT_TRUE(s.times.timestep_is_initial);
     }},
    {"CourantAtOldDefaults", "Maximum Courant Number == 0.8\n",
     [](ControlSettings& s) {
       // With the defaults used here the Courant number is stored but leaves the effective control
       // number factor at 1. With the 2012 defaults the same command sets that factor to 0.8.
       EXPECT_NEAR(s.times.maximum_courant_number, 0.8, 1e-6);
       EXPECT_DOUBLE_EQ(s.times.control_number_factor_effective, 1.0);
     }},
    {"LinkFactorsClamped",
     "Link 2D2D Adjust Velocity Head Factor == -2\nLink 2D2D Weighting Factor == 1.5\nLink 2D2D Global Stability "
     "Factor == 0\nLink 2D2D Approach == Method B\nLink 2D2D Distribute Flow == OFF\n",
     [](ControlSettings& s) {
       // The factor is limited to 1 and its sign kept apart: -2 becomes 1.0 with the negative flag
       // set.
       EXPECT_DOUBLE_EQ(s.iterations.link_2d2d_velocity_head_factor, 1.0);
       EXPECT_TRUE(s.iterations.link_2d2d_velocity_head_negative);
       // 1.5 is cut to the upper limit of 1, and the stability factor of 0 is raised to 0.001, so
       // it cannot be zero.
       EXPECT_DOUBLE_EQ(s.iterations.link_2d2d_weighting_factor, 1.0);
       EXPECT_NEAR(s.iterations.link_2d2d_global_stability_factor, 0.001, 1e-9);
       EXPECT_EQ(s.iterations.link_2d2d_approach, 2);
       EXPECT_FALSE(s.iterations.link_2d2d_distribute_flow);
     }},
    {"SweepNegativeAlternating", "First Sweep Direction == Negative Alternating\nWarmup Time == 0.5\n",
     [](ControlSettings& s) {
       // Both directions get the sign -1, and the alternation is a flag beside them and not a
       // further direction value.
       EXPECT_DOUBLE_EQ(s.iterations.first_sweep_direction[0], -1.0);
       EXPECT_DOUBLE_EQ(s.iterations.first_sweep_direction[1], -1.0);
       EXPECT_TRUE(s.iterations.sweep_alternating);
       EXPECT_FALSE(s.iterations.first_sweep_automatic);
       EXPECT_DOUBLE_EQ(s.iterations.warmup_time, 0.5);
     }},
    {"SweepAutomaticKeepsAlternation",
     "First Sweep Direction == Positive Alternating\nFirst Sweep Direction == Automatic Alternating\n",
     [](ControlSettings& s) {
       // Automatic and alternating are independent flags, so both can be set at once.
       EXPECT_TRUE(s.iterations.first_sweep_automatic);
       EXPECT_TRUE(s.iterations.sweep_alternating);
     }},
    {"Caches", "XF Files == OFF\nXF Files Boundaries == ON\nXF Files Include in Filename ==  run_a \n",
     [](ControlSettings& s) {
       EXPECT_FALSE(s.caches.xf_files);
       // Switching XF files off in general does not switch off the separate setting for
       // boundaries.
       EXPECT_TRUE(s.caches.xf_files_boundaries);
       EXPECT_EQ(s.caches.xf_files_include_in_filename, "run_a");
       // The switch and the name, with its surrounding blanks removed, must also reach the reader
       // settings; storing them in the control settings alone would not be enough.
       EXPECT_FALSE(core::reader_settings().xf_files);
       EXPECT_EQ(core::reader_settings().xf_files_include_in_filename, "run_a");
     }},
    {"MeshpartsAndWholeModel", "Meshparts == ON\nMap Output Entire Model == OFF\n",
     [](ControlSettings& s) {
       EXPECT_TRUE(s.caches.meshparts);
       EXPECT_FALSE(s.map_output_entire_model());
     }},
    {"ArrayLimits",
     "Maximum Points == 10\nMaximum Vertices == 2000000\nMaximum 1D Channels == 0\nMaximum 2D Cells Linked to a 1D "
     "Node == 1\nIndex 1D2D Links == OFF\n",
     [](ControlSettings& s) {
       // Values that are too small are raised to a minimum and do not cause an error: 10 points
       // become 1000, and 0 channels and 1 linked cell both become 2. A larger value such as
       // 2000000 is kept.
       EXPECT_EQ(s.limits.maximum_points, 1000);
       EXPECT_EQ(s.limits.maximum_vertices, 2000000);
       EXPECT_EQ(s.limits.maximum_1d_channels, 2);
       EXPECT_EQ(s.limits.maximum_2d_cells_linked_to_1d_node, 2);
       EXPECT_FALSE(s.limits.index_1d2d_link);
     }},
    {"GisOptions",
     "GIS Project Path Format == Absolute\nSHP Projection Check Method == simple\nProjection Output Name == "
     "Projection\nFEWS Geodatum == WGS 1984\nSnap Tolerance == 0.05\nUnits == US Customary\nDefaults == PRE 2016\n",
     [](ControlSettings& s) {
       // One command sets the path format for projects and for layers. The Units and Defaults
       // lines in this text have no check of their own and just have to be accepted.
       EXPECT_FALSE(s.gis.gis_project_path_relative);
       EXPECT_FALSE(s.gis.gis_layer_path_relative);
       EXPECT_EQ(s.gis.shp_projection_check_method, 1);
       EXPECT_EQ(s.gis.projection_output_name, 2);
       EXPECT_EQ(s.gis.fews_geodatum, "WGS 1984");
       EXPECT_TRUE(s.gis.fews_geodatum_given);
       EXPECT_NEAR(s.gis.snap_tolerance, 0.05, 1e-7);
     }},
    {"BoundaryEvents", "BC Event Source == ~e1~ | Q100\nBC Event Source == _dur_|60m\nBC Zero Flow == Start End\n",
     [](ControlSettings& s) {
       // Each BC Event Source line adds a pair in order, and the blanks around the bar are
       // optional. "Start End" switches on both ends with one line.
       EXPECT_EQ(s.bc_events.bc_event_source_count, 2);
       EXPECT_EQ(s.bc_events.bc_event_source_text[0], "~e1~");
       EXPECT_EQ(s.bc_events.bc_event_source_name[0], "Q100");
       EXPECT_EQ(s.bc_events.bc_event_source_name[1], "60m");
       EXPECT_TRUE(s.bc_events.bc_event_sources_used);
       EXPECT_TRUE(s.bc_events.bc_zero_flow_start);
       EXPECT_TRUE(s.bc_events.bc_zero_flow_end);
     }},
    {"EventTextAndName", "BC Event Text == ~ARI~\nBC Event Name == Q100\nBC Zero Flow == OFF\n",
     [](ControlSettings& s) {
       // The text goes into the first source slot without raising the count, so a count of 0 does
       // not mean that the slot is empty.
       EXPECT_EQ(s.bc_events.bc_event_source_count, 0);
       EXPECT_EQ(s.bc_events.bc_event_source_text[0], "~ARI~");
       EXPECT_EQ(s.bc_events.bc_event_name, "Q100");
       EXPECT_FALSE(s.bc_events.bc_zero_flow_start);
     }},
    {"Verbosity", "Verbose == High\n",
     [](ControlSettings& s) {
       // The highest level sets the lower flags as well, and turns on the line echo in the reader
       // settings.
       EXPECT_TRUE(core::reader_settings().echo_control_lines);
       EXPECT_TRUE(s.files.verbose_on);
       EXPECT_TRUE(s.files.verbose_not_low);
       EXPECT_TRUE(s.files.verbose_high);
     }},
    {"CheckFileLists", "Write Check Files Exclude == sac\nWrite Check Files Include == bcc, x1d_nodes\n",
     [](ControlSettings& s) {
       // The two commands add up: an exclude list followed by an include list gives the combined
       // mode, not the mode of the last line.
       EXPECT_EQ(s.zone(0).check_file_mode, commands::kFilesOnlyExcept);
       EXPECT_EQ(s.zone(0).check_file_exclude, "<SAC>");
       EXPECT_EQ(s.zone(0).check_file_include, "<BCC><<X1D_NODES>");
     }},
    {"PlainCheckFileFolder", "Write Check Files == checks\\\n",
     [](ControlSettings& s) { EXPECT_EQ(s.zone(0).check_file_mode, commands::kFilesAll); }},
    {"CheckFilesOff", "Write Check Files == OFF\n",
     [](ControlSettings& s) { EXPECT_EQ(s.zone(0).check_file_mode, commands::kFilesNone); }},
    {"OutputFileSelection", "Output Files Include == po\nOutput Files Exclude == mb\n",
     [](ControlSettings& s) {
       // The lists come in the opposite order to the check-file case and lead to the same combined
       // mode.
       EXPECT_EQ(s.files.output_file_mode, commands::kFilesOnlyExcept);
       EXPECT_EQ(s.files.output_file_include, "<PO>");
       EXPECT_EQ(s.files.output_file_exclude, "<MB>");
     }},
    {"FoldersAndDatabase", "Output Folder == results\\\nBC Database == bc_dbase\\db.csv\n",
     [](ControlSettings& s) {
       const std::string& folder = commands::first_pass_view().control_folder();
       EXPECT_EQ(s.files.output_folder, core::path_join(folder, "results\\"));
       // The model's output folder is also the folder of zone 0, so the two have to change
       // together.
       EXPECT_EQ(s.zone(0).zone_output_folder, s.files.output_folder);
       EXPECT_EQ(s.files.bc_database_file, core::path_join(folder, "bc_dbase\\db.csv"));
     }},
    {"OneDPrefixLinks", "1D Output Interval == 60\n",
     [](ControlSettings& s) { EXPECT_TRUE(s.domains.linkage_1d2d); }},
    {"OneDDomainSkipped", "Start 1D Domain == net\n  Bogus 1D line\nEnd 1D Domain\nTimestep == 3\n",
     [](ControlSettings& s) {
       // Lines inside a 1D domain block are passed over, otherwise the bogus one would end the
       // run. Reading resumes after End 1D Domain, which the timestep of 3 shows.
       EXPECT_TRUE(s.domains.linkage_1d2d);
       EXPECT_DOUBLE_EQ(s.times.timestep, 3.0);
     }},
    {"NoEffectLines", "Model Events == Q100\nSet Variable CS == 5\nI would rather be outside == yes\nUD Number of Arrays == 1 2 3\n",
     [](ControlSettings& s) { EXPECT_EQ(s.domains.two_d_domain_count, 0); }},
    {"Pauses", "Simulation Pause Start == 2\nSimulation Pause Interval == 0.5\n",
     [](ControlSettings& s) {
       // These two commands are the exact timed-pause ones, so they store times and do not stop
       // for a key press.
       EXPECT_TRUE(s.pauses.simulation_pause);
       EXPECT_DOUBLE_EQ(s.pauses.simulation_pause_start, 2.0);
       EXPECT_DOUBLE_EQ(s.pauses.simulation_pause_interval, 0.5);
     }},
    {"PrecisionOfThisBuild",
     sizeof(real) == 8 ? "Model Precision == Double\n" : "Model Precision == single\n",
     [](ControlSettings&) {}},
};

// GoogleTest builds the test names from the case names, which must therefore be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CommandValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- numbered errors -------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  const char* kcf;
  const char* message;  // the numbered message (its start)
  const char* detail;   // a further line it must show; blank for none
};

class CommandErrors : public InterpreterTest, public ::testing::WithParamInterface<ErrorCase> {};

// The message is searched for in the whole text, so a case may give just the start of a long line.
TEST_P(CommandErrors, EndTheRunWithTheirMessage) {
  const std::string text = fatal_interpret(GetParam().kcf);
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  if (*GetParam().detail != '\0') {
    EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
  }
}

// This text also serves as the detail of some cases, where a more specific numbered error is shown
// together with the general one.
constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";

// Order matters for the event source and text pair, since the command that comes second decides
// between 0030 and 0034. A timestep of exactly 0 is refused as well, and the ".kgf" ending is
// recognised in either case. STOP is no mistake in the input but ends the run by the same route.
const ErrorCase kErrorCases[] = {
    {"UnknownCommand", "Timestep == 2\nBogus Command == 1\n", kOptionError, "Line = Bogus Command == 1"},
    {"UnknownMethod", "Link 2D2D Approach == Method E\n", kOptionError, "Line = Link 2D2D Approach == Method E"},
    {"UnknownVerbosity", "Verbose == Medium\n", kOptionError, ""},
    {"NoPathFormat", "GIS Project Path Format == maybe\n", kOptionError, ""},
    {"IntegerExpected", "Maximum Points == 1.5\n", kOptionError, ""},
    {"FactorNotANumber", "Cell Size Reduction Factor == abc\n", kOptionError, ""},
    {"ZeroFlowOffAndStart", "BC Zero Flow == Start OFF\n", kOptionError, ""},
    {"OutputFileWithoutMode", "Output Files == po\n", kOptionError, ""},
    {"ZeroTimestep", "Timestep == 0\n", "ERROR 2106 - Specified timestep less than zero.", "Timestep = 0."},
    {"TwoControlNumbers", "Control Number Factor == 0.9 0.8\n",
     "ERROR 2463 - Expecting either 1 or 3 numbers after \"Control Number Factor\" command.", "Found = 2"},
    {"EndWithoutStart", "Start 2D Domain\nEnd 2D Domain\nEnd 2D Domain\n",
     "ERROR 2103 - No \"Start 2D Domain\" for \"End 2D Domain\" command.", ""},
    {"DomainCommandOutsideBlock", "Start 2D Domain\nEnd 2D Domain\nBC Control File == a.kbc\n",
     "ERROR 2107 - Command below must occur within a Start/End 2D Domain block.", "BC Control File == a.kbc"},
    {"LegacyGeometryInDomainTwo",
     "Start 2D Domain\nGeometry Control File == a.kgf\nEnd 2D Domain\nStart 2D Domain\nGeometry Control File == "
     "b.KGF\n",
     "ERROR 2105 - Multiple 2D domains not available if using .kgf file(s).", ""},
    {"OpenDomainAtEnd", "Start 2D Domain == Outer\nTimestep == 2\n",
     "ERROR 2120 - No \"End 2D Domain\" specified for \"Start 2D Domain == Outer\"", ""},
    {"OneDDomainNotClosed", "Start 1D Domain == net\nSomething\n",
     "ERROR 2321 - No \"End 1D Domain\" specified for \"Start 1D Domain == net\"", ""},
    {"EventSourceWithoutBar", "BC Event Source == ~e1~\n",
     "ERROR 0033 - Event Source Name blank.  Use \"|\" to separate Source Text and Name.", kOptionError},
    {"EventSourceAfterText", "BC Event Text == ~e~\nBC Event Source == a | b\n",
     "ERROR 0030 - Cannot use \"BC Event Source\" and \"BC Event Text\" together.", kOptionError},
    {"EventTextAfterSource", "BC Event Source == a | b\nBC Event Text == ~e~\n",
     "ERROR 0034 - Cannot use \"BC Event Text\" and \"BC Event Source\" together.", ""},
    {"EndIfWithoutIf", "End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [12].",
     kOptionError},
    {"EndDefineWithoutDefine", "End Define\n", "ERROR 0029 - \"End Define\" found in incorrect location.",
     kOptionError},
    {"DefineEventInMainFile", "Define Event == Q100\nEnd Define\n",
     "ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file.", ""},
    {"WrongPrecision",
     sizeof(real) == 8 ? "Model Precision == Single\n" : "Model Precision == Double\n", "ERROR 2219 - Trying to run a", ""},
    {"WrongBuild", "Model KIVRAN Build == 1999-01-AA\n",
     "ERROR 0011 - KIVRAN Build different to that specified by \"Model KIVRAN Build ==\".", "Specified = 1999-01-AA"},
    {"Stop", "Timestep == 1\nSTOP\nTimestep == 2\n", "STOPPED BY USER", ""},
};

// The prefix "Lines" can be used again because the full test name also contains the fixture's
// name.
INSTANTIATE_TEST_SUITE_P(Lines, CommandErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- echo --------------------------------------------------------------------------------------

TEST_F(InterpreterTest, EveryLineIsEchoedWithItsHandlersText) {
  // The four commands differ in how they echo: 2.5 with three decimals, 0.002 with four, the
  // factor as "2.", and GIS Format with a note instead of a value.
  interpret("Start Time == 2.5\nSnap Tolerance == 0.002\nGIS Format == SHP\nCell Size Reduction Factor == 2\n");
  const std::string text = out();
  // The padding before the number is part of the expected text, so a change of field width fails
  // here.
  EXPECT_NE(text.find("\nkcf>> Start Time == 2.5\n   << Start Time...set to       2.500 hours\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("   << Snap Tolerance...set to    0.0020 m\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   << GIS Format...processed elsewhere\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   << Cell Size Reduction Factor...set to  2.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Free-Form Input Assumed..."), std::string::npos);
}

TEST_F(InterpreterTest, ModelVersionGuardPassesForContainedIdentity) {
  // The identity has to be in place before the guard commands are read. Each value given is just a
  // part of the identifier, and "W64" matches "w64", so neither full length nor case is required.
  control_passes::build_identity().build_identifier = "2020-10-AC-iDP-w64";
  control_passes::build_identity().release_text = "2020-10";
  interpret("Model KIVRAN Build == 2020-10\nModel KIVRAN Release == 2020-10-AC\nModel Platform == W64\n");
  EXPECT_NE(out().find("   << Model KIVRAN Build...correct [2020-10-AC-iDP-w64]."), std::string::npos) << out();
  EXPECT_NE(out().find("   << Model Platform...correct [w64]."), std::string::npos) << out();
}

TEST_F(InterpreterTest, CourantNumberSetsTheEffectiveFactorAtOldDefaults) {
  // The level is set before reading because both commands consult it: at newer defaults the same
  // two lines leave the factor at 1 and switch the 1D link on.
  settings().defaults_level = 2012;
  interpret("Maximum Courant Number == 0.8\n1D Output Interval == 60\n");
  EXPECT_NEAR(cs().times.control_number_factor_effective, 0.8, 1e-6);
  EXPECT_FALSE(cs().domains.linkage_1d2d);  // the 1D prefix links only from the 2016 defaults on
}

TEST_F(InterpreterTest, StartAndEndTimeSwitchesWin) {
  core::RunOptions& o = core::run_options();
  o.start_time_override = true;
  o.start_time_hours = 1.0;
  o.end_time_override = true;
  o.end_time_hours = 2.0;
  // The 5 and 9 are valid values that lose to the switches' 1 and 2, and the echo has to say so
  // for each line, or the user could not tell that it had no effect.
  interpret("Start Time == 5\nEnd Time == 9\n");
  EXPECT_DOUBLE_EQ(cs().times.start_time, 1.0);
  EXPECT_DOUBLE_EQ(cs().times.end_time, 2.0);
  EXPECT_NE(out().find("   << Start Time...Ignored due to -st command line option."), std::string::npos);
  EXPECT_NE(out().find("   << End Time...Ignored due to -et command line option."), std::string::npos);
}

TEST_F(InterpreterTest, EventNameRefusedWithCommandLineEvents) {
  // This marks events as already given outside the control file. Without it the same command is
  // accepted, as the EventTextAndName case shows.
  naming().events.given = true;
  const std::string text = fatal_interpret("BC Event Name == Q100\n");
  EXPECT_NE(text.find("ERROR 0036 - Cannot use \"BC Event Name ==\" if using -e option or \"Model Events ==\"."),
            std::string::npos)
      << text;
}

TEST_F(InterpreterTest, PauseCommandsThatAreNotEqualToATimedPausePauseAtOnce) {
  // The extra word "Time" makes this differ from the timed command "Simulation Pause Start", so
  // the general PAUSE rule takes it and no timed pause is stored.
  interpret("Simulation Pause Start Time == 1\nTimestep == 2\n");
  EXPECT_FALSE(cs().pauses.simulation_pause);
  // The line is expected at the start of an output line, without the usual "kcf>>" in front.
  EXPECT_NE(out().find("\nSimulation Pause Start Time == 1\n"), std::string::npos) << out();
  EXPECT_NE(out().find("Press Enter to Continue"), std::string::npos) << out();
  // The pause does not end the reading; the command after it still takes effect.
  EXPECT_DOUBLE_EQ(cs().times.timestep, 2.0);
}

TEST_F(InterpreterTest, CalibrationPointLayersBeyondTenAreIgnored) {
  const std::string layer = (data_dir() / "calibration" / "gauges.mif").string();
  std::string kcf;
  // The same layer is named eleven times. Repeats are not merged, so each line counts towards the
  // limit of ten.
  for (int i = 0; i < 11; ++i) kcf += "Calibration Points MI File == " + layer + "\n";
  interpret(kcf);
  const commands::CacheSettings& c = cs().caches;
  // The stored count stops at 10 so that it matches the filled entries, the last at index 9, while
  // the message reports the 11 that were asked for. The surplus file brings a warning and not an
  // error.
  EXPECT_EQ(c.calibration_points_file_count, 10);
  EXPECT_EQ(c.calibration_points_file[9], core::path_join(run().control_folder, layer));
  EXPECT_NE(out().find("Number of Calibration Point Files = 11"), std::string::npos);
  EXPECT_NE(out().find("WARNING 2068 - Exceeded limit of 10 calibration points MI files.  File ignored."),
            std::string::npos);
  EXPECT_EQ(gis::gis_layer_table()[1].open, false);  // opened to check it, then closed
}

}  // namespace
}  // namespace kivran::testing
