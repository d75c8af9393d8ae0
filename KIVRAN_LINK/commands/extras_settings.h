#pragma once
// Run settings: GIS vector grids, netCDF, mesh, WRR and XMDF options, GIS object handling,
// blockage, sub-grid sampling, solver extras, grid-solver parameters and the user hazard table.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

// The vector outputs that GIS grid objects can draw, in the order of their settings.
enum GisVectorOutput : std::size_t { kVectorV = 0, kVectorQ = 1, kVectorW = 2, kVectorTau = 3 };
// The reference date of netCDF output times until the control file names another.
inline constexpr std::string_view kNetcdfDefaultStartDate = "2000-01-01 00:00";
inline constexpr std::size_t kGisVectorOutputs = 4;

// Map-output type codes 1..100 (one entry each in sgs_map_extent).
inline constexpr int kMaxMapOutputTypes = 100;
// Quadtree levels that can carry their own sub-grid sample frequency.
inline constexpr int kMaxSgsSampleLevels = 100;
// Parameters of the grid solver library that a control file may replace.
inline constexpr int kMaxVelixParameters = 64;

enum BlockageReturnPeriodKind : std::int32_t { kReturnPeriodNotGiven = 0, kReturnPeriodAri = 1, kReturnPeriodAep = 2 };
enum BlockageLossMethod : std::int32_t { kBlockageLossFlc = 1, kBlockageLossSplit = 2, kBlockageLossEntry = 3 };
enum BlockageMethod : std::int32_t { kBlockageNone = 0, kBlockageElm = 1, kBlockageRam = 2 };

// Depth of partly wet sub-grid cells (and the same codes for the map cut-off of SGS depths).
enum SgsDepthMode : std::int32_t {
  kSgsDepthMinimum = 1,
  kSgsDepthExact = 2,
  kSgsDepthMean = 3,
  kSgsDepthMedian = 4,
  kSgsDepthPercentile = 5,
  kSgsDepthCellAverage = 6,
};
enum SgsMapExtent : std::int32_t { kSgsExtentFull = 1, kSgsExtentTrim = 2 };

// A replacement parameter of the grid solver library.
template <class T>
struct VelixParameter {
  bool given = false;
  T value{};
};

// Type 1 (water level) is written over the full extent, every other type trimmed.
constexpr std::array<std::int32_t, kMaxMapOutputTypes> default_sgs_map_extent() {
  std::array<std::int32_t, kMaxMapOutputTypes> a{};
  a.fill(kSgsExtentTrim);
  a[0] = kSgsExtentFull;
  return a;
}
constexpr std::array<std::int32_t, kMaxSgsSampleLevels> default_sgs_sample_frequency() {
  std::array<std::int32_t, kMaxSgsSampleLevels> a{};
  a.fill(-1);
  return a;
}

// The default of velix_access_phrase.
inline constexpr std::string_view kVelixAccessPhraseDefault = "TOK LUP FEN";

