/*
 * Decides which settings an operating control has in force, by refreshing its variables from the
 * model and walking its blocks of conditions. The caller first fills the shared inputs, then an
 * evaluation refreshes the variables, copies them, runs the blocks on a working copy and writes
 * that copy back. The copy made before the blocks ran becomes the change snapshot when settings
 * were applied, and later conditions can compare against it. The 2D side is separate: one function
 * finds the cell of a variable while another hands the current levels to the model through
 * installed services.
 */
#include "network_hydraulics/oc_evaluation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/console.h"
#include "geometry_control/kgc_state.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"

namespace kivran::network_hydraulics {


namespace {

OcInputs g_inputs;

// Working copies of one evaluation, kept between evaluations so their texts keep their
// storage: an evaluation then allocates nothing. Module data: none (every evaluation
// overwrites them before reading).
struct Scratch {
  nr::OcVariableList refreshed, work;
  OcSettings saved;
};
Scratch& scratch() {
  // One instance serves every control. The evaluation uses only `refreshed` and the block run only
  // `work` and `saved`, so the inner call does not overwrite what its caller still needs.
  static Scratch s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_inputs = OcInputs{}; });

[[noreturn]] void should_not_be_here(std::string_view where) {
  core::post_message(1, "Should not be here [" + std::string(where) + "].  Please contact " +
                            std::string(core::kSupportContact));
  core::gis_exits();
}

// An index outside the span gives back the value passed in, so a variable with no matching node or
// channel keeps its last value.
double element(std::span<const real> values, std::int32_t k, double unchanged) {
  if (k < 1 || static_cast<std::size_t>(k) > values.size()) return unchanged;
  return static_cast<double>(core::at1(values, k));
}

OperatingControl* definition(std::int32_t j) {
  nr::OperatingControls& t = nr::operating_controls();
  return j >= 1 && j <= t.count() ? &t.at(j) : nullptr;
}

// The value a live variable takes from its source at this evaluation.
void refresh(OcVariable& v, OperatingControl& self, const OcModel& model) {
  const OcInputs& in = g_inputs;
  const double t = in.time_hours;
  const auto depth = [&](double level) { return std::max(level - in.bed_level, 0.0); };
  switch (v.source) {
    case 0: return;
    case 1: v.value = in.h1; return;
    case 2: v.value = in.h2; return;
    case 3: v.value = in.hu; return;
    case 4: v.value = in.hd; return;
    case 5: v.value = in.dh12; return;
    case 6: v.value = in.dhud; return;
    case 101: v.value = depth(in.h1); return;
    case 102: v.value = depth(in.h2); return;
    case 103: v.value = depth(in.hu); return;
    case 104: v.value = depth(in.hd); return;
    case 11: v.value = element(model.node_levels, v.target_index, v.value); return;
    case 12: v.value = element(model.channel_flows, v.target_index, v.value); return;
    case 30:
      v.value = t;
      v.source = 0;  // a time stamp keeps the time of its first refresh
      return;
    case 31: v.value = t; return;
    case 32: v.value = std::fmod(t, 24.0); return;
    // Days count from 1: at t = 50 hours, 50 / 24 = 2.08 truncates to 2 and gives day 3. The week
    // wraps after 7 days, and the next case wraps after 365.
    case 33: v.value = std::trunc(std::fmod(t / 24.0, 7.0)) + 1.0; return;
    case 34: v.value = std::trunc(std::fmod(t / 24.0, 365.0)) + 1.0; return;
    case 41: case 42: case 43: {
      // An index below 1 means the time since this control's own last change; an index past the
      // table leaves the value as it was.
      const OperatingControl* other = v.target_index >= 1 ? definition(v.target_index) : &self;
      if (other == nullptr) return;
      const double hours = t - other->last_change_time;
      v.value = v.source == 41 ? hours : v.source == 42 ? hours * 60.0 : hours * 3600.0;
      return;
    }
    case 51: case 61: case 62:
      if (OperatingControl* other = definition(v.target_index)) v.value = *other->actual_value_of_source(v.source);
      return;
    case 71:
      if (const OperatingControl* other = definition(v.target_index)) v.value = static_cast<double>(other->last_status);
      return;
    case -1: case -2:
      should_not_be_here("OCI_NONE1");
    default:
      return;
  }
}

// A condition's comparison of its two sides: 0 equal, 1 less, 2 not more, 3 more, 4 not
// less, 6 `differ` (not equal, as the sides' kind takes it); any other never holds.
template <class T>
bool compare_sides(T l, T r, std::int32_t comparison, bool differ) {
  switch (comparison) {
    case 0: return l == r;
    case 1: return l < r;
    case 2: return l <= r;
    case 3: return l > r;
    case 4: return l >= r;
    case 6: return differ;
    default: return false;
  }
}

// Both operands are rounded before the arithmetic, not after it: 2.4 + 2.4 becomes 2 + 2 = 4,
// where rounding the sum would give 5. Division drops the remainder, so 7 / 2 is 3. A zero divisor
// on either side makes the condition false whatever the comparison.
bool whole_number_condition(double a, std::int32_t form, double value, double b, std::int32_t right_form,
                            double right_value, std::int32_t comparison) {
  const auto side = [](double x, std::int32_t f, double v, std::int32_t& out) {
    const std::int32_t r = oc_round(v);
    const std::int32_t xr = oc_round(x);
    switch (f) {
      case 0: out = r; return true;
      case 1: out = xr + r; return true;
      case 2: out = xr - r; return true;
      case 3: out = xr * r; return true;
      case 4:
        if (r == 0) return false;  // refused when read; never divides by zero
        out = xr / r;
        return true;
      default: out = xr; return true;
    }
  };
  std::int32_t l = 0, r = 0;
  if (!side(a, form, value, l) || !side(b, right_form, right_value, r)) return false;
  return compare_sides(l, r, comparison, l != r);
}

bool real_condition(double a, std::int32_t form, double value, double b, std::int32_t right_form,
                    double right_value, std::int32_t comparison) {
  const auto side = [](double x, std::int32_t f, double v) {
    switch (f) {
      case 0: return v;
      case 1: return x + v;
      case 2: return x - v;
      case 3: return x * v;
      case 4: return x / v;
      default: return x;
    }
  };
  const double l = side(a, form, value), r = side(b, right_form, right_value);
  return compare_sides(l, r, comparison, std::fabs(l - r) >= 1e-6);  // not equal: beyond a tolerance
}

// For A OR B AND C, the OR stores A in `any` and restarts the group with B, the AND narrows the
// group to B && C, and the result is A || (B && C). A block without conditions would come out
// false here, so the caller tests for that case before calling.
bool conditions_hold(const OperatingControl& d, const OcBlock& b, const nr::OcVariableList& w) {
  bool any = false, group = false;
  for (std::int32_t m = 1; m <= b.n_conditions && m <= nr::kMaxOcConditions; ++m) {
    const OcCondition& c = b.condition(m);
    const auto slot = [](std::int32_t k) { return static_cast<std::size_t>(std::clamp(k, 0, nr::kMaxOcVariables)); };
    const double a = w[slot(c.left_variable)].value;
    // A negative index reads the variable as it was measured at the control's last change: -3
    // takes slot 3 of the snapshot. A positive one reads the working copy, which may hold values
    // assigned by a block applied earlier in this run.
    const double rv = c.right_variable < 0 ? d.change_snapshot[slot(-c.right_variable)].value
                                           : w[slot(c.right_variable)].value;
    const bool holds = c.value_kind == 2
                           ? whole_number_condition(a, c.left_form, c.left_value, rv, c.right_form, c.right_value,
                                                    c.comparison)
                           : real_condition(a, c.left_form, c.left_value, rv, c.right_form, c.right_value,
                                            c.comparison);
    // AND binds before OR: an OR closes the group so far and opens the next.
    if (m == 1) {
      group = holds;
    } else if (c.joiner == 0) {
      group = group && holds;
    } else {
      any = any || group;
      group = holds;
    }
  }
  return any || group;
}

double combine(double in_force, double by, std::int32_t rule) {
  switch (rule) {
    case nr::kOcAdd: return in_force + by;
    case nr::kOcSubtract: return in_force - by;
    case nr::kOcMultiply: return in_force * by;
    case nr::kOcDivide: return in_force / by;
    default: return by;
  }
}

// Unlike the real overload, this one must guard its divisor, since integer division by zero is
// undefined; the mode in force is then kept.
std::int32_t combine(std::int32_t in_force, std::int32_t by, std::int32_t rule) {
  switch (rule) {
    case nr::kOcAdd: return in_force + by;
    case nr::kOcSubtract: return in_force - by;
    case nr::kOcMultiply: return in_force * by;
    case nr::kOcDivide: return by != 0 ? in_force / by : in_force;
    default: return by;
  }
}

}  // namespace

