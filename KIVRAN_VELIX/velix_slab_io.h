#pragma once
// Moving whole-model arrays into and out of the slabs.

#include <omp.h>

#include <algorithm>
#include <cstring>

namespace kivran::velix {

template <class Fn>
void for_each_slab(Fn&& fn) {
  Model& m = model();
  const int n = static_cast<int>(m.slabs.size());
  // As many threads as the last team of slabs had, not one a slab: the run time ends
  // the threads a smaller team leaves over and starts them anew for a wider one, and
  // each thread left idle between regions spins a while before it sleeps. A copy
  // between calls on a wider team than the run's cost a small model on many threads
  // more than its run. Every slab is served whatever the count.
  const int threads = std::clamp(m.teamThreads, 1, std::max(n, 1));
#pragma omp parallel for num_threads(threads) schedule(static, 1)
  for (int s = 0; s < n; ++s) fn(m.slabs[static_cast<std::size_t>(s)]);
}

// The pull of one of the model's numbered results (1 to count): fn(slab, index from 0) on
// every slab; nothing when there is no model or the number is out of range.
template <class Fn>
void for_each_slab_at(int number, int count, Fn&& fn) {
  const Model& m = model();
  if (m.slabs.empty() || number < 1 || number > count) return;
  const std::size_t q = static_cast<std::size_t>(number - 1);
  for_each_slab([&](Slab& sl) { fn(sl, q); });
}

template <class Dst, class Src, class A>
void scatter_to_slab(const Model& m, Slab& sl, std::vector<Dst, A>& field, const Src* grid) {
  const int ny = m.ny, pitch = m.nyPadded;
  for (int c = 0; c < sl.nxExternal; ++c) {
    const Src* col = grid + static_cast<std::size_t>(sl.externalOffset + c) * static_cast<std::size_t>(ny);
    Dst* dst = field.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(pitch);
    for (int y = 0; y < ny; ++y) store_changed(dst + y, static_cast<Dst>(col[y]));
    for (int y = ny; y < pitch; ++y) store_changed(dst + y, Dst(0));
  }
  // On a device slab the host field is the staging copy of the device buffer.
  if (sl.device.on) push_to_device(sl, field.data());
}

// Copies the slab's interior rows of a field into a whole-model grid.
template <class Dst, class Src, class A>
void gather_from_slab(const Model& m, const Slab& sl, const std::vector<Src, A>& field, Dst* grid, bool add) {
  const int ny = m.ny, pitch = m.nyPadded;
  if (sl.device.on) pull_from_device(const_cast<Slab&>(sl), const_cast<Src*>(field.data()));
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
