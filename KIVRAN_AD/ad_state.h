#pragma once
// The advection-dispersion module's own data: the run's settings and files, the constituents
// of the domain being set up, and per domain the geometry, the counts and switches its
// workspace slices were sized with and where those slices lie. One record, reached through
// ad_state(); ad_init_2d_domain makes one domain's entries the current ones.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::ad {

using kivran::logical4;
using kivran::real;

inline constexpr int kMaxDomains = 100;
inline constexpr int kUnitBase = 1000;
inline constexpr const char* kModuleName = "KIVRAN AD";
inline constexpr const char* kBuildText = "KIVRAN AD Module Build 2019-08-QB";
inline constexpr const char* kSupportContact = "support@kivran.example";
inline constexpr int kMaxCellList = 2000000;      // cells of one line segment or region
inline constexpr int kNameLength = 40;            // constituent names
inline constexpr int kNameCells = 10;             // 4-character text cells per name
inline constexpr int kScanNameColumns = 100;      // constituents the scan's name table holds per domain
inline constexpr int kMetQuantities = 5;          // AT, RH, WS, SW, LW
inline constexpr int kLookupSlices = 5;
inline constexpr int kSharedSlices = 16;
inline constexpr int kStepSlices = 8;
inline constexpr int kMassTables = 7;
inline constexpr real kMissingDispersion = real(-99.0);

// One row of the Global Database.
struct Constituent {
  std::string name;
  std::string heat_name;
  real decay_rate = 0, settling_rate = 0;
  real long_disp = 0, trans_disp = 0;
  std::string initial_condition;
  real minimum = 0, maximum = 0;
  std::string min_dispersion;
};

// The control file's switches.
struct Switches {
  bool write_cfl = false;
  bool write_mass = false;
  bool write_iterations = false;
  bool overlapping_sa_error = true;
  bool mass_balance = false;
  int mass_unit_code = 1;
  int calc_frequency = 2;
};

// 1-based element numbers of one domain's slices in the engine's workspace arrays.
struct SliceOffsets {
  // A (reals)
  std::int64_t conc = 0, min_dispersion = 0, long_disp = 0, trans_disp = 0, decay_rate = 0, settling_rate = 0,
               conc_min = 0, conc_max = 0;
  std::int64_t bc_values = 0, bc_times = 0, bc_coeffs = 0, met_values = 0, met_times = 0, met_coeffs = 0,
               step_scratch = 0;
  std::vector<std::int64_t> mass;  // [(c - 1) * 7 + t], t = 0..6
  // IA (integers)
  std::int64_t wet = 0, bc_cell_i = 0, bc_cell_j = 0, work_cell_1 = 0, work_cell_2 = 0, bc_points = 0,
               met_points = 0, bc_interval = 0, met_interval = 0, met_polygon_of_cell = 0, message_counts = 0,
               bc_type = 0, bc_first_slot = 0;
  // D, L, C
  std::int64_t d_reserved = 0;
  std::int64_t prev_wet = 0, bc_spline = 0, met_spline = 0;
  std::int64_t c_reserved_cells = 0, c_reserved_names = 0, name_cells = 0;
};

// What a domain was set up with; the current values below are copies of one of these.
struct DomainTable {
  bool set_up = false;
  bool utopia = true, macho = false, cosmic = false;
  double cell_cos = 0, cell_sin = 0, origin_x = 0, origin_y = 0;
  real wet_dry_depth = 0;
  std::int64_t nx = 0, ny = 0;
  int constituent_count = 0;
  int bc_slot_count = 0, bc_max_points = 0, bc_count = 0;
  int met_max_points = 0, met_polygon_count = 0;
  bool verbose = false;   // message counts sized per cell when off
  Switches switches;      // mass tables sized per cell with mass_balance
  std::string control_file, bc_control_file;
  std::string global_database, bc_database, met_layer;
  bool heat_in_use = false;
  int heat_constituent = 0;
  bool step_started = false;  // the domain's first passing step call has set its start state
  SliceOffsets off;
};

