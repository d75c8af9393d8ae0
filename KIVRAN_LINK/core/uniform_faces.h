#pragma once
// The width factor and the lid of a cell face where nothing narrows or covers it. A domain
// whose inputs give no flow constriction keeps no grid of either: every face would hold the
// same value, so the grids are left empty and each reader takes that value in their place.
// The weir factors go the same way where every face of a domain holds the model's one value.

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

#include "kivran/real.h"

namespace kivran::core {

inline constexpr real kFullWidth = real(1);  // the face's whole width carries flow
inline constexpr real kNoLid = real(99999);  // nothing over the face caps its flow depth

// Face k of `grid`, or `uniform` where the grid holds nothing for it (an empty grid).
template <class T>
T face_value(std::span<T> grid, std::size_t k, std::type_identity_t<std::remove_const_t<T>> uniform) {
  return k < grid.size() ? grid[k] : uniform;
}

// The value every face of `grid` holds, or none where two faces differ or the grid is empty.
// Faces compare bit for bit in effect: a NaN never matches, so a grid holding one is kept.
template <class T>
std::optional<std::remove_const_t<T>> single_face_value(std::span<T> grid) {
  if (grid.empty()) return std::nullopt;
  const std::remove_const_t<T> first = grid[0];
  for (const auto& x : grid)
    if (!(x == first)) return std::nullopt;
  return first;
}

}  // namespace kivran::core
