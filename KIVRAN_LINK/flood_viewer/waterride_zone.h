#pragma once
// The flood viewer's files of one output zone, over units: the zone's code lists, the grid
// and mesh headers, the values of one output time and the block of maxima, and closing
// the zone's files. Any failure to write becomes a numbered message here.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "flood_viewer/waterride.h"

namespace kivran::flood_viewer {

inline constexpr int kWaterRideUnits = 100;

// One output zone's files and code lists. Per-domain entries at [d - 1].
struct WaterRideZoneFiles {
  int control_unit = 0;
  std::array<int, kWaterRideUnits> domain_units{};
  std::array<int, kWaterRideUnits> further_units{};
  std::array<std::string, kWaterRideUnits> domain_paths;
  std::array<std::int32_t, 6> max_codes{};
  std::array<std::int32_t, 3> step_codes{};
  std::int32_t max_count = 0, step_count = 0;
  std::int32_t block_offset = 0;  // bytes, of the block of maxima in each grid file
  std::int32_t mesh_nodes = 0;
  std::int32_t mesh_position = 0;  // next 4-byte unit, from 1
};

// The code lists, their counts and the offset of the block of maxima.
void waterride_zone_codes(WaterRideZoneFiles& zone);

// The grid header of the working domain on `unit`; a file that cannot be written stops the run.
void write_wrr_header(int unit, const WaterRideZoneFiles& zone, const WrrFrame& frame);

// The zone's mesh: node coordinates, each node's value, and element corners as model node
// numbers from 1. For a zone other than the whole model, `renumber` maps a model node to
// the zone's node number (from 1; 0 when the zone does not hold it).
struct WrbMesh {
  std::span<const double> x, y;
  std::span<const float> node_values;
  std::span<const std::array<std::int32_t, 3>> elements;
  std::span<const std::int32_t> renumber;
};
void write_wrb_header(int unit, WaterRideZoneFiles& zone, const WrbMesh& mesh);

// One output time of domain d (from 1), or with `final_block` the block of maxima written
// into the reserved space after the domain's unit is closed. A failed final block is
// reported and the end of the run goes on (false returned); other failures stop the run.
bool write_wrr_step_unit(WaterRideZoneFiles& zone, int domain, float time, bool final_block, const WrrFrame& frame,
                         const WrrCells& cells, std::span<float> buffer, int n, std::span<const real> hazards,
                         std::span<const std::int32_t> hazard_codes);

// "ERROR 0094 - Unable to write the <what> <path>" with `why` beneath, then the run stops.
[[noreturn]] void write_waterride_failure(const std::string& what, const std::string& path, const std::string& why);

// Closes every unit of the zone that is open, then its control file.
void close_waterride_files(WaterRideZoneFiles& zone);

}  // namespace kivran::flood_viewer
