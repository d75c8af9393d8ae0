// Model checks and 1D/2D interface options, boundary and cell-selection options, and restart
// files. The layer commands (external 1D schemes, cyclone tracks) and wind and wave follow in
// interface_layer_commands.cpp.

#include <algorithm>
#include <string>

#include "commands/command_chain.h"
#include "control_passes/build_identity.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "core/messages.h"

namespace kivran::commands {

namespace {

// Defaults levels up to this one ("PRE 2006-03-AB", "PRE 2006-06") take the boundary
// behaviour of their time.
constexpr std::int32_t kOldestDefaultsLevel = 2005;

InterfaceSettings& ifs() { return control_settings().interface; }

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
std::string_view switched(bool on) { return on ? "switched on" : "switched off"; }
std::string real_text(real v) { return std::string(core::trim(core::real_to_text(v))); }

// ---- model checks and 1D/2D interface options -----------------------------------------------

// The switch is gone; a model that still gives it is told which build to run instead.
void double_precision(const CommandText&) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = "SORRY - The kcf command \"Double Precision ==\" is no longer supported.";
  rec.line(2) = "Please use the fully double precision (DP) version of KIVRAN instead.";
  rec.line(3) = "Also see \"Model Precision == [ SINGLE | DOUBLE ]\".";
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(1, gis::gis_settings().default_message_x, y);
  gis::gisExits();
}

void check_inside_grid(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"set to ERROR", "set to WARNING", "set to OFF"};
  const int i = option_index(t.value, {"ERROR", "WARNING", "OFF"});
  ifs().check_inside_grid = i != 3;
  ifs().check_inside_grid_error = i == 1;
  echo(kEchoes[i - 1]);
}

void reveal_1d_nodes(const CommandText& t) {
  ifs().reveal_1d_nodes = on_off(t.value);
  echo(ifs().reveal_1d_nodes ? "set to ON" : "set to OFF");
}

void water_level_checks(const CommandText& t) {
  const bool on = on_off(t.value);
  ifs().water_level_checks_code = on ? 0 : 1;
  echo(switched(on));
}

void instability_water_level(const CommandText& t) {
  const real level = read_real(t.value);
  at1(ifs().instability_water_level, static_cast<std::size_t>(domain_of_command())) = level;
  echo("set to" + core::edit_f_whole(level, 10, 3) + " meters elevation");
}

void hx_dry_1d_node_test(const CommandText& t) {
  ifs().hx_dry_1d_node_test = on_off(t.value);
  echo(switched(ifs().hx_dry_1d_node_test));
}

void distribute_hx_flows(const CommandText& t) {
  ifs().distribute_hx_flows = on_off(t.value);
  echo(switched(ifs().distribute_hx_flows));
}

void unused_hx_sx_connection(const CommandText& t) {
  const bool error = option_index(t.value, {"ERROR", "WARNING"}) == 1;
  ifs().unused_hx_sx_connection_error = error;
  echo(error ? "set to ERROR" : "set to WARNING");
}

void null_cell_checks(const CommandText& t) {
  ifs().null_cell_checks = on_off(t.value);
  echo(switched(ifs().null_cell_checks));
}

void extrapolate_heads(const CommandText& t) {
  const bool on = on_off(t.value);
  ifs().extrapolate_heads_code = on ? 1 : 0;
  echo(switched(on));
}

// "OFF" does not contain "ON", so ON is tested first and VARIABLE only refines it.
void jolda_interface_head(const CommandText& t) {
  InterfaceSettings& s = ifs();
  if (!on_off(t.value)) {
    s.jolda_interface_head_code = 1;
    echo("switched off");
  } else if (has(t.value, "VARIABLE")) {
    s.jolda_interface_head_code = 2;
    echo("switched on with dynamic head adjustment varied cell by cell");
  } else {
    s.jolda_interface_head_code = 0;
    echo("switched on with average dynamic head adjustment");
  }
}

// ---- boundary and cell-selection options ----------------------------------------------------

void oblique_boundary_method(const CommandText& t) {
  InterfaceSettings& s = ifs();
  const bool on = on_off(t.value);
  s.oblique_boundary_method_given = true;
  if (!on) {
    s.oblique_boundary_code = 0;
    echo("switched off");
    return;
  }
  s.oblique_boundary_code = has(t.value, "METHOD 2") ? 2 : 1;
  s.oblique_boundary_pre_2005_10_ah = has(t.value, "PRE 2005-10-AH");
  echo(s.oblique_boundary_code == 2 ? "switched on and uses Method 2 in manual"
                                    : "switched on and uses Method 1 in manual");
}

