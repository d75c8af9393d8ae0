/*
 * Writes the check layers that show how 1D nodes and 2D cells, and 2D domains among themselves,
 * are linked. It is called once per domain: the first domain opens the layers, each domain adds
 * its links and then its SX and SXU connections, and the last one closes them. The layer ids
 * therefore live in static storage between calls, and an id of 0 or less means that the layer is
 * not written. The link pass also lowers node levels under some approaches, so it runs even when
 * no layer is open and its changes reach the caller through the node tables.
 */
#include "gis_objects/link_check_layers.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "core/uniform_faces.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/mif_object_writer.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/mif_styles.h"
#include "gis_objects/object_records.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

constexpr std::size_t kNodeIdWidth = 36;
constexpr std::size_t kFlagWidth = 3;
constexpr std::size_t kDomainNameWidth = 12;
constexpr double kNoZcMax = -99999.0;
constexpr double kLowestZcStart = 99999.0;
constexpr int kSquareVertices = 5;

// Returns a reference so that callers can lower the level in place. Numbers up to last_own use the
// own table; others are looked up by n - n1, so with n1 = 10 a node 12 outside the own table is
// external entry 2. The external table read depends on whether the level is for SX connections or
// for links.
double& level_of(LinkNodes& nodes, int n, bool sx_levels) {
  static double none = 0.0;
  if (n >= 1 && n <= nodes.last_own && n <= static_cast<int>(nodes.own_level.size()))
    return core::at1(nodes.own_level, n);
  std::vector<double>& ext = sx_levels ? nodes.external_level_sx : nodes.external_level_links;
  const int k = n - nodes.n1;
  if (k >= 1 && k <= static_cast<int>(ext.size())) return core::at1(ext, k);
  // The fallback is shared and writable, so it is cleared each time to drop anything a previous
  // caller stored in it.
  none = 0.0;  // a node outside both tables has no level
  return none;
}

std::size_t cell_index(const DomainFrame& d, int i, int j) {
  // Cells are stored with i running fastest: with nx = 100, a step of one in j moves 100 entries.
  return core::index0(j) * static_cast<std::size_t>(d.nx) + core::index0(i);
}

double cell_value(const std::vector<double>& grid, const DomainFrame& d, int i, int j) {
  const std::size_t k = cell_index(d, i, j);
  // A cell past the end of the grid, or any cell of an empty grid, reads 0.
  return k < grid.size() ? grid[k] : 0.0;
}

double face_factor(const LinkCells& c, const std::vector<double>& grid, const DomainFrame& d, int i, int j) {
  return core::face_value(std::span<const double>(grid), cell_index(d, i, j), c.uniform_factor);
}

double cell_zc(const LinkCells& c, const DomainFrame& d, int i, int j) {
  // The grid holds the levels with their sign reversed, so the sign is turned back here.
  return -cell_value(c.zc_negated, d, i, j);
}

// The square of padded cell (i, j) as ring `ring` (from 1) of the coordinates.
void put_cell_square(const DomainFrame& d, int i, int j, int ring) {
  gis::GisCoords& c = gis::gis_coords();
  // The offset takes off two padding cells and moves to the cell centre: i = 3 gives p = 0.5, so
  // the square runs from 0 to 1.
  const double p = i - 2.5;
  const double q = j - 2.5;
  // Five corners per ring, the last repeating the first to close it.
  const double dp[kSquareVertices] = {0.5, -0.5, -0.5, 0.5, 0.5};
  const double dq[kSquareVertices] = {0.5, 0.5, -0.5, -0.5, 0.5};
  for (int v = 0; v < kSquareVertices; ++v) {
    // Coordinates are filled from index 1, so ring 2 starts at vertex 6. The caller sets
    // vertex_count to cover all its rings.
    const auto k = static_cast<std::size_t>((ring - 1) * kSquareVertices + v + 1);
    c.x[k] = d.world_x(p + dp[v], q + dq[v]);
    c.y[k] = d.world_y(p + dp[v], q + dq[v]);
  }
}

std::string flag_letters(int code, bool blank) {
  // The blank setting overrides every code but keeps the three-character width.
  if (blank) return std::string(kFlagWidth, ' ');
  switch (code) {
    case 0: return core::pad("S", kFlagWidth);
    case 1: return core::pad("A", kFlagWidth);
    case 2: return core::pad("V", kFlagWidth);
    case 3: return core::pad("2", kFlagWidth);
    default: return std::string(kFlagWidth, ' ');  // an unknown code names no flag
  }
}

