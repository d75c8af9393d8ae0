#pragma once
// What the engine hands to the grid solver: the run's settings, the working domain's grids
// (padded, first index fastest, element (i, j) at (j - 1) * ni + (i - 1)) and its tables.
// The stages gather them from the workspace and the readers' records; the hand-over reads
// them and writes back only where the library's conventions need it (times in seconds for
// the duration of a call, signs of the elevations, plot-output indices, the defaults that
// the model start fills in).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

// The settings the hand-over reads.
struct VelixSettings {
  int n_domains = 1;
  bool test_run = false;
  std::string log_base;      // the run log's path without extension
  char output_drive = ' ';   // ' ' none
  std::string check_base;    // the check files' base path and 8-character name part
  int defaults_version = 202011;
  // Model options.
  int verbose = 0;  // 0 OFF or LOW, 1 ON, 2 HIGH
  bool us_units = false;
  int spatial_scheme = 3, temporal_scheme = 4, display_interval = 1, timestep_repeat = 10;
  int solution_order = 2;
  double control_number_factor = 1.0;
  bool store_maximums = false;
  bool maximum_output_flags[2] = {false, false};  // written: the engine's two copies
  bool gridded_rainfall = false, external_stress = false, mass_balance = false, cumulative_rainfall = false;
  int plot_output_times = 0;  // the plot-output times the run allows
  double plot_output_start = 0.0, plot_output_interval = 0.0;  // hours, seconds
  bool ad_on = false;
  double ad_kl = 0.0, ad_kt = 0.0;
  bool ad_mass_output[2] = {false, false};
  int viscosity_formulation = 2;  // 0 CONSTANT .. 5 WU
  double viscosity_1 = 0.5, viscosity_2 = 0.05, prandtl_1 = 0.8, prandtl_2 = 0.0;
  double nn_k = 0, nn_n = 0, nn_tau0 = 0, nn_mu_low = 0, nn_mu_high = 0, wu_n_limit = 99.0;
  int maximums_track_time = 1;
  bool minimum_dt_output = false;
  int soil_initial_loss = 1;
  bool sgs = false;
  int sgs_approach = 1;
  bool sgs_material = false, sgs_material_check = false;
  int sgs_depth_output = 1;
  bool sgs_velocity_cell_average = false;
  int sgs_infiltration_approach = 0, sgs_negative_rainfall_approach = 0;
  double sgs_min_area_ratio = 0.0;
  bool viscosity_method_b = true;
  int boundary_approach = 2;
  int mannings_depth_approach = 1, infiltration_drying_approach = 1;
  bool spatial_weir_factors = false, groundwater_advection = false;
  int dry_face_inertia_approach = 2;
  double wet_dry_depth = 0.002;
  double cell_size[2] = {1.0, 1.0};
  double start_time = 0.0, end_time = 1.0;  // hours
  double timestep = 1.0;
  bool timestep_is_initial = false;
  double timestep_minimum = -1.0, timestep_maximum = -1.0;  // written back when not given
  double sa_minimum_depth = 0.0, boundary_viscosity_factor = 1.0, water_density = 1000.0;
  double wind_wave_depths[2] = {0.1, 0.2};
  double control_number_factors[3] = {1.0, 1.0, 0.3};
  double max_velocity_cutoff_depth = 0.1;
  double velix_weir_factors[2] = {0.0, 0.0};
  double global_weir_factor = 1.0;
  int soil_negative_rainfall_approach = 1;
  double soil_negative_rainfall_factor = 1.0;
  double gravity = 9.81;
  bool display_water_level = false;
  int display_cell[2] = {0, 0};
  // Hardware.
  bool hardware_gpu = false;
  int cpu_threads = 1;
  std::vector<int> gpu_devices;  // lowered when fewer are usable
  int peer_to_peer = 0;
  std::vector<double> device_split;  // set to the device count when empty
  // Development testing parameters: positions 1..64.
  bool dev_params_on = false;
  std::array<bool, 64> int_param_set{}, real_param_set{};
  std::array<int, 64> int_param{};
  std::array<double, 64> real_param{};
  // Ground.
  bool materials_file = false;
  bool cell_sides_interrogate = true;
  // Boundaries.
  int hq_approach = 1;  // 1 CELL, 2 TOTAL
  bool stepped_rainfall = false, sa_proportion_to_depth = false;
  // Hazard parameters of the tracked maxima.
  double bss_cutoff_depth = 0.0;
  int uk_formula = 1, uk_land_use = 1;
  double uk_debris_factor = 0.0;
  double zp_cutoff_depths[3] = {0, 0, 0};
  int user_hazard_categories = 0;
  std::array<std::array<double, 3>, 10> user_hazard_rows{};
  // The 1D network and its links.
  int n_1d_nodes = 0;
  bool linked_1d = false;
  bool virtual_pipes = false;  // the network's virtual pipe pits run in the library
  int sx_count = 0, sx_storage_approach = 2;
  bool oblique_method_1 = false;   // HX cells weigh their level by the face fractions
  double sgs_percentile = 0.5;     // the PERCENTILE depth output's fraction, 0 < f <= 0.999
};

