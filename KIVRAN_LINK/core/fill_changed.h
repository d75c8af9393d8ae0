#pragma once
// Setting a big grid to one value, or to another grid's values, without backing the pages
// that already hold them.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

namespace kivran::core {

// Sets x (every element of `s`) to v, writing only those that differ from it bit for bit: fresh
// pages set to zero stay unwritten and take no memory (the grids of features a model does not
// use). The values are those std::fill leaves.
template <class T>
void set_changed(T& x, const T& v) noexcept {
  if (std::memcmp(&x, &v, sizeof(T)) != 0) x = v;
}

namespace fill_detail {
// Grids are compared and written in runs of this many bytes: short enough that a run rarely
// crosses into an unwritten page, long enough for the comparison to go at the pace of a copy.
inline constexpr std::size_t kRunBytes = 256;
}  // namespace fill_detail

template <class T>
void fill_changed(std::span<T> s, const T& v) noexcept {
  constexpr std::size_t run = std::max<std::size_t>(fill_detail::kRunBytes / sizeof(T), 1);
  T same[run];
  std::fill(same, same + run, v);
  for (std::size_t k = 0; k < s.size(); k += run) {
    const std::size_t m = std::min(run, s.size() - k);
    if (std::memcmp(s.data() + k, same, m * sizeof(T)) != 0) std::copy_n(same, m, s.data() + k);
  }
}

// Copies `from` over the first from.size() elements of `to` with the bits std::copy leaves,
// writing only the runs that differ: where both hold zeros (the still water of a dry plain)
// the pages stay unwritten.
template <class T>
void copy_changed(std::span<const T> from, std::span<T> to) noexcept {
  constexpr std::size_t run = std::max<std::size_t>(fill_detail::kRunBytes / sizeof(T), 1);
  const std::size_t n = std::min(from.size(), to.size());
  for (std::size_t k = 0; k < n; k += run) {
    const std::size_t m = std::min(run, n - k);
    if (std::memcmp(to.data() + k, from.data() + k, m * sizeof(T)) != 0)
      std::memcpy(to.data() + k, from.data() + k, m * sizeof(T));
  }
}

}  // namespace kivran::core