using core::quoted;

// The values of one record in either layer. The number of texts makes the difference: four for
// 1D_TO_2D and two for 2D_TO_2D, giving 14 and 12 values.
struct LinkRecord {
  double zc = 0.0, z = 0.0;
  std::string id_1, id_2;
  double w_1 = 0.0, w_2 = 0.0;
  std::vector<std::string> texts;  // written quoted, blanks kept
  double fxob = 0.0, fyob = 0.0;
  double zc_max = 0.0;
  int zc_max_width = 8;
  bool use = false;
};

// The values must come out in the column order of the layer's schema. Ids lose their trailing
// blanks, while the texts keep theirs inside the quotes.
std::string record_text(const LinkRecord& r) {
  std::string s = gis::cat({core::edit_f_whole(r.zc, 12, 3), ",", core::edit_f_whole(r.z, 12, 3), ",",
                            quoted(core::trim_right(r.id_1)), ",", quoted(core::trim_right(r.id_2)), ",",
                            core::edit_f_whole(r.w_1, 5, 2), ",", core::edit_f_whole(r.w_2, 5, 2), ","});
  for (std::size_t k = 0; k < r.texts.size(); ++k) {
    if (k > 0) s += ',';
    s += quoted(r.texts[k]);
  }
  s += gis::cat({",", core::edit_f_whole(r.fxob, 5, 2), ",", core::edit_f_whole(r.fyob, 5, 2), ",",
                 core::edit_f_whole(r.zc_max, r.zc_max_width, 3), ",", r.use ? "T" : "F"});
  return s;
}

void write_object_and_record(int id, gis::GisObject& obj, const LinkRecord& r) {
  gis::gisWriteObject(id, obj);
  // The record text is global, so it is set immediately before the record is written.
  gis::gis_record_text() = record_text(r);
  gis::gisWriteRecord(id, obj);
}

// Bundles the inputs of one domain for the passes. All but the format flag and the padded name are
// references, so it must not outlive the call that built it.
struct Pass {
  const DomainFrame& domain;
  const LinkCells& cells;
  LinkNodes& nodes;
  const LinkCheckSettings& settings;
  bool mapinfo;
  std::string domain_name;
};

