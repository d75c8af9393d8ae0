#include "core/run_state.h"

#include "kivran/module_reset.h"

namespace kivran::core {

RunState& run_state() {
  static RunState state;
  return state;
}

std::atomic<int>& pending_interrupt_signal() {
  static std::atomic<int> signal{0};
  return signal;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  run_state().reset();
  pending_interrupt_signal() = 0;
});

}  // namespace kivran::core