void oblique_boundary_alignment(const CommandText& t) {
  bool centre;
  if (has(t.value, "CENTRE TO CENTRE") || has(t.value, "CC"))
    centre = true;
  else if (has(t.value, "NEAREST TO LINE") || has(t.value, "NC"))
    centre = false;
  else
    option_error();
  ifs().oblique_boundary_centre_to_centre = centre;
  echo(centre ? "set to centre to centre" : "set to nearest cells to line");
}

void boundary_treatment(const CommandText& t) {
  const bool b = option_index(t.value, {"METHOD A", "METHOD B"}) == 2;
  ifs().boundary_treatment_method_b = b;
  echo(b ? "set to Method B" : "set to Method A");
}

constexpr std::string_view kMethodEchoes[] = {"set to Method A", "set to Method B", "set to Method C",
                                              "set to Method D"};

void boundary_cell_selection(const CommandText& t) {
  const int i = option_index(t.value, {"METHOD A", "METHOD B", "METHOD C"});
  ifs().boundary_cell_selection_b = i == 2;
  ifs().boundary_cell_selection_c = i == 3;
  echo(kMethodEchoes[i - 1]);
}

// A factor below 1 switches the boundary viscosity off altogether.
void boundary_viscosity_factor(const CommandText& t) {
  InterfaceSettings& s = ifs();
  const real factor = read_real(t.value);
  s.boundary_viscosity_factor_on = factor > real(0.999);
  s.boundary_viscosity_factor = s.boundary_viscosity_factor_on ? factor : real(0.0);
  s.boundary_viscosity_factor_given = true;
  echo("set to " + real_text(s.boundary_viscosity_factor));
}

void hq_boundary_approach(const CommandText& t) {
  const int i = option_index(t.value, {"METHOD A", "METHOD B", "METHOD C"});
  ifs().hq_boundary_approach_b = i >= 2;
  ifs().hq_boundary_approach_c = i == 3;
  echo(kMethodEchoes[i - 1]);
}

void hq_weighting_factor(const CommandText& t) {
  ifs().hq_weighting_factor = std::min(real(1.0), std::max(real(0.1), read_real(t.value)));
  echo("set to " + real_text(ifs().hq_weighting_factor));
}

void rainfall_boundary_factor(const CommandText& t) {
  ifs().rainfall_boundary_factor = read_real(t.value);
  echo("set to " + real_text(ifs().rainfall_boundary_factor));
}

void rainfall_boundaries(const CommandText& t) {
  InterfaceSettings& s = ifs();
  if (option_index(t.value, {"STEPPED", "SMOOTHED"}) == 1) {
    s.rainfall_boundaries_stepped = true;
    echo("set to Stepped");
    return;
  }
  s.rainfall_boundaries_stepped = false;
  s.rainfall_boundaries_time_centred = has(t.value, "TIME CENTRED");
  echo("set to Curved");
}

void rainfall_gauges(const CommandText& t) {
  const bool one = option_index(t.value, {"ONE PER CELL", "UNLIMITED PER CELL"}) == 1;
  ifs().rainfall_gauges_one_per_cell = one;
  echo(one ? "set to One per Cell" : "set to Unlimited per Cell");
}

// Method D also selects boundary cells by method C.
void line_cell_selection(const CommandText& t) {
  InterfaceSettings& s = ifs();
  const int i = option_index(t.value, {"METHOD A", "METHOD C", "METHOD D"});
  s.line_cell_selection_c = i >= 2;
  s.line_cell_selection_d = i == 3;
  if (i == 3) {
    s.boundary_cell_selection_b = false;
    s.boundary_cell_selection_c = true;
  }
  echo(kMethodEchoes[i == 1 ? 0 : i]);
}

void inside_region(const CommandText& t) {
  const bool b = option_index(t.value, {"METHOD A", "METHOD B"}) == 2;
  ifs().inside_region_method_b = b;
  echo(b ? "set to Method B" : "set to Method A");
}

void bc_wet_dry_method(const CommandText& t) {
  option_index(t.value, {"PRE 2005-11-AF"});
  ifs().bc_wet_dry_pre_2005_11_af = true;
}

