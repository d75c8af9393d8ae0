#pragma once
// Flow through one culvert channel of the legacy 1D scheme for the water levels at its two ends:
// inlet control, outlet control part full or full, or no flow.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// coef: c0 (submerged inlet contraction), c1 (unsubmerged inlet), Ke (entrance loss), c3 (exit
// recovery). ratios: entrance and exit velocity over the barrel velocity, in and out. regime
// receives the letter in its second character. area is one barrel's area times the barrels.
// A non-positive width or length ends the run.
void CULVET(real level1, real level2, real mid_invert, real length, real mid_obvert, real width, real slope,
            real manning_n, real& area, std::span<const real, 4> coef, real prev_velocity, real& velocity, real g,
            std::span<real, 2> ratios, bool one_way, std::string_view type, std::string& regime,
            std::int32_t barrels);

}  // namespace kivran::structure_hydraulics
