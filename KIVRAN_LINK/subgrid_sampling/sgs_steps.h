#pragma once
// The geometry control reader's sub-grid steps around its elevation commands, by name.

#include <string_view>

#include "geometry_control/kgc_state.h"

namespace kivran::subgrid_sampling {

// "check memory", "read grid", "update values" and "free"; any other step ends the run
// with ERROR 0090 naming it.
void sgs_step(std::string_view step, std::string_view word, geometry_control::KgcContext& ctx);

}  // namespace kivran::subgrid_sampling