void link_pass(Pass& p, const std::vector<Link>& links) {
  const LinkCheckLayerIds& ids = link_check_layer_ids();
  gis::GisObject& obj = main_gis_object();
  const int n_nodes = p.nodes.n1 + p.nodes.n2;
  const bool lower_to_cells = p.settings.approach == Link2d2dApproach::kB ||
                              p.settings.approach == Link2d2dApproach::kD;
  for (int n = 1; n <= n_nodes; ++n) {
    // Under approaches B and D the node's level drops to the lowest cell among all 2D links that
    // touch it, as primary or secondary, before the node's own links are drawn.
    if (lower_to_cells) {
      double& level = level_of(p.nodes, n, false);
      for (const Link& l : links)
        if (l.type == kLinkType2d2d && (l.primary == n || l.secondary == n))
          level = std::min(level, cell_zc(p.cells, p.domain, l.i, l.j));
    }
    // One colour per node, so the links it owns can be recognised as a group.
    const int colour = random_colour();
    gis::gisInitialiseObject(obj);
    obj.is_region = true;
    gis::gis_coords().vertex_count = kSquareVertices;
    for (const Link& l : links) {
      // Only the owner's turn handles a link, so a link that touches two nodes is written once.
      if (l.owner != n) continue;
      if (l.type == kLinkTypeRevealed && !p.settings.reveal_1d_nodes) continue;
      const bool two_d = l.type == kLinkType2d2d;
      const int id = two_d ? ids.id_2d2d : ids.id_1d2d;
      std::string flags = flag_letters(l.code, p.settings.blank_link_flags);
      if (id > 0) put_cell_square(p.domain, l.i, l.j, 1);
      // The link level is interpolated between its two nodes: levels 10 and 12 with w = 0.25 give
      // 0.75 * 10 + 0.25 * 12 = 10.5.
      const double z = (1.0 - l.w) * level_of(p.nodes, l.primary, false) +
                       l.w * level_of(p.nodes, l.secondary, false);
      const double zc = cell_zc(p.cells, p.domain, l.i, l.j);
      // A level no higher than the cell plus the wet/dry depth gets the node's colour. A higher
      // one gets a fixed style that stands out: with a depth of 0.1 and a cell at 10.0, a level of
      // 10.05 is ordinary and 10.5 is marked.
      if (z - p.domain.wet_dry_depth <= zc) {
        if (id > 0 && p.mapinfo) {
          if (two_d)
            set_layer_style(id, pen_clause(3, 2, colour), "    Brush (1,0,16777215)");
          else
            set_layer_style(id, pen_clause(2, 2, colour), brush_clause(55, colour));
        }
      } else {
        if (id > 0 && p.mapinfo) {
          if (two_d)
            set_layer_style(id, "    Pen (3,2,16711935)", "    Brush (55,16711935)");
          else
            set_layer_style(id, "    Pen (3,2,0)", "    Brush (2,16711935,16711680)");
        }
        // A link weighted wholly to its secondary point gives no level for the primary one.
        if (two_d && p.settings.approach == Link2d2dApproach::kA && 1.0 - l.w > 0.0) {
          double& primary = level_of(p.nodes, l.primary, false);
          // Solves the interpolation for the primary level that brings the link down to the cell:
          // cell 10, secondary 12 and w = 0.25 give (10 - 3) / 0.75 = 9.333. Taking the minimum
          // keeps the lowest demand of all links at that point. The record still shows z as it was
          // before this lowering.
          const double lowered = (zc - l.w * level_of(p.nodes, l.secondary, false)) / (1.0 - l.w);
          primary = std::min(primary, lowered);
        }
      }
      // The exit stands after the level changes, which are needed whether or not the layer is
      // written.
      if (id <= 0) continue;
      LinkRecord r;
      r.zc = zc;
      r.z = z;
      r.fxob = face_factor(p.cells, p.cells.fxob, p.domain, l.i, l.j);
      r.fyob = face_factor(p.cells, p.cells.fyob, p.domain, l.i, l.j);
      r.zc_max = l.zc_max;
      r.use = l.use;
      const std::string primary_id = node_id_of(l.primary, p.nodes);
      const std::string secondary_id = node_id_of(l.secondary, p.nodes);
      if (two_d) {
        r.id_1 = primary_id;
        r.id_2 = secondary_id;
        r.w_1 = 1.0 - l.w;
        r.w_2 = l.w;
        r.texts = {flags, p.domain_name};
      } else {
        // A 1D link lists its owner first, and the weights are swapped along with the ids. If the
        // owner is the secondary node and w = 0.3, the first weight is 0.3 and the second 0.7.
        const bool owner_is_primary = l.owner == l.primary;
        r.id_1 = owner_is_primary ? primary_id : secondary_id;
        r.id_2 = owner_is_primary ? secondary_id : primary_id;
        r.w_1 = owner_is_primary ? 1.0 - l.w : l.w;
        r.w_2 = owner_is_primary ? l.w : 1.0 - l.w;
        r.texts = {"HX", "QX", flags, p.domain_name};
      }
      write_object_and_record(id, obj, r);
    }
  }
}

