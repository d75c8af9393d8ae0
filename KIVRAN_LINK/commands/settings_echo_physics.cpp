// The settings summary, sections 12 to 26: screen display, time series, restart, pauses,
// wetting and drying, weirs, eddy viscosity, instability checks, boundary treatment,
// miscellaneous constants, wind, waves, array limits, blockage and sub-grid sampling.

#include <algorithm>
#include <array>

#include "commands/settings_echo.h"
#include "commands/settings_echo_lines.h"
#include "control_passes/first_pass_settings.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::commands::echo_detail {

namespace {

using core::trimmed_right;

// ---- section 12 --------------------------------------------------------------------------

void display_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const SeriesDisplaySettings& sd = cs.series_display;
  const FileSettings& f = cs.files;
  w.head("SCREEN DISPLAY COMMANDS");
  w.set("Screen/Log Display Interval", integer(sd.screen_log_display_interval) + "   ! timesteps");
  // The display point is held as the coordinate the command gave; its cell is only known
  // once the domain's grid is read.
  const int n = std::clamp(cs.domains.two_d_domain_count, 0, kMaxDomains);
  // At most one domain can match, so at most one point is written. A stored domain of 0 or less
  // counts as domain 1, and a number above the domain count writes no line.
  for (int d = 1; d <= n; ++d) {
    if (!sd.display_water_level || std::max(sd.display_water_level_domain, 1) != d) continue;
    w.set("Display Water Level at",
          precise(sd.display_water_level_x) + ", " + precise(sd.display_water_level_y) + "   ! X, Y coordinate");
  }
  w.set("KSF Update Interval", integer(sd.ksf_update_interval) + "   ! seconds");
  // Two flags make three states. The not-low flag decides first; the on flag has a say only when
  // that one is set.
  const std::string_view verbose = !f.verbose_not_low ? "LOW" : f.verbose_on ? "ON" : "OFF";
  w.set("Verbose", verbose, "   ! Options [ ON | OFF | {LOW} ]");
}

// ---- section 13 --------------------------------------------------------------------------

void time_series_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const SeriesDisplaySettings& sd = cs.series_display;
  w.head("TIME-SERIES OUTPUT COMMANDS");
  w.set("Start Time Series Output (PO and LPO) (h)", num(cs.times.time_series_output_start));
  w.set("Time Series Output Interval (s)", num(cs.output_timing.time_series_output_interval));
  // A start date of 0.001 or less is taken as not given and the line is left out.
  if (sd.excel_start_date > real(0.001)) w.set("Excel Start Date", num(sd.excel_start_date));
  // The last branch catches whatever is not hours, seconds or minutes, so an unknown unit code is
  // reported as DAYS.
  const std::string_view csv_time = sd.csv_time_unit == kCsvHours     ? "HOURS"
                                    : sd.csv_time_unit == kCsvSeconds ? "SECONDS"
                                    : sd.csv_time_unit == kCsvMinutes ? "MINUTES"
                                                                      : "DAYS";
  w.set("CSV Time", csv_time, "   ! Options [ {HOURS} | DAYS ]");
  // One value of the column count is a marker for "no limit" and must be caught before formatting,
  // or the marker itself would appear as a number.
  w.set("CSV Maximum Number Columns", sd.csv_maximum_number_columns == kCsvColumnsUnlimited
                                          ? "UNLIMITED"
                                          : integer(sd.csv_maximum_number_columns));
  w.set("PO Approach", sd.po_approach == 1 ? "METHOD A" : "METHOD B");
  w.set("Write PO Online", on_off(sd.write_po_online), kOffDefault);
  // This flag is kept with the map-output settings, although its line belongs to the time-series
  // section.
  w.set("Maximums and Minimums Time Series", on_off(cs.map_output.maximums_and_minimums_time_series), kOffDefault);
  // Only mode 1 uses the stored null value. Any other mode writes "Cell Elevation" and ignores the
  // number.
  w.set("Time Series Null Value",
        sd.time_series_null_mode == 1 ? num(sd.time_series_null_value) + " !User Defined" : "Cell Elevation");
}

// ---- sections 14 and 15 ------------------------------------------------------------------

