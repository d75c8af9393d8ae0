/*
 * Holds the module's one shared record, routes its messages and turns a domain's stored element
 * numbers into pointers. The message functions work through the log unit and exit that the life
 * cycle installs at the start. The pointers from domain_arrays refer to the engine's arrays and
 * own nothing, so they last only as long as those arrays stay in place.
 */
#include "ad_state.h"

#include <algorithm>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::ad {

// Resets the record alone: files still open are not closed, their unit numbers are just forgotten.
void AdState::reset() { *this = AdState{}; }

// Built on first use, so it is ready even for code that runs during static initialisation.
AdState& ad_state() {
  static AdState s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { ad_state().reset(); });

void log_only(std::string_view text) {
  const int u = ad_state().log_unit;
  if (u > 0) core::write_unit_line(u, text);
}

void both(std::string_view text) {
  core::console_line(text);
  log_only(text);
}

void both_blank(std::string_view text) {
  both("");
  both(text);
}

void warning(std::string_view line1, std::string_view line2, std::string_view line3, double x, double y) {
  core::post_message(1, line1, line2, line3, x, y);
}

// Declared not to return, so the exit behind core::gis_exits() has to end the run.
void fatal(std::string_view line1, std::string_view line2, std::string_view line3, double x, double y) {
  core::post_message(1, line1, line2, line3, x, y);
  core::gis_exits();
}

void fatal_plain() { core::gis_exits(); }

int checked_domain(int domain) {
  if (domain < 1 || domain > kMaxDomains)
    fatal("ERROR - Advection-dispersion domain number " + core::trimmed(core::int_to_text(domain)) +
          " is outside 1 to " + core::trimmed(core::int_to_text(kMaxDomains)) + ".");
  return domain;
}

void cell_centre(int i, int j, double& x, double& y) {
  const DomainTable& d = ad_state().current;
  // The 2.5 skips two padding cells and goes to the middle of the next. With cell size 10 and
  // angle 0, cell (3, 3) lies at the origin plus 5 and 5, and cell (3, 4) at plus 15 and 5.
  x = d.origin_x + (j - 2.5) * d.cell_cos - (i - 2.5) * d.cell_sin;
  y = d.origin_y + (i - 2.5) * d.cell_cos + (j - 2.5) * d.cell_sin;
}

DomainArrays domain_arrays(int domain, real* a, std::int32_t* ia, logical4* l, char* c) {
  AdState& st = ad_state();
  const DomainTable& t = st.domains[static_cast<std::size_t>(checked_domain(domain))];
  if (!t.set_up)
    fatal("ERROR - The advection-dispersion slices of 2D domain " + core::trimmed(core::int_to_text(domain)) +
          " were never laid out.");
  const SliceOffsets& o = t.off;
  DomainArrays v;
  v.nx = t.nx;
  v.ny = t.ny;
  v.n = t.nx * t.ny;
  v.c = t.constituent_count;
  v.s = t.bc_slot_count;
  v.p = t.bc_max_points;
  v.b = t.bc_count;
  v.m1 = std::max(1, t.met_polygon_count);
  v.pm = t.met_max_points;
  // An offset of 0 means not reserved and gives a null pointer, as does a null array. A slice of
  // zero length still gets a pointer, so the counts must limit its use.
  auto A = [&](std::int64_t k) { return a != nullptr && k > 0 ? a + (k - 1) : nullptr; };
  auto I = [&](std::int64_t k) { return ia != nullptr && k > 0 ? ia + (k - 1) : nullptr; };
  auto L = [&](std::int64_t k) { return l != nullptr && k > 0 ? l + (k - 1) : nullptr; };
  v.conc = A(o.conc);
  v.min_dispersion = A(o.min_dispersion);
  v.long_disp = A(o.long_disp);
  v.trans_disp = A(o.trans_disp);
  v.decay_rate = A(o.decay_rate);
  v.settling_rate = A(o.settling_rate);
  v.conc_min = A(o.conc_min);
  v.conc_max = A(o.conc_max);
  // Offset 11 points 40 characters into the text array.
  v.name_cells = c != nullptr && o.name_cells > 0 ? c + 4 * (o.name_cells - 1) : nullptr;
  v.bc_cell_i = I(o.bc_cell_i);
  v.bc_cell_j = I(o.bc_cell_j);
  v.bc_points = I(o.bc_points);
  v.bc_interval = I(o.bc_interval);
  v.bc_type = I(o.bc_type);
  v.bc_first_slot = I(o.bc_first_slot);
  v.bc_spline = L(o.bc_spline);
  v.bc_values = A(o.bc_values);
  v.bc_times = A(o.bc_times);
  v.bc_coeffs = A(o.bc_coeffs);
  v.met_points = I(o.met_points);
  v.met_interval = I(o.met_interval);
  v.met_polygon_of_cell = I(o.met_polygon_of_cell);
  v.met_spline = L(o.met_spline);
  v.met_values = A(o.met_values);
  v.met_times = A(o.met_times);
  v.met_coeffs = A(o.met_coeffs);
  v.message_counts = I(o.message_counts);
  // Null until the last domain using the module has been set up.
  v.lookup = A(st.lookup_scratch);
  v.wet = I(o.wet);
  v.prev_wet = L(o.prev_wet);
  v.step_scratch = A(o.step_scratch);
  v.shared_scratch = A(st.shared_scratch);
  v.mass_n = t.switches.mass_balance ? v.n : 1;
  // Only the first table's start is kept; the others follow at steps of mass_n.
  v.mass = o.mass.empty() ? nullptr : A(o.mass.front());
  return v;
}

}  // namespace kivran::ad