// SX (sxu false) or SXU (sxu true) connections of each node into "1D_TO_2D".
void sx_pass(Pass& p, const std::vector<SxEntry>& sx, bool sxu) {
  const int id = link_check_layer_ids().id_1d2d;
  gis::GisObject& obj = main_gis_object();
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  const int n_nodes = p.nodes.n1 + p.nodes.n2;
  for (int n = 1; n <= n_nodes; ++n) {
    // SXU entries carry the negated node number, so node 7 matches 7 in the SX pass and -7 in the
    // SXU pass.
    const int key = sxu ? -n : n;
    std::vector<const SxEntry*> cells;
    double lowest = kLowestZcStart;
    bool any_flag = false;
    for (const SxEntry& e : sx) {
      if (e.node != key) continue;
      // The pointers refer into sx, which must not change while they are in use.
      cells.push_back(&e);
      lowest = std::min(lowest, cell_zc(p.cells, p.domain, e.i, e.j));
      any_flag = any_flag || e.flag;
    }
    // A node without entries writes nothing, and the call to back() below needs at least one cell.
    if (cells.empty()) continue;
    // The record covers all the node's cells but has room for one pair of face factors, which
    // comes from the last cell in list order.
    const SxEntry& last = *cells.back();
    LinkRecord r;
    r.zc = lowest;
    r.z = level_of(p.nodes, n, true);
    r.id_1 = node_id_of(n, p.nodes);
    r.id_2 = "N/A";
    r.w_1 = 1.0;
    r.w_2 = 0.0;
    if (sxu)
      r.texts = {"SXU", "---", "N/A", p.domain_name};
    else
      r.texts = {"SX", "HX", core::pad(any_flag ? "A" : "", kFlagWidth), p.domain_name};
    r.fxob = face_factor(p.cells, p.cells.fxob, p.domain, last.i, last.j);
    r.fyob = face_factor(p.cells, p.cells.fyob, p.domain, last.i, last.j);
    r.zc_max = kNoZcMax;
    // The value -99999.000 needs ten characters, two more than the default width.
    r.zc_max_width = 10;
    r.use = false;
    // MapInfo gets one region with a ring for each cell and a single record. Other formats get one
    // region per cell, each repeating the same record.
    if (p.mapinfo) {
      const auto n_cells = static_cast<int>(cells.size());
      for (int k = 1; k <= n_cells; ++k) {
        put_cell_square(p.domain, core::at1(cells, k)->i, core::at1(cells, k)->j, k);
        // First vertex of each ring, counted from 1: ring 3 starts at 5 * 2 + 1 = 11.
        obj.ir[static_cast<std::size_t>(k)] = kSquareVertices * (k - 1) + 1;
      }
      obj.nr = n_cells;
      gis::gis_coords().vertex_count = kSquareVertices * n_cells;
      const int colour = random_colour();
      set_layer_style(id, pen_clause(2, 2, colour), brush_clause(42, colour));
      write_object_and_record(id, obj, r);
    } else {
      obj.nr = 1;
      obj.ir[1] = 1;
      gis::gis_coords().vertex_count = kSquareVertices;
      for (const SxEntry* e : cells) {
        put_cell_square(p.domain, e->i, e->j, 1);
        write_object_and_record(id, obj, r);
      }
    }
  }
}

}  // namespace

LinkCheckLayerIds& link_check_layer_ids() {
  static LinkCheckLayerIds ids;
  return ids;
}

// Clears the ids on a module reset, so that a new run does not start with layer ids of the
// previous one.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { link_check_layer_ids().reset(); });

// External ids are padded to the id column width, but record_text trims them again. A number found
// in neither table gives a readable placeholder instead of an error.
std::string node_id_of(int n, const LinkNodes& nodes) {
  if (n >= 1 && n <= nodes.n1 && n <= static_cast<int>(nodes.own_ids.size()))
    return core::at1(nodes.own_ids, n);
  const int k = n - nodes.n1;
  if (k >= 1 && k <= nodes.n2 && k <= static_cast<int>(nodes.external_ids.size()))
    return core::pad(core::at1(nodes.external_ids, k), kNodeIdWidth);
  return "Unidentified";
}

void write_link_check_layers(int log_unit, const DomainFrame& domain, const LinkCells& cells,
                             LinkNodes& nodes, const std::vector<Link>& links,
                             const std::vector<SxEntry>& sx, const LinkCheckSettings& settings) {
  LinkCheckLayerIds& ids = link_check_layer_ids();
  const OutputSettings& out = output_settings();
  // Domains must be passed in ascending order starting with 1, because only this call opens the
  // layers. Whether 2D_TO_2D exists is also settled here for all later domains.
  if (domain.number == 1) {
    ids.reset();
    if (check_file_wanted("<1D_TO_2D>", 0))
      write_empty_gis_file("1D_TO_2D", settings.check_prefix, "_check", "R",
                           out.gis_output_extension, log_unit, ids.id_1d2d);
    if (settings.has_2d2d_links && check_file_wanted("<2D_TO_2D>", 0))
      write_empty_gis_file("2D_TO_2D", settings.check_prefix, "_check", "R",
                           out.gis_output_extension, log_unit, ids.id_2d2d);
  }
  Pass pass{domain, cells, nodes, settings, out.gis_output_format == kFormatMapInfo,
            core::pad(domain.name, kDomainNameWidth)};
  // The links go first because this pass may lower node levels, and the SX passes read levels from
  // the same tables.
  link_pass(pass, links);
  if (ids.id_1d2d > 0) {
    sx_pass(pass, sx, false);
    sx_pass(pass, sx, true);
  }
  // With a single domain this is the same call that opened the layers. Layers that were never
  // opened are left alone.
  if (domain.number == domain.n_domains) {
    if (ids.id_1d2d > 0) gis::gisCloseLayer(ids.id_1d2d);
    if (ids.id_2d2d > 0) gis::gisCloseLayer(ids.id_2d2d);
  }
}

}  // namespace kivran::gis_objects
