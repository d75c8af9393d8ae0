#pragma once
// What an accepted quadtree step leaves behind besides its state: the scalar and vector
// maximum fields, the hazard exceedance times and durations, and the point sources added
// to the cells.

#include <cstddef>
#include <cstdint>

#include "kivran/real.h"

namespace kivran::ortis {

// The quantity of a maximum field (type and parameters in its 64 ids and coefficients) in
// cell i at the given depth; an unknown type gives -1e37.
double hazard_value(std::size_t i, const std::int32_t* ids, const real* coeffs, real depth);
// Every scalar and vector maximum field at model time t.
void stage_process_maximums(double t);
// Every time-output cut-off threshold: the first time it was exceeded and for how long.
void stage_post_process_hazard_exceedance(double t, double dt);
// Adds the n point flows (doubles, into the cell) to the listed cells' source rates;
// entries whose cell is -1 add nothing.
void stage_update_sx_sources(std::size_t n, const void* cells, const void* flows, const void* tracerFlows);

}  // namespace kivran::ortis