struct VelixMaterial {
  std::int32_t id = 0;
  double n = 0.03, fraction_impervious = 0.0, ks = 0.0, kappa = 0.0, initial_loss = 0.0, continuing_loss = 0.0;
  std::vector<double> curve_depths, curve_values;  // the values are 1/n; a first depth >= 0 marks a curve
  bool has_curve() const { return !curve_depths.empty() && curve_depths[0] >= 0.0; }
};

struct VelixSoil {
  std::int32_t id = 0;
  int method = 0;  // 0 NONE, 1 ILCL, 2 GA, 3 HO
  double initial_loss = 0, continuing_loss = 0;
  double suction = 0, conductivity = 0, moisture_deficit = 0, max_ponding = 0;
  double horton_initial = 0, horton_final = 0, horton_decay = 0;  // per hour
  double groundwater_conductivity = 0;
};

// One boundary entry: kind 1 HT, 2 HS, 3 HQ, 4 QC, 5 VT, 6 VC, 8 source, 9 VG, 10 SH,
// 11 QT flow line, 12 2D/2D link cell; k the row of its kind's table (QT lines: of the source table); (i, j) its
// cell, for sources (sub-kind, region), for QT lines (0, region of the line's cells).
struct VelixBcEntry {
  int kind = 0, k = 0, i = 0, j = 0;
  int trigger_group = 0;  // SA TRIGGER: the evaluation group made for its trigger
};
// A QT line taken on its own cells: the line's flow (m3/s) shared evenly by its computed cells.
constexpr int kBcQtLine = 11;
// A cell of a 2D/2D link line (refused).
constexpr int kBcLink2d = 12;

// One row of a series table: times (hours) or flows, and values.
struct VelixSeries {
  int n = 0;  // points; 0 or less: no series of its own (SH: negative for depths)
  std::vector<real> x, y;
  real slope = 0;           // HQ: the water-surface slope of the automatic form
  int source_i = 0, source_j = 0;  // SH: where the pit returns its water
};

struct VelixRegion {
  std::vector<int> i, j;  // cells, padded
  int weight_layer = 0;
  real trigger_level = 0;
  int trigger_object = 0;  // plot-output object; 0 or less: none
  int trigger_type = 0;    // 30 Flow, 10 Water Level, 11 Gauge Level
};

// ---- evaluation groups: plot-output objects, their cells, owner records and routes ----