void restart_section(const EchoWriter& w) {
  // Each restart setting gets a line whether it is in use or not. Unused ones get a label with a
  // leading "!", which shows the command's name without setting anything if pasted back.
  const ControlSettings& cs = w.cs();
  const InterfaceSettings& s = cs.interface;
  w.head("RESTART FILE COMMANDS");
  if (s.read_restart) {
    // Reading a restart file ends the run under the GPU solver. The commented line goes out first
    // so that the log names the setting before the numbered error; error() does not return, so no
    // else branch is needed.
    if (cs.solver.gpu_solver) {
      w.set("!Read Restart File", " ! Restart file not available for GPU Solver");
      w.error("ERROR 2320 - Restart File command not available for GPU Solver.");
    }
    w.set("Read Restart File", trimmed_right(s.restart_file_2d));
  } else {
    w.set("!Read Restart File", " ! no restart file specified");
  }
  w.set("Write Restart File Version", integer(s.write_restart_file_version));
  if (s.write_restart_requested) {
    w.set("Write Restart File at Time (h)", num(s.write_restart_start_time));
    // An interval of 0.001 h or less means a single write at the start time. The line then becomes
    // a comment with a placeholder for the user to fill in.
    if (s.write_restart_interval > real(0.001))
      w.set("Write Restart File Interval (h)", num(s.write_restart_interval));
    else
      w.set("! Write Restart File Interval (h)", "<interval time in hours>  ! not specified - only writes once");
    // The choice in force is the value and the other one stands behind the "!" as a reminder.
    w.text(s.write_restart_include_time ? "Write Restart Filename == INCLUDE TIME  ! OVERWRITE"
                                        : "Write Restart Filename == OVERWRITE  ! INCLUDE TIME");
  } else {
    w.set("!Write Restart File at Time (h)", " ! not specified");
    w.set("!Write Restart File Interval (h)", " ! not specified");
    w.text("!Write Restart Filename == [ {INCLUDE TIME} | OVERWRITE ]");
  }
}

// Start and interval hang on one flag: either both numbers are written or both lines are comments.
void pause_section(const EchoWriter& w) {
  const PauseSettings& p = w.cs().pauses;
  w.head("SIMULATION PAUSE COMMANDS");
  if (p.simulation_pause) {
    w.text("Simulation Pause Start (h) == " + num(p.simulation_pause_start));
    w.text("Simulation Pause Interval (h) == " + num(p.simulation_pause_interval));
  } else {
    w.text("! Simulation Pause Start (h) == ! not specified");
    w.text("! Simulation Pause Interval (h) == ! not specified");
  }
}

// ---- sections 16 and 17 ------------------------------------------------------------------

void wetting_section(const EchoWriter& w) {
  const WettingSettings& wet = w.cs().hydraulics.wetting;
  w.head("WETTING AND DRYING COMMANDS");
  // Mode 2 is ON, mode 0 is ON without side checks and other codes are OFF. The method B flag is
  // looked at in mode 2 alone, so it has no effect on the text in the other modes.
  const std::string_view mode = wet.wet_dry_mode == 2   ? (wet.wet_dry_method_b ? "ON METHOD B" : "ON")
                                : wet.wet_dry_mode == 0 ? "ON NO SIDE CHECKS"
                                                        : "OFF";
  w.set("Wetting and Drying", mode, "   ! Options [ {ON} | ON NO SIDE CHECKS | OFF ]");
  w.text(wet.cell_side_check_method_b ? "Cell Side Checks == METHOD B" : "Cell Side Checks == METHOD A");
}

// Looks through the format flags of all zones, zone 0 included, and is false for an empty list.
// Low resolution counts too, because format_list names it "GUX HIGH RES CORNERS ONLY"; the medium
// flag, written as TRIANGLES, does not.
bool any_gux_high_resolution(const ControlSettings& cs) {
  return std::any_of(cs.zones.begin(), cs.zones.end(), [](const OutputZone& z) {
    return z.map.formats.gux_high_res || z.map.formats.gux_low_res;
  });
}

