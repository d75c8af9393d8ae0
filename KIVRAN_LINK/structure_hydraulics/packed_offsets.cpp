/*
 * Turns one entry count into the 22 positions and sizes by plain arithmetic, without touching the
 * arrays themselves.
 */
#include "structure_hydraulics/packed_offsets.h"

namespace kivran::structure_hydraulics {

PackedOffsets set_packed_offsets(bool first_switch, std::int64_t count, bool second_switch) {
  const bool on = first_switch || second_switch;
  const std::int64_t n = on ? count : 1;
  const std::int64_t f = on ? 2 * n : 1;
  // With both switches off, g, h, i and d take fixed values, not their formulas at n = 1: g is 21,
  // where 28 * 1 + 2 would give 30.
  const std::int64_t g = on ? 28 * n + 2 : 21;
  const std::int64_t h = on ? 35 * n + 2 : 29;
  const std::int64_t i = on ? 34 * n + 2 : 30;
  const std::int64_t d = on ? 39 * n + 3 : 32;
  return {n,
          f,
          1,
          1,
          9 * n + 2,
          10 * n + 2,
          2 * n + 2 + f,
          2 * n + 2 + 3 * f,
          g,
          11 * n + 5 * f + 2,
          11 * n + 6 * f + 2,
          2 * n + 2,
          2 * n + 5 * f + 2,
          6 * n + 5 * f + 2,
          10 * n + 5 * f + 2,
          11 * n + 7 * f + 2,
          15 * n + 7 * f + 2,
          h,
          d,
          19 * n + 7 * f + 2,
          i,
          g + f};
}

}  // namespace kivran::structure_hydraulics
