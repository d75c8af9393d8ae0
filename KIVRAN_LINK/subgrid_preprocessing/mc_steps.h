#pragma once
// The geometry reader's sub-grid steps: Method C's own here, every other one by the
// sampling of Methods A and B.

#include <string_view>

#include "geometry_control/kgc_state.h"

namespace kivran::subgrid_preprocessing {

void sgs_step(std::string_view step, std::string_view word, geometry_control::KgcContext& ctx);

}  // namespace kivran::subgrid_preprocessing