void weir_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const CoefficientSettings& c = cs.hydraulics.coefficients;
  const StabilitySettings& st = cs.hydraulics.stability;
  w.head("FREE-OVERFALL AND WEIR FLOW COMMANDS");
  // The rest of the section is written for solver selection 1. Any other selection gets the pair
  // of weir factors and leaves, so a line meant for both has to stand above this test.
  if (cs.solver_select != 1) {
    w.set("VELIX Weir Factor", num(cs.solver.velix_weir_factor[0]) + ", " + num(cs.solver.velix_weir_factor[1]));
    return;
  }
  // The older treatment wins over the plain supercritical flag. The Froude lines belong to the ON
  // form and are left out of the other two.
  if (c.supercritical_pre_2002_11) {
    w.text("Supercritical == PRE 2002-11-AD");
  } else if (c.supercritical) {
    w.text("Supercritical == ON" + std::string(kOnDefault));
    w.set("Froude Check", num(c.froude_check));
    if (!c.froude_depth_adjustment) w.text("Froude Depth Adjustment == OFF" + std::string(kOnDefault));
  } else {
    w.text("Supercritical == OFF" + std::string(kOnDefault));
  }
  // Mode 1 is OFF, mode 2 is ON with weirs, and any other mode is ON WITHOUT WEIRS. The two flags
  // then decide which factor lines below apply.
  const bool free_overfall = c.free_overfall_mode != 1;
  const bool weirs = c.free_overfall_mode == 2;
  w.set("Free Overfall", !free_overfall ? "OFF" : weirs ? "ON" : "ON WITHOUT WEIRS",
        "   ! Options [ {ON} | ON WITHOUT WEIRS | OFF ]");
  if (free_overfall) {
    // The factor is written when it differs from 0.8 by more than 0.0001. The tolerance is needed
    // because 0.8 has no exact binary form; a factor of 0.85 is reported and one of 0.80005 is
    // not.
    if (std::abs(c.free_overfall_factor - real(0.8)) > real(0.0001))
      w.set("Free Overfall Factor", num(c.free_overfall_factor));
    // The weir factors have a meaning only with weirs in use, so ON WITHOUT WEIRS stops at the
    // overfall factor.
    if (weirs) {
      w.set("Global Weir Factor", num(c.global_weir_factor));
      // The multiplier is held as given, so it is written as it stands.
      w.set("Shallow Depth Weir Factor Multiplier", num(c.shallow_depth_weir_factor_multiplier));
      w.set("Shallow Depth Weir Factor Cut Off Depth (" + w.unit() + ")", num(c.shallow_depth_weir_factor_cutoff_depth));
    }
  }
  w.text(st.shallow_depth_stability_method_a ? "Shallow Depth Stability Approach == METHOD A"
                                             : "Shallow Depth Stability Approach == METHOD B");
  w.text("Shallow Depth Stability Factor == " + num(st.shallow_depth_stability_factor));
  w.text("Shallow Depth Stability Cutoff (" + w.unit() + ") == " + num(st.shallow_depth_stability_cutoff));
  if (st.negative_depths_removed_from_water_level) {
    w.text("Negative Depths In Water Level Output == REMOVE");
    // This is a warning and not an error: the summary carries on, and the REMOVE line has already
    // been written above it.
    if (any_gux_high_resolution(cs))
      w.warning(
          "WARNING 2348 - Negative Depths In Water Level Output == REMOVE not yet available for GUX HIGH RES output.");
  } else {
    w.text("Negative Depths In Water Level Output == INCLUDE");
  }
  // Method B reports four depth values on one line and method A the first of them alone. The label
  // changes from "Value" to "Values" with it.
  if (st.negative_depth_method_b) {
    w.text("Negative Depth Approach == METHOD B");
    w.text("Negative Depth Values == " + num(st.negative_depth_value) + ", " + num(st.negative_depth_value_2) + ", " +
           num(st.negative_depth_value_3) + ", " + num(st.negative_depth_value_4));
  } else {
    w.text("Negative Depth Approach == METHOD A");
    w.text("Negative Depth Value == " + num(st.negative_depth_value));
  }
}

// ---- sections 18 and 19 ------------------------------------------------------------------

void viscosity_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const CoefficientSettings& c = cs.hydraulics.coefficients;
  // Solver selections 2 and 3 share the options comment and the two-coefficient form of
  // Smagorinsky, so both are gathered in one flag.
  const bool grid_solvers = cs.solver_select == 2 || cs.solver_select == 3;
  w.head("EDDY VISCOSITY COMMANDS");
  // The entries are looked up by formulation code, so their order has to follow the codes from
  // kViscosityConstant to kViscosityWu.
  static constexpr std::string_view kFormulations[] = {"CONSTANT",       "CONSTANT VELOCITY DEPENDENT",
                                                       "SMAGORINSKY",    "PRANDTL",
                                                       "NON-NEWTONIAN", "WU"};
  // Clamping keeps the lookup inside the table. A code beyond either end is reported as the
  // formulation at that end and does not stop the run.
  const std::int32_t f = std::clamp<std::int32_t>(c.viscosity_formulation, kViscosityConstant, kViscosityWu);
  w.set("Viscosity Formulation", kFormulations[f],
        grid_solvers ? "   ! Options [ CONSTANT | NON-NEWTONIAN | SMAGORINSKY | {WU} ]"
                     : "   ! Options [ CONSTANT | {SMAGORINSKY} ]");
  // Two coefficients are written with viscosity method B or a solver selection of 2 or 3;
  // otherwise Smagorinsky falls to the next branch with one. This test has to come first, since
  // the next one is true for both cases.
  if (f == kViscositySmagorinsky && (c.viscosity_approach_method_b || grid_solvers)) {
    w.set("[Smagorinsky & Constant] Viscosity Coefficients",
          num(c.viscosity_coefficient) + ", " + num(c.viscosity_coefficient_2) + "  ! Variable, Constant components");
  } else if (f == kViscositySmagorinsky) {
    w.set("[Smagorinsky] Viscosity Coefficient", num(c.viscosity_coefficient));
  } else if (f == kViscosityPrandtl) {
    w.set("[Prandtl] Viscosity Coefficient", num(c.prandtl_viscosity_coefficient));
  } else if (f == kViscosityNonNewtonian) {
    w.set("[Non-Newtonian] k", num(c.non_newtonian_k), " ! [m^2 s^n-2]");
    w.set("[Non-Newtonian] n", num(c.non_newtonian_n), " ! [-]");
    w.set("[Non-Newtonian] nu low", num(c.non_newtonian_nu_low), " ! [m^2 s^-1]");
    w.set("[Non-Newtonian] nu high", num(c.non_newtonian_nu_high), " ! [m^2 s^-1]");
    w.set("[Non-Newtonian] tau0", num(c.non_newtonian_tau0), " ! [Pa]");
  } else if (f == kViscosityWu) {
    // The first two coefficients are the same fields that Smagorinsky uses, here as the 3D and 2D
    // components. The third is the upper limit of Manning's n.
    w.set("[Wu] Viscosity Coefficients", num(c.viscosity_coefficient) + ", " + num(c.viscosity_coefficient_2) +
                                             ", " + num(c.viscosity_wu_n_limit) +
                                             "  ! 3D, 2D components, Mannings n upper limit ");
  } else {
    // Two formulations end here, CONSTANT and CONSTANT VELOCITY DEPENDENT. Both are written under
    // the [Constant] label.
    w.set("[Constant] Viscosity Coefficient", num(c.viscosity_coefficient));
  }
  w.set("Viscosity Approach", c.viscosity_approach_method_b ? "METHOD B" : "METHOD A");
  if (cs.solver.gpu_solver)
    w.set("GPU Viscosity Approach", cs.extras.gpu_viscosity_approach == 1 ? "METHOD A" : "METHOD B");
}

