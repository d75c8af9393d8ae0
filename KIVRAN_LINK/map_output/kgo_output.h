#pragma once
// The binary grid output (.kgo): every requested map output type of a zone sampled onto the
// zone's regular output grid, one file per type (two for vectors: magnitude and direction)
// and a file of wet/dry flags. Each file is six 64-byte header blocks, written once at
// set-up, then one record per output time: a time block, the padded values and a summary
// block. Values are stored with the y index varying fastest.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "map_output/mesh_geometry.h"

namespace kivran::map_output {

inline constexpr int kKgoSlots = 100;
inline constexpr int kKgoBlock = 64;
inline constexpr float kKgoNull = -99999.0f;
inline constexpr float kKgoNoneMin = 9e29f, kKgoNoneMax = -9e29f;

// One output zone's .kgo files, copied into working storage while the zone is written.
struct KgoZoneFiles {
  // [slot]: unit of the value (or magnitude) file and of the direction file; slot 0 the
  // wet/dry flags. Below 0 (headers) or below 1 (time records): no file.
  std::array<std::array<int, 2>, kKgoSlots + 1> units{};
  std::int32_t stats_code = 0;  // 0 none, 1 maxima, 2 minima, 3 both
  std::int64_t cell_count = 0, real_count = 0, byte_count = 0;
  float start = 0.0f, end = 0.0f, interval = 0.0f;  // hours, hours, seconds
  std::array<bool, kKgoSlots + 1> byte_slot{};      // [slot]: written as 1-byte integers
  KgoZoneFiles() {
    for (auto& u : units) u = {-1, -1};
  }
};

// The widths set-up fixes when the format is requested.
struct KgoWidths {
  int block = kKgoBlock, real_width = 4, integer_width = 1;
};

struct KgoState {
  KgoZoneFiles work;
  KgoWidths widths;
  std::vector<KgoZoneFiles> zones;  // [zone]: each zone's files once its headers are written
  void reset() { *this = KgoState{}; }
};
KgoState& kgo_state();

// The zone's output grid: points along x and y and the origin.
struct KgoGrid {
  std::int32_t n_x = 0, n_y = 0;
  double x0 = 0.0, y0 = 0.0;
};

// The header blocks of every open file of the working zone; `hazard_ids` are the formula ids
// of hazard slots 41.. (one per tracked hazard output), which decide the slots written as bytes.
void write_kgo_geometry(const double& cell_size, const KgoGrid& grid, std::span<const std::int32_t> hazard_ids);

// The sampling of one type at an output time. Per point (x, y), from 1: its covering
// triangle (0 outside the mesh) and weights s, t at (y - 1) * stride + (x - 1).
struct KgoPoints {
  std::int32_t n_x = 0, n_y = 0, stride = 0;
  std::span<const std::int32_t> element;
  std::span<const float> s, t;
  std::size_t at(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x - 1);
  }
};
struct KgoMesh {
  const MeshGeometry* geometry = nullptr;                  // the triangles, 1-based vertices
  std::span<const std::uint8_t> active;                    // 1: in use; empty: all are
  std::span<const std::int32_t> membership;                // (e, zone) at (zone - 1) * stride + e - 1
  std::int64_t membership_stride = 0;
  std::span<const float> values;  // (vertex, member) at 2 * (vertex - 1) + member - 1
};

// Appends one time record of `slot` (and of the wet/dry flags with water level) to the
// working zone's files; `zone` 0 is the whole model.
void kdwrkgo_data(int slot, double time, int zone, const KgoPoints& points, const KgoMesh& mesh,
                  std::span<float> real_work, std::span<std::uint8_t> byte_work);

}  // namespace kivran::map_output
