#pragma once
// The grid of one map output quantity over the working domain's output window: its value
// (for vectors the magnitude), the direction of a vector and the wet mask (255 outside the
// active domain, 1 wet, 0 otherwise). Computed in the build's real, stored as 4-byte reals.

#include <cmath>
#include <cstdint>
#include <span>

#include "map_output/map_state.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {

inline constexpr std::uint8_t kMaskInactive = 255;

// The cut-off depth of cell (i, j) for type `type`: 0 for a FULL extent and the cell's
// sub-grid cut-off for TRIM when sub-grid sampling decides by more than its minimum,
// otherwise the map cut-off depth (never below 0).
double cell_cutoff_depth(const MapDomainInput& in, int type, int i, int j);

// `final_pass`: the derived quantities 9, 23, 24 and the hazards come from the stores;
// `i_mxo` is the derived-maximum plane of types 9, 23 and 24. The three grids are nx * ny.
void derive_map_output_grid(int type, bool final_pass, const MapDomainInput& in, const MapDomainStore& store,
                            const TimePass& pass, int i_mxo, std::span<std::uint8_t> mask,
                            std::span<float> value, std::span<float> value_2);

// Nearest whole number, halves away from zero; a value past 2^52 (or not finite) is already
// whole and stays as it is.
inline double round_half_away(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  return x < 0 ? -static_cast<double>(static_cast<long long>(-x + 0.5))
               : static_cast<double>(static_cast<long long>(x + 0.5));
}

// A hazard output whose formula id keeps fractions (0, 10, 12, 40).
bool hazard_keeps_fractions(std::int32_t id);

}  // namespace kivran::map_output