void instability_section(const EchoWriter& w) {
  w.head("WATER LEVEL INSTABILITY DETECTION COMMANDS");
  // The setting is a code and not a flag: 0 means that the checks are on, and any other value is
  // reported as OFF.
  w.set("Water Level Checks", on_off(w.cs().interface.water_level_checks_code == 0), kOnDefault);
}

// ---- section 20 --------------------------------------------------------------------------

void sx_storage_lines(const EchoWriter& w) {
  // Relies on normalise_echoed_settings() having run, as that step completes the approach and the
  // factors. The GPU solver has no lines here, so an unknown approach is not refused in that case.
  const ControlSettings& cs = w.cs();
  const WettingSettings& wet = cs.hydraulics.wetting;
  if (cs.solver.gpu_solver) return;
  // The names are looked up by approach code and have to stay in the order from kSxStorageCellOnly
  // to kSxStorageNodeAverage.
  static constexpr std::string_view kApproaches[] = {"CELL ONLY", "1D NODE", "GIS OBJECT", "1D NODE MAX",
                                                     "1D NODE AVERAGE"};
  const std::int32_t a = wet.sx_storage_approach;
  // The range test comes before the lookup, and stop() does not return, so the index below lies
  // within the table. The log ends at this point of the boundary section.
  if (a < kSxStorageCellOnly || a > kSxStorageNodeAverage) w.stop("[SXS]");
  w.set("SX Storage Approach", kApproaches[a]);
  w.set("SX Storage Factor", num(wet.sx_storage_factor) + ", " + num(wet.sx_storage_second_value));
}

