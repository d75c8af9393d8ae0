#pragma once
// The start positions and sizes of the sections of the packed temporary 1D arrays, settled
// before the workspace sizes are known.

#include <array>
#include <cstdint>

namespace kivran::structure_hydraulics {

// Outputs 1 to 22 in their order (element 0 is output 1).
using PackedOffsets = std::array<std::int64_t, 22>;

// With either switch set the sections hold `count` entries; otherwise one.
PackedOffsets set_packed_offsets(bool first_switch, std::int64_t count, bool second_switch);

}  // namespace kivran::structure_hydraulics
