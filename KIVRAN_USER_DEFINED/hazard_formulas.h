#pragma once
// Flood hazard from a speed and a depth: categories on bands of depth, speed and their
// product, the UK hazard ratings and their categories, and the region test of Z9. No state:
// every formula is a plain function of its arguments.

#include <cstdint>

#include "kivran/real.h"

namespace kivran::hazard {

using kivran::real;

real z0(real v, real d);
real z1(real v, real d);
real z2(real v, real d);
real z3(real v, real d);
real z4(real v, real d);
real z5(real v, real d);
real z6(real v, real d);
real z7(real v, real d);
real z8(real v, real d);
real z9(real v, real d);
real zmw1(real v, real d);
real zmw2(real v, real d);
real zmw3(real v, real d);
real z24(real v, real d);
real ztmr(real v, real d, std::int32_t k);
real zmbrc(real v, real d);
real zqra(real v, real d);
real zpa(real v, real d, real threshold);
real zpc(real v, real d, real threshold);
real zpi(real v, real d, real threshold);
real z41(real v, real d);
real zgc1(real v, real d);
real zpmh(real v, real d);
real znz1(real v, real d);

// The UK rating: formula 1 (1.5 + V) d, formula 2 d (0.5 + V) + DF, DF from the land use
// (1 to 4, and then written back into `debris_factor`) or `debris_factor` itself. Any other
// formula is refused: the message is printed and the process ends.
real uk_rating(real v, real d, std::int32_t formula, real& debris_factor, std::int32_t land_use);
real zuk0(real v, real d, std::int32_t formula, real& debris_factor, std::int32_t land_use);
real zuk1(real v, real d, std::int32_t formula, real& debris_factor, std::int32_t land_use);
real zuk2(real v, real d);
real zuk3(real v, real d);

inline constexpr const char* kHazardRoutinesId = "Default Hazard Routines";
inline constexpr const char* kUserDefinedRoutinesId = "Default (Empty) Routines";

}  // namespace kivran::hazard