// Some lines are always written and others only when a setting leaves its default, so a missing
// line in this section usually means the default. The stop inside sx_storage_lines can end the run
// part of the way through.
void boundary_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const InterfaceSettings& s = cs.interface;
  const IterationSettings& it = cs.iterations;
  const WettingSettings& wet = cs.hydraulics.wetting;
  const SolverSettings& sv = cs.solver;
  w.head("BOUNDARY TREATMENT COMMANDS");
  w.set("HX Dry 1D Node Test", on_off(s.hx_dry_1d_node_test), kOffDefault);
  w.set("Distribute HX Flows", on_off(s.distribute_hx_flows),
        "   ! Options [ ON | {OFF} ] - ON ONLY APPLIES TO JOLDA 1D SCHEME");
  w.set("Unused HX and SX Connections", s.unused_hx_sx_connection_error ? "ERROR" : "WARNING",
        "   ! Options [ {ERROR} | WARNING ]");
  if (s.null_cell_checks) w.set("Null Cell Checks", "ON", kOffDefault);
  if (s.extrapolate_heads_code == 1) w.set("Extrapolate Heads at Flow Boundaries", "ON", kOffDefault);
  // Code 0 is the default ON and writes nothing. Code 1 gives OFF and any other code ON VARIABLE.
  if (s.jolda_interface_head_code != 0)
    w.set("Adjust Head at Jolda Interface", s.jolda_interface_head_code == 1 ? "OFF" : "ON VARIABLE",
          "   ! Options [ {ON} | ON VARIABLE | OFF ]");
  // Code 0 is OFF and code 2 is METHOD 2. Every other code is a form of ON, where a separate flag
  // picks the older variant.
  if (s.oblique_boundary_code == 0 || s.oblique_boundary_code == 2)
    w.set("Oblique Boundary Method", s.oblique_boundary_code == 2 ? "ON METHOD 2" : "OFF",
          "   ! Options [ {ON} | ON METHOD 2 | OFF ]");
  else
    w.set("Oblique Boundary Method", s.oblique_boundary_pre_2005_10_ah ? "ON PRE 2005-10-AH" : "ON");
  w.set("Boundary Treatment", s.boundary_treatment_method_b ? "METHOD B" : "METHOD A");
  // Method B is tested first, then C, then the absence of both gives A. If C is set together with
  // line cell selection D, no line is written here, and the Line Cell Selection line further down
  // reports METHOD D.
  if (s.boundary_cell_selection_b)
    w.text("Boundary Cell Selection == METHOD B");
  else if (s.boundary_cell_selection_c && !s.line_cell_selection_d)
    w.text("Boundary Cell Selection == METHOD C");
  else if (!s.boundary_cell_selection_c)
    w.text("Boundary Cell Selection == METHOD A");
  // The two flags can both be set; C then wins over B. The text falls to METHOD A when neither is
  // set.
  w.set("HQ Boundary Approach", s.hq_boundary_approach_c   ? "METHOD C"
                                : s.hq_boundary_approach_b ? "METHOD B"
                                                           : "METHOD A");
  w.set("HQ Weighting Factor", num(s.hq_weighting_factor));
  w.set("Boundary Viscosity Factor", num(s.boundary_viscosity_factor));
  // Stepped rainfall hides the time-centred flag, which distinguishes the two smoothed forms.
  w.set("Rainfall Boundaries", s.rainfall_boundaries_stepped         ? "STEPPED"
                               : s.rainfall_boundaries_time_centred ? "SMOOTHED, TIME CENTRED"
                                                                    : "SMOOTHED");
  w.set("Rainfall Boundary Factor", num(s.rainfall_boundary_factor));
  w.set("Rainfall Gauges", s.rainfall_gauges_one_per_cell ? "ONE PER CELL" : "UNLIMITED PER CELL");
  // Without material losses the switch has nothing to act on, so the value is itself a "!" comment
  // that gives the reason.
  w.set("Global Rainfall Use Material Losses", !cs.materials.material_losses_present ? "! No Material Losses Present"
                                               : sv.global_rainfall_use_material_loss == 1 ? "ON"
                                                                                           : "OFF");
  w.set("Soil Negative Rainfall Approach", sv.soil_negative_rainfall_approach == 1 ? "NONE" : "FACTOR",
        "   ! Options [ {NONE} | FACTOR ]");
  // The factor belongs to approach 2, and is left out otherwise so that the log does not suggest
  // it is in use.
  if (sv.soil_negative_rainfall_approach == 2)
    w.set("Soil Negative Rainfall Factor", num(sv.soil_negative_rainfall_factor));
  w.set("Line Cell Selection", s.line_cell_selection_d   ? "METHOD D"
                               : s.line_cell_selection_c ? "METHOD C"
                                                         : "METHOD A");
  const std::int32_t link = it.link_2d2d_approach;
  // METHOD B is the fallback, so code 2 and any code that is not 1, 3 or 4 read the same.
  w.set("Link 2D2D Approach", link == 1 ? "METHOD A" : link == 3 ? "METHOD C" : link == 4 ? "METHOD D" : "METHOD B");
  if (link == 4) {
    w.set("Link 2D2D Distribute Flow", on_off(it.link_2d2d_distribute_flow));
    // The sign is held apart from the size. A factor of 0.5 with the flag set is written as -0.5,
    // which is the form that restricts it to inflows.
    if (it.link_2d2d_velocity_head_negative)
      w.set("Link 2D2D Adjust Velocity Head Factor",
            num(-it.link_2d2d_velocity_head_factor) + "  ! Negative indicates applied to inflows only.");
    else
      w.set("Link 2D2D Adjust Velocity Head Factor", num(it.link_2d2d_velocity_head_factor));
    w.set("Link 2D2D Weighting Factor", num(it.link_2d2d_weighting_factor));
    w.set("Link 2D2D Global Stability Factor", num(it.link_2d2d_global_stability_factor));
  }
  w.set("Reveal 1D Nodes", on_off(s.reveal_1d_nodes));
  w.set("Inside Region", s.inside_region_method_b ? "METHOD B" : "METHOD A");
  if (s.bc_wet_dry_pre_2005_11_af) w.text("BC Wet/Dry Method == PRE 2005-11-AF");
  w.set("SA Minimum Depth", num(s.sa_minimum_depth));
  w.set("SA Proportion to Depth", on_off(s.sa_proportion_to_depth), kOnDefault);
  // One number carries two meanings: a limit above 99998 stands for "no limit given" and is
  // written as ON, while a smaller one is written as a value with two decimals. The check being
  // off overrides both.
  const std::string zc = !wet.sx_zc_check                        ? "OFF"
                         : wet.sx_zc_check_limit > real(99998.0) ? "ON"
                                                                 : std::string(core::trim(core::real_to_text_decimals(
                                                                       wet.sx_zc_check_limit, 2)));
  w.set("SX ZC Check", zc, "   ! Options [ {ON} | OFF | <value> ]");
  w.set("SX Head Adjustment", on_off(wet.sx_head_adjustment), kOffDefault);
  // The automatic flag decides, so a stored depth is not reported while AUTO is in force. The head
  // cutoff below works the same way.
  w.set("SX Flow Distribution Cutoff Depth",
        wet.sx_flow_distribution_auto ? "AUTO" : num(wet.sx_flow_distribution_cutoff_depth));
  w.set("SX Head Distribution Cutoff Depth",
        wet.sx_head_distribution_auto ? "AUTO" : num(wet.sx_head_distribution_cutoff_depth));
  sx_storage_lines(w);
  if (wet.sx_node_cell_selection == 1) w.set("SX Node Cell Selection", "Method A", "   ! Options [ METHOD A | {METHOD B} ]");
  w.set("HX Additional FLC", num(wet.hx_additional_flc));
  // The stored value is reported when the equation is forced; OFF hides it.
  w.set("HX Force Weir Equation", wet.hx_force_weir_equation ? num(wet.hx_force_weir_value) : "OFF",
        "   ! Options [ ON | {OFF} | dZ ]");
  w.set("HX ZC Check", on_off(wet.hx_zc_check), kOnDefault);
  w.set("Zpt Range Check", num(wet.zpt_range_min) + ", " + num(wet.zpt_range_max));
  // Whether the ULMA link is in use is read from the pending record, because the 1D network set-up
  // decides it. These lines are skipped while that flag is false.
  if (pending_echo_settings().ulma_link) {
    w.blank();
    w.set("ULMA Link Approach", s.ulma_link_approach == 1 ? "METHOD A" : s.ulma_link_approach == 2 ? "METHOD B" : "");
    w.set("Assign Flow to Upstream 1D Node", on_off(s.assign_flow_to_upstream_1d_node),
          "   ! Used for ULMA-KIVRAN Link only  ! Options [ ON | {OFF} ]");
  }
  if (cs.solver_select == 2 || cs.solver_select == 3) {
    static constexpr std::string_view kMethods[] = {"METHOD A", "METHOD B", "METHOD C"};
    // Turns a code into a method name, given the code that means METHOD A and the number of
    // methods allowed. With first = 1 and count = 3, code 2 gives METHOD B; a code outside the
    // range gives an empty text and never reaches the table.
    const auto method = [](std::int32_t code, std::int32_t first, std::int32_t count) -> std::string_view {
      return code >= first && code < first + count ? kMethods[code - first] : std::string_view{};
    };
    constexpr std::string_view kBDefault = "   ! Options [ METHOD A | {METHOD B} ]";
    w.set("VELIX Boundary Approach", method(sv.velix_boundary_approach, 1, 3), kBDefault);
    w.set("VELIX HQ Boundary Approach", sv.velix_hq_boundary_approach == 1   ? "CELL"
                                        : sv.velix_hq_boundary_approach == 2 ? "TOTAL"
                                                                             : "",
          "   ! Options [ {CELL} | TOTAL ]");
    // This code counts from 0, so 0 is METHOD A and 1 is METHOD B. The boundary and dry face codes
    // around it count from 1.
    w.set("VELIX Infiltration Drying Approach", method(sv.velix_infiltration_drying_approach, 0, 2), kBDefault);
    w.set("VELIX Dry Face Inertia Approach", method(sv.velix_dry_face_inertia_approach, 1, 2), kBDefault);
  }
}

