#pragma once
// Writing temporary points into the grids of the working domain: elevations into the Zpt
// grids (stored, or merged with the stored elevation), or values into integer or real
// grids, optionally only inside the regions of a clip layer; and the storage reduction
// factors that follow the materials.

#include <array>
#include <string>

#include "geometry_control/kgc_state.h"

namespace kivran::geometry_control {

inline constexpr int kValueInteger = 1;
inline constexpr int kModeElevations = 1;

// Grids of element kinds 1..4 (ZC, ZU, ZV, ZH); a kind the caller does not want is empty.
struct XfTargets {
  std::array<IntGrid, 4> ints{};
  std::array<RealGrid, 4> reals{};
};

// Writes the points of xf_cache_state() into the targets. A clip layer (blank: none) gives
// one pass per object: a region assigns the points inside it; a region with no point
// inside, an object that is not a region or one that cannot be read assigns nothing.
// Points outside the grid or of another kind are passed over.
void asssign_xf_zpts(int value_type, int mode, const XfTargets& targets, const std::string& clip_layer, int log_unit);

// SRF of every cell from the material of its plane-1 id, when the materials give factors.
void apply_material_srf(const KgcGrids& g);

}  // namespace kivran::geometry_control