// One entry of a cell location list: kind 1 U face, 2 V face, 5 and 6 the same for depth
// only, 11 level cell, 14 volume cell, -1 none.
struct VelixCellEntry {
  int i = 0, j = 0, kind = -1, structure_row = 0;
  real u_flux = 0, v_flux = 0, u_depth = 0, v_depth = 0;
};
// A plot-output object: for a point its cell (first, second); for a line or region minus
// the number of its cell location in `first`.
struct VelixPoObject {
  int type = 0, first = 0, second = 0, record = 0;
};
// A Structure Flow record: its level objects and its six groups (flow, upstream level,
// downstream level, scaled flow, flux depth, scaled flux depth).
struct VelixStructureRecord {
  int upstream = 0, downstream = 0;
  std::array<int, 6> groups{};
};
struct VelixRoutePoint {
  int kind = 0, i = 0, j = 0;  // 2 cell, 3 U face, 4 V face
  real level = 0;
};
struct VelixRoute {
  int cutoff = 1;  // 1 Depth, 2 VxD, 3 Velocity, 4 Energy
  int group = 0;   // written by the hand-over
  std::vector<VelixRoutePoint> points;
};
// A cell whose water level the engine reads while the run goes (an operating control's
// "H2D" variable), and the group that reports it.
struct VelixLevelCell {
  int i = 0, j = 0;
  int group = 0;  // written by the hand-over
};

// ---- the 1D network's pits and the 2D cells linked to its nodes ----

struct VelixPitCurve {
  std::vector<real> depths, flows;  // the curve's points
  real coefficient = 0;             // 0: the last discharge holds beyond the last depth
};
// Channel type 25 Q(VPI), 26 Q(VPO); `node` the upstream end, where the pit is.
struct VelixChannel {
  int type = 0;
  bool virtual_pipe = false;
  int node = 0, node2 = 0, curve = 0, record = 0;
};
// Connection kind 1 inlet with a curve, 2 outlet, 3 no exchange.
struct VelixVpRecord {
  int network = 0, kind = 0;
  real outlet_factor = 0, ordering_level = 0, flow_multiplier = 0;
};
struct VelixSxCell {
  int node = 0, i = 0, j = 0;
};
struct VelixHxCell {
  int node = 0, i = 0, j = 0, kind = 0, node2 = 0;
};

// ---- the advection-dispersion module's boundaries: kind 1 HT, 2 QT, 4 HQ, 5 SA ----

struct VelixAdBoundary {
  int kind = 0, row = 0;
};

struct VelixLayeredFc {
  int row = 0, column = 0, type = 0;
  real levels[3] = {0, 0, 0}, blockage[3] = {0, 0, 0}, losses[3] = {0, 0, 0};
};

struct VelixVariableZ {
  int kind = 0;
  int ints5[5] = {0, 0, 0, 0, 0};  // point column, trigger kind or first trigger column, second, -, repeat
  int ints3[3] = {0, 0, 0};        // point row, first trigger row, second trigger row
  real trigger = 0, duration = 0, recovery_delay = 0, recovery_duration = 0;  // hours
  real base = 0, change = 0;
  int shape = 0;
};

