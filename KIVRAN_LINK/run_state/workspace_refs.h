#pragma once
// The workspace as the stage exports receive it: the five arrays of the caller.

#include <array>
#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::run_state {

// The five workspace arrays as the caller passes them (1-based element numbers below).
struct Workspace5 {
  real* a = nullptr;
  std::int32_t* ia = nullptr;
  logical4* l = nullptr;
  double* d = nullptr;
  char* c = nullptr;
};

// The five workspace arrays as the stage exports receive them, with the length of an
// element of the character array.
struct WorkspaceRefs : Workspace5 {
  std::size_t c_len = 4;
};

// The pass-through items of the final maxima and minima passes (arguments 1 to 10).
using PassThrough = std::array<void*, 10>;

}  // namespace kivran::run_state
