#pragma once
// A TIN made over one region: the region ring is its perimeter and the candidate points inside
// it its inner vertices. The perimeter is cleaned, the front is closed inwards by attaching
// points and cutting ears, and every triangle is applied the moment it is made; the TIN can be
// kept as a .tin file, as a binary TIN cache and as a triangle check layer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "elevation/tin_apply.h"

namespace kivran::elevation {

inline constexpr std::int32_t kTinCacheVersion = 102;
inline constexpr std::int32_t kTinCacheKind = 3;
inline constexpr std::size_t kTinCacheNameBytes = 1000;
inline constexpr int kTinProgressEvery = 1000;
inline constexpr double kBaseAngleLimit = 105.0;

// Create mode of the TIN reader (args.create_tin): triangulates args' region and candidate
// points onto the target grids.
void create_tin_surface(TinApplyContext& ctx, TinSurface& tin);

// The region runs clockwise: x, y hold entries 1..count (index 0 unused), the ring's
// vertices followed by repeats of the first two.
bool region_is_clockwise(const std::vector<double>& x, const std::vector<double>& y, int count);

// The angle at V from A to B in degrees, 0 up to 360: b - a with the flag, a - b without.
double tin_interior_angle(double ax, double ay, double vx, double vy, double bx, double by, bool flag);

// The attribute line of a triangle check object: the quoted label and the cell size.
std::string triangle_check_record(const std::string& label, double dx);

// Writes one triangle as a four-vertex region of the triangle check layer.
void write_triangle_check(int layer, const TinSurface& tin, const std::string& label, double dx);

}  // namespace kivran::elevation