struct VelixDomain {
  int ni = 0, nj = 0;                // padded extents
  int i1 = 1, i2 = 0, j1 = 1, j2 = 0;  // active window
  double dx = 1.0, dy = 1.0, angle = 0.0;
  // Grids of ni * nj.
  std::span<real> zc, zu, zv, zh, h, d, u, v;
  std::span<const std::int32_t> code;
  std::span<std::int32_t> material_cell, material_u, material_v;
  std::span<real> face_resistance_u, face_resistance_v;  // n = 1 / sqrt(value)
  // Work grids for the faces' Manning's n; the U faces' may be the start depths' grid `d`,
  // which the elevations are sent from before the roughness is.
  std::span<real> face_work_u, face_work_v;
  bool srf_present = false, cwf_present = false, flc_present = false;
  std::span<real> srf, cwf_u, cwf_v, flc_u, flc_v;
  bool soils = false;
  std::span<real> soil_capacity;
  std::span<std::int32_t> soil_id;
  bool stream = false;
  std::span<std::int32_t> stream_order;
  // Plot output, 1-based, changed for the call only; for each entry the cells (i, j) of a
  // line whose mean level or depth it reports (empty for the others).
  std::vector<int> po_i, po_j, po_kind;
  std::vector<std::vector<std::pair<int, int>>> po_line_cells;
  // For each entry the faces of a line whose flow or flow area it reports: the face's
  // plot-output kind (31 U face, 32 V face flow; 33, 34 their flow over velocity), its cell
  // and its row's factor in the total (empty for the others).
  struct LineFaceRow {
    int kind = 31, i = 0, j = 0;
    real factor = 0;
  };
  std::vector<std::vector<LineFaceRow>> po_line_faces;
  // Tables.
  std::vector<VelixMaterial> materials;
  std::vector<VelixSoil> soil_table;
  std::vector<VelixBcEntry> entries;
  // Sources and SH discharges come as the boundary reader keeps them, per unit plan area of
  // a cell (an inflow of 1 m3/s on 100 m2 cells is 0.01): the library's source rates are
  // depths per second, so they go across unchanged (SH curves back to flows).
  std::vector<VelixSeries> ht, hq, sources, sh;
  std::vector<VelixRegion> regions;                  // 1-based by region number: regions[r - 1]
  std::vector<std::vector<real>> rf_weights;         // one ni * nj grid per weight layer
  std::vector<double> time_cutoffs;
  int time_cutoff_kind = -1;
  std::vector<int> scalar_maxima, vector_maxima;
  std::vector<VelixLayeredFc> layered_fc;
  std::vector<VelixVariableZ> variable_z;
  // Global wind: kind 1 series handed over; times in hours.
  bool wind = false;
  int wind_kind = 0;
  std::vector<double> wind_t, wind_x, wind_y;
  // The pit curves handed over so far (the virtual pipes number on from here).
  int pit_curves = 0;
  // Evaluation groups: the objects, their cell lists, the records that keep the group
  // numbers, the structures' profile tables (three per structure row) and the routes.
  std::vector<VelixPoObject> po_objects;
  std::vector<std::vector<VelixCellEntry>> cell_locations;  // location n at [n - 1]
  std::vector<int> rl_groups;                               // RL records, by record index
  std::vector<VelixStructureRecord> structures;             // by record index
  std::vector<std::array<real, 3>> profile_a, profile_b;    // by structure row
  std::vector<VelixRoute> routes;
  std::vector<VelixLevelCell> level_cells;  // after the routes, one group each
  int n_groups = 0;  // written: the groups the coupling step pulls
  // The 1D network's pit curves, channels and virtual pipe records; per 1D node the inlet
  // grade; the SX and HX cells and the HX face fractions (ni * nj each).
  std::vector<VelixPitCurve> pit_curve_table;
  std::vector<VelixChannel> channels;
  std::vector<VelixVpRecord> vp_records;
  std::vector<real> inlet_grade;  // node n at [n - 1]
  std::vector<VelixSxCell> sx;
  std::vector<VelixHxCell> hx;
  std::span<real> face_fraction_x, face_fraction_y;
  std::vector<int> non_vp_sx;  // written: the SX cells no virtual pipe took, ascending
  // Sub-grid tables (ni * nj each): cells 1-4, U and V faces 1-11, the cells' exact, mean
  // and median elevations.
  std::array<std::span<real>, 4> sgs_cell{};
  std::array<std::span<real>, 11> sgs_u{}, sgs_v{};
  std::span<real> sgs_exact, sgs_mean, sgs_median;
  // Weir factor grids of the faces; the tracer's boundaries (times in hours) and start field.
  std::span<real> wrf_u, wrf_v;
  std::vector<VelixAdBoundary> ad_boundaries;
  std::vector<VelixSeries> ad_rows;  // row r at [r - 1]
  std::span<real> ad_start;
};

struct VelixModel {
  VelixSettings settings;
  VelixDomain domain;
  // What the model start leaves for the run driver and the summaries.
  real carried_timestep = 0;  // element 15 of the real workspace
  double summary_timestep = 0;
  int summary_nan_warnings = 0;
  double restart_load_value = 0;
  int stats_display_cell[2] = {0, 0};
};

}  // namespace kivran::grid_solver_coupling