void sa_minimum_depth(const CommandText& t) {
  ifs().sa_minimum_depth = read_real(t.value);
  echo("set to " + real_text(ifs().sa_minimum_depth));
}

void sa_proportion_to_depth(const CommandText& t) {
  ifs().sa_proportion_to_depth = on_off(t.value);
  echo(switched(ifs().sa_proportion_to_depth));
}

// ---- restart files ---------------------------------------------------------------------------

// Only the names are kept here: the stage that reads the restart files reports a missing one.
void read_restart_file(const CommandText& t) {
  InterfaceSettings& s = ifs();
  std::string path = joined_name(t.value);
  if (path.size() > 1000) path.resize(1000);
  echo("set to " + std::string(core::trim(path)));
  s.restart_file_2d = path;
  s.restart_file_1d = core::path_without_extension(path) + ".jrf";
  if (s.restart_file_1d.size() > 1000) s.restart_file_1d.resize(1000);
  s.read_restart = true;
}

void write_restart_file_version(const CommandText& t) {
  const std::int32_t version = read_int(t.value);
  const std::string text(core::trim(core::int_to_text(version)));
  echo("set to " + text);
  if (version != 1 && version != 2)
    fatal_message("ERROR 2501 - Invalid Write Restart File Version specified.", "Specified = " + text);
  ifs().write_restart_file_version = version;
}

void write_restart_start_time(const CommandText& t) {
  InterfaceSettings& s = ifs();
  s.write_restart_start_time = read_real(t.value);
  s.write_restart_requested = true;
  echo("starting at" + core::edit_f_whole(s.write_restart_start_time, 10, 3) + " hours");
}

void write_restart_interval(const CommandText& t) {
  InterfaceSettings& s = ifs();
  s.write_restart_interval = read_real(t.value);
  s.write_restart_requested = true;
  echo("every" + core::edit_f_whole(s.write_restart_interval, 10, 3) + " hours");
}

void write_restart_filename(const CommandText& t) {
  const bool include_time = option_index(t.value, {"OVERWRITE", "INCLUDE TIME"}) == 2;
  ifs().write_restart_include_time = include_time;
  echo(include_time ? "set to INCLUDE TIME" : "set to OVERWRITE");
}

constexpr CommandRule kModelCheckRules[] = {
    {"DOUBLE PRECISION", MatchKind::contains, {}, {}, double_precision, "Double Precision"},
    {"CHECK INSIDE GRID", MatchKind::contains, {}, {}, check_inside_grid, "Check Inside Grid"},
    {"REVEAL 1D NODE", MatchKind::contains, {}, {}, reveal_1d_nodes, "Reveal 1D Nodes"},
    {"WATER LEVEL CHECKS", MatchKind::contains, {}, {}, water_level_checks, "Water Level Checks"},
    {"INSTABILITY WATER LEVEL", MatchKind::contains, {}, {}, instability_water_level,
     "Instability Water Level"},
    {"HX DRY 1D NODE TEST", MatchKind::contains, {}, {}, hx_dry_1d_node_test, "HX Dry 1D Node Test"},
    {"DISTRIBUTE HX FLOW", MatchKind::contains, {}, {}, distribute_hx_flows, "Distribute HX Flows"},
    {"UNUSED HX AND SX CONNECTION", MatchKind::contains, {}, {}, unused_hx_sx_connection,
     "Unused HX and SX Connections"},
    {"NULL CELL CHECKS", MatchKind::contains, {}, {}, null_cell_checks, "Null Cell Checks"},
    {"EXTRAPOLATE HEADS AT FLOW BOUNDARIES", MatchKind::contains, {}, {}, extrapolate_heads,
     "Extrapolate Heads at Flow Boundaries"},
    {"ADJUST HEAD AT JOLDA INTERFACE", MatchKind::contains, {}, {}, jolda_interface_head,
     "Adjust Head at Jolda Interface"},
};

