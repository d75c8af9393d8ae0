// Options of the grid solver hand-over, rainfall checks and losses, negative rainfall on
// soils and the elevation adjustment of VG boundaries.

#include "commands/command_chain.h"
#include "commands/solver_commands.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

// Handles the grid solver's approach options, the rainfall checks and losses, and the elevation
// adjustment of VG boundaries. Each handler converts the value to a number or flag, stores it in
// the solver settings shared with the scheme commands, and echoes the choice. Some fields hold the
// 1-based option number and others that number less one, so a handler and the level defaults in
// reset_solver_commands must keep to the same numbering. The material loss handler also calls the
// solver combination check, because it can complete a forbidden pair.
SolverSettings& solver() { return control_settings().solver; }

// Indexed with the method number less one, so it needs an entry for the highest method offered, at
// present three.
constexpr std::string_view kMethodEcho[] = {"set to method A", "set to method B", "set to method C"};

// The 1-based index of the METHOD word of the value.
int method(std::string_view value, int n_methods) {
  // The number of methods decides which words are offered, so METHOD C is not among the choices of
  // a two-method command.
  if (n_methods == 3) return option_index(value, {"METHOD A", "METHOD B", "METHOD C"});
  return option_index(value, {"METHOD A", "METHOD B"});
}

void velix_boundary_approach(const CommandText& t) {
  const int m = method(t.value, 3);
  // Stored 1-based, giving 1 to 3. The reset can also leave 0 here for levels below 202001, a
  // value no METHOD word produces.
  solver().velix_boundary_approach = m;
  echo(kMethodEcho[m - 1]);
}

void velix_hq_boundary_approach(const CommandText& t) {
  const int m = option_index(t.value, {"CELL", "TOTAL"});
  solver().velix_hq_boundary_approach = m;
  echo(m == 1 ? "set to cell based" : "set to total");
}

void velix_mannings_depth_approach(const CommandText& t) {
  const int m = method(t.value, 2);
  // Stored less one: METHOD A gives 0 and METHOD B gives 1, in line with the reset, which uses 1
  // from level 202001 on.
  solver().velix_mannings_depth_approach = m - 1;
  echo(kMethodEcho[m - 1]);
}

void velix_infiltration_drying_approach(const CommandText& t) {
  const int m = method(t.value, 2);
  // Records that the control file set this approach, which the value alone cannot show because it
  // may equal the default.
  solver().velix_infiltration_drying_given = true;
  solver().velix_infiltration_drying_approach = m - 1;
  echo(kMethodEcho[m - 1]);
}

void velix_weir_factor(const CommandText& t) {
  const std::vector<std::string> items = core::free_form_items(t.value);
  // Two factors are required; items after the second are ignored. Both are read before either is
  // stored, so the pair is replaced as a whole.
  if (items.size() < 2) option_error();
  std::array<real, 2>& f = solver().velix_weir_factor;
  const real f1 = read_real(items[0]);
  const real f2 = read_real(items[1]);
  f = {f1, f2};
  echo("set to" + core::edit_f_whole(f1, 6, 3));
  core::console_line("set to" + core::edit_f_whole(f2, 6, 3));
}

void velix_restart_geometry(const CommandText& t) {
  const int m = option_index(t.value, {"KGC", "RESTART FILE"});
  solver().velix_restart_geometry = m - 1;
  echo(m == 1 ? "use KGC" : "use restart filer");
}

void velix_dry_face_inertia_approach(const CommandText& t) {
  const int m = method(t.value, 2);
  // Unlike the Mannings depth and infiltration drying approaches, this one keeps the 1-based
  // number, matching the 1 or 2 set by the reset.
  solver().velix_dry_face_inertia_approach = m;
  echo(kMethodEcho[m - 1]);
}

void zero_rainfall_check(const CommandText& t) {
  solver().zero_rainfall_check_warning = option_index(t.value, {"WARNING", "ERROR"}) == 1;
  echo(solver().zero_rainfall_check_warning ? "set to warning" : "set to error");
}

// The grid solver needs the material losses; a solver chosen by a later line is checked
// once the input has been read.
void global_rainfall_use_material_loss(const CommandText& t) {
  const bool on = on_off(t.value);
  // The value must be stored before the check, which reads it from the settings. With VELIX
  // already selected, OFF ends the run at this line; with Classic selected it passes for now, and
  // a later VELIX line is caught by the check at the end of input.
  solver().global_rainfall_use_material_loss = on ? 1 : 0;
  echo(on ? "set to on" : "set to off");
  if (!on) check_solver_combination();
}

