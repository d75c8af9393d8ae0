// The user interrupt: the signal only leaves a note; the question is asked on the engine's
// thread, and its answer decides the stop request.

#include <chrono>
#include <csignal>
#include <thread>

#include "core/exit_state.h"
#include "core/interrupt.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/tests/console_capture.h"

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
    core::install_interrupt_handler();
  }
  void TearDown() override {
    core::remove_interrupt_handler();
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
  EXPECT_TRUE(core::poll_user_interrupt());
  EXPECT_EQ(out_.str(), "\nSimulation stopped by user using Ctrl-C.\n\n");
  EXPECT_DOUBLE_EQ(core::run_state().stop_time, 2.75);
  EXPECT_TRUE(core::exit_state().skip_unit_closing);
  EXPECT_EQ(core::pending_interrupt_signal().load(), 0);
}

TEST_F(Interrupt, MessageBoxNoGoesOnAndTheNextSignalAsksAgain) {
  core::exit_state().message_box_mode = true;
  answers("n\ny\n");
  std::raise(SIGINT);
  EXPECT_FALSE(core::poll_user_interrupt());
  // Declining leaves the units to be closed by any later exit.
  EXPECT_FALSE(core::exit_state().skip_unit_closing);
  EXPECT_NE(out_.str().find("STOP Simulation?"), std::string::npos);
  EXPECT_NE(out_.str().find("KIVRAN M01.kcf"), std::string::npos);
  // The handler stayed registered; a termination request is asked the same way.
  std::raise(SIGTERM);
  EXPECT_TRUE(core::poll_user_interrupt());
  EXPECT_DOUBLE_EQ(core::run_state().stop_time, 2.75);
  EXPECT_TRUE(core::exit_state().skip_unit_closing);
}

TEST_F(Interrupt, WithoutATerminalTheBoxTakesItsDefaultAndStops) {
  core::exit_state().message_box_mode = true;
  core::console_streams().interactive = false;
  std::raise(SIGTERM);
  EXPECT_TRUE(core::poll_user_interrupt());
}

TEST_F(Interrupt, ConsoleModePausesThenStops) {
  core::exit_state().message_box_mode = false;
  std::raise(SIGINT);
  EXPECT_TRUE(core::poll_user_interrupt());
  EXPECT_NE(out_.str().find("Interrupted by User...\n"), std::string::npos);
  EXPECT_NE(out_.str().find("Press Enter to Continue"), std::string::npos);
}

TEST_F(Interrupt, NoSignalNoQuestion) {
  EXPECT_FALSE(core::poll_user_interrupt());
  EXPECT_EQ(out_.str(), "");
}

// The stages' interrupted end, as it looks from here: it ends the process with status 1.
int g_ends = 0;
void record_end() {
  ++g_ends;
  core::stop_process(1);
}

class InterruptedEnd : public Interrupt {
 protected:
  void SetUp() override {
    Interrupt::SetUp();
    g_ends = 0;
    core::run_options().no_interrupt_query = true;
    core::interrupted_end_service() = &record_end;
  }
  void TearDown() override {
    core::interrupted_end_service() = nullptr;
    Interrupt::TearDown();
  }
};

// A long set-up pass ends the run at once; once the time loop runs, its next step does.
TEST_F(InterruptedEnd, SetUpPassesEndTheRunAndTheTimeLoopIsLeftToEndItInOrder) {
  struct Case {
    core::RunStage stage;
    bool ends_here;
  };
  for (const Case c : {Case{core::RunStage::kSetup1, true}, Case{core::RunStage::kSetup3, true},
                       Case{core::RunStage::kTimeLoop, false}, Case{core::RunStage::kFinishing, false}}) {
    SCOPED_TRACE(static_cast<int>(c.stage));
    core::run_state().reset();
    core::run_state().stage = c.stage;
    g_ends = 0;
    core::end_setup_if_interrupted();  // nothing arrived: nothing happens
    EXPECT_EQ(g_ends, 0);
    std::raise(SIGTERM);
    if (c.ends_here) {
      EXPECT_EQ(exit_status([] { core::end_setup_if_interrupted(); }), 1);
      EXPECT_EQ(g_ends, 1);
    } else {
      core::end_setup_if_interrupted();
      EXPECT_EQ(g_ends, 0);
    }
    EXPECT_TRUE(stopped());
  }
}

// A wait before a retry is cut short by a signal that arrives while it waits, in any stage:
// what it waited for is not wanted any more.
TEST_F(InterruptedEnd, AWaitEndsTheRunWhenASignalArrives) {
  core::run_state().stage = core::RunStage::kTimeLoop;
  core::interruptible_sleep(0.15);  // a wait without a signal is waited out
  EXPECT_EQ(g_ends, 0);
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::raise(SIGTERM);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(exit_status([] { core::interruptible_sleep(60); }), 1);
  later.join();
  EXPECT_EQ(g_ends, 1);
  // Cut short: nowhere near the minute asked for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// Without the stages (a module library) the run still stops, through the fatal path.
TEST_F(InterruptedEnd, WithoutTheStagesEndTheRunEndsAsAFailure) {
  core::interrupted_end_service() = nullptr;
  core::run_state().stage = core::RunStage::kSetup1;
  std::raise(SIGINT);
  EXPECT_EQ(exit_status([] { core::end_setup_if_interrupted(); }), 1);
}

}  // namespace
}  // namespace kivran::testing