// ---- sections 21 to 24 -------------------------------------------------------------------

void miscellaneous_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const InterfaceSettings& s = cs.interface;
  const SolverSettings& sv = cs.solver;
  w.head("MISCELLANEOUS COMMANDS");
  // The last domain is the working one once the display section has visited them all.
  const int last = std::clamp(cs.domains.two_d_domain_count, 1, kMaxDomains);
  // The index is clamped to at least 1 above, so a model without 2D domains still reads a valid
  // entry. The test below leaves the line out when the size found there is 0.001 or less.
  const real cell_size = at1(cs.hydraulics.coefficients.cell_size, static_cast<std::size_t>(last));
  if (cell_size > real(0.001))
    w.set("Cell Size (" + w.unit() + ")", num(cell_size) + "   ! this may be overwritten in the .kgc file");
  w.set("Latitude", num(cs.hydraulics.coefficients.latitude) + " ! degrees from equator (-ve for down under)");
  // ERROR needs both flags. The error flag alone, without the check itself, is reported as OFF.
  w.set("Check Inside Grid", s.check_inside_grid_error && s.check_inside_grid ? "ERROR"
                             : s.check_inside_grid                            ? "WARNING"
                                                                              : "OFF");
  w.set("Write X1D Check File", on_off(cs.files.write_x1d_check_files), kOffDefault);
  // The ZH flag is tested before the MAX ZC flag and wins if both are set; ZC is what remains.
  w.set("VG Z Adjustment", sv.vg_z_adjust_zh ? "ZH" : sv.vg_z_adjust_max_zc ? "MAX ZC" : "ZC",
        "   ! Options [ {ZC} | MAX ZC | ZH ]");
  w.set("Density of Air", num(s.density_of_air));
  w.set("Density of Water", num(s.density_of_water));
  // The settings hold a lower depth and a range, while the line shows a lower and an upper depth.
  // A lower depth of 0.2 with a range of 0.8 gives an upper depth of 1.0.
  w.set("Wind/Wave Shallow Depths",
        num(s.wind_wave_shallow_depth_lower) + ", " +
            num(s.wind_wave_shallow_depth_lower + s.wind_wave_shallow_depth_range));
  // The keyword is put together from the flags: with both set it reads "Read MI Cyclone No
  // Pressure No Wind ==". The std::string at the front is needed, as two plain literals cannot be
  // joined with +.
  if (s.cyclone)
    w.text(std::string("Read MI Cyclone ") + (s.cyclone_no_pressure ? "No Pressure " : "") +
           (s.cyclone_no_wind ? "No Wind " : "") + "== ! Cyclone generated from cyclone track.");
  w.text(std::string("GIS Project Path Format == ") + (cs.gis.gis_project_path_relative ? "Relative" : "Absolute"));
  w.text("Pit Surcharge ccA Cutoff Depth == " + num(cs.map_output.pit_surcharge_cca_cutoff_depth));
}

