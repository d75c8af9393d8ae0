/*
 * Checks how command-line words become run settings, console lines or a fatal message. The parser
 * leaves its results in process-wide records (run options, exit state, message channels), so the
 * fixture resets them before each test and settings() turns whatever differs from the defaults
 * into one line of text. Table-driven cases compare that line, or the error text and exit status,
 * with what is expected for a given set of words. Separate tests cover the device limit, the
 * version and usage texts, and options that a host passes as a single string.
 */
#include "stages/switches.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/messages.h"
#include "core/tests/line_reader_fixture.h"
#include "core/text.h"
#include "core/run_options.h"

namespace kivran::stages {

// The switches fill the run's command-line record, which lives with the core services.
using core::kMaxGpuDevices;
using core::kMaxNamedSlots;
using core::reset_run_options;
using core::run_options;
using core::RunOptions;
namespace {

using core::testing::EngineStateTest;

constexpr std::string_view kBuild = "Build: 2026-12-AA-iDP";

// Every setting that differs from its default, in a fixed order, as one text.
std::string settings() {
  const RunOptions& o = run_options();
  const core::ExitState& x = core::exit_state();
  std::ostringstream s;
  auto flag = [&](bool on, const char* name) {
    if (on) s << name << ' ';
  };
  // The order here is that of the code and not of the words typed, so "-nt4 -nq -qpp -p2p0" reads
  // "threads=4 nq no_p2p qpp". Moving a line changes the expected text of the cases that combine
  // its setting with others.
  flag(o.test_only, "test");
  flag(o.batch_mode, "batch");
  flag(x.copy_mode, "copy");
  flag(x.copy_all, "copy_all");
  flag(x.copy_list_only, "copy_list");
  if (o.copy_path_given) s << "copy_path=" << o.copy_path << ' ';
  flag(o.no_check_files, "ncf");
  flag(o.package_run, "package");
  flag(o.package_all, "package_all");
  flag(o.package_list, "package_list");
  if (o.package_ini) s << "ini=" << o.package_ini_path << ' ';
  // The default is 1 and not 0, so -xf0 has to show up as "xf=0" while an untouched option prints
  // nothing.
  if (o.xf_package_option != 1) s << "xf=" << o.xf_package_option << ' ';
  if (o.kivran_path_given) s << "path=" << o.kivran_path << ' ';
  if (o.start_time_override) s << "start=" << o.start_time_hours << ' ';
  if (o.end_time_override) s << "end=" << o.end_time_hours << ' ';
  flag(!x.create_folders || !x.create_folders_default, "ask_folders");
  for (int i = 0; i < o.gpu_device_count; ++i) s << "pu" << o.gpu_devices[i] << ' ';
  if (o.thread_count != 0) s << "threads=" << o.thread_count << ' ';
  flag(o.no_interrupt_query, "nq");
  flag(x.message_box_mode, "boxes");
  flag(!x.prompt_at_exit, "no_prompt");
  if (o.output_drive_given) s << "drive=" << x.output_drive_letter << ' ';
  flag(!o.gpu_peer_access, "no_p2p");
  flag(o.quadtree_preprocess_only, "qpp");
  // The level lives with the message channels and has a value even when no switch was given, so
  // the given flag decides whether it is printed.
  if (o.stderr_given) s << "stderr=" << core::message_channels().stderr_level << ' ';
  // Slots are stored from 0 and printed from 1. A switch without a number means slot 1: "-s2 Dev
  // -s Base" gives "s1=Base s2=Dev".
  for (int i = 0; i < kMaxNamedSlots; ++i)
    if (o.scenario_given[i]) s << 's' << i + 1 << '=' << o.scenario_names[i] << ' ';
  for (int i = 0; i < kMaxNamedSlots; ++i)
    if (o.event_given[i]) s << 'e' << i + 1 << '=' << o.event_names[i] << ' ';
  flag(o.any_scenario_given, "any_s");
  flag(o.any_event_given, "any_e");
  for (const std::string& z : o.command_line_zone_names) s << "oz=" << z << ' ';
  // Each item ends with a blank, so the last one is trimmed; with all settings at their defaults
  // the result is an empty string, which the tables write as "".
  return std::string(core::trim_right(s.str()));
}

// Builds the word list as a program receives it, with the executable's path first. The text is
// split at white space and quotes mean nothing here, so a name with a blank in it can't be tested
// this way.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out = {"/opt/kivran/KIVRAN_iDP_w64"};
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class SwitchesTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    reset_run_options();
    // settings() prints "no_prompt" when this is false, so without the line each expected text
    // would depend on what the base fixture leaves.
    core::exit_state().prompt_at_exit = true;  // as at the start of a run
  }
  // The state a fatal path must not wait in.
  void no_waiting() { core::exit_state().exit_without_prompt = true; }
};

