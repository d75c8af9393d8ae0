/*
 * Resolves a hazard code to a formula id and the id to a row of one table, whose argument kind
 * decides how the formula library is called for a speed and a depth. US-unit inputs become metres
 * before the call, and ratings marked as area rates are converted back after it. A single settings
 * object carries the formula options and the user-defined categories, so those must be filled in
 * before ratings are asked for. Labels come from the same table, while label recognition has its
 * own list of words, and the user routines are reached through thin argument adapters.
 */
#include "output_formats/hazard_dispatch.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <utility>

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "core/numbers.h"
#include "hazard_exports.h"
#include "kivran/module_reset.h"
#include "kivran/real.h"

namespace kivran::output_formats {

using HA = HazardArguments;

// The ids have gaps (13 is followed by 21), so rows are found by search and not by position. A new
// kNone row also needs a case in plain_formula, because call_formula calls the pointer it gets
// back without testing it.
const std::array<HazardCode, 29> kHazardCodeTable = {{
    {0, "Z0", HA::kNone, false, -1},     {1, "Z1", HA::kNone, false, -1},
    {2, "Z2", HA::kNone, false, -1},     {3, "Z3", HA::kNone, false, -1},
    {4, "Z4", HA::kNone, false, -1},     {5, "Z5", HA::kNone, false, -1},
    {6, "Z6", HA::kNone, false, -1},     {7, "Z7", HA::kNone, false, -1},
    {8, "Z8", HA::kNone, false, -1},     {9, "Z9", HA::kNone, false, -1},
    {10, "ZUK0", HA::kUk, true, -1},     {11, "ZUK1", HA::kUk, false, -1},
    {12, "ZUK2", HA::kNone, true, -1},   {13, "ZUK3", HA::kNone, false, -1},
    {21, "ZMW1", HA::kNone, false, -1},  {22, "ZMW2", HA::kNone, false, -1},
    {23, "ZMW3", HA::kNone, false, -1},  {24, "ZAEM1", HA::kNone, false, -1},
    {27, "ZTMR", HA::kExtraInteger, false, -1}, {28, "ZMBRC", HA::kNone, false, -1},
    {29, "ZQRA", HA::kNone, false, -1},  {31, "ZPA", HA::kZpCutoff, false, 0},
    {32, "ZPC", HA::kZpCutoff, false, 1}, {33, "ZPI", HA::kZpCutoff, false, 2},
    {41, "ZUSA1", HA::kNone, false, -1}, {42, "ZGC1", HA::kNone, false, -1},
    {45, "ZPMH", HA::kNone, false, -1},  {51, "ZNZ1", HA::kNone, false, -1},
    {kHazardUserDefinedId, "ZUD1", HA::kNone, false, -1},
}};

namespace {

HazardSettings g_settings;

using Formula = real (*)(const real*, const real*);

// Covers the formulas that take speed and depth alone. Ids with further arguments, and the
// user-defined id, give null here and have to be handled by call_formula beforehand.
Formula plain_formula(std::int32_t id) {
  switch (id) {
    case 0: return HAZARD_Z0;
    case 1: return HAZARD_Z1;
    case 2: return HAZARD_Z2;
    case 3: return HAZARD_Z3;
    case 4: return HAZARD_Z4;
    case 5: return HAZARD_Z5;
    case 6: return HAZARD_Z6;
    case 7: return HAZARD_Z7;
    case 8: return HAZARD_Z8;
    case 9: return HAZARD_Z9;
    case 12: return HAZARD_ZUK2;
    case 13: return HAZARD_ZUK3;
    case 21: return HAZARD_ZMW1;
    case 22: return HAZARD_ZMW2;
    case 23: return HAZARD_ZMW3;
    case 24: return HAZARD_Z24;
    case 28: return HAZARD_ZMBRC;
    case 29: return HAZARD_ZQRA;
    case 41: return HAZARD_Z41;
    case 42: return HAZARD_ZGC1;
    case 45: return HAZARD_ZPMH;
    case 51: return HAZARD_ZNZ1;
    default: return nullptr;
  }
}

// The formula id of a slot of the run's hazard selection; -1 beyond the slots it fills.
std::int32_t slot_id(std::int32_t slot) {
  const control_passes::HazardOutputList& h = control_passes::zone_outputs().hazards;
  // Slots count from 0 but the list's entries from 1. With a count of 2, slot 1 passes and reads
  // code[2], while slot 2 gives -1.
  if (slot + 1 > std::min(h.count, control_passes::kMaxHazardOutputs)) return -1;
  return h.code[static_cast<std::size_t>(slot) + 1];
}

double call_formula(const HazardCode& c, double v, double d, std::int32_t extra) {
  HazardSettings& s = g_settings;
  const real rv = static_cast<real>(v), rd = static_cast<real>(d);
  // The user-defined row is marked kNone too, so it must leave before the switch: plain_formula
  // has no case for it.
  if (c.id == kHazardUserDefinedId) return hazard_zud1(v, d);
  switch (c.arguments) {
    case HA::kUk: {
      // The setting is a double but the formula takes a real by address, so a local copy goes in
      // and is stored back. A factor the formula changes therefore stays in force for later calls.
      real debris = static_cast<real>(s.uk_debris_factor);
      const real r = c.id == 10 ? HAZARD_ZUK0(&rv, &rd, &s.uk_formula, &debris, &s.uk_land_use)
                                : HAZARD_ZUK1(&rv, &rd, &s.uk_formula, &debris, &s.uk_land_use);
      s.uk_debris_factor = static_cast<double>(debris);
      return static_cast<double>(r);
    }
    case HA::kZpCutoff: {
      const real cutoff = static_cast<real>(s.zp_cutoff_depths[static_cast<std::size_t>(c.zp_slot)]);
      const auto f = c.id == 31 ? HAZARD_ZPA : c.id == 32 ? HAZARD_ZPC : HAZARD_ZPI;
      return static_cast<double>(f(&rv, &rd, &cutoff));
    }
    case HA::kExtraInteger:
      return static_cast<double>(HAZARD_ZTMR(&rv, &rd, &extra));
    case HA::kNone:
      break;
  }
  return static_cast<double>(plain_formula(c.id)(&rv, &rd));
}

}  // namespace

HazardSettings& hazard_settings() { return g_settings; }

namespace {
// This reset also clears the user-defined categories, which reset_options keeps.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_settings = HazardSettings{}; });
}  // namespace

// The values are copied from a default-built object, so the defaults stand in the struct alone. An
// option added there needs a line here as well.
void HazardSettings::reset_options() {
  const HazardSettings d;
  uk_formula = d.uk_formula;
  uk_debris_factor = d.uk_debris_factor;
  uk_land_use = d.uk_land_use;
  zp_cutoff_depths = d.zp_cutoff_depths;
}

// The pointer refers to the constant table, so it stays valid and the caller must not free it. An
// id without a row, such as 14 or -1, gives null.
const HazardCode* find_hazard_code(std::int32_t id) {
  for (const HazardCode& c : kHazardCodeTable)
    if (c.id == id) return &c;
  return nullptr;
}

bool hazard_has_formula(std::int32_t id) { return find_hazard_code(id) != nullptr; }

double hazard_dispatch(double velocity, double depth, std::int32_t code, std::int32_t extra) {
  double v = std::fabs(velocity);
  double d = depth;
  // Code 0 means slot 0, so formula id 0 can be reached through a slot but not by negation. Code
  // -31 asks for ZPA directly.
  const std::int32_t id = code >= 0 ? slot_id(code) : -code;
  const HazardCode* c = find_hazard_code(id);
  if (c == nullptr) {
    core::console_line("Should not be here - hazard [" + std::string(core::trim(core::int_to_text(code))) +
                       "] - please contact " + std::string(core::kSupportContact) + " " +
                       std::string(core::trim(core::int_to_text(id))));
    return 0.0;
  }
  const bool us = control_passes::unit_constants().us_customary;
  // Id 0 is evaluated in the run's own units. For other ids a depth of 3 ft goes in as about
  // 0.9144 m.
  if (us && id != 0) {
    v *= kFeetToMetres;
    d *= kFeetToMetres;
  }
  double result = call_formula(*c, v, d, extra);
  if (us && c->rating_in_square_feet) result *= kSquareMetresToSquareFeet;
  return result;
}

// These are containment tests, so their order decides. Among the first groups the last match wins:
// "Z1 Z3" gives 3. A match in the closing list overrides them, otherwise "ZNZ1" would stay at 1
// because it contains "Z1".
std::int32_t hazard_type_from_label(std::string_view text) {
  auto has = [text](std::string_view word) { return core::str_contains_nocase(text, word); };
  std::int32_t result = -1;
  for (int n = 0; n <= 9; ++n)
    if (has("Z" + std::to_string(n))) result = n;
  for (int n = 0; n <= 3; ++n)
    if (has("ZUK" + std::to_string(n))) result = 10 + n;
  for (int n = 1; n <= 3; ++n)
    if (has("ZMW" + std::to_string(n))) result = 20 + n;
  if (has("ZPA")) result = 31;
  if (has("ZPC")) result = 32;
  if (has("ZPI")) result = 33;
  if (has("ZUSA1")) result = 41;
  // Labels that hold "Z" and a digit ("ZNZ1") or no such pair ("ZGC1", "ZUD1") name
  // themselves first.
  static constexpr std::pair<std::string_view, std::int32_t> kWhole[] = {
      {"ZAEM1", 24}, {"ZTMR", 27}, {"ZMBRC", 28}, {"ZQRA", 29},
      {"ZPMH", 45},  {"ZGC1", 42}, {"ZNZ1", 51},  {"ZUD1", kHazardUserDefinedId},
  };
  for (const auto& [word, id] : kWhole)
    if (has(word)) return id;
  return result;
}

std::string hazard_label(std::int32_t id) {
  if (id < 0) {
    core::console_line("Should not be here [hazard_label(hz_type)] - please contact " +
                       std::string(core::kSupportContact) + ".");
    core::radez_exits();
  }
  // Ids without a formula have no label: a list that names one is refused at set-up.
  const HazardCode* c = find_hazard_code(id);
  return c != nullptr ? std::string(c->label) : std::string();
}

namespace {
// The buffer starts as blanks, so whatever the routine leaves unwritten is trimmed away.
std::string library_text(void (*id)(char*, std::size_t)) {
  std::string text(100, ' ');
  id(text.data(), text.size());
  return std::string(core::trim(text));
}

// The domain's name as the routine set takes it: a text of 12, blank padded, without
// allocating in the half step.
using UserDomainName = std::array<char, 12>;
UserDomainName user_domain_name(std::string_view text) {
  UserDomainName name;
  name.fill(' ');
  // A longer name is cut to 12 characters and a shorter one keeps its blanks. There is no
  // terminating null, which is why the callers pass the length as the last argument.
  std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
  return name;
}

}  // namespace

void user_routines_initialisation(UserInitialisationCall& c) {
  UserDomainName name = user_domain_name(c.name);
  // Material comes before soil here, but after it in UDR_CALCS; both are integer pointers, so a
  // swap would compile unnoticed.
  UDR_INITIALISATION(&c.domain, &c.n_domains, &c.nx, &c.ny, &c.i1, &c.j1, &c.i2, &c.j2, &c.dx, &c.dy, name.data(),
                     c.dh, c.dc, c.du, c.dv, c.code, c.material, c.soil, c.h, c.u, c.v, c.ints, c.reals, c.logicals,
                     &c.n_ints, &c.n_reals, &c.n_logicals, name.size());
}

void user_routines_step(UserRoutinesCall& c) {
  UserDomainName name = user_domain_name(c.name);
  UDR_CALCS(&c.domain, &c.n_domains, &c.nx, &c.ny, &c.i1, &c.j1, &c.i2, &c.j2, &c.dx, &c.dy, name.data(), &c.dt, c.dh,
            c.dc, c.du, c.dv, c.soil, c.material, &c.user_value, c.level_start, c.qsrc, c.ints, c.reals, c.logicals,
            &c.n_ints, &c.n_reals, &c.n_logicals, name.size());
}

std::string hazard_routines_id() { return library_text(&HAZARD_ROUTINES_ID); }
std::string user_defined_routines_id() { return library_text(&USER_DEFINED_ROUTINES_ID); }

// Rows are tried in order and the first whose three limits all lie above the values gives the
// category; if none does, the highest category results. Four categories thus need three rows.
// Without a file the count is 0, the loop does not run and the result is 0.
double hazard_zud1(double velocity, double depth) {
  const HazardSettings& s = g_settings;
  if (depth <= 0.0) return 0.0;
  const double speed = std::fabs(velocity);
  const int rows = std::min(s.user_categories - 1, kMaxUserHazardRows);
  for (int i = 1; i <= rows; ++i) {
    const std::size_t k = core::index0(i);
    // The limits are exclusive. With limits 0.3, 2.0 and 0.3, depth 0.25 at speed 1.0 meets the
    // row, but at speed 1.5 the product 0.375 passes on to the next row.
    if (depth < s.user_depth[k] && speed < s.user_speed[k] && depth * speed < s.user_depth_speed[k])
      return static_cast<double>(i);
  }
  return static_cast<double>(s.user_categories);
}

}  // namespace kivran::output_formats
