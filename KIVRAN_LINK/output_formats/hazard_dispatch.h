#pragma once
// The engine's one way into the hazard formulas: the table of formula ids with their labels
// and arguments, the dispatcher every map output calls per cell or point, the label of an
// id and the id a label names. The formulas live in the hazard formula library, except the
// user-defined categories (id 61), which the engine evaluates itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::output_formats {

inline constexpr int kHazardUserDefinedId = 61;
inline constexpr int kMaxUserHazardRows = 10;
inline constexpr double kFeetToMetres = 0.30480061;
// 1 / 0.30480061^2: a rating in m2/s as ft2/s.
inline constexpr double kSquareMetresToSquareFeet = 10.76386735892389;

// What a formula takes after the speed and the depth.
enum class HazardArguments { kNone, kUk, kZpCutoff, kExtraInteger };

struct HazardCode {
  std::int32_t id;
  std::string_view label;
  HazardArguments arguments;
  bool rating_in_square_feet;  // US units: the result is an area rate, converted back
  int zp_slot;                 // 0..2 for the three ZP formulas, -1 otherwise
};

// Every id with a formula, in id order.
extern const std::array<HazardCode, 29> kHazardCodeTable;
const HazardCode* find_hazard_code(std::int32_t id);
bool hazard_has_formula(std::int32_t id);

// The settings the formulas read: the UK options, the cut-off depths of the ZP formulas (in
// metres) and the user-defined categories that a hazard file gives (row i in [i - 1]).
struct HazardSettings {
  std::int32_t uk_formula = 2;      // 1 D*(V+1.5), 2 D*(V+0.5)+DF
  double uk_debris_factor = 1.0;    // the UK formulas may write it back
  std::int32_t uk_land_use = 4;     // 0 not set, 1 pasture, 2 woodland, 3 urban, 4 conservative
  std::array<double, 3> zp_cutoff_depths{0.01, 0.01, 0.01};
  // User-defined categories: the number of categories (rows read plus one, 0 without a
  // file) and each row's depth, speed and depth-times-speed limits.
  std::int32_t user_categories = 0;
  std::array<double, kMaxUserHazardRows> user_depth{}, user_speed{}, user_depth_speed{};
  // The options back to their defaults; the user-defined categories stay.
  void reset_options();
  void reset() { *this = HazardSettings{}; }
};
HazardSettings& hazard_settings();

// The formula's result for a speed and a depth. `code` 0 or above is a slot of the run's
// hazard selection (the map output's hazard entries, slot 0 first), a negative code is
// minus the formula id; `extra` is the caller's integer (the material number of the cell),
// which only ZTMR reads. US-unit runs are converted to metres first. A code without a
// formula writes a console line and gives 0.
double hazard_dispatch(double velocity, double depth, std::int32_t code, std::int32_t extra);

// The formula id a text names (case-insensitive containment), or -1.
std::int32_t hazard_type_from_label(std::string_view text);

// The label of a formula id ("Z0", "ZUK2", "ZAEM1", ...); ends the run for a negative id.
std::string hazard_label(std::int32_t id);

// The user-defined category of a speed and a depth.
double hazard_zud1(double velocity, double depth);

// What the user routine set of the hazard formula library is handed of a domain, every
// argument by reference: the domain, its grid and window, its spacings and name, its beds
// (corners, cells, U and V faces), and its user slices of the integer, real and logical
// workspace with their sizes. The library's own hooks do nothing.
struct UserDomainArguments {
  std::int32_t domain = 1, n_domains = 1, nx = 0, ny = 0, i1 = 1, j1 = 1, i2 = 0, j2 = 0;
  kivran::real dx = 1, dy = 1;
  std::string_view name;
  kivran::real *dh = nullptr, *dc = nullptr, *du = nullptr, *dv = nullptr;
  std::int32_t* ints = nullptr;
  kivran::real* reals = nullptr;
  std::int32_t* logicals = nullptr;
  std::int32_t n_ints = 0, n_reals = 0, n_logicals = 0;
};

// One half step of a domain: besides the domain, its time step, soils and materials, a user
// value, the level at the start of the half step and the sources.
struct UserRoutinesCall : UserDomainArguments {
  kivran::real dt = 1;
  std::int32_t* soil = nullptr;
  std::int32_t* material = nullptr;
  kivran::real user_value = 0;
  kivran::real* level_start = nullptr;
  kivran::real* qsrc = nullptr;
};
void user_routines_step(UserRoutinesCall& c);

// A domain once at set-up, after its 2D data is set up: besides the domain, its cell codes,
// materials and soils, and its water levels and U and V velocities.
struct UserInitialisationCall : UserDomainArguments {
  std::int32_t *code = nullptr, *material = nullptr, *soil = nullptr;
  kivran::real *h = nullptr, *u = nullptr, *v = nullptr;
};
void user_routines_initialisation(UserInitialisationCall& c);

// The routine-set identities of the hazard formula library (trimmed).
std::string hazard_routines_id();
std::string user_defined_routines_id();

}  // namespace kivran::output_formats