// One row of the table: the words after the program's name, the control file the parser should
// return (empty when none is given), and the settings as settings() spells them.
struct SwitchCase {
  const char* words;
  const char* control_file;
  const char* settings;
};

class SwitchTableTest : public SwitchesTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTableTest, FillsTheSettings) {
  // This check also does the parsing. settings() then reads the records it filled, so the two
  // checks can't change places.
  EXPECT_EQ(read_command_line_switches(words(GetParam().words), kBuild), GetParam().control_file);
  EXPECT_EQ(settings(), GetParam().settings);
}

// Some rows hold rules that are easy to miss. A dash may be the single byte 0x96 or the three
// UTF-8 bytes of an en dash, as pasted text often has. -tfp turns "D:\kiv" into "D:/kiv/", but a
// copy path stays as typed. Copying implies a test run, and -nc sets batch mode and takes back
// -mb. "-stderr0 -stderr1" leaves level 3, so the level stored is not the number typed.
INSTANTIATE_TEST_SUITE_P(
    Words, SwitchTableTest,
    ::testing::Values(
        SwitchCase{"m.kcf", "m.kcf", ""}, SwitchCase{"-T m.kcf", "m.kcf", "test"},
        SwitchCase{"/t m.kcf", "m.kcf", "test"}, SwitchCase{"\x96t m.kcf", "m.kcf", "test"},
        SwitchCase{"\xE2\x80\x93t m.kcf", "m.kcf", "test"}, SwitchCase{"-Test m.kcf", "m.kcf", "test"},
        SwitchCase{"-tfp D:\\kiv m.kcf", "m.kcf", "path=D:/kiv/"},
        SwitchCase{"-stderr2 m.kcf", "m.kcf", "stderr=2"}, SwitchCase{"-stderr0 -stderr1", "", "stderr=3"},
        SwitchCase{"-st0.5 -et12 m.kcf", "m.kcf", "start=0.5 end=12"},
        SwitchCase{"-cpa D:\\out m.kcf", "m.kcf", "test copy copy_all copy_path=D:\\out"},
        SwitchCase{"-cal m.kcf", "m.kcf", "test copy copy_all copy_list"},
        SwitchCase{"-c m.kcf", "m.kcf", "test copy"}, SwitchCase{"-cncf m.kcf", "m.kcf", "test copy ncf"},
        SwitchCase{"-pmAll m.kcf", "m.kcf", "package package_all"},
        SwitchCase{"-pmall m.kcf", "m.kcf", "package package_all"},
        SwitchCase{"-pml m.kcf", "m.kcf", "package package_list"},
        SwitchCase{"-pmini p.ini m.kcf", "m.kcf", "package ini=p.ini"},
        SwitchCase{"-xf0 -x m.kcf", "m.kcf", "xf=0"},
        SwitchCase{"-s2 Dev -s Base m.kcf", "m.kcf", "s1=Base s2=Dev any_s"},
        SwitchCase{"-e3 Q100 m.kcf", "m.kcf", "e3=Q100 any_e"},
        SwitchCase{"-pu0 -pu12 m.kcf", "m.kcf", "pu0 pu12"},
        SwitchCase{"-nt4 -nq -qpp -p2p0 m.kcf", "m.kcf", "threads=4 nq no_p2p qpp"},
        SwitchCase{"-qcf m.kcf", "m.kcf", "ask_folders"}, SwitchCase{"-qcf -acf m.kcf", "m.kcf", ""},
        SwitchCase{"-mb -b m.kcf", "m.kcf", "batch boxes no_prompt"},
        SwitchCase{"-mb -nmb m.kcf", "m.kcf", ""}, SwitchCase{"-mb -nc m.kcf", "m.kcf", "batch no_prompt"},
        SwitchCase{"-odE m.kcf", "m.kcf", "drive=E"},
        SwitchCase{"-oz Zone1 -oz Zone2 m.kcf", "m.kcf", "oz=Zone1 oz=Zone2"}, SwitchCase{"-t", "", "test"}));

