#pragma once
// The width factor and the lid of a cell face where nothing narrows or covers it. A domain
// whose inputs give no flow constriction keeps no grid of either: every face would hold the
// same value, so the grids are left empty and each reader takes that value in their place.

#include <cstddef>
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

}  // namespace kivran::core
