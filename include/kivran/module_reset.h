#pragma once
// Every module's data back to its state at load, in one call: each module adds its reset
// here when its code is loaded (a namespace-scope constant beside its accessor), so a
// caller below every module reaches them all without naming one. Tests call it before
// each test, so that a test sees the state of a fresh process whatever ran before it.
//
// It sits here, not in the engine's core, because every library with module data uses it
// (the grid solver library links no engine code). A shared library keeps its own list, as
// it keeps its own module data.

#include <vector>

namespace kivran {

using ModuleReset = void (*)();

inline std::vector<ModuleReset>& module_resets() {
  static std::vector<ModuleReset> resets;
  return resets;
}

// Adds `fn` to the list; true, so that a module can write
//   [[maybe_unused]] const bool kResetAdded = add_module_reset([] { state().reset(); });
inline bool add_module_reset(ModuleReset fn) {
  module_resets().push_back(fn);
  return true;
}

// Runs every reset in the order the modules were loaded. A reset touches its own module's
// data only (closing the files it holds), so the order does not matter.
inline void reset_all_modules() {
  for (ModuleReset fn : module_resets()) fn();
}

}  // namespace kivran
