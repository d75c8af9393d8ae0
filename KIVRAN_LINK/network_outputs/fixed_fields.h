#pragma once
// Fixed-width fields of the 1D text results file: blanks, right-aligned texts, reals and
// integers, and the rounding the listings use.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/numbers.h"
#include "core/text.h"

namespace kivran::network_outputs {

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

// Right-aligned in w characters after trailing blanks are trimmed, cut to its first w when longer.
inline std::string right(std::string_view text, int w) {
  const std::string t(core::trim_right(text));
  const auto W = static_cast<std::size_t>(w > 0 ? w : 0);
  if (t.size() >= W) return t.substr(0, W);
  return std::string(W - t.size(), ' ') + t;
}

// Rounded half away from zero.
inline std::int64_t rounded(double x) { return static_cast<std::int64_t>(std::lround(x)); }

}  // namespace kivran::network_outputs