void soil_negative_rainfall_approach(const CommandText& t) {
  const int m = option_index(t.value, {"NONE", "FACTOR"});
  solver().soil_negative_rainfall_approach = m;
  echo(m == 1 ? "set to none" : "set to factor");
}

void soil_negative_rainfall_factor(const CommandText& t) {
  real factor = read_real(t.value);
  // The two limits are treated differently: a negative factor is replaced by 0, while one above 1
  // is only reported and kept. So -0.2 is stored as 0, and 1.4 stays 1.4 with a warning.
  if (factor < 0) {
    post_numbered_message("CHECK 2474 - Soil Negative Rainfall Factor < than 0, setting to 0.");
    factor = 0;
  } else if (factor > 1) {
    post_numbered_message("WARNING 2474 - Soil Negative Rainfall Factor > 1.0");
  }
  solver().soil_negative_rainfall_factor = factor;
  echo("set to " + core::edit_f_whole(factor, 6, 3));
}

void vg_z_adjustment(const CommandText& t) {
  SolverSettings& s = solver();
  // ZH is tested first and wins if the value names both. It also clears the MAX flag, which the
  // reset switches on from level 2007, so the two flags are never both set by this handler.
  if (core::str_contains_nocase(t.value, "ZH")) {
    s.vg_z_adjust_zh = true;
    s.vg_z_adjust_max_zc = false;
    echo("set to ZH");
  } else if (core::str_contains_nocase(t.value, "ZC")) {
    s.vg_z_adjust_zh = false;
    // MAX counts only together with ZC: "MAX ZC" sets the flag, plain "ZC" clears it and selects
    // interpolation, and "MAX" alone is an option error.
    s.vg_z_adjust_max_zc = core::str_contains_nocase(t.value, "MAX");
    echo(s.vg_z_adjust_max_zc ? "set to MAX ZC" : "set to (interpolate) ZC");
  } else {
    option_error();
  }
}

// Matching is by containment, yet the two boundary entries stay apart: in the HQ command the word
// HQ separates VELIX from BOUNDARY, so the shorter text does not occur in it.
constexpr CommandRule kGridSolverRules[] = {
    {"VELIX BOUNDARY APPROACH", MatchKind::contains, {}, {}, velix_boundary_approach, "VELIX Boundary Approach"},
    {"VELIX HQ BOUNDARY APPROACH", MatchKind::contains, {}, {}, velix_hq_boundary_approach,
     "VELIX HQ Boundary Approach"},
    {"VELIX MANNINGS DEPTH APPROACH", MatchKind::contains, {}, {}, velix_mannings_depth_approach,
     "VELIX Mannings Depth Approach"},
    {"VELIX INFILTRATION DRYING APPROACH", MatchKind::contains, {}, {}, velix_infiltration_drying_approach,
     "VELIX Infiltration Drying Approach"},
    {"VELIX WEIR FACTOR", MatchKind::contains, {}, {}, velix_weir_factor, "VELIX Weir Factor"},
    {"VELIX RESTART GEOMETRY", MatchKind::contains, {}, {}, velix_restart_geometry, "VELIX Restart Geometry"},
    {"VELIX DRY FACE INERTIA APPROACH", MatchKind::contains, {}, {}, velix_dry_face_inertia_approach,
     "VELIX Dry Face Inertia Approach"},
    {"ZERO RAINFALL CHECK", MatchKind::contains, {}, {}, zero_rainfall_check, "Zero Rainfall Check"},
    {"GLOBAL RAINFALL USE MATERIAL LOSS", MatchKind::contains, {}, {}, global_rainfall_use_material_loss,
     "Global Rainfall Use Material Losses"},
    {"SOIL NEGATIVE RAINFALL APPROACH", MatchKind::contains, {}, {}, soil_negative_rainfall_approach,
     "Soil Negative Rainfall Approach"},
    {"SOIL NEGATIVE RAINFALL FACTOR", MatchKind::contains, {}, {}, soil_negative_rainfall_factor,
     "Soil Negative Rainfall Factor"},
    {"VG Z ADJUSTMENT", MatchKind::contains, {}, {}, vg_z_adjustment, "VG Z Adjustment"},
};

}  // namespace

// The span refers to the constant table itself, which lives as long as the program, so callers may
// keep it.
std::span<const CommandRule> grid_solver_rules() { return kGridSolverRules; }

}  // namespace kivran::commands
