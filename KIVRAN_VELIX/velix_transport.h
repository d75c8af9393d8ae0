#pragma once
// Time integration of the transported densities k (viscosity formulation 2) and b
// (tracer): the same combinations the temporal schemes apply to h, u and v.

#include "velix_state.h"

namespace kivran::velix {

// Which copy of a density: the state, the step-start copy or the accumulator.
enum class Role { State, Start, Acc };

// Whether the slab carries k or tracer transport.
bool transport_on(const Slab& sl);
// Sizes the transport fields of a slab once (outside any step).
void transport_allocate(Slab& sl);
// out = in + c * dot (cells not sealed).
void transport_combine(Slab& sl, Role out, Role in, real c);
// state = (a * start + b * state) + c * dot (cells not sealed).
void transport_combine2(Slab& sl, real a, real b, real c);
// acc += c1 * dot and state = start + c2 * dot (cells not sealed).
void transport_combine_rk(Slab& sl, real c1, real c2);
// out = in, whole arrays.
void transport_copy(Slab& sl, Role out, Role in);
// Swaps the state with the step-start copy.
void transport_swap(Slab& sl);

}  // namespace kivran::velix
