/*
 * Turns a zone's code lists, frames, meshes and cell values into bytes and writes them to the
 * units held in WaterRideZoneFiles. The code lists must be set before a header is written, since
 * both headers copy them. Headers and output times are built whole in memory and then appended, so
 * data rejected on the way adds nothing to the file. The block of maxima takes another path: the
 * domain's unit is closed and the block goes into the file by name at block_offset.
 */
#include "flood_viewer/waterride_zone.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/units.h"
#include "gis/gis_exits.h"

namespace kivran::flood_viewer {
namespace {

[[noreturn]] void write_failed(const std::string& what, const std::string& path, const std::string& why) {
  write_waterride_failure(what, path, why);
}

// Names the file for a message; a unit without an open file is named by its number instead.
std::string unit_path(int unit) {
  core::UnitFile* f = core::unit_file(unit);
  return f != nullptr ? f->path() : "on unit " + std::to_string(unit);
}

// Appends bytes to the unit's file; false when the unit is not open or the write failed.
bool append(int unit, const std::string& bytes) {
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr || f->handle() == nullptr) return false;
  // A short write, as on a full disk, or an error already flagged on the stream counts as failure.
  return std::fwrite(bytes.data(), 1, bytes.size(), f->handle()) == bytes.size() && std::ferror(f->handle()) == 0;
}

// Copies the value's bytes as they lie in memory, without padding, so T fixes the width in the
// file: 4 bytes for int32 or float, 8 for double.
template <class T> void put(std::string& out, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}

int& domain_unit(WaterRideZoneFiles& zone, int domain) {
  // Checked before any per-domain array is indexed: domain 1 is element 0 and domain 100 element
  // 99.
  if (domain < 1 || domain > kWaterRideUnits)
    write_failed("grid result file of domain", std::to_string(domain), "No such domain in the zone.");
  return zone.domain_units[static_cast<std::size_t>(domain - 1)];
}

}  // namespace

void write_waterride_failure(const std::string& what, const std::string& path, const std::string& why) {
  core::post_message(1, "ERROR 0094 - Unable to write the " + what + " " + path, why);
  gis::gisExits();
}

void waterride_zone_codes(WaterRideZoneFiles& zone) {
  // The counts below must match these array lengths: the mesh header writes max_count and then
  // every code in max_codes.
  zone.max_codes = {0, -3, -1, -2, -7, -6};
  zone.step_codes = {-3, -1, -2};
  zone.max_count = 6;
  zone.step_count = 3;
  zone.block_offset = kWrrHeaderBytes;
}

void write_wrr_header(int unit, const WaterRideZoneFiles& zone, const WrrFrame& frame) {
  std::string bytes;
  try {
    bytes = wrr_header_bytes(frame, zone.max_codes, zone.step_codes);
  } catch (const std::exception& e) {
    write_failed("grid result file", unit_path(unit), e.what());
  }
  if (!append(unit, bytes)) write_failed("grid result file", unit_path(unit), "The file is not open or is full.");
  core::console_line("Finished writing wrc headers");
}

void write_wrb_header(int unit, WaterRideZoneFiles& zone, const WrbMesh& mesh) {
  const std::size_t nodes = mesh.x.size();
  if (mesh.y.size() != nodes || mesh.node_values.size() != nodes)
    write_failed("mesh result file", unit_path(unit), "The mesh's node arrays differ in length.");
  std::string bytes;
  // Counted in 4-byte units from 1: two counts at 1 and 2, max_count at 3, six codes at 4 to 9, so
  // the coordinates start at 10.
  zone.mesh_position = 1;
  put<std::int32_t>(bytes, static_cast<std::int32_t>(nodes));
  put<std::int32_t>(bytes, static_cast<std::int32_t>(mesh.elements.size()));
  zone.mesh_position = 3;
  put<std::int32_t>(bytes, zone.max_count);
  zone.mesh_position = 4;
  for (std::int32_t c : zone.max_codes) put(bytes, c);
  zone.mesh_position = zone.max_count + 4;
  for (std::size_t k = 0; k < nodes; ++k) {
    put(bytes, mesh.x[k]);
    put(bytes, mesh.y[k]);
  }
  for (std::size_t k = 0; k < nodes; ++k) {
    put(bytes, mesh.node_values[k]);
    // Only the first of the six values per node is known here; the other five are written empty to
    // keep the node's full width.
    for (int e = 1; e < kWrrMaxItems; ++e) put(bytes, kWrrEmpty);
  }
  for (const auto& element : mesh.elements) {
    for (std::int32_t node : element) {
      // With an empty renumber the model number is used as it stands. Otherwise, if renumber[6] is
      // 2, model node 7 becomes zone node 2 and is written as 1.
      std::int32_t zone_node = node;
      if (!mesh.renumber.empty())
        zone_node = node >= 1 && static_cast<std::size_t>(node) <= mesh.renumber.size()
                        ? mesh.renumber[static_cast<std::size_t>(node - 1)]
                        : 0;
      // A corner outside the zone's nodes would point the viewer past the node block.
      if (zone_node < 1 || static_cast<std::size_t>(zone_node) > nodes)
        write_failed("mesh result file", unit_path(unit),
                     "Element corner node " + std::to_string(node) + " is not a node of the zone's mesh.");
      put<std::int32_t>(bytes, zone_node - 1);
    }
  }
  if (!append(unit, bytes)) write_failed("mesh result file", unit_path(unit), "The file is not open or is full.");
  zone.mesh_nodes = static_cast<std::int32_t>(nodes);
  // Each node's x and y are two doubles, four units, so this moves on to the first node value:
  // with 10 nodes, 10 + 40 = 50.
  zone.mesh_position += 4 * static_cast<std::int32_t>(nodes);
}

bool write_wrr_step_unit(WaterRideZoneFiles& zone, int domain, float time, bool final_block, const WrrFrame& frame,
                         const WrrCells& cells, std::span<float> buffer, int n, std::span<const real> hazards,
                         std::span<const std::int32_t> hazard_codes) {
  int& unit = domain_unit(zone, domain);
  // Read after domain_unit has checked the domain number.
  const std::string path = zone.domain_paths[static_cast<std::size_t>(domain - 1)];
  if (!final_block) {
    std::string bytes;
    try {
      fill_wrr_step(frame, cells, buffer, n);
      bytes = wrr_step_bytes(frame.window, time, buffer, n);
    } catch (const std::exception& e) {
      write_failed("grid result file", unit_path(unit), e.what());
    }
    if (!append(unit, bytes)) write_failed("grid result file", unit_path(unit), "The file is not open or is full.");
    return true;
  }
  // The block is written by path, not through this unit, so output times still buffered in the
  // unit have to reach the file first.
  if (unit > 0) core::close_unit(unit);
  try {
    fill_wrr_final(frame, cells, hazards, hazard_codes, buffer, n);
    write_wrr_final_block(path, zone.block_offset, frame.window, buffer, n);
  } catch (const std::exception& e) {
    core::post_message(1, "ERROR 0094 - Unable to write the maxima of grid result file " + path, e.what());
    return false;
  }
  return true;
}

void close_waterride_files(WaterRideZoneFiles& zone) {
  for (std::size_t k = 0; k < static_cast<std::size_t>(kWaterRideUnits); ++k) {
    // Unit 0 marks an entry that was never opened.
    if (zone.domain_units[k] > 0) core::close_unit(zone.domain_units[k]);
    if (zone.further_units[k] > 0) core::close_unit(zone.further_units[k]);
  }
  if (zone.control_unit > 0) core::close_unit(zone.control_unit);
}

}  // namespace kivran::flood_viewer
