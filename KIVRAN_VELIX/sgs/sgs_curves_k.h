#pragma once
// The sub-grid curve evaluations are shared by both solver libraries; this library reads
// them as its own.

#include "sub_grid_curves_k.h"

namespace kivran::velix::sgs {
using namespace kivran::solvers::sgs;
}  // namespace kivran::velix::sgs
