#pragma once
// Hands the set-up model to the solver library that the control file selected.

#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::stages {

// Grid solver (2) or quadtree solver (3); any other selection is an internal fault that ends
// the run.
void solver_initialise(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);

}  // namespace kivran::stages
