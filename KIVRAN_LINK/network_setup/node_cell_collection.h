#pragma once
// The 2D cells a 1D node is linked to, gathered over every 2D domain into one GIS region
// whose parts are the cells' outlines, for the check layer of connected cells. Each node's
// region gets a pen colour of its own, drawn at random.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kivran::network_setup {

// One domain's geometry and its link entries (node, row i, column j on the padded grid, the
// first real cell at 3). Cell corner (I, J) lies at x0 - (I-2) b + (J-2) a, y0 + (I-2) a + (J-2) b.
struct DomainLinkCells {
  double x0 = 0, y0 = 0, a = 1, b = 0;
  std::vector<std::array<std::int32_t, 3>> entries;
};

// Counting (adding false): adds the domain's entries of `node` to n_cells. Adding: appends
// each such cell's closed five-point ring as the next part of the object in gis_coords(),
// or on a shapefile layer writes it at once as a polygon of its own (its record is the
// caller's, one per polygon).
void collect_node_cells(std::int32_t node, const DomainLinkCells& domain, bool adding, int layer_id, int format,
                        std::int32_t& n_cells);

// The node's cells over all domains as one region on layer `layer_id` (format 1 MapInfo,
// 2 shapefile; each cell a polygon of its own there); n_cells is their number, and nothing is
// written without any. The caller writes the region's record.
void write_node_cell_collection(std::int32_t node, int layer_id, int format, std::int32_t& n_cells,
                                std::span<const DomainLinkCells> domains);

// The colours' random generator, seeded for reproducible layers.
void seed_node_cell_colours(unsigned seed);

}  // namespace kivran::network_setup
