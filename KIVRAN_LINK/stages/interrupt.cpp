#include "stages/interrupt.h"

#include <csignal>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/prompts.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::stages {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGABRT};

// Runs inside the signal: a lock-free store and nothing else.
extern "C" void note_signal(int signal) { core::pending_interrupt_signal().store(signal); }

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

[[maybe_unused]] const bool kResetAdded = add_module_reset(&remove_interrupt_handler);

int interrupt_handler(int /*signal*/) {
  core::ExitState& x = core::exit_state();
  if (core::run_options().no_interrupt_query) {
    core::console_line();
    core::console_line("Simulation stopped by user using Ctrl-C.");
    core::console_line();
  } else if (x.message_box_mode) {
    const std::string caption =
        std::string(core::trim(x.program_name)) + " " + std::string(core::trim(x.simulation_name));
    if (core::message_box("STOP Simulation?", caption, core::kBoxYesNoQuestion) != core::kAnswerYes) return 0;
  } else {
    core::console_line("Interrupted by User...");
    core::pause_simulation();
  }
  // Only a run that stops leaves its units to the premature exit unclosed (they are still
  // flushed on the way out); a declined question changes nothing.
  x.skip_unit_closing = true;
  core::RunState& r = core::run_state();
  r.stop_requested = true;
  r.stop_time = r.current_time;
  return 1;
}

bool poll_user_interrupt() {
  const int signal = core::pending_interrupt_signal().exchange(0);
  if (signal != 0) interrupt_handler(signal);
  return core::run_state().stop_requested;
}

}  // namespace kivran::stages