TEST_F(SwitchesTest, ConsoleLinesOfTheSwitches) {
  read_command_line_switches(words("-stderr3 -odE m.kcf"), kBuild);
  EXPECT_EQ(console(),
            "\nExecutable: /opt/kivran/KIVRAN_iDP_w64\n"
            "stderr Reporting Level set to CHECK\n"
            "Output redirected to E: drive\n");
  // Empties the captured text so that the next comparison sees the second call alone. The options
  // of the first call are still set, yet their lines are not written again.
  out_.str("");
  EXPECT_EQ(read_command_line_switches({"/opt/kivran/KIVRAN_iDP_w64"}, kBuild), "");
  EXPECT_EQ(console(), "\nExecutable: /opt/kivran/KIVRAN_iDP_w64\n");
}

TEST_F(SwitchesTest, SixteenDevicesAreAcceptedTheSeventeenthIsNot) {
  std::string line;
  // Each word ends with a blank, so another word can be appended directly: the text runs from
  // "-pu0 " to "-pu15 ", 16 devices.
  for (int i = 0; i < 16; ++i) line += "-pu" + std::to_string(i) + " ";
  read_command_line_switches(words(line + "m.kcf"), kBuild);
  EXPECT_EQ(run_options().gpu_device_count, 16);
  EXPECT_EQ(run_options().gpu_devices[15], 15);

  // Without this the 16 devices of the first call would still be counted. The second call could
  // then fail at its first -pu0, and the test would no longer show that the seventeenth is the one
  // refused.
  reset_run_options();
  // SetUp turned the prompt at exit on, and nobody answers it in a test, so a fatal exit must be
  // told not to wait.
  no_waiting();
  EXPECT_EQ(exit_status_of([&] { read_command_line_switches(words(line + "-pu16"), kBuild); }), 1);
  EXPECT_NE(console().find("\n\nERROR 0018 - Exceeded limit of 16 processing units using -pu "
                           "option.\n"),
            std::string::npos)
      << console();
}

TEST_F(SwitchesTest, VersionEndsWithStatusZero) {
  EXPECT_EQ(exit_status_of([&] { read_command_line_switches(words("-version m.kcf"), kBuild); }), 0);
  // The label is written before the build text as it was handed in, and that text begins with
  // "Build:" itself, hence the word twice.
  EXPECT_NE(console().find("\n\nKIVRAN Build: Build: 2026-12-AA-iDP\n"), std::string::npos);
}

struct BadSwitchCase {
  const char* words;
  const char* message;  // the lines after the empty line
};

class BadSwitchTest : public SwitchesTest, public ::testing::WithParamInterface<BadSwitchCase> {};

TEST_P(BadSwitchTest, EndsTheRunWithItsMessage) {
  no_waiting();
  EXPECT_EQ(exit_status_of([&] { read_command_line_switches(words(GetParam().words), kBuild); }), 1);
  // The empty line before and the line end after pin the message as whole lines, so extra words at
  // its end would fail too. A message may itself span two lines, as those that quote the run
  // option do.
  EXPECT_NE(console().find(std::string("\n\n") + GetParam().message + "\n"), std::string::npos) << console();
  EXPECT_NE(console().find("Premature exit."), std::string::npos);
}

