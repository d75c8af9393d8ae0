#pragma once
// The mesh queries as the services of the layers below: the geometry layer reader's queries
// and the map output's element lookups.

#include <cstdint>
#include <span>

#include "elevation/quadtree_line_walk.h"

namespace kivran::quadtree_results {

// The one implementation of the geometry layer reader's queries.
elevation::QuadtreeMeshQueries* mesh_queries();

// The map output's lookups: the element of a kind at row i and column j of a level, and the
// working-level cell (row i, column j) that shares a corner of another level, with the
// corner's position code.
bool map_mesh_num(std::int32_t i, std::int32_t j, std::int32_t level, std::int32_t kind, std::int32_t& element);
std::int32_t map_shares_corner(std::int32_t corner, std::int32_t level, std::int32_t& i, std::int32_t& j,
                               std::int32_t& cell);

// The activity entries of the mesh's cells for a map output: of a level's sampling (the
// threshold being the time output's record) and of a mesh dataset of the whole model, the
// map depth threshold that of the model's domain.
std::int32_t map_output_activity(std::int32_t code, bool four_per_cell, bool wet_test, double wet_dry_depth,
                                 double cutoff, std::int32_t threshold, bool time_output,
                                 std::span<std::uint8_t> activity);
std::int32_t dataset_output_activity(std::int32_t code, bool four_per_cell, bool always_active, double cutoff,
                                     std::int32_t time_cutoff, std::span<std::uint8_t> flags);

}  // namespace kivran::quadtree_results
