#pragma once
// Erodible channel sections: a channel running faster than its critical velocities has its
// section's bed lowered and its widths grown, within a floor and a ceiling; the flow area,
// width and wetted perimeter at the water level are recomputed from the changed section and
// the velocity rescaled so that the flow stays the same.

#include <cstdint>
#include <span>

#include "kivran/real.h"

namespace kivran::network_hydraulics {

// The variable-geometry record: lowest bed, greatest width, critical velocities for deepening
// and widening, their rates and exponents.
enum VariableGeometryField : std::size_t { kDlm, kWlm, kVid, kViw, kRsd, kRsw, kId, kIw };

// area, width, perimeter, velocity: the channel's at level h (area and velocity in and out).
// The four section columns, of `capacity` rows, are changed in place.
void vargeo(real& area, real& width, real& perimeter, real& velocity, std::span<real> level,
            std::span<real> storage_width, std::span<real> table_area, std::span<real> table_perimeter,
            std::span<const real, 8> record, real h, std::int32_t capacity, real dt);

}  // namespace kivran::network_hydraulics
