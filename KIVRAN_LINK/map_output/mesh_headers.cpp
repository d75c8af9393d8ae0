/*
 * Builds the opening records of a run's RMA2, GUX and T3 map output files and writes them to the
 * unit numbers the caller supplies. The run's settings and the zone's flags choose the formats,
 * and a unit of zero or below skips that one GUX or T3 file. Output types are plain numbers from 1
 * to 100, and small helpers turn a type into its name and decide which T3 files carry it. T3 files
 * get a text header followed by the mesh as one binary block, renumbered to the zone's own nodes
 * where the zone is not the whole model.
 */
#include "map_output/mesh_headers.h"

#include <string_view>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "map_output/gux_dat_file.h"
#include "map_output/map_byte_record.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_state.h"

namespace kivran::map_output {
namespace {

// Upper bound of the type loops; `requested` has 101 entries indexed by type, so a larger value
// here needs a larger array there.
constexpr int kTypes = 100;
constexpr int kTimeOutputs = 22, kBathymetry = 12;

[[noreturn]] void internal(const char* where) {
  core::console_line(std::string("Should not be here [") + where + "] - please contact support.");
  core::gis_exits();
}

bool is_vector(int type) { return dat_type_is_vector(type); }

using core::trimmed;

// Types 41, 42 and so on map to labels 0, 1 and so on. A type below 41 wraps to a huge unsigned
// index and fails the size test, so callers may pass any type and get a blank.
std::string hazard_label(const MeshHeaderRun& run, int type) {
  const auto k = static_cast<std::size_t>(type - 41);
  return k < run.hazard_labels.size() ? trimmed(run.hazard_labels[k]) : std::string();
}

// The label of a constituent's concentration or mass as its grid files carry it ("Dye",
// "Dye_Mass"); blank for any other type, or a run without the module's names.
std::string constituent_label(int type) {
  const MapRunSettings& s = map_run_settings();
  const std::vector<std::string>& names = type <= 80 ? s.ad_names : s.ad_mass_names;
  // Both ranges count from 1: type 63 is name 3 of the concentrations, type 83 name 3 of the
  // masses. The range test below must come before the list is indexed.
  const int k = type <= 80 ? type - 60 : type - 80;
  if (type < 61 || type > 100 || k < 1 || static_cast<std::size_t>(k) > names.size()) return {};
  return trimmed(names[static_cast<std::size_t>(k - 1)]);
}

// The 40-character dataset name: the abbreviated code, a hazard's label in 8 characters, or
// a constituent's own name.
std::string dataset_name(const MeshHeaderRun& run, int type) {
  std::string code = type >= 41 && type <= 50 ? core::pad(hazard_label(run, type), 8) : dat_type_code(type);
  if (const std::string c = constituent_label(type); !c.empty()) code = c;
  return dat_dataset_name(code, run.simulation_name);
}

// Types the maxima files of a zone with maxima hold: h, d, V, RC, speed and the hazards.
bool in_maxima_files(int type, int n_hazards) {
  // With two hazards, types 41 and 42 pass and 43 does not.
  return type == 1 || type == 2 || type == 3 || type == 21 || type == 51 || (type >= 41 && type <= 40 + n_hazards);
}

bool slot_takes(int slot, int type) { return is_vector(type) ? slot == 3 || slot == 5 : slot == 2 || slot == 4; }

}  // namespace

void write_rma2_header(int unit, const MeshHeaderDomain& dom) {
  // Both totals use the last indices alone, so they fit a window that starts at 3 in each
  // direction. With last indices 12 and 7 there are 10 * 5 = 50 cells and 11 * 6 = 66 nodes; three
  // cells of code 0 leave 47 elements but still 66 nodes.
  std::int32_t cells = (dom.i_last - 2) * (dom.j_last - 2);
  for (std::int32_t i = dom.i_first; i <= dom.i_last; ++i)
    for (std::int32_t j = dom.j_first; j <= dom.j_last; ++j)
      if (dom.code(i, j) == 0) --cells;  // land elements are left out
  ByteRecord r;
  r.put<std::int32_t>(120).put<std::int32_t>(435).put<std::int32_t>((dom.i_last - 1) * (dom.j_last - 1));
  r.put<std::int32_t>(cells).put_n<std::int32_t>(0, 4);
  write_map_record(unit, r);
}

void write_gux_dataset_headers(const MeshHeaderRun& run, const MeshHeaderZone& zone) {
  const std::int32_t n = run.triangle_mesh ? zone.tri_nodes : zone.gux_nodes;
  const std::int32_t e = run.triangle_mesh ? zone.tri_elements : zone.gux_elements;
  // The units are indexed by type, so a shorter list ends the loop early and an empty one writes
  // nothing.
  for (int type = 1; type <= kTypes && static_cast<std::size_t>(type) < zone.dat_units.size(); ++type) {
    const int unit = zone.dat_units[static_cast<std::size_t>(type)];
    if (unit <= 0) continue;
    write_dat_header(unit, is_vector(type), n, e, dataset_name(run, type));
  }
}

std::string t3_header_text(const MeshHeaderRun& run, const MeshHeaderZone& zone, int slot) {
  std::string out;
  auto line = [&](std::string_view s) {
    out += s;
    out += "\r\n";
  };
  const std::string build = trimmed(run.build_text);
  line(std::string(101, '#'));
  line("# Created by KIVRAN " + build);
  line("# KCF File: " + trimmed(run.control_file));
  line("# KLF File: " + trimmed(run.log_file));
  line(slot == 2 || slot == 4 ? ":FileType t3s Binary" : ":FileType t3v Binary");
  line("#");
  line(":Title " + trimmed(run.simulation_name));
  line(":Application KIVRAN");
  line(":Version " + build);
  line(":WrittenBy Computer " + trimmed(run.host_name));
  line(":CreationDate Simulation started " + trimmed(run.start_date));
  line("#");
  line(":Projection Cartesian");
  line(":Ellipsoid Unknown");
  line("#");
  // One attribute per scalar; a vector file describes its first vector only, the others
  // share its layout.
  const int n_hazards = static_cast<int>(run.hazard_labels.size());
  // Counts the types this file takes, not the type numbers. It rises only after every filter has
  // passed, so attribute numbers run 1, 2, 3 without gaps over skipped types.
  int n = 0;
  for (int type = 1; type <= kTypes; ++type) {
    if (!zone.requested[static_cast<std::size_t>(type)] || type == kTimeOutputs) continue;
    if (type == kBathymetry && run.static_bed) continue;
    // Only slots 4 and 5 of a zone with maxima are narrowed; without maxima they list the same
    // types as slots 2 and 3.
    if (slot >= 4 && zone.maxima && !in_maxima_files(type, n_hazards)) continue;
    if (!slot_takes(slot, type)) continue;
    ++n;
    if (is_vector(type) && n > 1) continue;
    const std::string name = trimmed(map_output_type_label(type, 4, hazard_label(run, type)));
    const std::string k = std::to_string(n);
    line(":AttributeName " + k + " " + name);
    line(":AttributeUnits " + k + " metric");
    line(":AttributeType " + k + " float");
  }
  line("#");
  line(":NodeCount " + std::to_string(zone.t3_nodes));
  line(":ElementCount " + std::to_string(zone.t3_elements));
  line(":ElementType T3");
  line("#");
  line(":EndHeader");
  return out;
}

void write_t3_headers(const MeshHeaderRun& run, const MeshHeaderZone& zone, const T3Mesh& mesh) {
  const bool whole = zone.zone == 0;
  const auto n_nodes = static_cast<std::size_t>(zone.t3_nodes), n_elements = static_cast<std::size_t>(zone.t3_elements);
  // Zone lists shorter than the stated counts would be read past their end below, so the run stops
  // before anything is written.
  if (!whole && (mesh.zone_nodes.size() < n_nodes || mesh.zone_elements.size() < n_elements))
    internal("t3 zone mesh");
  // A null geometry is accepted only for an empty mesh, where no loop below reaches it.
  if (mesh.geometry == nullptr && (n_nodes > 0 || n_elements > 0)) internal("t3 mesh");
  // Gives a 0-based model node, while the zone list holds 1-based ones; `node` adds the 1 back for
  // the geometry's accessors.
  auto model_node = [&](std::size_t j) { return whole ? j : static_cast<std::size_t>(mesh.zone_nodes[j] - 1); };
  auto element = [&](std::size_t m) {
    return mesh.geometry->triangle(whole ? static_cast<std::int32_t>(m + 1) : mesh.zone_elements[m]);
  };
  // Triangles come in model numbering, but the file needs positions in its own node list. If the
  // zone's nodes are model nodes 5, 9 and 12, triangle (9, 5, 12) is written as (2, 1, 3).
  auto corner = [&](std::size_t m, int c) {
    const std::int32_t n = element(m)[static_cast<std::size_t>(c)];
    return whole ? n : mesh.model_to_zone[static_cast<std::size_t>(n - 1)];
  };
  // The block is built once and reused for every slot. Its order is all x, all y, then the first
  // corner of every element, the second and the third; x and y follow the zone's node order, which
  // the corner numbers rely on.
  ByteRecord block;
  const auto node = [&](std::size_t j) { return static_cast<std::int32_t>(model_node(j) + 1); };
  for (std::size_t j = 0; j < n_nodes; ++j) block.put<float>(static_cast<float>(mesh.geometry->node_x(node(j))));
  for (std::size_t j = 0; j < n_nodes; ++j) block.put<float>(static_cast<float>(mesh.geometry->node_y(node(j))));
  for (int c = 0; c < 3; ++c)
    for (std::size_t m = 0; m < n_elements; ++m) block.put<std::int32_t>(corner(m, c));
  // Starts at 2 because slot 1 is the text format and gets no binary header.
  for (int slot = 2; slot <= kT3Slots; ++slot) {
    const int unit = zone.t3_units[static_cast<std::size_t>(slot)];
    if (unit <= 0) continue;
    ByteRecord r;
    r.text(t3_header_text(run, zone, slot));
    write_map_record(unit, r);
    write_map_record(unit, block);
  }
}

// The formats are independent, so one call can write all three. RMA2 depends on the run alone:
// each call with it set writes that record, whatever the zone.
void write_mesh_output_headers(const MeshHeaderRun& run, const MeshHeaderZone& zone, const MeshHeaderDomain& dom,
                               const T3Mesh& mesh) {
  if (run.rma2) write_rma2_header(run.map_output_unit, dom);
  if (zone.gux) write_gux_dataset_headers(run, zone);
  if (zone.t3) write_t3_headers(run, zone, mesh);
}

}  // namespace kivran::map_output
