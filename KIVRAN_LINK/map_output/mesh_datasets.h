#pragma once
// The mesh datasets of the map output: at each output time every type (and statistic) of a
// zone is one step of one dataset, in the zone's XMDF file and in the type's GUX .dat file,
// written domain after domain. The first domain names the dataset (creating it at its
// first step, reopening it after), writes the .dat step head and starts the XMDF activity
// and value steps; each domain adds its activity flags and its values at its own running
// start; the last domain appends the 1D water-level lines, sets the step's minimum and
// maximum and closes the dataset's group.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"

namespace kivran::map_output {

inline constexpr int kDatasetSlotCount = 500;

// The statistics (maxima, minima) the mesh-point writer of the GUX high- and low-resolution
// meshes writes: the level, depth, velocity, route category and speed, and with the extras of
// a maxima call the hazards in use. Its zone's datasets open steps for these alone, so that
// no step is left with its head and flags and no values.
inline bool mesh_point_statistic_type(int code, bool extras, int n_hazards) {
  if (code == 1 || code == 2 || code == 3 || code == 21 || code == 51) return true;
  return extras && code >= 41 && code <= 40 + n_hazards;
}

// The working output zone as the dataset writers read it.
struct DatasetZone {
  int zone = 0;
  bool xmdf = false, dat = false, wrb = false;  // the formats selected and due now
  std::span<const int> dat_units;               // [type] 0..100: above 0 when the .dat file is open
  std::span<const std::int32_t> zone0_switch, other_switch, hazard_switch;  // [type]
  std::span<std::int32_t> slots;        // [1..500]: below 1 not wanted, 1 to create, above: handle
  std::span<std::int32_t> record_slots;  // the zone record's copy, for the changes that last
  bool triangles = false, all_cells = false;
  bool mesh_points = false;  // the GUX high- or low-resolution mesh, written by the mesh-point writer
  double cutoff_depth = 0.0;
  double xmdf_interval = 0.0;  // seconds
  std::int32_t parent_group = 0;  // the multi-dataset group of the open file
  std::int32_t compression = -1;
  std::int32_t n_triangles = 0, n_cells = 0;
  std::int32_t n_values = 0;                       // mesh values of a step over every domain
  std::span<const std::int32_t> domain_entries;    // [d - 1]: model-wide flag entries
  std::array<int, 3> time_list_units{};            // above 0 when open
  bool model_flags_on = false;
};

struct DatasetRun {
  bool us_units = false;
  std::vector<std::int32_t> hazard_ids;  // formula id of hazard slot j, [j - 1]
  std::vector<double> thresholds;        // "Time Output Cutoff" values, [k - 1]
  std::int32_t threshold_kind = -1;      // -1 depth, 100 VxD, 100 + id hazard id
  std::vector<std::int32_t> listed_types;  // types with time-of-peak output, [j - 1]
  bool sgs = false;
  std::int32_t sgs_mode = 0;  // "Map Cutoff SGS": 1 MIN .. 5 PERC, 6 the sub-grid depth
  std::array<bool, 101> sgs_exempt{};
  bool bed_fixed = false;
  std::int32_t gauge_count = 0;
  double gauge_level = 0.0;
  std::int32_t gauge_width = 6;
  double start_time = 0.0, end_time = 0.0;  // hours
  double reference_julian_day = 0.0;        // the calendar time of model hour 0; 0: none
  std::string root;  // the XMDF root group: the output file name without folder and extension
  std::int32_t n_domains = 1;
  std::int32_t solver = 1;  // 3 the quadtree
  std::int32_t grid_mask_mode = 0;
  bool debug = false;
  int log_unit = 0;
  bool wll_output = false, direct_1d_mesh = false;
  std::vector<std::string> constituents;  // advection-dispersion names, [c - 1]
};

// The working domain's fields, on the padded grid with the first index fastest.
struct DatasetDomain {
  std::int32_t domain = 1;
  std::int32_t dim_i = 0, dim_j = 0;
  std::int32_t i_first = 0, i_last = 0, j_first = 0, j_last = 0;  // the zone's output window
  std::span<const std::int32_t> codes;
  std::span<const logical4> wet, mask;
  std::span<const double> level, bed;  // their sum is the depth
  std::span<const double> route;       // per corner
  std::span<const double> sgs_cutoff, sgs_depth;
  std::span<std::uint8_t> grid_mask;
  std::size_t at(std::int32_t i, std::int32_t j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(dim_i) + static_cast<std::size_t>(i - 1);
  }
};

// What one call writes: the type, the statistic and, for time outputs, which of them.
struct DatasetCall {
  std::int32_t code = 0;
  double time = 0.0;
  bool restricted = false, extras = false;
  std::int32_t statistic = 0;  // 1 maximums, -1 minimums, other temporal
  bool time_output = false;
  std::int32_t threshold = 0, selector = 1;
  bool listed_peak = false, hazard_peak = false;
  std::int32_t position = 0;
};

// A dataset's folder, name and slot, and the .dat step time.
struct DatasetName {
  std::string folder, name, path;
  int slot = 0;
};
DatasetName dataset_name(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run);
double dat_step_time(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run);

// The hand-over of a step to the 1D water-level-line mesh: activity flags, then values.
struct WllStep {
  bool values = false;  // false: the activity part
  std::int32_t code = 0, dat_unit = -1, dataset = -1, statistic = 0;
  bool time_output = false, scalar = true;
  std::int32_t activity_step = 0, start_index = 1, threshold = 0, selector = 1, hazard_slot = 0;
  std::span<std::uint8_t> model_flags;
  float* minimum = nullptr;
  float* maximum = nullptr;
  std::array<float, 2>* run_pair = nullptr;
  bool unit_conversion = false;
  double unit_factor = 1.0;
  bool direct = false;  // the run's own 1D mesh arrays rather than the selected results
};

// The neighbours the dataset writers reach through pointers that start-up installs; while
// one a run needs is missing, the run ends with ERROR 0090.
struct MeshDatasetServices {
  // The quadtree cells' activity flags of the zone; returns their number. A time output's
  // cut-off k (1-based; 0 for other outputs) shows the cells that reached it.
  std::int32_t (*ortis_output_activity)(std::int32_t code, bool four_per_cell, bool always_active,
                                        double cutoff, std::int32_t time_cutoff,
                                        std::span<std::uint8_t> flags) = nullptr;
  void (*wll_step)(const WllStep& step) = nullptr;
};
MeshDatasetServices& mesh_dataset_services();
KIVRAN_SERVICES(mesh_dataset_services, ortis_output_activity, wll_step)

struct MeshDatasetState {
  std::int32_t activity_start_index = 1;
  std::int64_t domain_offset = 0;
  std::int32_t activity_step = 0;
  std::int32_t xmdf_status = -1;
  std::int32_t value_step = 0;  // the XMDF time-step index of this output time
  int chosen_slot = 0;
  double chosen_time = 0.0;
  std::array<float, kDatasetSlotCount + 1> minimum{}, maximum{};
  std::array<float, 2> run_pair{};   // earliest and latest of types 1 and 9
  std::vector<std::uint8_t> flags;   // the working domain's activity flags
  void reset() { *this = MeshDatasetState{}; }
};
MeshDatasetState& mesh_dataset_state();

// The activity part of one type (or statistic) for the working domain.
void map_output_dataset_step(const DatasetCall& c, DatasetZone& z, const DatasetRun& run, const DatasetDomain& d,
                             std::span<std::uint8_t> model_flags);

// The values: the step of the chosen slot opened on domain 1; each domain's share written
// at `start_index` (its first value's 1-based position in the step); the last domain closes.
struct ValueShare {
  std::span<const float> values;  // n values, or n pairs x, y
  std::int32_t start_index = 1;
  std::span<const float> quadtree_results;  // every result of the type on the quadtree
  double unit_factor = 1.0;                 // the type's output unit factor
  bool unit_conversion = false;
};
void mesh_time_step_open(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, std::int32_t domain);
void mesh_domain_share(const DatasetCall& c, const DatasetZone& z, const DatasetRun& run, std::int32_t domain,
                       const ValueShare& share);
void mesh_last_domain(const DatasetCall& c, DatasetZone& z, const DatasetRun& run, const ValueShare& share);

}  // namespace kivran::map_output
