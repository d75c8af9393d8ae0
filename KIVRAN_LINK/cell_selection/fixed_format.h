#pragma once
// Fixed-width fields of the attribute records and the padded-grid views that the layer
// writers and checks of this folder share.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "core/numbers.h"
#include "core/text.h"
#include "core/uniform_faces.h"

namespace kivran::cell_selection {

// A real in `width` characters with `decimals` decimals, right-aligned; a value that does
// not fit fills the field with '*', so a column never shifts the ones after it.
inline std::string f_field(double value, int width, int decimals) {
  const auto w = static_cast<std::size_t>(width);
  if (std::isnan(value)) return core::pad_left("NaN", w);
  if (std::isinf(value)) return core::pad_left(value > 0 ? "Infinity" : "-Infinity", w);
  std::string s = core::format_fixed(value, decimals);
  if (s.size() > w) return std::string(w, '*');
  return core::pad_left(s, w);
}

// An integer in `width` characters, right-aligned, '*' when it does not fit.
inline std::string i_field(long long value, int width) {
  std::string s = std::to_string(value);
  const auto w = static_cast<std::size_t>(width);
  if (s.size() > w) return std::string(w, '*');
  return core::pad_left(s, w);
}

using core::quoted;

// A comma-separated attribute record built field by field.
struct Record {
  std::string text;
  Record& operator<<(const std::string& field) {
    if (!text.empty()) text.push_back(',');
    text.append(field);
    return *this;
  }
};

// A read-only view of one field of a padded grid, (i, j) 1-based with i fastest; an empty
// view stands for a field the caller does not have, or for one that holds `uniform` at every
// cell (a face grid a domain without constrictions leaves empty).
template <class T>
struct GridView {
  std::span<const T> data;
  int nx = 0;
  T uniform{};
  bool empty() const { return data.empty(); }
  T operator()(int i, int j) const {
    return core::face_value(data, core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx), uniform);
  }
};

}  // namespace kivran::cell_selection
