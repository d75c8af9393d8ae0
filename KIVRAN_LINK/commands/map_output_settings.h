#pragma once
// Run settings: Map output formats, data types, timing, maxima and cut-off depths.
//
// The model-wide settings live in MapOutputSettings; each output zone keeps its own copy of
// the format switches, its sixteen per-format request slots and its maxima switches in
// ZoneMapOutput. Commands outside an output-zone definition write zone 0 (the whole model).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

// Request slots of a zone: slot 0 is the general slot, slots 1..15 belong to the formats.
inline constexpr int kMapOutputSlots = 16;
inline constexpr int kMaxTimeOutputCutoffs = 50;

// The slot numbers of the formats (the format word written in front of a command keyword
// picks one; kFormatAll addresses every slot).
enum MapFormatCode : int {
  kFormatAll = 0,
  kFormatDat = 1,
  kFormatXmdf = 2,
  kFormatTmo = 3,
  kFormatT3 = 4,
  kFormatWrb = 5,
  kFormatWrr = 6,
  kFormatAsc = 7,
  kFormatFlt = 8,
  kFormatGis = 9,
  kFormatKgo = 10,
  kFormatWrc = 11,
  kFormatNc = 12,
  kFormatCc = 13,
  kFormatHrasc = 14,
  kFormatHrflt = 15,
};

// Open start and end of map output, before the end stage resolves them (hours).
inline constexpr real kOpenStart = real(-9.0e29);
inline constexpr real kOpenEnd = real(9.0e29);

// What one format slot of a zone writes and when.
struct MapOutputRequest {
  std::string types;           // map output types, 1000 characters
  real start = kOpenStart;     // hours
  real end = kOpenEnd;         // hours
  real interval = real(-1.0);  // seconds; negative: not given
  bool used = false;           // the zone writes this format (set by the end stage)
  bool active = true;          // temporal output; an interval of zero switches it off
};

// The format switches that MAP OUTPUT FORMAT sets and copies into the current zone.
struct MapFormatFlags {
  bool map_output_dat = false;
  bool map_output_xmdf = true;
  bool map_output_tmo = false;
  bool map_output_gis = false;
  bool map_output_t3 = false;
  bool map_output_wrb = false;
  bool map_output_wrr = false;
  bool map_output_wrc = false;
  bool map_output_asc = false;
  bool map_output_flt = false;
  bool map_output_kgo = false;
  bool map_output_nc = false;
  bool map_output_cc = false;
  bool map_output_hrasc = false;
  bool map_output_hrflt = false;
  bool gux_high_res = false;
  bool gux_low_res = false;
  bool gux_medium_res = false;
  bool hr_grid_output = false;  // some high-resolution grid was asked for; never cleared
  bool map_output_group_1 = true;
  bool map_output_group_2 = false;
  bool map_output_group_3 = false;
  bool map_output_group_4 = false;
  bool operator==(const MapFormatFlags&) const = default;
};

// The map-output fields of one output zone.
struct ZoneMapOutput {
  MapFormatFlags formats;
  std::array<MapOutputRequest, kMapOutputSlots> requests{};  // slot k at requests[k]
  real hr_cell_size = real(0.0);
  real hr_cell_size_2 = real(0.0);
  bool maxima = true;
  bool minima = false;
  bool maxima_only_for_grid = false;
  std::string gis_file;  // the GIS layer that bounds the zone, 1000 characters
};

struct MapOutputSettings {
  // ---- formats, data types and grid output options
  MapFormatFlags formats;
  std::int32_t hr_interpolation_approach = 0;  // 0 not given, 1..3 methods A..C
  std::int32_t map_output_corner_interpolation = 3;  // 1..3 methods A..C
  bool hr_thin_z_line_output_adjust = false;
  bool hr_thin_z_line_output_align = false;  // false: adjust at cell sides
  bool velix_map_output_interpolation = true;
  std::int32_t map_output_vector_dry_zpt = 2;  // 1 ON, 2 OFF
  std::int32_t map_cutoff_vector = 2;          // 1 OFF, 2 ON
  real hr_grid_output_cell_size = real(0.0);   // 0: set-up chooses it
  bool hr_grid_output_use_face_elevation = true;
  real grid_output_cell_size = real(0.0);
  real grid_output_cell_size_2 = real(0.0);
  bool grid_output_origin_model = false;
  // Every request slot of a zone starts from this.
  MapOutputRequest request_template;

  // ---- maxima, time of cut-off and map output timing
  bool zero_negative_depths = true;
  bool maximums_and_minimums_time_series = true;
  bool maximums_and_minimums_only_for_grid = false;
  std::int32_t maximums_mode = 1;  // 0 off, 1 maximums, 2 maximums and minimums
  bool maximums_approach_method_a = false;
  real maximum_velocity_cutoff_depth = real(0.1);
  bool maximum_velocity_cutoff_depth_given = false;
  std::int32_t time_output_cutoff_kind = 0;  // -1 depth, 100 hazard (VxD), 100 + hazard type
  bool time_output_cutoff = false;
  std::int32_t time_output_cutoff_count = 0;
  std::array<real, kMaxTimeOutputCutoffs> time_output_cutoff_values{};  // use at1()
  std::int32_t time_output_corner_interpolation = 1;  // 0 WET, 1 VALUE, 2 START
  real time_output_corner_value = real(-99.0);
  std::int32_t maximums_track_time = 1;  // 1 OFF, 2 ON
  std::int32_t maximums_track_time_2 = 1;
  real maximums_start_track_time = real(0.0);
  bool maximums_start_track_time_given = false;
  real map_output_start = kOpenStart;  // hours
  real map_output_end = kOpenEnd;      // hours
  real map_output_interval = real(-1.0);  // seconds

  // ---- cut-off depths, hazard options
  real map_cutoff_depth = real(-1.0);
  bool map_cutoff_sgs_given = false;
  std::int32_t map_cutoff_sgs_mode = 2;  // 1 MIN, 2 EXACT, 3 MEAN, 4 MEDIAN, 5 PERCENTILE
  real map_cutoff_sgs_value = real(0.0);
  real pit_surcharge_cca_cutoff_depth = real(0.0);
  real bss_cutoff_depth = real(0.1);
  // The ZP cut-off depths and the UK hazard options are held with the hazard formulas
  // (output_formats::hazard_settings()).
  bool output_approach_2016 = true;
};

// The slot code of the format word in a command text (0 when there is none).
int map_format_code(std::string_view command);

// The map output of the whole model at the start of the reading: formats, grid cell sizes
// and maxima switches as the command reset left them, every request slot from the template.
ZoneMapOutput whole_model_map_output(const MapOutputSettings& settings);

// A zone whose definition opens starts from the whole model's current map output: its
// formats, grid cell sizes, maxima switches and general request slot; its format slots
// start from the template.
void start_zone_map_output(ZoneMapOutput& zone, const ZoneMapOutput& whole_model,
                           const MapOutputSettings& settings);

}  // namespace kivran::commands
