#pragma once
// Shape regions as surfaces: a region's ring takes its elevations (snapped points, the
// existing ground of a merge region, or the object's own level), and a TIN of the ring and
// the layer's points inside it sets the elevation points it covers. The TIN is read from the
// region's cache while that is current, otherwise made again and, when asked, written as a
// .tin file and a new cache.

#include <cstdint>
#include <string>
#include <vector>

#include "elevation/geometry_layer_call.h"
#include "elevation/tin_surface.h"

namespace kivran::elevation {

inline constexpr int kMaxRegionTinFiles = 9999;

// Gives every vertex of the region part in rc its elevation: on return rc.n is the number of
// distinct ring vertices and entries n + 1, n + 2 repeat vertices 1 and 2. False when the
// region is dropped.
bool set_region_vertex_elevations(ReaderCall& rc);

// The region's TIN onto the elevation points (the ring as set_region_vertex_elevations left it).
void shape_region_surface(ReaderCall& rc);

// Both, for one region part: what the reader's region hook runs.
void shape_region_object(ReaderCall& rc);

// The TIN cache name of a region: the base name with the region suffix, in the folder "xf"
// beside it, with the cache extension of this build.
std::string region_cache_name(const std::string& base, const std::string& suffix);

// A text that changes whenever the ring, the candidate points or the TIN settings change;
// the cache keeps it among its input names, so a cache made from other inputs is refused.
std::string region_inputs_signature(const TinReadArgs& a);


}  // namespace kivran::elevation