OcInputs& oc_inputs() { return g_inputs; }

// Adding or subtracting a half before truncating sends 2.5 to 3 and -2.5 to -3.
std::int32_t oc_round(double x) {
  return static_cast<std::int32_t>(x >= 0.0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}

// Blocks form a tree written in order, with `level` as the depth being searched. At each depth the
// first block that holds is applied and the search moves one deeper. With levels 1, 2, 2, 1, a
// failing first block skips both level 2 blocks and tries the last one; a holding first block
// tries the level 2 blocks, and the final level 1 block then ends the loop.
bool run_control_blocks(OperatingControl& d) {
  Scratch& s = scratch();
  nr::OcVariableList& w = s.work;
  w = d.live_variables;
  s.saved = d.current_settings;
  // When no block applies, the defaults stay in force and the result is false, so the caller
  // stamps no change.
  d.current_settings = d.default_settings;
  std::int32_t level = 1;
  bool result = false, frozen = false;
  if (d.n_blocks > 0 && d.block(1).level >= 1) {
    for (std::int32_t bi = 1; bi <= d.n_blocks; ++bi) {
      const OcBlock& b = d.block(bi);
      if (b.level < level) break;
      if (b.level != level) continue;
      if (b.n_conditions != 0 && !conditions_hold(d, b, w)) continue;
      for (std::int32_t k = 1; k <= d.n_variables; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const OcVariable& e = b.variables[kk];
        // Source -2 keeps the variable as it stood before the blocks ran, dropping what an outer
        // block assigned. Source -1 ends the run, as it must not reach this point.
        if (e.source == -2) w[kk] = d.live_variables[kk];
        else if (e.source == -1) should_not_be_here("OCI_NONE2");
        else w[kk] = e;
      }
      // Inputs keep the value just measured; only constants take an assigned value now.
      for (std::int32_t k = 1; k <= d.n_variables; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (d.live_variables[kk].source != 0) w[kk].value = d.live_variables[kk].value;
      }
      // NO CHANGE restores the settings from before this run, even if an outer block had already
      // replaced them. Deeper blocks can still assign variables, but `frozen` stops them from
      // touching the settings.
      if (b.unchanged) {
        d.current_settings = s.saved;
        frozen = true;
        result = false;
      } else if (!frozen) {
        OcSettings n = b.settings;
        // The base is the settings in force before this run, not those of an outer block: with 2.0
        // in force, an outer add of 1 gives 3.0 and an inner add of 0.5 then gives 2.5, not 3.5.
        // Codes 1 to 4 belong to the modes and 5 to 30 to the parameters.
        for (int k = 1; k <= 4; ++k) n.mode(k) = combine(s.saved.mode(k), b.settings.mode(k), b.settings.code(k));
        for (int k = 1; k <= 26; ++k)
          n.parameter(k) = combine(s.saved.parameter(k), b.settings.parameter(k), b.settings.code(k + 4));
        d.current_settings = n;
        result = true;
      }
      ++level;
    }
  }
  // Assigned variables are kept even when no settings were applied, so the next evaluation starts
  // from them.
  d.live_variables = w;
  return result;
}

void eval_operating_control(OperatingControl& d, const OcModel& model) {
  // The 1D, time and structure variables are refreshed whether or not the model has 2D
  // domains; "H2D" variables from the domain (or quadtree cell) that holds them.
  for (std::int32_t k = 1; k <= d.n_variables; ++k) {
    OcVariable& v = d.live_variables[static_cast<std::size_t>(k)];
    if (v.source == 21) {
      if (model.quadtree) {
        if (model.mesh_level) v.value = model.mesh_level(v.mesh_cell);
      } else if (v.domain_index >= 1 && static_cast<std::size_t>(v.domain_index) <= model.domains.size()) {
        const OcDomainLevels& dom = core::at1(model.domains, v.domain_index);
        // The offset is meaningless for indices below 1, so both are checked before it is used; a
        // cell outside the span leaves the value unchanged.
        const std::size_t at =
            core::index0(v.cell_j) * static_cast<std::size_t>(dom.row_width) + core::index0(v.target_index);
        if (v.cell_j >= 1 && v.target_index >= 1 && at < dom.levels.size()) v.value = static_cast<double>(dom.levels[at]);
      }
    } else {
      refresh(v, d, model);
    }
  }
  Scratch& s = scratch();
  // This copy has to precede the block run, which overwrites the live variables with assigned
  // values.
  s.refreshed = d.live_variables;
  if (run_control_blocks(d)) {
    d.last_change_time = g_inputs.time_hours;
    d.change_snapshot = s.refreshed;
  }
}

bool locate_oc_2d_cell(OcVariable& v, double x, double y, std::span<const OcDomainGrid> domains,
                       const std::function<std::int32_t(double, double)>& mesh_cell_at) {
  // Once a mesh lookup is given, the domains are not searched, even if the mesh has no cell there.
  if (mesh_cell_at) {
    const std::int32_t cell = mesh_cell_at(x, y);
    if (cell <= 0) return false;
    v.mesh_cell = cell;
    return true;
  }
  for (std::size_t d = 0; d < domains.size(); ++d) {
    const OcDomainGrid& g = domains[d];
    const double c = std::cos(g.theta), s = std::sin(g.theta);
    // The offset from the origin is turned into the grid's axes and measured in cells. Unrotated,
    // with the origin at 0 and cells of 10, the point (25, 5) gives u = 2.5 and w = 0.5, so i = 0
    // and j = 2. Adding 1 for counting from 1 and 2 for the padding stores 3 and 5.
    const double u = (c * (x - g.x0) + s * (y - g.y0)) / g.cell_size;
    const double w = (c * (y - g.y0) - s * (x - g.x0)) / g.cell_size;
    // Truncated toward zero: a point up to a cell before the origin is in the first cell.
    const std::int32_t i = core::trunc_index(w);
    const std::int32_t j = core::trunc_index(u);
    if (i + 1 < 1 || i + 1 > g.n1 || j + 1 < 1 || j + 1 > g.n2) continue;
    // An inactive cell does not end the search, as a later domain may cover the same point.
    if (g.code(i + 3, j + 3) <= 0) continue;
    v.target_index = i + 3;
    v.cell_j = j + 3;
    v.domain_index = static_cast<std::int32_t>(d + 1);
    return true;
  }
  return false;
}

namespace {
Oc2dServices g_2d_services;
[[maybe_unused]] const bool kOc2dResetAdded = add_module_reset([] { g_2d_services.reset(); });
}  // namespace

Oc2dServices& oc_2d_services() { return g_2d_services; }

void take_oc_2d_levels(OcModel& model) {
  const Oc2dServices& s = g_2d_services;
  // The scheme picks one source of levels. If its service is not installed the model is left
  // without that source, and the variables keep their values.
  if (geometry_control::kgc_run_settings().solver_select == 3) {
    model.quadtree = true;
    if (s.mesh_level != nullptr) model.mesh_level = s.mesh_level;
    return;
  }
  if (s.levels != nullptr) model.domains = s.levels();
}

}  // namespace kivran::network_hydraulics
