#pragma once
// The TIN cache: the binary copy of a TIN made over a region, read back so that the region
// need not be triangulated again. A cache of another build, for other sources, or damaged
// is refused with a warning before any triangle is applied, and the caller triangulates.

#include "elevation/tin_apply.h"

namespace kivran::elevation {

// Reads args.tin_file as a TIN cache and applies its triangles. args.xf_valid is true only
// when the whole cache was proved sound and applied.
void read_tin_xf_cache(TinApplyContext& ctx, TinSurface& tin);

}  // namespace kivran::elevation
