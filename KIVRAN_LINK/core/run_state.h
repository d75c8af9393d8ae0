#pragma once
// The state of a running simulation that every stage may read: the user's stop request,
// the halt and auto-terminate conditions and the stage the run is in. It sits with the
// core services so that no folder below the stages has to include stage code.

#include <atomic>
#include <cstdint>

namespace kivran::core {

enum class RunStage : std::int32_t {
  kNotStarted = 0,
  kSetup1 = 1,    // switches, first pass, workspace sizes
  kSetup3 = 3,    // model set-up into the workspace
  kTimeLoop = 4,  // run start and the time loop
  kFinishing = 5, // end of run
};

struct RunState {
  // Set by the interrupt question (never by the signal handler itself); the time loops test it.
  bool stop_requested = false;
  double stop_time = 0.0;         // simulation hours when the user stopped the run
  double current_time = 0.0;      // simulation hours, advanced by the time loop
  bool run_started = false;       // the time loop has begun
  bool end_after_maximums = false;
  bool halt_requested = false;    // a halt condition of the model was met
  double halt_time = 0.0;
  bool auto_terminated = false;   // auto-terminate monitoring ended the run
  bool map_output_made = false;   // the map output has written its first output
  RunStage stage = RunStage::kNotStarted;
  void reset() { *this = RunState{}; }
};
RunState& run_state();

// Raised by the signal handler only; read and cleared on the engine's thread. Lock-free,
// so it is safe to touch from inside a signal handler.
std::atomic<int>& pending_interrupt_signal();
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace kivran::core
