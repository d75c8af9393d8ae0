#pragma once
// What a 2D cell's code says of it.

#include <cstdint>

namespace kivran::boundaries_2d {

// A cell the 2D solve takes: codes 1, 3 and 4, and 2, a cell whose level a boundary gives.
constexpr bool active_cell_code(std::int32_t code) { return code >= 1 && code <= 4; }

}  // namespace kivran::boundaries_2d
