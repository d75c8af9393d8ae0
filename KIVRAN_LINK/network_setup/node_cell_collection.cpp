/*
 * Draws the 2D cells linked to one 1D node as squares in a GIS layer. The domains are walked
 * twice, first to count the cells and then to build their rings, so that the section count is
 * known beforehand. Shapefile cells are written one by one, MapInfo cells together as one region
 * in a random colour. Both functions share the module's object and the GIS coordinate buffer,
 * which the write function must prepare before the adding pass.
 */
#include "network_setup/node_cell_collection.h"

#include <cmath>
#include <random>
#include <string>

#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "kivran/module_reset.h"

namespace kivran::network_setup {

namespace {

std::mt19937 g_colours;
// Back to the default seed, so a new run repeats the same colours.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_colours.seed(std::mt19937::default_seed); });

gis::GisObject g_object;

void corner(const DomainLinkCells& d, std::int32_t i, std::int32_t j, double& x, double& y) {
  // Corner (2, 2) lies at x0, y0. With a = 10 and b = 0, corner (3, 4) lies 20 further in x and 10
  // in y.
  x = d.x0 - (i - 2) * d.b + (j - 2) * d.a;
  y = d.y0 + (i - 2) * d.a + (j - 2) * d.b;
}

}  // namespace

void seed_node_cell_colours(unsigned seed) { g_colours.seed(seed); }

void collect_node_cells(std::int32_t node, const DomainLinkCells& domain, bool adding, int layer_id, int format,
                        std::int32_t& n_cells) {
  gis::GisCoords& c = gis::gis_coords();
  for (const auto& e : domain.entries) {
    if (e[0] != node) continue;
    if (!adding) {
      ++n_cells;
      continue;
    }
    const std::int32_t i = e[1], j = e[2];
    // The first corner is repeated to close the ring.
    const std::array<std::array<std::int32_t, 2>, 5> ring{{{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}, {i, j}}};
    if (format == gis::kKindShapefile) {
      c.vertex_count = 0;
      g_object.nr = 1;
      g_object.ir[1] = 1;
    }
    // Vertices count from 1 and a ring has five, so the second MapInfo cell starts at 6.
    g_object.ir[static_cast<std::size_t>(g_object.nr)] = c.vertex_count + 1;
    for (const auto& p : ring) {
      ++c.vertex_count;
      corner(domain, p[0], p[1], c.x[static_cast<std::size_t>(c.vertex_count)], c.y[static_cast<std::size_t>(c.vertex_count)]);
    }
    if (format == gis::kKindShapefile) {
      // The caller writes the node's record once per polygon: a record here would pair
      // each polygon with whatever record text was left from before.
      gis::gisWriteObject(layer_id, g_object);
      c.vertex_count = 0;
    } else {
      ++g_object.nr;
    }
  }
}

void write_node_cell_collection(std::int32_t node, int layer_id, int format, std::int32_t& n_cells,
                                std::span<const DomainLinkCells> domains) {
  n_cells = 0;
  for (const DomainLinkCells& d : domains) collect_node_cells(node, d, false, layer_id, format, n_cells);
  if (n_cells == 0) return;
  gis::MifRecord& mif = gis::gis_layer_table()[layer_id].mif;
  gis::gisInitialiseObject(g_object);
  g_object.is_region = true;
  g_object.n_sections = n_cells;
  g_object.nr = 1;
  gis::gis_coords().vertex_count = 0;
  // Drawn before the format test, so a node with cells uses up one number in either format.
  const double r = std::uniform_real_distribution<double>(0.0, 1.0)(g_colours);
  std::int32_t added = 0;
  for (const DomainLinkCells& d : domains) collect_node_cells(node, d, true, layer_id, format, added);
  if (format != gis::kKindMapInfo) return;
  // The adding pass leaves nr one past the last section.
  g_object.nr = n_cells;
  const long colour = std::lround(16777215.0 * r);
  mif.style1 = "    Pen (3,2," + core::pad_left(std::to_string(colour), 8) + ")";
  mif.style2 = "    Brush (1,0,16777215)";
  gis::gisWriteObject(layer_id, g_object);
}

}  // namespace kivran::network_setup
