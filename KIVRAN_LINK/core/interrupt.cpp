#include "core/interrupt.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/prompts.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::core {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGABRT};

// Runs inside the signal: a lock-free store and nothing else.
extern "C" void note_signal(int signal) { pending_interrupt_signal().store(signal); }

InterruptedEndFn g_interrupted_end = nullptr;

}  // namespace

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes carry on; the handler is not reset after a signal.
  action.sa_flags = SA_RESTART;
  for (const int s : kSignals) sigaction(s, &action, nullptr);
}

void remove_interrupt_handler() {
  for (const int s : kSignals) std::signal(s, SIG_DFL);
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  remove_interrupt_handler();
  g_interrupted_end = nullptr;
});

int interrupt_handler(int /*signal*/) {
  ExitState& x = exit_state();
  if (run_options().no_interrupt_query) {
    console_line();
    console_line("Simulation stopped by user using Ctrl-C.");
    console_line();
  } else if (x.message_box_mode) {
    const std::string caption =
        std::string(trim(x.program_name)) + " " + std::string(trim(x.simulation_name));
    if (message_box("STOP Simulation?", caption, kBoxYesNoQuestion) != kAnswerYes) return 0;
  } else {
    console_line("Interrupted by User...");
    pause_simulation();
  }
  // Only a run that stops leaves its units to the premature exit unclosed (they are still
  // flushed on the way out); a declined question changes nothing.
  x.skip_unit_closing = true;
  RunState& r = run_state();
  r.stop_requested = true;
  r.stop_time = r.current_time;
  return 1;
}

bool poll_user_interrupt() {
  const int signal = pending_interrupt_signal().exchange(0);
  if (signal != 0) interrupt_handler(signal);
  return run_state().stop_requested;
}

InterruptedEndFn& interrupted_end_service() { return g_interrupted_end; }

namespace {

// Ends the process, unless the end is already under way (a wait inside it), which goes on.
void end_interrupted() {
  if (g_interrupted_end != nullptr) {
    g_interrupted_end();
    return;
  }
  // Without the stages' end (a module library, a test) the run still stops, as a failure.
  gis_exits();
}

}  // namespace

void end_setup_if_interrupted() {
  if (!poll_user_interrupt()) return;
  const RunStage stage = run_state().stage;
  if (stage != RunStage::kTimeLoop && stage != RunStage::kFinishing) end_interrupted();
}

void interruptible_sleep(double seconds) {
  using clock = std::chrono::steady_clock;
  const clock::time_point until = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                     std::chrono::duration<double>(std::max(seconds, 0.0)));
  for (;;) {
    if (poll_user_interrupt()) {
      end_interrupted();
      return;
    }
    const clock::time_point now = clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<clock::duration>(until - now, std::chrono::milliseconds(100)));
  }
}

}  // namespace kivran::core