struct AdState {
  // Run-wide
  std::string build_text;
  bool started = false;
  bool first_call = true;
  int log_unit = 0;
  std::string log_base;
  int messages_layer = 0;
  int messages_csv_unit = 0;
  int mass_csv_unit = 0;
  int cfl_csv_unit = 0;
  std::string check_prefix;
  bool write_check = false;
  std::string gis_extension = ".mif";
  std::string bc_event_text, bc_event_name;
  int real_bytes = static_cast<int>(sizeof(real));
  int solution_scheme = 1;
  real mass_divisor = real(1000000.0);
  std::string mass_unit_word = "tonne   ";
  int series_capacity = 1;
  std::int64_t max_cells = 0;
  // The lookup and shared scratch, reserved once after the last AD domain.
  std::int64_t lookup_scratch = 0, shared_scratch = 0;
  std::array<std::string, kMetQuantities> met_codes{};
  std::int32_t s2_values[6] = {0, 0, 0, 0, 0, 0};
  double s2_real = 0;

  // Current values: those of the domain being set up, read or stepped.
  bool verbose = false;
  real sa_min_ambient_depth = real(-99.0);
  Switches switches;
  std::string global_database, bc_database, met_layer;
  int constituent_count = 0;
  std::vector<Constituent> constituents;  // [c - 1]
  bool heat_in_use = false;
  int heat_constituent = 0;
  int met_polygon_count = 0;
  int met_max_points = 0;
  int current_domain = 0;
  DomainTable current;

  std::array<DomainTable, kMaxDomains + 1> domains{};  // [d], 1..100
  // The transport step's run-wide work space: one mean per 1D node of the exchange stage,
  // grown to the largest network seen and kept.
  std::vector<real> node_means;
  bool sa_depth_settled = false;  // the SA ambient depth checked against the wet/dry depth
  void reset();
};
AdState& ad_state();

// A domain number the module can hold; a fatal message otherwise.
int checked_domain(int domain);

// Lines for the console and the module log, and numbered messages through the module's
// messages layer; errors end the run through the module's exit.
void both(std::string_view text);
void both_blank(std::string_view text);  // a blank line, then the text
void log_only(std::string_view text);
void warning(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {}, double x = -99999.0,
             double y = -99999.0);
[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {},
                        double x = -99999.0, double y = -99999.0);
[[noreturn]] void fatal_plain();  // the lines are already written: close and end the run

// The centre of padded cell (i, j) of the current domain.
void cell_centre(int i, int j, double& x, double& y);

// Views of one domain's slices over the engine's workspace arrays.
struct DomainArrays {
  std::int64_t n = 0, nx = 0, ny = 0;
  int c = 0, s = 0, p = 0, b = 0, m1 = 1, pm = 0;
  real* conc = nullptr;
  real* min_dispersion = nullptr;
  real *long_disp = nullptr, *trans_disp = nullptr, *decay_rate = nullptr, *settling_rate = nullptr,
       *conc_min = nullptr, *conc_max = nullptr;
  char* name_cells = nullptr;
  std::int32_t *bc_cell_i = nullptr, *bc_cell_j = nullptr, *bc_points = nullptr, *bc_interval = nullptr,
               *bc_type = nullptr, *bc_first_slot = nullptr;
  logical4* bc_spline = nullptr;
  real *bc_values = nullptr, *bc_times = nullptr, *bc_coeffs = nullptr;
  std::int32_t *met_points = nullptr, *met_interval = nullptr, *met_polygon_of_cell = nullptr;
  logical4* met_spline = nullptr;
  real *met_values = nullptr, *met_times = nullptr, *met_coeffs = nullptr;
  real* lookup = nullptr;  // 5 slices of series_capacity
  std::int32_t* message_counts = nullptr;
  // The transport step's fields: wet flags now and at the previous step, the domain's own
  // and the shared work slices, and the mass tables: 7 per constituent of `mass_n` each, one
  // after the other, table t of constituent c at mass + ((c - 1) * 7 + t) * mass_n.
  std::int32_t* wet = nullptr;
  logical4* prev_wet = nullptr;
  real* step_scratch = nullptr;   // 8 slices of n
  real* shared_scratch = nullptr;  // 16 slices of the largest n
  real* mass = nullptr;
  std::int64_t mass_n = 1;
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
};
DomainArrays domain_arrays(int domain, real* a, std::int32_t* ia, logical4* l, char* c);

}  // namespace kivran::ad
