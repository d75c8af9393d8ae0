/*
 * Steps the transported densities of a slab through the combinations of a time scheme. The
 * combinations, the copy and the swap share one list, built afresh on each call, and do nothing
 * when it is empty. transport_allocate must have sized the arrays first, since the combinations
 * index them without checking.
 */
#include "velix_transport.h"

#include <utility>

namespace kivran::velix {

namespace {

// The density pairs of the slab that are transported: {state, start, acc, dot}.
struct Quantity {
  // Indexed by Role cast to int, so this order must stay that of the enum.
  RealField* x[3];
  RealField* dot;
};

// Fills q from the front; entries past the returned count hold unset pointers. With the tracer
// alone, b lands in q[0].
int quantities(Slab& sl, Quantity (&q)[2]) {
  int n = 0;
  if (sl.k.turbulenceModel == 2 && !sl.kt.empty()) q[n++] = {{&sl.kt, &sl.kt0, &sl.kt_}, &sl.kDot};
  if ((sl.k.switches & sw::kTracer) && !sl.b.empty()) q[n++] = {{&sl.b, &sl.b0, &sl.b_}, &sl.bDot};
  return n;
}

// Calls f(e) for every stored cell that is not a sealed wall.
template <class F>
void each_cell(const Slab& sl, F&& f) {
  const Constants& k = sl.k;
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) {
      // Lines are nyPadded apart but only ny cells are visited: with nyPadded 8, i = 2 and j = 3
      // give e = 19.
      const std::size_t e = static_cast<std::size_t>(j + i * k.nyPadded);
      if ((sl.a[e] & 0xFF) != 255) f(e);
    }
}

}  // namespace

bool transport_on(const Slab& sl) {
  return (sl.k.turbulenceModel == 2 && !sl.kt.empty()) || ((sl.k.switches & sw::kTracer) && !sl.b.empty());
}

void transport_allocate(Slab& sl) {
  const std::size_t n = sl.cells;
  auto size = [n](RealField& f) {
    // An array already of this size keeps its values, so a repeated call does not clear it.
    if (f.size() != n) f.assign(n, real(0));
  };
  if (sl.k.turbulenceModel == 2 && !sl.kt.empty())
    for (RealField* f : {&sl.Pk, &sl.phi2k, &sl.phi4k, &sl.kDot, &sl.kt0, &sl.kt_}) size(*f);
  if ((sl.k.switches & sw::kTracer) && !sl.b.empty())
    for (RealField* f : {&sl.dcdx, &sl.dcdy, &sl.phi2b, &sl.phi4b, &sl.bDot, &sl.b0, &sl.b_}) size(*f);
}

void transport_combine(Slab& sl, Role out, Role in, real c) {
  Quantity q[2];
  const int n = quantities(sl, q);
  for (int i = 0; i < n; ++i) {
    RealField& o = *q[i].x[static_cast<int>(out)];
    const RealField& x = *q[i].x[static_cast<int>(in)];
    const RealField& d = *q[i].dot;
    each_cell(sl, [&](std::size_t e) { o[e] = x[e] + c * d[e]; });
  }
}

void transport_combine2(Slab& sl, real a, real b, real c) {
  Quantity q[2];
  const int n = quantities(sl, q);
  for (int i = 0; i < n; ++i) {
    RealField& x = *q[i].x[0];
    const RealField& x0 = *q[i].x[1];
    const RealField& d = *q[i].dot;
    // With a = b = 0.5, start 2, state 4, c = 0.1 and dot 10, the new state is 3 + 1 = 4.
    each_cell(sl, [&](std::size_t e) { x[e] = (a * x0[e] + b * x[e]) + c * d[e]; });
  }
}

void transport_combine_rk(Slab& sl, real c1, real c2) {
  Quantity q[2];
  const int n = quantities(sl, q);
  for (int i = 0; i < n; ++i) {
    RealField& x = *q[i].x[0];
    const RealField& x0 = *q[i].x[1];
    RealField& acc = *q[i].x[2];
    const RealField& d = *q[i].dot;
    each_cell(sl, [&](std::size_t e) {
      acc[e] = acc[e] + c1 * d[e];
      // Restarts from the step-start copy, so earlier stages reach the result only through acc.
      x[e] = x0[e] + c2 * d[e];
    });
  }
}

void transport_copy(Slab& sl, Role out, Role in) {
  Quantity q[2];
  const int n = quantities(sl, q);
  for (int i = 0; i < n; ++i) *q[i].x[static_cast<int>(out)] = *q[i].x[static_cast<int>(in)];
}

void transport_swap(Slab& sl) {
  Quantity q[2];
  const int n = quantities(sl, q);
  for (int i = 0; i < n; ++i) q[i].x[0]->swap(*q[i].x[1]);
}

}  // namespace kivran::velix
