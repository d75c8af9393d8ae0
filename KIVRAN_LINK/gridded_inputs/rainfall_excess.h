#pragma once
// Rainfall excess of a 1D rainfall table: the initial loss and the continuing loss are
// taken from the depth of each interval, and the times move to the interval middles.

#include <cstdint>
#include <span>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

// depths: on entry the depth of the interval ending at each row (row 1 the start); on return
// the excess. losses: the continuing-loss rate per row (filled with cl when cl >= 0). A table
// of fewer than two rows has no interval and is left as it is.
void rainfall_excess(real initial_loss, real continuing_loss, std::int32_t n, std::span<real> depths,
                     std::span<real> times, std::span<real> losses);

}  // namespace kivran::gridded_inputs
