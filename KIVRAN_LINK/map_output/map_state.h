#pragma once
// What the map output reads and keeps: the run's settings, each output zone's request and
// due flags, the working domain's fields as views, and the per-domain statistics that the
// map output accumulates itself (corner levels, cell velocities, maxima, minima, times of
// first exceedance and durations, hazard and derived maxima).
//
// Grids are padded, first index i fastest, 1-based: element (i, j) is at
// (i - 1) + (j - 1) * nx. Corner (i, j) is the corner shared by cells (i, j), (i + 1, j),
// (i, j + 1) and (i + 1, j + 1), stored at the index of cell (i, j).

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/large_pages.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "map_output/mesh_geometry.h"
#include "map_output/nc_raster_file.h"

namespace kivran::map_output {

using kivran::real;

inline constexpr int kMapTypes = 100;
inline constexpr int kAdConstituents = 20;  // the concentration types 61-80 and mass types 81-100
inline constexpr int kMapSlots = 16;  // [0] general request, [1..15] the formats
inline constexpr double kNever = -9e29;
inline constexpr double kNeverTest = -9e28;
inline constexpr double kConstituentNone = -9e29;  // a constituent's maximum before any wet step

// The format slots, as the output zones number them.
enum MapSlot : int {
  kMapDat = 1, kMapXmdf, kMapKmo, kMapT3, kMapWrb, kMapWrr, kMapAsc, kMapFlt,
  kMapGis, kMapKgo, kMapWrc, kMapNc, kMapCc, kMapHrasc, kMapHrflt,
};

// A vector type: 3 V, 4 q, 16 Wind, 56 tau.
constexpr bool is_vector_type(int t) { return t == 3 || t == 4 || t == 16 || t == 56; }
constexpr bool is_hazard_type(int t) { return t >= 41 && t <= 50; }
// The concentration (61-80) or mass (81-100) of one of the run's n constituents.
constexpr bool is_constituent_type(int t, int n) {
  return (t > 60 && t <= 60 + std::min(n, 20)) || (t > 80 && t <= 80 + std::min(n, 20));
}

// Run settings the map output reads, filled at start-up from the control files.
struct MapRunSettings {
  int solver_select = 1;      // 1 classic, 2 grid solver, 3 quadtree solver
  bool grid_solver = false;   // the 2D domains run on the grid solver library
  bool gpu_solver = false;    // the fast engine
  bool us_units = false;
  double g = 9.81;
  int output_units_mode = 0;  // 1 metric model to US output, 2 the reverse
  bool debug = false;
  int log_unit = 0;
  bool xmdf_check_file_status = false;  // XMDF CHECK FILE STATUS == ON
  double start_time = 0.0, end_time = 0.0;  // hours
  double reference_julian_day = 0.0;        // the calendar time of model hour 0; 0: none
  double earliest_output_start = 0.0;       // hours
  double largest_step_s = 1.0;
  int n_domains = 1;
  bool wll_1d = false, wll_layer = false;  // water-level lines of the 1D control file, of a layer
  // Wet tests.
  double map_cutoff_depth = 0.0;
  bool sgs = false;
  int map_cutoff_sgs_mode = 2;
  std::array<int, kMapTypes + 1> sgs_map_extent{};  // 1 FULL, 2 TRIM (default 2, type 1 FULL)
  // Values.
  bool manning_n = true;       // bed resistance given as Manning n (else M or Chezy)
  int viscosity_formulation = 1;
  bool viscosity_method_b = true;
  double viscosity_c1 = 0.0, viscosity_c2 = 0.0;
  double density = 1025.0;
  double bss_cutoff_depth = 0.1;
  double manning_k2 = 1.0;     // 1 metric, 2.207951073083014 US
  bool rainfall_output = false;
  int ud_arrays = 0;           // second value of UD NUMBER OF ARRAYS
  bool zero_negative_depths = false;
  bool vector_dry_zpt = false;  // MAP OUTPUT VECTOR DRY ZPT == ON
  bool map_cutoff_vector = true;
  int sgs_depth_output = 0;     // 6 CELL AVERAGE
  bool sgs_velocity_cell_average = false;
  int grid_interpolation = 1;   // 2 CC EXCLUDE H, 3 CC ALL
  bool velix_interpolation = true;  // false: "Pre 2020-10-AB"
  // Corners and statistics.
  int corner_method = 3;        // 1 A, 2 B, 3 C
  bool remove_negative_depths = true;
  double velocity_cutoff_depth = 0.1;
  bool maximums_approach_b = false;
  double maximums_tolerance = 0.0;
  bool maxima = false, minima = false;  // some zone tracks them
  double maximums_start_track_time = 0.0;
  bool time_outputs = false;
  int cutoff_kind = -1;  // -1 depth, 100 V x d, 100 + id a hazard
  std::vector<double> cutoffs;
  int tmax_mode = 1;     // 2: times of the derived and hazard maxima stored
  bool track_time = false;
  bool n2_output = false;
  bool route_categories = false;
  int hr_interpolation = 0;
  bool hr_thin_adjust = false;
  // Grid files.
  bool maxima_only_for_grid = false;
  int nc_time_units = 1;  // 1 hours, 2 minutes, 3 days
  bool gauge_levels = false;
  double gauge_level = 0.0;
  int gauge_width = 6;
  // Modules.
  bool morphology = false;
  bool static_bed = true;  // nothing changes the bed during the run
  bool tau_output = false, gridded_stress = false;
  bool auto_terminate = false;
  double auto_terminate_start = kNever;
  // Types whose derived maxima are kept: plane index of 9, 23 and 24 (0 none). On the grid
  // solver the level's maximum takes a plane too, ahead of them.
  std::array<int, kMapTypes + 1> derived_plane{};
  int derived_planes = 0;
  // The quantities whose times of maximum are written (E, BSS and SP, those kept, in that
  // order): a time-of-maximum pass counts its index in this list.
  std::vector<int> listed_tmax_types() const {
    std::vector<int> out;
    for (int t : {9, 23, 24})
      if (derived_plane[static_cast<std::size_t>(t)] > 0) out.push_back(t);
    return out;
  }
  // The derived plane of the `position`-th listed quantity (1-based), 0 for none.
  int listed_tmax_plane(int position) const {
    const std::vector<int> l = listed_tmax_types();
    return position >= 1 && static_cast<std::size_t>(position) <= l.size()
               ? derived_plane[static_cast<std::size_t>(l[static_cast<std::size_t>(position - 1)])]
               : 0;
  }
  std::vector<std::int32_t> material_ids;  // by material index, index 1 first
  std::vector<double> soil_porosity;       // available pore fraction by soil, soil 1 first
  // The labels of the constituents' concentration and mass grid files, given at the
  // module's set-up (none without the module: the codes' own labels then).
  std::vector<std::string> ad_names, ad_mass_names;  // [c - 1]
  // The constituents' own names, as the first domain's module lists them: the mesh
  // datasets are named after them.
  std::vector<std::string> constituent_names;  // [c - 1]
  int constituents = 0;
};
MapRunSettings& map_run_settings();

// One output zone as the map output sees it.
struct MapZone {
  std::array<bool, kMapSlots> selected{};  // [slot] the zone writes the format
  std::array<bool, kMapSlots> due{};       // [slot] set by the callers
  std::array<std::array<std::int32_t, kMapTypes + 1>, kMapSlots> request{};  // [slot][type] > 0 wanted
  std::array<std::int32_t, kMapTypes + 1> general{};   // the zone's request entry of each type (-1 none)
  std::array<std::int32_t, kMapTypes + 1> dat_unit{};  // -1 none
  std::array<std::int32_t, kMapTypes + 1> xmdf_slot{}; // -1 none
  std::array<std::int32_t, kMapTypes + 1> t3{};        // -1 none
  std::array<std::array<std::int32_t, 2>, 11> waterride_hazard{};  // [slot 1..10]
  int gux_resolution = 0;  // 1 high res, 2 low res, 3 the triangle mesh (MEDIUM RES)
  bool maxima = true, minima = false;
  std::string prefix;      // output folder and run name of the zone
  double interval_s = 0.0;
  bool grid_outputs = false;
  std::string xmdf_file;
  std::int32_t xmdf_file_id = 0;
  std::int32_t xmdf_group = 0;  // the datasets group of the open file
  NcRasterFile nc, cc;
  std::int32_t output_count = 0;
  bool wll_output = false;
  // The water level lines behind the zone's 2D points and cells in its mesh datasets.
  std::int32_t wll_vertices = 0, wll_elements = 0;
  // Per domain [d - 1]: the zone's points of the domain and, for a zone above 0, the domain
  // point number of each zone point.
  std::vector<std::int32_t> domain_points, domain_corners;
  std::vector<std::vector<std::int32_t>> point_index;
  // Per domain [d - 1], for a zone above 0 on the high-res or corners-only mesh: its own
  // points (cell i, j and kind) in the order of its mesh's nodes.
  struct PointList {
    std::vector<std::int32_t> i, j, kind;
  };
  std::vector<PointList> own_points;
  std::int32_t total_points() const;

