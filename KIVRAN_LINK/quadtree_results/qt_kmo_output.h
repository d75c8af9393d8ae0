#pragma once
// The KMO files of a quadtree model: one window per nesting level, of the level's cells with
// their faces and corners between them (2 n + 5 points along a level of n cells, its two-cell
// border included), each output time sampled from the mesh's results level by level.

#include <vector>

#include "output_formats/kmo_output.h"

namespace kivran::quadtree_results {

// The levels' windows, as the header describes them.
std::vector<output_formats::KmoDomainCounts> quadtree_kmo_levels();

// One output time (h) of a map output type, every level in turn; with `maximum` the type's
// maxima, the cells wet where their largest depth was.
void write_quadtree_kmo(int type, double time, bool maximum);

}  // namespace kivran::quadtree_results
