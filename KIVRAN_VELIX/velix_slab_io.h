#pragma once
// Moving whole-model arrays into and out of the slabs.

#include <omp.h>

#include <cstring>

namespace kivran::velix {

template <class Fn>
void for_each_slab(Fn&& fn) {
  Model& m = model();
  const int n = static_cast<int>(m.slabs.size());
  // Every slab is served even if the run time gives fewer threads than asked for.
#pragma omp parallel for num_threads(n) schedule(static, 1)
  for (int s = 0; s < n; ++s) fn(m.slabs[static_cast<std::size_t>(s)]);
}

template <class Dst, class Src, class A>
void scatter_to_slab(const Model& m, Slab& sl, std::vector<Dst, A>& field, const Src* grid) {
  const int ny = m.ny, pitch = m.nyPadded;
  for (int c = 0; c < sl.nxExternal; ++c) {
    const Src* col = grid + static_cast<std::size_t>(sl.externalOffset + c) * static_cast<std::size_t>(ny);
    Dst* dst = field.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(pitch);
    for (int y = 0; y < ny; ++y) dst[y] = static_cast<Dst>(col[y]);
    for (int y = ny; y < pitch; ++y) dst[y] = Dst(0);
  }
}

// Copies the slab's interior rows of a field into a whole-model grid.
template <class Dst, class Src, class A>
void gather_from_slab(const Model& m, const Slab& sl, const std::vector<Src, A>& field, Dst* grid, bool add) {
  const int ny = m.ny, pitch = m.nyPadded;
  for (int c = 2; c <= sl.nxInternal + 1; ++c) {
    const Src* src = field.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(pitch);
    Dst* row = grid + static_cast<std::size_t>(sl.externalOffset + c) * static_cast<std::size_t>(ny);
    if (add)
      for (int y = 0; y < ny; ++y) row[y] = row[y] + static_cast<Dst>(src[y]);
    else
      for (int y = 0; y < ny; ++y) row[y] = static_cast<Dst>(src[y]);
  }
}

}  // namespace kivran::velix