// Slots start at 1, so -s0 is an unknown option, and "-e A -e1 B" names slot 1 twice. The word
// after a switch that needs a value is taken as that value: in "-s -t" the -t is refused as a name
// and not read as a switch, and "/x" is refused as a path for the same reason. A number out of
// range (-xf3) and a text that is no number (-xfA) get different messages.
INSTANTIATE_TEST_SUITE_P(
    Words, BadSwitchTest,
    ::testing::Values(
        BadSwitchCase{"-z m.kcf", "ERROR 0051 - Invalid option [-z] specified on KIVRAN command line."},
        BadSwitchCase{"-s0 A m.kcf", "ERROR 0051 - Invalid option [-s0] specified on KIVRAN command line."},
        BadSwitchCase{"-s1 A -s1 B m.kcf", "ERROR 0020 - Scenario name already specified for -s1 option."},
        BadSwitchCase{"-e A -e1 B", "ERROR 0020 - Event name already specified for -e1 option."},
        BadSwitchCase{"-s -t m.kcf",
                      "ERROR 0023 - Invalid Scenario name starting with - or / specified after -s "
                      "-t option."},
        BadSwitchCase{"-e", "ERROR 0024 - Blank Event name specified after -e option."},
        BadSwitchCase{"-tfp /x",
                      "ERROR 0023 - Invalid KIVRAN path starting with - or / specified "
                      "after -tfp /x option."},
        BadSwitchCase{"-cp", "ERROR 0024 - Blank copy path specified after -cp option."},
        BadSwitchCase{"-pmini -t",
                      "ERROR 0023 - Invalid ini path starting with - or / specified "
                      "after -pmini -t option."},
        BadSwitchCase{"-oz", "ERROR 0024 - Blank Output Zone name specified after -oz option."},
        BadSwitchCase{"-xf3",
                      "ERROR 0717 - For -xf option, expecting an integer in the range 0 to "
                      "2.\nRun Option = -xf3"},
        BadSwitchCase{"-xfA",
                      "ERROR 0717 - Could not read or process -xf option in run option "
                      "below.\nRun Option = -xfA"},
        BadSwitchCase{"-stderr4",
                      "ERROR 0717 - For -stderr option, expecting an integer in the "
                      "range 0 to 3.\nRun Option = -stderr4"},
        BadSwitchCase{"-stderr",
                      "ERROR 0019 - Could not read or process -stderr option in run "
                      "option below.\nRun Option = -stderr"},
        BadSwitchCase{"-pux",
                      "ERROR 0019 - Could not read or process -pu option in run option "
                      "below.\nRun Option = -pux"},
        BadSwitchCase{"-nt",
                      "ERROR 0050 - Could not read or process -nt option in run option "
                      "below.\nRun Option = -nt"},
        BadSwitchCase{"-p2p2",
                      "ERROR 0717 - For -p2p option, expecting an integer in the range 0 "
                      "to 1.\nRun Option = -p2p2"},
        BadSwitchCase{"-p2pon",
                      "ERROR 0019 - Could not read or process -p2p option in run option "
                      "below.\nRun Option = -p2pon"},
        BadSwitchCase{"-sthalf",
                      "ERROR 0019 - Could not read or process -st option in run option "
                      "below.\nRun Option = -sthalf"}));

TEST_F(SwitchesTest, HostedOptionsComeFromOneText) {
  // Here quotes keep "My Scenario" together as one name, and the blanks at the start are skipped.
  read_hosted_switches("  -t -s1 \"My Scenario\" model.kcf", kBuild);
  EXPECT_EQ(settings(), "test s1=My Scenario any_s");

  reset_run_options();
  no_waiting();
  // The control file ends the options. Reading stops at model.kcf, and what follows it, "-b more",
  // is quoted in the error as it stands.
  EXPECT_EQ(exit_status_of([&] { read_hosted_switches("-t model.kcf -b more", kBuild); }), 1);
  EXPECT_NE(console().find("\nERROR 0052 - Run option(s) [-b more] specified via external 1D "
                           "scheme could not be processed.\n"),
            std::string::npos)
      << console();
}

TEST_F(SwitchesTest, UsageText) {
  write_usage_text("C:\\kivran\\KIVRAN_iDP_w64.exe");
  const std::string text = console();
  // The usage line names the program without its folder or its .exe ending, taken from the path
  // passed in, here one with backslashes.
  EXPECT_TRUE(text.starts_with("\nKIVRAN_iDP_w64 [ options ] .kcf_filename\n\nOptions:\n")) << text;
  EXPECT_NE(text.find("\n   -pu<PU> utilise GPU Processing Unit (device) <PU> (repeat for more "
                      "than one)\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\n   -x execute simulation (default)\n\n")) << text;
}

}  // namespace
}  // namespace kivran::stages
