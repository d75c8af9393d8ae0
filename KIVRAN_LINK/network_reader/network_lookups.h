#pragma once
// Lookups that tie GIS objects to the 1D network: the node at a point, the channel end
// nearest a point, a name among IDs, the points inside a region, and the consistency check
// of networks given in the fixed-field formats. Indices are 1-based; -1 means none.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/snapping.h"
#include "kivran/real.h"

namespace kivran::network_reader {

using core::snaps;

// Channel ends: end_x/end_y/end_node hold end 1 then end 2, channel after channel.
struct NearestEnd {
  std::int32_t channel = -1, end = -1;
  std::int32_t result = -1;  // the node at that end (node_result) or 1; -1 when none
};
NearestEnd nearest_point_index(double px, double py, std::span<const double> end_x, std::span<const double> end_y,
                               std::span<const std::int32_t> end_node, std::int32_t channel_count, bool search,
                               double search_distance, bool node_result, double tolerance);

// The snapping point, or the nearest closer than the search distance (the earlier on ties);
// with the filter on, points whose level exceeds the threshold are passed over.
std::int32_t nearest_named_point(double px, double py, std::span<const double> x, std::span<const double> y,
                                 std::span<const std::string> records, std::int32_t count, double search_distance,
                                 bool level_filter, std::span<const double> levels, double threshold,
                                 std::string& record, double tolerance);

// The first ID equal to the name, ignoring case, quotes and outer blanks.
std::int32_t find_id_index(std::string_view name, std::span<const std::string> ids, std::int32_t count);

// The points inside a region (vertices as the GIS reader gives them: the rings one after the
// other, `ends` the last vertex of each). Pre-2006 defaults mark them all at once.
bool link_cells_geometry(std::span<const real> region_x, std::span<const real> region_y, std::int32_t n_vertices,
                         std::span<const int> ends, std::int32_t n_parts, std::span<const real> px,
                         std::span<const real> py, std::int32_t count, bool pre_2006,
                         std::vector<std::int32_t>& inside);

// Networks of whole-number IDs: each channel's end nodes and each node's channel table must
// name each other. Every inconsistency is reported and sets the error flag.
void NETCHK(std::span<const std::string> channel_ids, std::span<const std::string> node_ids,
            std::span<const std::int32_t> channel_nodes,  // us, ds per channel
            std::span<const std::int32_t> node_channels,  // `per_node` entries per node
            std::int32_t per_node, std::int32_t channel_count, std::int32_t node_count, bool& error);

}  // namespace kivran::network_reader
