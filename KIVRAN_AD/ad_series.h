#pragma once
// Time series of the module's boundaries and met polygons: the value at a time, linear or
// spline, held at the first value before the series and at the last from its end on; and
// the surface heat exchange of the heat constituent over a domain.

#include <cstdint>

#include "ad_state.h"

namespace kivran::ad {

// k: the bracketing interval, remembered per series between calls (1-based). above: t lies
// at or after the last time.
real ad_series_value(real t, std::int32_t& k, const real* times, const real* values, const real* slope,
                     const real* second, const real* third, std::int32_t n, bool& above, bool spline);

// The fields the heat exchange reads of one step of a domain.
struct HeatStep {
  real t_hours = 0;
  real dt = 0;
  real dx = 1, dy = 1;
  const real* h = nullptr;               // water level per cell
  const real* d = nullptr;               // bed depth below datum per cell
  const logical4* wet = nullptr;         // per cell
  const logical4* line_boundary = nullptr;  // per cell; nullptr: none
};

// The heat constituent's cells of the domain exchanged with the atmosphere of their met
// polygons; dry cells, line-boundary cells and cells outside every polygon are left alone.
void ad_surface_heat_exchange(const HeatStep& step, DomainArrays& s);

}  // namespace kivran::ad
