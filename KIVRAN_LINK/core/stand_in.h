#pragma once
// A test's stand-in for one of a folder's own routines, kept in a replaceable slot.

#include <type_traits>

namespace kivran::core {

// Puts `routine` (nullptr: the folder's `own` routine) in the slot and returns what it held,
// for the test to put back.
template <class F>
F stand_in(F& slot, std::type_identity_t<F> routine, std::type_identity_t<F> own) {
  const F previous = slot;
  slot = routine != nullptr ? routine : own;
  return previous;
}

}  // namespace kivran::core