// Both heads are written even when nothing follows, so the summary keeps its full number of
// sections. Their content depends on separate settings, and one may be empty while the other is
// not.
void wind_wave_sections(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  w.head("WIND STRESS COMMANDS");
  // The wind boundaries decide this flag, so it is read from the pending record and not from the
  // control settings.
  if (pending_echo_settings().wind_output) {
    w.set("Start Wind Output at Time (h)", num(cs.output_timing.wind_output_start));
    w.set("Wind Output Interval (s)", num(cs.output_timing.wind_output_interval));
  }
  w.head("WAVE RADIATION STRESS COMMANDS");
  if (cs.interface.wave_radiation_stresses_code == 1) {
    w.set("Apply Wave Radiation Stresses", "ON", kOffDefault);
    w.set("Wave Period (s)", num(cs.interface.wave_period));
  }
}

void limits_section(const EchoWriter& w) {
  const LimitSettings& l = w.cs().limits;
  w.head("TEMPORARY ARRAY SIZE LIMITS");
  w.set("Maximum Points", integer(l.maximum_points));
  w.set("Maximum Vertices", integer(l.maximum_vertices));
  w.set("Maximum 1D Channels", integer(l.maximum_1d_channels));
  w.set("Maximum 2D Cells Linked to a 1D Node", integer(l.maximum_2d_cells_linked_to_1d_node));
  w.set("Index 1D2D Links", on_off(l.index_1d2d_link), kOffDefault);
  // This one comes from the first pass over the control file and has no field in the record used
  // for the lines above.
  if (control_passes::first_pass_settings().user_defined_routines) w.text("User Defined Routines Activated");
}

// ---- sections 25 and 26 ------------------------------------------------------------------

void blockage_section(const EchoWriter& w) {
  // With the matrix off the section is a single line. With it on, the method and the matrix file
  // are mandatory, and the run ends at the first of them that is absent.
  const ExtrasSettings& x = w.cs().extras;
  w.head("BLOCKAGE MATRIX COMMANDS");
  if (!x.blockage_matrix) {
    w.text("Blockage Matrix == OFF");
    return;
  }
  w.text("Blockage Matrix == ON");
  switch (x.blockage_method) {
    case kBlockageRam: w.text("Blockage Method == RAM ! Reduced Area Method"); break;
    case kBlockageElm: w.text("Blockage Method == ELM ! Energy Loss Method"); break;
    // This case has no break because error() does not return. The NONE line is written first, so
    // the log shows the value that was refused.
    case kBlockageNone:
      w.text("Blockage Method == NONE");
      w.error("ERROR 1622 - \"Blockage Method == \" must be specfied.");
    default:
      w.text("Blockage Method == should not be here. Please contact " + std::string(kSupportContact));
      gis::gisExits();
  }
  w.text("Blockage ARI == " + num(x.blockage_event_ari));
  w.text("Blockage PMF ARI == " + num(x.blockage_pmf_ari));
  // A separate flag tells "not given" apart from a given text, so the stored text is used only
  // when that flag is set. The override line follows the same rule.
  w.text("Blockage Default == " + (x.blockage_default_given ? trimmed_right(x.blockage_default) : "Not Set"));
  w.text("Blockage Override == " +
         (x.blockage_override_given ? trimmed_right(x.blockage_override) : "Not Set"));
  // The file is checked after the ARI and default lines have been written, so these still reach
  // the log when the run ends here. A name of blanks counts as no file.
  if (core::str_is_blank(x.blockage_matrix_file)) {
    w.text("Blockage Matrix File == Not Specified.");
    w.error("ERROR 1623 - \"Blockage Matrix File == \" must be specfied.");
  }
  w.text("Blockage Matrix File == " + trimmed_right(x.blockage_matrix_file));
}

