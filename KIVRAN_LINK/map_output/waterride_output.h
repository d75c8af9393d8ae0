#pragma once
// What an output time puts into the files of the two outside viewers and into the binary
// grid output, from the whole model's point values of a type (x, y pairs per mesh point):
// Blue Kenue frames (a nine-integer head, then the zone's values), the flood viewer's point
// file, grid file and TIN file (current values appended each time, maxima rewritten in the
// block their headers reserve), and the .kgo records. The closing call of an output time
// starts new Blue Kenue frames and writes the flood viewer's records of the time.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/service_records.h"
#include "map_output/kgo_output.h"

namespace kivran::map_output {

inline constexpr float kViewerNoValue = -9999.99f;
inline constexpr int kViewerQuantities = 6;  // per point: elevation, then quantities 1..5

struct BlueKenueFile {
  int unit = -1;
  std::int32_t frame_count = 0;
  bool frame_start = true;  // the next write begins a new frame
};
// [0] .T.t3s, [1] .T.t3v, [2] .M.t3s, [3] .M.t3v
using BlueKenueFiles = std::array<BlueKenueFile, 4>;

// The zone's points: their number and, for a zone other than the whole model, each zone
// point's model point (1-based).
struct ZonePoints {
  int zone = 0;
  std::int32_t n_points = 0;
  std::span<const std::int32_t> model_point;
  std::int32_t model(std::int32_t p) const { return zone == 0 ? p : model_point[static_cast<std::size_t>(p - 1)]; }
};

// One type of one output time.
struct ViewerCall {
  int code = 0;
  double time = 0.0;       // hours
  int statistic = 0;       // 1 the maxima pass, -1 the minima pass, other current values
  std::int32_t hazard_formula = 0;  // the formula id of a hazard type's slot
  std::span<const float> pairs;     // model_point_buffer
};

struct BlueKenueCall {
  bool due = false;          // "T3" due, with grid outputs
  bool static_bed = true;
  bool gauge_levels = false;  // zone 0 with gauge-level output
  std::int32_t entry = 0;     // the zone's Blue Kenue entry of the type
  core::date_record start;    // "BLUE KENUE START DATE"
  std::int32_t completed_steps = 0;
};
void write_blue_kenue_values(BlueKenueFiles& files, const ViewerCall& v, const BlueKenueCall& b,
                             const ZonePoints& points);

// The flood viewer's files of a zone. Values are kept per point as elevation and quantities
// 1..5; the point file's per-point block (six 4-byte reals) starts at 4-byte word
// `wrb_block_word` (from 1), the grid file's block of maxima at byte `wrr_block_offset`.
struct WaterRideZone {
  int wrb_unit = -1;
  std::int64_t wrb_block_word = 0;
  std::vector<float> point_values;  // [point - 1][q], q 0..5
  std::vector<std::uint8_t> point_flags;
  int wrr_unit = -1;
  std::int32_t wrr_cols = 0, wrr_rows = 0;
  std::int64_t wrr_block_offset = 0;
  std::vector<float> wrr_grid;  // [plane - 1][row - 1][col - 1], planes 1..6
  bool wrr_fast = false;        // "WRR Write Method == FAST"
  int wrc_unit = -1;
  std::int32_t wrc_vertices = 0;
  std::int64_t wrc_block_offset = 0;
  std::vector<float> wrc_values;  // [vertex - 1][q], q 0..5
  std::vector<std::uint8_t> wrc_flags;
  void size(std::int32_t n_points);  // the buffers of the zone's points, grid and vertices
};

// The zone's triangles in its own numbering, each with its active flag.
struct ZoneTriangles {
  std::span<const std::array<std::int32_t, 3>> triangles;
  std::span<const std::uint8_t> active;
};

struct WaterRideCall {
  bool wrb = false, wrr = false, wrc = false;  // due, with grid outputs
  bool debug = false;
  int log_unit = 0;
  // The grid file's planes: bed levels at the output points go to the model buffer at
  // `point_offset` (pairs) before plane 1 of the maxima is filled.
  std::span<float> pairs;
  std::span<const float> point_bed;
  std::int64_t point_offset = 0;
};
void write_waterride_values(WaterRideZone& w, const ViewerCall& v, const WaterRideCall& c, const ZonePoints& points,
                            const ZoneTriangles& t);

// The end of an output time (type code 100).
void end_viewer_output_time(BlueKenueFiles& bk, WaterRideZone& w, const ViewerCall& v, const WaterRideCall& c,
                            const ZonePoints& points, bool first_domain);

// The .kgo record of a type, with the work arrays it needs for the time (ERROR 2366 when
// they cannot be had).
void write_kgo_values(int code, double time, int zone, const KgoPoints& points, const KgoMesh& mesh);

// What the viewer outputs reach in other subsystems, installed at start-up.
struct ViewerServices {
  // Fills `plane` (rows of `cols` values, from the north) with member 1 or 2 of the pairs
  // through the zone's grid interpolation.
  // `ground`: the pairs are ground levels (the bed plane of the maxima).
  void (*wrr_grid_fill)(int zone, int member, std::span<const float> pairs, std::span<float> plane,
                        bool ground) = nullptr;
};
ViewerServices& viewer_services();
KIVRAN_SERVICES(viewer_services, wrr_grid_fill)

}  // namespace kivran::map_output
