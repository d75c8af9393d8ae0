#pragma once
// The last set-up call of a quadtree run: the input lists become hardware tables, the cell
// codes, materials and face links are checked against them, and the initial stages bring the
// state in line so that the first step can start.

#include <cstdint>

#include "kivran/real.h"

namespace kivran::ortis {

// On success the caller's nCells reals receive the cell elevations; otherwise error holds
// the code and the array is not written.
void pre_run(real* cellElevations, std::int32_t* error);

// The module version the library's kernels are built for.
inline constexpr std::int32_t kModuleVersion = 12300;

}  // namespace kivran::ortis