void sgs_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const ExtrasSettings& x = cs.extras;
  w.head("SGS COMMANDS");
  w.set("SGS", on_off(x.sgs), kOffDefault);
  // With SGS off the remaining settings have no effect on the run, so the section ends after the
  // one OFF line.
  if (!x.sgs) return;
  constexpr std::string_view kBDefault = "   ! Options [ METHOD A | {METHOD B} ]";
  // Shared by the settings that number their methods 1 and 2. Other codes give an empty value, so
  // an unexpected code leaves its label visible with nothing behind it.
  const auto a_or_b = [](std::int32_t code) -> std::string_view {
    return code == 1 ? "METHOD A" : code == 2 ? "METHOD B" : "";
  };
  const std::int32_t approach = x.sgs_approach;
  // METHOD C is held as code 12 and not 3, so it has to be caught before a_or_b, which would
  // return an empty text for it. The material line below goes with this method alone.
  w.set("SGS Approach", approach == 12 ? "METHOD C" : a_or_b(approach), kBDefault);
  if (approach == 12) w.set("SGS Material", on_off(x.sgs_material), kOnDefault);
  w.set("SGS Z Shape Line Approach", a_or_b(x.sgs_z_shape_line_approach), kBDefault);
  w.set("SGS SX Z Flag Approach", a_or_b(x.sgs_sx_z_flag_approach), kBDefault);
  w.set("SGS Check Files", on_off(x.sgs_check_file), kOnDefault);
  static constexpr std::string_view kZpt[] = {"IGNORE", "MINIMUM", "MEDIAN", "CENTRE"};
  const std::int32_t zpt = x.sgs_zpt_max_min_approach;
  // This code counts from 0, so IGNORE is entry 0 and needs no empty first entry in the table. The
  // test on both ends also stops a negative code from being used as an index.
  w.set("SGS Zpt MAX/MIN Approach", zpt >= 0 && zpt <= 3 ? kZpt[zpt] : "",
        "   ! Options [ IGNORE | {MINIMUM} | MEDIAN | CENTRE ]");
  // The line depends on what the build offers and not on the user's setting, hence the flag from
  // the pending record.
  if (pending_echo_settings().sgs_radius_option)
    w.set("SGS Radius Approach", x.sgs_radius_approach == 0   ? "RESISTANCE"
                                 : x.sgs_radius_approach == 1 ? "HYDRAULIC"
                                                              : "",
          "   ! Options [ HYDRAULIC | {RESISTANCE} ]");
  std::string depth;
  // These are the same codes that sgs_method_word translates for the Map Cutoff SGS line, but the
  // words differ: kSgsDepthMean is MEAN here and AVERAGE there. A new code has to be added in both
  // places; here an unknown one leaves the value empty.
  switch (x.sgs_depth_interpolation_mode) {
    case kSgsDepthMinimum: depth = "MINIMUM"; break;
    case kSgsDepthExact: depth = "EXACT"; break;
    case kSgsDepthMean: depth = "MEAN"; break;
    case kSgsDepthMedian: depth = "MEDIAN"; break;
    // Held as a fraction and written as a percentage, so 0.9 becomes "PERCENTILE | 90".
    case kSgsDepthPercentile: depth = "PERCENTILE | " + num(real(100) * x.sgs_depth_interpolation_percentile); break;
    case kSgsDepthCellAverage:
      depth = "CELL AVERAGE";
      // The breakline wording has no field of its own: it is derived from the thin Z line
      // adjustment in the map-output settings, and appears when that adjustment is off.
      if (!cs.map_output.hr_thin_z_line_output_adjust) depth += " IGNORE BREAKLINES";
      break;
    default: break;
  }
  w.set("SGS Depth Output", depth,
        "   ! Options [ CELL AVERAGE | {EXACT} | MEAN | MEDIAN | MINIMUM | PERCENTILE ]");
  w.set("SGS Velocity Based Output", x.sgs_velocity_output_cell_average_depth ? "CELL AVERAGE DEPTH" : "SGS DEPTH OUTPUT",
        "   ! Options [ {CELL AVERAGE DEPTH} | SGS DEPTH OUTPUT ]");
  if (x.sgs_face_elevation_warning) w.set("SGS Face Elevation Warning ", "ON", kOffDefault);
  // Two lines share this table. Infiltration accepts codes 0 to 2, while negative rainfall accepts
  // 0 and 1 because AUTO is not among its options; reordering the entries would change both.
  static constexpr std::string_view kInfiltration[] = {"TOTAL AREA", "WETTED AREA", "AUTO"};
  const std::int32_t inf = x.sgs_infiltration_approach;
  w.set("SGS Infiltration Approach", inf >= 0 && inf <= 2 ? kInfiltration[inf] : "",
        "   ! Options [ {AUTO} | TOTAL AREA | WETTED AREA ]");
  const std::int32_t neg = x.sgs_negative_rainfall_approach;
  w.set("SGS Negative Rainfall Approach", neg >= 0 && neg <= 1 ? kInfiltration[neg] : "",
        "   ! Options [ TOTAL AREA | {WETTED AREA} ]");
}

}  // namespace

// The calls follow the section numbers, 12 to 26. There are fourteen calls for fifteen sections,
// because wind_wave_sections writes two heads. A section that ends the run keeps the later ones
// from being written, so moving a call changes how much of the log is there after a stop.
void echo_physics_sections(const EchoWriter& w) {
  display_section(w);
  time_series_section(w);
  restart_section(w);
  pause_section(w);
  wetting_section(w);
  weir_section(w);
  viscosity_section(w);
  instability_section(w);
  boundary_section(w);
  miscellaneous_section(w);
  wind_wave_sections(w);
  limits_section(w);
  blockage_section(w);
  sgs_section(w);
}

}  // namespace kivran::commands::echo_detail
