#pragma once
// Libraries are built with hidden visibility; only names marked KIVRAN_EXPORT are visible.
#define KIVRAN_EXPORT __attribute__((visibility("default")))

#include <cstdint>

namespace kivran {
// Logicals across a library boundary: 4 bytes, true stored as -1, tested on the lowest bit.
using logical4 = std::int32_t;
inline constexpr logical4 kTrue4 = -1;
inline constexpr logical4 kFalse4 = 0;
inline constexpr bool is_true(logical4 v) { return (v & 1) != 0; }
inline constexpr logical4 to_logical4(bool b) { return b ? kTrue4 : kFalse4; }
}  // namespace kivran
