#include "core/run_state.h"

namespace kivran::core {

RunState& run_state() {
  static RunState state;
  return state;
}

std::atomic<int>& pending_interrupt_signal() {
  static std::atomic<int> signal{0};
  return signal;
}

}  // namespace kivran::core