struct ExtrasSettings {
  // ---- GIS vector grids and output formats ----
  // Build defaults that the command reset leaves alone: the vector arrays, the netCDF
  // compression, direction, time unit and format, bluekenue_start_date, wrr_write_method and
  // gis_supported_object_ignored_error. The reset blanks the netCDF start date and sets the
  // XMDF and unsupported-object fields.
  std::array<std::int32_t, kGisVectorOutputs> gis_grid_vector_type{2, 2, 2, 2};       // 1 point, 2 region
  std::array<std::int32_t, kGisVectorOutputs> gis_grid_vector_direction{1, 1, 1, 1};  // 1 angle, 2 bearing, 3 verbose
  std::array<float, kGisVectorOutputs> gis_grid_vector_scale_factor{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, kGisVectorOutputs> gis_grid_vector_ttf{0.0f, 0.0f, 0.0f, 0.0f};
  bool netcdf_output_compression = true;
  std::int32_t netcdf_output_compression_level = 1;  // -1 (uncompressed) .. 9
  std::string netcdf_output_start_date = std::string(kNetcdfDefaultStartDate);  // 40 characters; blank: none written
  std::int32_t netcdf_output_direction = 1;          // 1 angle, 2 bearing
  std::int32_t netcdf_output_time_unit = 1;          // 1 hour, 2 minute, 3 day
  std::int32_t netcdf_output_format = 2;             // 1 generic, 2 FEWS
  std::array<std::int32_t, 3> bluekenue_start_date{2000, 1, 1};  // year, month, day
  std::int32_t wrr_write_method = 2;                 // 1 fast, 2 large
  bool xmdf_output_compression = true;
  std::int32_t xmdf_output_compression_level = 1;
  bool xmdf_check_file_status = false;
  bool gis_supported_object_ignored_error = false;
  bool gis_unsupported_object_error = true;
  std::int32_t gis_unsupported_object_level = 1;  // 0..2

  // ---- blockage ----
  bool blockage_override_given = false;
  std::string blockage_override;  // 50 characters; kept by the command reset
  bool blockage_default_given = false;
  std::string blockage_default;  // 50 characters; kept by the command reset
  real blockage_pmf_ari = real(-99.0);  // years; -99 not given
  std::int32_t blockage_return_period_kind = kReturnPeriodNotGiven;
  real blockage_event_ari = real(0.0);  // years; kept by the command reset
  std::int32_t blockage_loss_method = kBlockageLossSplit;
  std::int32_t blockage_method = kBlockageNone;
  std::string blockage_matrix_file;  // 1000 characters, joined to the control file's folder
  bool blockage_matrix_file_read = false;
  bool blockage_matrix = false;

  // ---- sub-grid sampling ----
  // Fields marked "kept" hold their program-start value through the command reset.
  bool sgs = false;
  std::int32_t sgs_approach = 2;  // 1 method A, 2 method B, 12 method C
  bool sgs_material = false;
  std::int32_t sgs_material_approach = 0;  // 1 original, 2 current; kept
  std::int32_t sgs_z_shape_line_approach = 2;
  std::int32_t sgs_sx_z_flag_approach = 2;
  bool sgs_check_file = false;
  bool sgs_check_file_extended = false;
  std::int32_t sgs_zpt_max_min_approach = 1;  // 0 ignore, 1 minimum, 2 median, 3 centre
  real sgs_minimum_cell_area_ratio = real(0.01);  // 0.01 .. 1.0
  std::int32_t sgs_radius_approach = 0;            // 0 resistance radius, 1 hydraulic radius
  bool sgs_radius_approach_given = false;          // kept
  std::int32_t sgs_depth_interpolation_mode = kSgsDepthExact;
  real sgs_depth_interpolation_percentile = real(-99.0);  // fraction; kept
  bool sgs_depth_interpolation_given = false;              // kept
  real sgs_depth_output_factor = real(1.0);
  bool sgs_velocity_output_cell_average_depth = true;  // kept
  bool sgs_face_elevation_warning = false;
  std::int32_t sgs_infiltration_approach = 2;       // 0 total area, 1 wetted area, 2 automatic
  std::int32_t sgs_negative_rainfall_approach = 1;  // 0 total area, 1 wetted area
  bool sgs_partial_grid_update_warning = false;
  std::int32_t sgs_map_extent_mode = kSgsExtentFull;
  bool sgs_map_extent_all = false;  // kept
  std::array<std::int32_t, kMaxMapOutputTypes> sgs_map_extent = default_sgs_map_extent();  // by type code, use at1()
  std::array<std::int32_t, kMaxSgsSampleLevels> sgs_sample_frequency = default_sgs_sample_frequency();  // by level, use at1(); -1 not given
  real sgs_breakline_detection_delta = real(-1.0);  // length; -1 disables; kept
  bool sgs_breakline_detection = false;             // kept
  bool sgs_switched_on = false;  // kept

  // ---- commands another pass reads, solver extras ----
  bool external_stress_file = false;
  bool use_forward_slash = false;  // build default; kept
  std::int32_t gpu_viscosity_approach = 0;  // 1 method A, 0 method B
  bool gpu_viscosity_approach_given = false;  // else the defaults choose
  bool process_all_grid = true;
  bool sx_rvp_unit_type_error = true;
  bool timing_mod = false;  // kept

  // ---- replacement parameters of the grid solver library ----
  // Expert option. A "SET VELIX IPARAM" or "SET VELIX FPARAM" line is taken only when its
  // command text also holds this phrase; a line without it is not recognised (ERROR 2131),
  // so a model cannot change solver internals by a slip of the pen. The values it admits are
  // still checked (two numbers, an index 1..64). A build or a test that wants another
  // phrase sets it before the control file is read; the command reset keeps it.
  std::string velix_access_phrase{kVelixAccessPhraseDefault};
  bool velix_parameters_enabled = false;
  std::array<VelixParameter<std::int32_t>, kMaxVelixParameters> velix_iparam{};  // use at1()
  std::array<VelixParameter<real>, kMaxVelixParameters> velix_fparam{};          // use at1()

};

}  // namespace kivran::commands
