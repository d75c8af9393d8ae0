// The user interrupt: the signal only leaves a note; the question is asked on the engine's
// thread, and its answer decides the stop request.

#include <csignal>

#include "core/exit_state.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/tests/console_capture.h"
#include "stages/interrupt.h"

namespace kivran::testing {
namespace {

class Interrupt : public CoreIoTest {
 protected:
  void SetUp() override {
    CoreIoTest::SetUp();
    core::reset_run_options();
    core::run_state().reset();
    core::pending_interrupt_signal().store(0);
    core::exit_state().program_name = "KIVRAN";
    core::exit_state().simulation_name = "M01.kcf";
    core::run_state().current_time = 2.75;
    stages::install_interrupt_handler();
  }
  void TearDown() override {
    stages::remove_interrupt_handler();
    core::pending_interrupt_signal().store(0);
    core::run_state().reset();
    CoreIoTest::TearDown();
  }
  static bool stopped() { return core::run_state().stop_requested; }
};

TEST_F(Interrupt, SignalOnlyLeavesANoteUntilTheEngineAsks) {
  core::run_options().no_interrupt_query = true;
  std::raise(SIGINT);
  // Nothing was asked or written inside the handler.
  EXPECT_EQ(core::pending_interrupt_signal().load(), SIGINT);
  EXPECT_FALSE(stopped());
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(stages::poll_user_interrupt());
  EXPECT_EQ(out_.str(), "\nSimulation stopped by user using Ctrl-C.\n\n");
  EXPECT_DOUBLE_EQ(core::run_state().stop_time, 2.75);
  EXPECT_TRUE(core::exit_state().skip_unit_closing);
  EXPECT_EQ(core::pending_interrupt_signal().load(), 0);
}

TEST_F(Interrupt, MessageBoxNoGoesOnAndTheNextSignalAsksAgain) {
  core::exit_state().message_box_mode = true;
  answers("n\ny\n");
  std::raise(SIGINT);
  EXPECT_FALSE(stages::poll_user_interrupt());
  // Declining leaves the units to be closed by any later exit.
  EXPECT_FALSE(core::exit_state().skip_unit_closing);
  EXPECT_NE(out_.str().find("STOP Simulation?"), std::string::npos);
  EXPECT_NE(out_.str().find("KIVRAN M01.kcf"), std::string::npos);
  // The handler stayed registered; a termination request is asked the same way.
  std::raise(SIGTERM);
  EXPECT_TRUE(stages::poll_user_interrupt());
  EXPECT_DOUBLE_EQ(core::run_state().stop_time, 2.75);
  EXPECT_TRUE(core::exit_state().skip_unit_closing);
}

TEST_F(Interrupt, WithoutATerminalTheBoxTakesItsDefaultAndStops) {
  core::exit_state().message_box_mode = true;
  core::console_streams().interactive = false;
  std::raise(SIGTERM);
  EXPECT_TRUE(stages::poll_user_interrupt());
}

TEST_F(Interrupt, ConsoleModePausesThenStops) {
  core::exit_state().message_box_mode = false;
  std::raise(SIGINT);
  EXPECT_TRUE(stages::poll_user_interrupt());
  EXPECT_NE(out_.str().find("Interrupted by User...\n"), std::string::npos);
  EXPECT_NE(out_.str().find("Press Enter to Continue"), std::string::npos);
}

TEST_F(Interrupt, NoSignalNoQuestion) {
  EXPECT_FALSE(stages::poll_user_interrupt());
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace kivran::testing