constexpr CommandRule kBoundaryOptionRules[] = {
    {"OBLIQUE BOUNDARY METHOD", MatchKind::contains, {}, {}, oblique_boundary_method, "Oblique Boundary Method"},
    {"OBLIQUE BOUNDARY ALIGNMENT", MatchKind::contains, {}, {}, oblique_boundary_alignment,
     "Oblique Boundary Alignment"},
    {"BOUNDARY TREATMENT", MatchKind::contains, {}, {}, boundary_treatment, "Boundary Treatment"},
    {"BOUNDARY CELL SELECTION", MatchKind::contains, {}, {}, boundary_cell_selection, "Boundary Cell Selection"},
    {"BOUNDARY VISCOSITY FACTOR", MatchKind::contains, {}, {}, boundary_viscosity_factor,
     "Boundary Viscosity Factor"},
    {"HQ BOUNDARY APPROACH", MatchKind::contains, {}, {}, hq_boundary_approach, "HQ Boundary Approach"},
    {"HQ WEIGHTING FACTOR", MatchKind::contains, {}, {}, hq_weighting_factor, "HQ Weighting Factor"},
    {"RAINFALL BOUNDARY FACTOR", MatchKind::contains, {}, {}, rainfall_boundary_factor,
     "Rainfall Boundary Factor"},
    // Singular and plural alike.
    {"RAINFALL BOUNDAR", MatchKind::contains, {}, {}, rainfall_boundaries, "Rainfall Boundaries"},
    {"RAINFALL GAUGE", MatchKind::contains, {}, {}, rainfall_gauges, "Rainfall Gauges"},
    {"LINE CELL SELECTION", MatchKind::contains, {}, {}, line_cell_selection, "Line Cell Selection"},
    {"INSIDE REGION", MatchKind::contains, {}, {}, inside_region, "Inside Region"},
    {"BC WET/DRY METHOD", MatchKind::contains, {}, {}, bc_wet_dry_method, "BC Wet/Dry Method"},
    {"SA MINIMUM DEPTH", MatchKind::contains, {}, {}, sa_minimum_depth, "SA Minimum Depth"},
    {"SA PROPORTION TO DEPTH", MatchKind::contains, {}, {}, sa_proportion_to_depth, "SA Proportion to Depth"},
};

constexpr CommandRule kRestartRules[] = {
    {"READ RESTART FILE", MatchKind::contains, {}, {}, read_restart_file, "Read Restart File"},
    {"WRITE RESTART FILE VERSION", MatchKind::contains, {}, {}, write_restart_file_version,
     "Write Restart File Version"},
    {"WRITE RESTART FILE AT TIME", MatchKind::contains, {}, {}, write_restart_start_time,
     "Write Restart File at Time (h)"},
    {"WRITE RESTART FILE INTERVAL", MatchKind::contains, {}, {}, write_restart_interval,
     "Write Restart File Interval (h)"},
    {"WRITE RESTART FILENAME", MatchKind::contains, {}, {}, write_restart_filename, "Write Restart Filename"},
};

}  // namespace

std::span<const CommandRule> model_check_rules() { return kModelCheckRules; }
std::span<const CommandRule> boundary_option_rules() { return kBoundaryOptionRules; }
std::span<const CommandRule> restart_rules() { return kRestartRules; }

void reset_interface_commands() {
  ControlSettings& cs = control_settings();
  const FirstPassView view = first_pass_view();
  const bool old_level = view.defaults_level() <= kOldestDefaultsLevel;
  const bool us = view.units_us();

  // The restart names (program start) and the counts of the 1D layer readers (interpreter
  // start-up) have their own starts.
  InterfaceSettings& s = cs.interface;
  const InterfaceSettings kept = s;
  s = InterfaceSettings{};
  s.restart_file_2d = kept.restart_file_2d;
  s.restart_file_1d = kept.restart_file_1d;
  s.wll_line_count = kept.wll_line_count;
  s.wll_region_count = kept.wll_region_count;
  s.max_wll_points = kept.max_wll_points;

  s.instability_water_level.fill(kInstabilityLevelNotGiven);
  s.oblique_boundary_pre_2005_10_ah = old_level;
  s.bc_wet_dry_pre_2005_11_af = old_level;
  s.inside_region_method_b = !old_level;
  s.write_restart_file_version = control_passes::run_defaults().restart_file_version;

  if (us) {
    s.density_of_air = real(0.07803541894575525);
    s.density_of_water = real(63.9890435355193);
    s.wind_wave_shallow_depth_lower = real(0.6561666666);
    s.wind_wave_shallow_depth_upper = real(3.280833333);
    s.wind_wave_shallow_depth_range = s.wind_wave_shallow_depth_upper - s.wind_wave_shallow_depth_lower;
  }
  cs.output_timing.wind_output_start = kNotGiven;
  cs.output_timing.wind_output_interval = real(0.0);
}

}  // namespace kivran::commands