  bool high_or_low_res() const { return gux_resolution == 1 || gux_resolution == 2; }
  // Nothing requested: every entry -1.
  MapZone() {
    general.fill(-1);
    dat_unit.fill(-1);
    xmdf_slot.fill(-1);
    t3.fill(-1);
  }
};

struct MapZones {
  std::vector<MapZone> zones;  // [0..Z]
  int current = 0;
  bool whole_model = true;     // zone 0 writes map output
  void reset() { *this = MapZones{}; }
};
MapZones& map_zones();

// The zone made current (select_output_zone) and its working flags: the format is selected
// and due now; zone 0 without whole-model map output has none.
void select_output_zone(int z);
MapZone& current_zone();
bool zone_format(int slot);  // of the current zone
bool zone_has_mesh_or_grid();  // "DAT" or "XMDF" due, or grid outputs

// The working domain's fields. Spans left empty are read as zero where a value is needed.
struct MapDomainInput {
  int domain = 1, n_domains = 1;
  int nx = 0, ny = 0;
  int i_first = 1, i_last = 0, j_first = 1, j_last = 0;          // computational window
  int out_i_first = 1, out_i_last = 0, out_j_first = 1, out_j_last = 0;  // output window
  double dx = 1.0, dy = 1.0, dt = 1.0;  // cell sizes (along j and i) and the step, seconds
  double orientation = 0.0;             // radians
  double wet_dry_depth = 0.0;
  std::span<const std::int32_t> code, material, soil;
  std::span<const logical4> wet;
  std::span<const std::int8_t> u_flag, v_flag;  // a byte a face
  std::span<const std::int8_t> flow_flag;  // a byte a cell: a set cell's u- and v-faces count as flowing
  bool face_depth_off = false;          // the faces take neither depth cap nor width factor
  std::span<const real> zc, zh, zu, zv;  // depths below datum: centres, corners, faces
  std::span<const real> h, u, v;         // level and face velocities
  // What the minima are held against (map_preprocess): the levels the run started from, kept
  // unchanged to its end, and whether the corners' ground (zh) stays as it started. Empty and
  // false: the minima are held against their start value alone.
  std::span<const real> start_h;
  bool fixed_corner_beds = false;
  // Corner levels and the speed and direction planes (corners, then centres): the map
  // output's own, or the maxima in a final call.
  std::span<const real> corner_h, speed, direction;
  std::span<const real> u_factor, v_factor;  // face factors of the velocity weights
  std::span<const real> u_cap, v_cap;        // face depth caps
  std::span<const real> u_loss, v_loss;      // face form losses
  std::span<const real> u_code, v_code;      // face flow codes (below -1.4 a weir, above 1 upstream control)
  std::span<const real> fru, frv;        // squared face resistances
  std::span<const real> cell_resistance;
  std::span<const real> bss;             // the grid solver's bed shear stress of the cells
  std::span<const real> nuc, nuu, nuv;
  std::span<const real> rain;            // 2 planes: rate, cumulative
  std::span<real> mb;                    // 2 planes: MB1, MB2
  std::span<const real> source, source_pair;
  std::span<const real> wind_speed, wind_direction, wind_x, wind_y, pressure;
  std::span<const real> flow_regime;     // 2 planes
  std::span<const real> infiltration;    // 3 planes
  std::span<const real> min_dt, cml, tau_x, tau_y;
  std::span<const real> ud;              // 10 planes
  std::span<const real> concentration;   // 20 planes
  std::span<const real> mass;            // the constituent of the type
  std::vector<std::span<const real>> masses;  // [c - 1]: constituent c's, when the run holds them
  NodeColumn points_i, points_j, points_kind;  // the output points
  std::span<const real> sgs_cutoff;      // per-cell sub-grid map cut-off depth
  std::span<const double> sgs_depth_cell, sgs_depth_corner;
  bool infiltration_on = false;
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
  std::size_t cells() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
  // The mass grid of map type 81 to 100: its constituent's own, else `mass`.
  std::span<const real> mass_of(int type) const {
    const std::size_t c = static_cast<std::size_t>(std::max(type - 81, 0));
    return type >= 81 && c < masses.size() ? masses[c] : mass;
  }
};

// A face of a thin breakline record: family 1 the faces between (i, j) and (i, j + 1),
// family 2 those between (i, j) and (i + 1, j).
struct ThinFace {
  int family = 1, i = 0, j = 0;
};
struct ThinBreaklineRecord {
  int i = 0, j = 0;    // the corner
  double active = 0.0;  // above 0: in use
  std::vector<ThinFace> faces;
};

// A grid of minima held as the bits by which each value differs from its reference, so that a
// cell still at its reference keeps its page unwritten. The reference is the grid's start
// value (zero, or the sentinel `hold_start` sets) until the statistics open the grid over a
// window of cells: inside it, from then on, a grid the run keeps unchanged to its end (the
// levels it started from, or the ground of the corners, negated), outside it the start value.
// The call that opens the grid lowers every cell of the window once (`lower`) before
// `end_opening`: each cell goes from the start value to its reference as its value is written.
class MinimumGrid {
 public:
  using Bits = std::conditional_t<sizeof(real) == 4, std::uint32_t, std::uint64_t>;
  struct Window {
    int nx = 0, i1 = 1, i2 = 0, j1 = 1, j2 = 0;
    bool holds(std::size_t k) const {
      const int i = static_cast<int>(k % static_cast<std::size_t>(nx)) + 1;
      const int j = static_cast<int>(k / static_cast<std::size_t>(nx)) + 1;
      return i >= i1 && i <= i2 && j >= j1 && j <= j2;
    }
  };
  // n cells at zero (keeping nothing).
  void size(std::size_t n);
  // Every cell at `start`, before any is written.
  void hold_start(real start) { start_ = start; }
  std::size_t size() const { return bits_.size(); }
  bool opened() const { return open_ || opening_; }
  // The opening call's reference: `reference` (negated when `negate`) over `w`.
  void begin_opening(std::span<const real> reference, bool negate, const Window& w);
  void end_opening() {
    opening_ = false;
    open_ = true;
  }
  real operator[](std::size_t k) const {
    if (plain_) return plain_values()[k];
    return std::bit_cast<real>(bits_[k] ^ reference_bits(k, open_));
  }
  // The cell's minimum lowered to v where v is below it (the comparison in double); true if it
  // was.
  bool lower(std::size_t k, double v);
  // The values themselves, in place, once no statistic lowers them any more (the end of a
  // run's minima).
  std::span<const real> values();

