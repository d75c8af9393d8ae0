#pragma once
// Setting a big grid to one value without backing the pages that already hold it.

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
template <class T>
void fill_changed(std::span<T> s, const T& v) noexcept {
  for (T& x : s) set_changed(x, v);
}

}  // namespace kivran::core
