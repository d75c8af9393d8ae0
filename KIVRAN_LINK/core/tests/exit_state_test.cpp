/*
 * Drives the exit routines from a prepared run and checks what they leave behind: console text,
 * run log, status log, closed units and a status number written through a pointer. set_up_run
 * builds that state, and exit_status runs a callable and returns the status it ended with, so a
 * test can go on and inspect the results. The exported entry point is tested last in a child
 * process, because there the process really ends.
 */
#include "core/exit_state.h"

#include <gtest/gtest.h>

#include "console_capture.h"

// C linkage keeps the symbol name unmangled, so this hand-written declaration has to match the
// exported function's name.
extern "C" void RADEZ_EXITS();

using namespace kivran::core;

namespace kivran::testing {
namespace {

class ExitTest : public CoreIoTest {
 protected:
  // A run with its log, a status log and an open output, as at a fatal error.
  void set_up_run() {
    StatusLog& s = status_log();
    s.status_log_enabled = true;
    bool failed = false;
    init_status_log(failed);
    s.status_log_file = path("run_diagnostics.xml");
    add_status_log_message("ERROR 2421 - Could not create XMDF output file.");
    open_unit(log_, "O ", path("run.klf"), 1);
    unit_table().trace_log_unit = log_;
    open_unit(output_, "O ", path("out.csv"), 1);
    // Finding this text in the file afterwards shows that the exit flushed the unit.
    unit_file(output_)->write_text("1,2,3");  // still buffered
    exit_state().program_name = "KIVRAN";
    exit_state().simulation_name = "M01";
    // The exit code writes its marker through this pointer, so a workspace_size_ still at 20 means
    // nothing was written.
    set_exit_status_target(&workspace_size_);
    // Drops what the set-up printed, since the tests compare the console text from its start.
    clear_output();
  }
  int log_ = 0;
  int output_ = 0;
  std::int64_t workspace_size_ = 20;
};

struct ModeCase {
  // Becomes the suffix of the test name, so GoogleTest needs it unique and free of spaces and
  // punctuation.
  const char* name;
  bool message_box_mode, exit_without_prompt, prompt_at_exit;
  // A negative code selects radez_exits(), which ends with status 1; any other value is passed to
  // exit_with_code().
  int code;
  const char* console;  // what the console shows after the status-log trace lines
  const char* log_tail;
};

class ExitModes : public ExitTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExitModes, NoticeStatusAndClosedFiles) {
  const ModeCase& c = GetParam();
  set_up_run();
  ExitState& x = exit_state();
  x.message_box_mode = c.message_box_mode;
  x.exit_without_prompt = c.exit_without_prompt;
  x.prompt_at_exit = c.prompt_at_exit;
  x.trace_console = false;  // keep the status log's own opening out of the console
  const int status = exit_status([&] { c.code < 0 ? radez_exits() : exit_with_code(c.code); });
  EXPECT_EQ(status, c.code < 0 ? 1 : c.code);
  EXPECT_EQ(out(), c.console);
  // Every unit was flushed and closed on the way out.
  EXPECT_EQ(unit_file(output_), nullptr);
  EXPECT_EQ(read_text(path("out.csv")), "1,2,3");
  const std::string log = read_text(path("run.klf"));
  EXPECT_TRUE(log.ends_with(c.log_tail)) << log;
  // The status log was rewritten for the premature exit, with the recent messages.
  const auto xml = read_lines(path("run_diagnostics.xml"));
  // Also guards the index below, as size() - 2 would wrap around on a shorter file.
  ASSERT_GE(xml.size(), 3u);
  EXPECT_EQ(xml[xml.size() - 2], "    <message>ERROR 2421 - Could not create XMDF output file.</message>");
  // The marker is for failures: the three rows ending with status 1 leave it, and the row ending
  // with 0 leaves 20.
  EXPECT_EQ(workspace_size_, status != 0 ? kExitStatusMarker : 20);
}

// The rows show which flag wins. exit_without_prompt suppresses the prompt although prompt_at_exit
// is set, and with prompt_at_exit off no box appears even in message box mode.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitModes,
    ::testing::Values(
        ModeCase{"ConsoleWithoutBoxes", false, false, true, -1, "\nPress Enter to Close\n", ""},
        ModeCase{"NoConsoleCaller", false, true, true, -1, "\nPremature exit.\n", "\nPremature exit.\n"},
        ModeCase{"MessageBox", true, false, true, -1,
                 "\n[ KIVRAN ]\nPremature Exit of KIVRAN Simulation M01\n\nPress OK to Close Simulation Window\n", ""},
        ModeCase{"FinishedWithoutPrompt", true, false, false, 0,
                 "\nPROCESS EXITING WITHOUT PROMPT\n\n", "\nPROCESS EXITING WITHOUT PROMPT\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitTest, ConsoleExitWaitsForEnterWhenAUserIsThere) {
  set_up_run();
  answers("\n");
  EXPECT_EQ(exit_status([] { radez_exits(); }), 1);
  EXPECT_TRUE(out().ends_with("\nPress Enter to Close"));
  // End of input here means the exit consumed the queued newline and did not just print the
  // prompt.
  EXPECT_EQ(in_.peek(), EOF);
}

TEST_F(ExitTest, ModulesKeepTheMarkerOut) {
  set_up_run();
  // The program name is the one difference from the set-up that gets the marker; the status is
  // still 1.
  exit_state().program_name = "KIVRAN AD";
  EXPECT_EQ(exit_status([] { radez_exits(); }), 1);
  EXPECT_EQ(workspace_size_, 20);
}

TEST_F(ExitTest, SkippingUnitClosingLeavesFilesOpen) {
  set_up_run();
  exit_state().skip_unit_closing = true;
  EXPECT_EQ(exit_status([] { radez_exits(); }), 1);
  // Entry 1 of the pool stays in use, while the marker is written whether or not units are closed.
  EXPECT_TRUE(unit_table().pool_in_use[1]);
  EXPECT_EQ(workspace_size_, kExitStatusMarker);
}

TEST_F(ExitTest, GisExitHookRunsFirst) {
  // Static, because a lambda converted to a plain function pointer cannot capture a local. The
  // reset below keeps the count right when the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  GisExitsFn previous = set_gis_exits([] { ++calls; });
  EXPECT_EQ(exit_status([] { gis_exits(); }), 1);
  EXPECT_EQ(calls, 1);
  // The hook is process-wide, so the previous one is put back for later tests.
  set_gis_exits(previous);
}

TEST_F(ExitTest, InitialValues) {
  ExitState& x = exit_state();
  // These three start at values other than the expected ones, so the checks prove that
  // init_exit_state sets them.
  x.trace_both = true;
  x.create_folders = false;
  x.exit_code = 5;
  init_exit_state(900);
  EXPECT_FALSE(x.trace_both);
  EXPECT_TRUE(x.create_folders);
  EXPECT_TRUE(x.prompt_at_exit);
  EXPECT_EQ(x.exit_code, 1);
  EXPECT_EQ(unit_table().direct_record_length, 4);
  set_exit_status_target(&workspace_size_);
  set_exit_status_value(77);
  show_exit_status_value();
  EXPECT_EQ(workspace_size_, 77);
  EXPECT_EQ(out(), "          77\n");
}

using ExitExport = ExitTest;
// EXPECT_EXIT runs the block in a child process, so the real exit does not end the test program
// and the flag set there does not reach other tests. Without the flag the exit could stop at a
// prompt.
TEST_F(ExitExport, RadezExitsEndsTheProcessWithTheExitCode) {
  EXPECT_EXIT(
      {
        exit_state().exit_without_prompt = true;
        RADEZ_EXITS();
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kivran::testing