 private:
  // The plane as the values take it once they stand in place of their bits.
  real* plain_values() const { return reinterpret_cast<real*>(const_cast<Bits*>(bits_.data())); }
  Bits reference_bits(std::size_t k, bool opened) const {
    if (!opened || reference_.empty() || !window_.holds(k)) return std::bit_cast<Bits>(start_);
    return std::bit_cast<Bits>(negate_ ? static_cast<real>(-reference_[k]) : reference_[k]);
  }
  core::ZeroedArray<Bits> bits_;
  std::span<const real> reference_;
  Window window_;
  real start_ = real(0);
  bool negate_ = false, open_ = false, opening_ = false, plain_ = false;
};

// The per-domain corner values and statistics of the map output. Its grids are zeros until
// written, so the statistics a run does not keep (minima, time outputs, hazards it does not
// map) take no memory.
using StoreGrid = core::ZeroedArray<real>;
using StoreFlags = core::ZeroedArray<logical4>;
struct MapDomainStore {
  int nx = 0, ny = 0;
  StoreGrid corner_h;           // corner level
  // 2 planes: corners, centres; the minima pass at the end of a run leaves there the cells'
  // speed and direction at their minimum, on both planes.
  StoreGrid speed, direction;
  StoreGrid flow_weighted;      // 2 planes
  // Maxima: [0] corners, [1] cells. The speeds and directions keep their two planes side by
  // side (corners, then cells), as the end of a run hands them to the writers, and
  // max_v[p] and max_dir[p] view plane p. Their times of peak sit in the time outputs' last
  // slot (time_value(i, j, n_cutoffs + 1, v, p)); the corners' maximum level is the classic
  // scheme's only (the libraries' writers take their corners from the cells).
  std::array<StoreGrid, 2> max_h;
  StoreGrid max_v_planes, max_dir_planes;
  std::array<std::span<real>, 2> max_v, max_dir;
  StoreFlags peak, ever_wet;
  // The grid solver's fastest corner speed written at an output time where the corner stood
  // above the velocity cut-off depth, with its direction: its library's corner maxima are
  // interpolated apart from the output times' corners, and may fall below them.
  StoreGrid sampled_corner_v, sampled_corner_dir;
  // Minima of the cells, and the lowest level of each corner for the mesh formats.
  MinimumGrid min_h, min_corner_h;
  StoreGrid min_v, min_dir;
  StoreFlags min_wet;
  // Time outputs: (cell, k = 1..n + 1, v = 1..2, p = 1..2).
  int n_cutoffs = 0;
  core::ZeroedArray<double> time_output;
  // Hazard maxima per slot: value and time, [p][slot - 1].
  std::array<std::vector<StoreGrid>, 2> hazard_max, hazard_time;
  // Derived maxima per plane: value and time, [p][plane - 1].
  std::array<std::vector<StoreGrid>, 2> derived_max, derived_time;
  StoreGrid route_category;
  // The constituents' extremes over the steps each cell was wet: concentrations of
  // constituents 1 to 20, then their masses, one plane of cells each (empty until the first
  // step that tracks them). A cell never wet holds the sentinel of its kind.
  std::vector<real> ad_max, ad_min;
  std::vector<ThinBreaklineRecord> thin_breaklines;
  double last_time = kNever;  // the time of the last statistics update (hours)

  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
  std::size_t cells() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
  double& time_value(int i, int j, int k, int v, int p) {
    const std::size_t n = cells();
    const std::size_t kk = static_cast<std::size_t>(k - 1), vv = static_cast<std::size_t>(v - 1),
                      pp = static_cast<std::size_t>(p - 1);
    return time_output[at(i, j) + n * (kk + static_cast<std::size_t>(n_cutoffs + 1) * (vv + 2 * pp))];
  }
  // Sizes every store for the grid (keeping nothing).
  void size(int nx_, int ny_, int n_cutoffs_, int n_hazards, int n_derived);
};

// The run-wide map-output state: the first-call flag, the unit factors, the running range
// of corner levels, the counters of the maximum check and each domain's store.
struct MapOutputRun {
  bool first_call = true;
  std::array<float, kMapTypes + 1> unit_factors{};  // [type]
  double max_level = -99999.0, min_level = 99999.0;
  std::int32_t exceedances = 0, within_tolerance = 0;
  double last_exceedance_time = 0.0;
  std::vector<MapDomainStore> stores;  // [d - 1]
  // The writer's running indices over the domains.
  std::int32_t activity_start_index = 1, point_offset = 0;
  // The whole-model point buffer: pairs of 4-byte reals.
  std::vector<float> model_points;
  // Per point of the buffer, 1 where the point is dry in the state being written (the
  // statistic's in a statistics pass), and the call that state is of, per domain.
  std::vector<std::uint8_t> model_point_dry;
  struct DryState {
    double time = 0.0;
    bool final_output = false, maxima = false;
    bool operator==(const DryState&) const = default;
  };
  std::vector<DryState> dry_state;  // [d - 1]
  void reset() { *this = MapOutputRun{}; }
};
MapOutputRun& map_output_run();
MapDomainStore& domain_store(int domain);
// The run's settings, zones and stores back to their state at load (the writers stay
// installed): a second run in one process starts as the first did.
void forget_map_output_run();

}  // namespace kivran::map_output
