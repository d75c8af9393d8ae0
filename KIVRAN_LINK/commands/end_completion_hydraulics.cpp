// End stage: the hydraulic switches turned from the codes the commands stored, the checks
// that need more than one command, the numbered settings list of the log, and the plot,
// wind and mass-balance output timing; then the material and soil reports.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "commands/end_completion_text.h"
#include "commands/end_stage.h"
#include "commands/interpreter.h"
#include "commands/material_reports.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::commands {

namespace {

// Derives the hydraulic switches in end_stage from integer codes, fills in factors and intervals
// that were not given, and logs each outcome. end_stage_hydraulics first copies the codes into one
// structure; the later steps read that copy, may override it, and write some overrides back to
// ControlSettings so that the two agree. output_timing depends on the window, primary step and map
// interval that end_stage_times settles. end_stage_reports passes on the material resistance
// switch, so it has to follow end_stage_hydraulics.
bool grid_solvers(const ControlSettings& cs) { return cs.solver_select == 2 || cs.solver_select == 3; }

// The codes as the commands and the earlier sections left them.
void collect_codes(const ControlSettings& cs, HydraulicSwitchCodes& codes) {
  const HydraulicsSettings& h = cs.hydraulics;
  codes.wet_dry_mode = h.wetting.wet_dry_mode;
  codes.bed_resistance_code = h.stability.bed_resistance_code;
  codes.wave_radiation_stresses_code = cs.interface.wave_radiation_stresses_code;
  codes.water_level_checks_code = cs.interface.water_level_checks_code;
  codes.extrapolate_heads_code = cs.interface.extrapolate_heads_code;
  codes.jolda_interface_head_code = cs.interface.jolda_interface_head_code;
  codes.oblique_boundary_code = cs.interface.oblique_boundary_code;
  codes.free_overfall_mode = h.coefficients.free_overfall_mode;
  codes.viscosity_formulation = h.coefficients.viscosity_formulation;
  // The map output format command refuses land cells, so GUX output never carries them.
  codes.output_format_code = 0;
}

void wetting_and_bed_resistance(EndStageText& out, ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  HydraulicSwitchCodes& codes = es.codes;
  // Mode 1 is off, 2 is on with the side wall checks, and other values are on without them.
  es.wetting_and_drying_on = codes.wet_dry_mode != 1;
  es.dry_side_wall_checks = codes.wet_dry_mode == 2;
  out.log(es.dry_side_wall_checks    ? "1. Wetting & Drying ON with dry side wall checks"
          : es.wetting_and_drying_on ? "1. Wetting & Drying ON without dry side wall checks"
                                     : "1. Wetting & Drying OFF");

  // A reference into the code copy, so the change to -3 below is also what settings_summary later
  // hands to the echo.
  std::int32_t& code = codes.bed_resistance_code;
  // A materials file is accepted only with code -1, Manning's n, and then changes it to -3 so that
  // n is taken from the materials and not from the geometry file.
  if (cs.materials.materials_file_read) {
    if (code != -1)
      fatal_message("ERROR 2126 - Material resistance values can only be specified for Manning's n at present.");
    code = -3;
  }
  // Written back after the materials override, so that the stored setting and the code copy stay
  // equal.
  cs.hydraulics.stability.bed_resistance_code = code;
  es.chezy_recalculate = code > 0;
  es.bed_resistance_code = code;
  // The sign separates the families: above zero is Chezy with recalculation, zero is Chezy without
  // it, -1 is Manning's n from the geometry file, -2 is Manning's M and -3 is n by material. chezy
  // is therefore true for both zero and positive codes.
  es.chezy = code >= 0;
  es.manning_m = code == -2;
  es.manning_n_from_materials = code == -3;
  out.log(es.chezy_recalculate          ? "2. Use Chezy and Re-calculate ON"
          : es.chezy                    ? "2. Use Chezy and Re-calculate OFF"
          : es.manning_m                ? "2. Use Manning M in geometry file"
          : es.manning_n_from_materials ? "2. Use Manning n based on material specifications"
                                        : "2. Use Manning n in geometry file");
}

void boundary_switches(EndStageText& out, EndStageSettings& es, const InterfaceSettings& in) {
  const HydraulicSwitchCodes& codes = es.codes;
  es.wave_radiation_stresses_on = codes.wave_radiation_stresses_code == 1;
  out.log(es.wave_radiation_stresses_on ? "3. Wave Radiation Stresses ON" : "3. Wave Radiation Stresses OFF");
  out.log("4. ----------------------");
  // The sense is reversed here: code 1 turns these checks off, whereas for the wave stresses and
  // the extrapolated heads it turns them on.
  es.water_level_checks = codes.water_level_checks_code != 1;
  out.log(es.water_level_checks ? "5. Water Level Checks ON" : "5. Water Level Checks OFF");
  es.extrapolate_heads_on = codes.extrapolate_heads_code == 1;
  out.log(es.extrapolate_heads_on ? "6. Extrapolate Heads at Flow Boundaries ON"
                                  : "6. Extrapolate Heads at Flow Boundaries OFF");
  // Code 0 is the average dynamic head and 1 the static head. Other codes leave both switches
  // false, which stands for the variable dynamic head.
  es.average_dynamic_head_on = codes.jolda_interface_head_code == 0;
  es.static_head_on = codes.jolda_interface_head_code == 1;
  out.log(es.average_dynamic_head_on ? "7. Adjust Head by Average Dynamic Head at JOLDA Interface ON"
          : es.static_head_on        ? "7. Use Static Head at JOLDA Interface"
                                     : "7. Adjust Head by Variable Dynamic Head at JOLDA Interface ON");
  es.oblique_method_1 = codes.oblique_boundary_code == 1;
  es.oblique_method_2 = codes.oblique_boundary_code == 2;
  out.log(es.oblique_method_1   ? "8. Oblique Boundary Method 1 ON"
          : es.oblique_method_2 ? "8. Oblique Boundary Method 2 ON"
                                : "8. Oblique Boundary Methods OFF");
  out.log(in.oblique_boundary_centre_to_centre ? "   Oblique Boundary Alignment Default == CENTRE TO CENTRE"
                                               : "   Oblique Boundary Alignment Default == NEAREST TO LINE");
}

void supercritical_and_weirs(EndStageText& out, ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  CoefficientSettings& c = cs.hydraulics.coefficients;
  std::int32_t& mode = es.codes.free_overfall_mode;
  if (c.supercritical) {
    // Supercritical switching needs the weir equations at the cell sides.
    mode = 2;
    // Replaces whatever mode the commands chose, in the settings as well as in the code copy.
    c.free_overfall_mode = mode;
    out.log(c.supercritical_pre_2002_11
                ? "   Supercritical Flow Switching ON; PRE 2002-11-AD option ON"
                : "   Supercritical Flow Switching ON; Froude No. Check = " + trimmed_real(c.froude_check) +
                      "; Froude Depth Adjustment " + (c.froude_depth_adjustment ? "ON" : "OFF"));
  } else {
    out.log("   Supercritical Flow Switching OFF");
  }

  // Mode 1 turns both off, 2 turns both on, and other values give free overfall without weirs.
  // This is read after the override above, so supercritical switching always ends with both on.
  es.free_overfall_on = mode != 1;
  es.weirs_on = mode == 2;
  // Tested on the settled mode, so the HX option is accepted whenever supercritical switching has
  // brought the weirs in.
  if (cs.hydraulics.wetting.hx_force_weir_equation && !es.weirs_on)
    fatal_message("ERROR 2307 - Cannot use HX Force Weir Equation == unless weir flow is set.");
  // The lower limit is excluded and the upper one included: 0.5 is refused and 1.0 accepted. With
  // free overfall off the factor is not checked.
  if (es.free_overfall_on && (c.free_overfall_factor <= real(0.5) || c.free_overfall_factor > real(1.0)))
    fatal_message("ERROR 2127 - Free overfall factor must be >0.5 and <=1.",
                  "Free Overfall Factor = " + trimmed_real(c.free_overfall_factor));

  if (!grid_solvers(cs)) {
    if (es.free_overfall_on && es.weirs_on)
      out.log("9. Free-overfall ON & Weirs ON (FoF =" + core::edit_f_whole(c.free_overfall_factor, 4, 2) +
              " and Global_WrF =" + core::edit_f_whole(c.global_weir_factor, 4, 2) + ")");
    else if (es.free_overfall_on)
      out.log("9. Free-overfall ON & Weirs OFF (FoF =" + core::edit_f_whole(c.free_overfall_factor, 3, 1) +
              ")");
    else
      out.log("9. Free-overfall OFF & Weirs OFF");
    return;
  }
  // A reference to the stored factors, so the defaults chosen below stay in the solver settings.
  std::array<real, 2>& factor = cs.solver.velix_weir_factor;
  // One negative factor is enough to replace both: with -1 and 0.6 at spatial order 1 the result
  // is 0.55 and 0.78, and the given 0.6 is dropped. The spatial order is looked at only in this
  // case.
  if (std::min(factor[0], factor[1]) < 0) {
    switch (cs.solver.velix_spatial_order) {
      case 1: factor = {real(0.55), real(0.78)}; break;
      case 2: factor = {real(0.3), real(0.78)}; break;
      default:
        core::console_line();
        console_and_log("Should not be here [velix_weir_factor] - please contact " +
                        std::string(core::kSupportContact) + ".");
        gis::gisExits();
    }
  }
  out.log("9. VELIX Weir Factors (C1 =" + core::edit_f_whole(factor[0], 4, 2) +
          " and C2 =" + core::edit_f_whole(factor[1], 4, 2) + ")");
}

void viscosity(EndStageText& out, ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  CoefficientSettings& c = cs.hydraulics.coefficients;
  std::int32_t& f = es.codes.viscosity_formulation;
  // The newer defaults apply only to solvers 2 and 3 from level 202001 up. Otherwise the
  // formulation and coefficients stay as the commands left them.
  if (first_pass_view().defaults_level() >= 202001 && grid_solvers(cs)) {
    if (!c.viscosity_formulation_given) f = kViscosityWu;
    // Applies to Wu chosen by command as well as by default. A given coefficient leaves all three
    // values untouched; otherwise the second coefficients are cleared so that none belonging to
    // another formulation remains.
    if (f == kViscosityWu && !c.viscosity_coefficient_given) {
      c.viscosity_coefficient = real(7.0);
      c.viscosity_coefficient_2 = real(0.0);
      c.velix_viscosity_coefficient_2 = real(0.0);
    }
  }
  // Stored once the default has been applied, so that the settings show the formulation in force.
  c.viscosity_formulation = f;
  es.velocity_dependent_viscosity = f > 0;
  es.smagorinsky = f == kViscositySmagorinsky;
  es.prandtl = f == kViscosityPrandtl;
  es.non_newtonian = f == kViscosityNonNewtonian;
  es.wu_viscosity = f == kViscosityWu;
  // Solver 1 does not receive Wu from the defaults above, so these errors answer a formulation
  // that was already set before this step.
  if (cs.solver_select == 1) {
    if (es.prandtl)
      fatal_message("ERROR 2367 - Prandtl eddy viscosity approach not yet available for KIVRAN Classic solver.");
    if (es.non_newtonian)
      fatal_message(
          "ERROR 2367 - Non-Newtonian eddy viscosity approach not yet available for KIVRAN Classic solver.");
    if (es.wu_viscosity)
      fatal_message("ERROR 2367 - Wu eddy viscosity approach not yet available for KIVRAN Classic solver.");
  }
  out.log(es.smagorinsky     ? "10. Use Smagorinsky Diffusion Coefficient"
          : es.non_newtonian ? "10. Use Non-Newtonian Viscosity Coefficients"
          : es.wu_viscosity  ? "10. Use Wu Viscosity Coefficient"
                             : "10. Use Constant Viscosity Coefficient");
  out.log(es.velocity_dependent_viscosity ? "10. Velocity Dependent Viscosity Coefficient ON"
                                          : "10. Velocity Dependent Viscosity Coefficient OFF");
}

void extrema_and_display(EndStageText& out, ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  // The solver libraries track maxima only: a model asked for minima on one of them is told
  // so, not left to find no minima at the end.
  if (grid_solvers(cs)) {
    const bool asked = std::any_of(cs.zones.begin(), cs.zones.end(), [](const OutputZone& z) { return z.map.minima; });
    if (asked)
      post_numbered_message(cs.solver_select == 3
                                ? core::quadtree_unsupported(
                                      "Minimums not currently supported for Quadtree, only maximums are written.", true)
                                : std::string("WARNING 2320 - VELIX or GPU Solver ignoring Minimums, only maximums are "
                                              "written."));
    // Must follow the test above, which needs the switches as given, and precede the lines below,
    // so that for solvers 2 and 3 a zone's mode can only be maxima or none.
    for (OutputZone& z : cs.zones) z.map.minima = false;
  }
  es.maxima = cs.zone(0).map.maxima;
  es.minima = cs.zone(0).map.minima;
  es.zone_extrema_mode.assign(cs.zones.size(), kExtremaNone);
  for (std::size_t k = 0; k < cs.zones.size(); ++k) {
    const ZoneMapOutput& m = cs.zones[k].map;
    // The combined case is tested first; after it, each single test means that extreme alone.
    es.zone_extrema_mode[k] = m.maxima && m.minima ? kExtremaBoth
                              : m.maxima           ? kExtremaMaxima
                              : m.minima           ? kExtremaMinima
                                                   : kExtremaNone;
  }

  es.gux_with_land_output = es.codes.output_format_code == -1;
  out.log(es.gux_with_land_output ? "12. Output Format GUX Generic Files (with land elements)"
                                  : "12. Output Format GUX Generic Files (without land elements)");

  es.depth_error_reporting = true;
  std::int32_t& interval = cs.series_display.screen_log_display_interval;
  // Zero is treated as every timestep. Of the negative values, -2 silences the status but keeps
  // the depth errors, and the others silence both.
  if (interval == 0) interval = 1;
  if (interval > 0) {
    out.log("13. Display/log status every" + core::pad_left(std::to_string(interval), 4) + " timesteps");
  } else if (interval == -2) {
    out.log("13. Display status OFF, but depth errors ON");
  } else {
    out.log("13. Display status & depth errors both OFF");
    es.depth_error_reporting = false;
  }
  es.map_output_switches.fill(true);
}

// Whole outputs in the span, plus the first and one past the last; a span or interval that
// cannot size an array gives the two end slots only, never a wrapped count.
std::int32_t output_count(double span_hours, double interval_seconds) {
  // A span of 2 h at 600 s gives 7200 / 600 = 12, and 14 with the two extra slots. Dividing in
  // floating point lets a zero interval produce infinity or NaN, which the next test turns into 2.
  const double n = std::trunc(span_hours * 3600.0 / interval_seconds);
  // The negated comparison also catches an interval that is NaN, which a plain test for zero or
  // less would let through.
  if (!(interval_seconds > 0) || !std::isfinite(n) || n < 0) return 2;
  // The limit lies two below the largest 32-bit value, so that adding the two extra slots cannot
  // overflow.
  return static_cast<std::int32_t>(std::min(n, double(std::numeric_limits<std::int32_t>::max() - 2))) + 2;
}

void output_timing(EndStageText& out, ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  TimeSettings& t = cs.times;
  OutputTimingSettings& o = cs.output_timing;
  // end_stage_times has by now made this the largest domain step, and the intervals below are
  // raised to it.
  const real primary = t.timestep;
  const real start = t.start_time;
  const real end = t.end_time;

  t.timestep_during_warmup = t.timestep_during_warmup < real(1e-6) ? primary : t.timestep_during_warmup;
  real& ripple = cs.hydraulics.resistance.depth_ripple_height_factor_limit;
  // Written as a negated comparison, so that NaN is replaced by 10 along with values at or below
  // the bound.
  if (!(ripple > real(0.08340283569641367))) ripple = real(10.0);
  out.log("Warmup Time (s):............." + core::edit_f_whole(cs.iterations.warmup_time, 10, 3));
  out.log("Time Step During Warmup (s):." + core::edit_f_whole(t.timestep_during_warmup, 10, 3));
  out.log("Depth/Ripple Ht Factor Limit:" + core::edit_f_whole(ripple, 10, 3));
  out.log("Wave Period (s):............." + core::edit_f_whole(cs.interface.wave_period, 10, 3));

  real& mass_balance = cs.series_display.mass_balance_output_interval;
  // At or below -0.5 means not given; other values are only raised to the primary step. This has
  // to come before the series interval is raised below, or a series interval that was not given
  // would look like a request for output at every step.
  if (mass_balance <= real(-0.5)) {
    const real series = o.time_series_output_interval;
    const real map = cs.map_output.map_output_interval;
    const bool grid_alone = cs.solver_select == 2 && !cs.domains.linkage_1d2d && !cs.end_checks.external_scheme_run;
    // Follows the more frequent of the two outputs: a series interval of 60 s and a map interval
    // of 300 s give 60. Without a usable series interval, or for solver 2 with neither a 1D link
    // nor an external scheme, the map interval is taken alone, here 300.
    mass_balance = series <= real(0.0001) || grid_alone ? map : std::min(series, map);
  } else {
    mass_balance = std::max(mass_balance, primary);
  }

  real& series_start = t.time_series_output_start;
  real& wind_start = o.wind_output_start;
  // std::clamp requires that the upper bound is not below the lower one, which the inner maximum
  // guarantees even if the end lies before the start.
  series_start = std::clamp(series_start, start, std::max(start, end));
  wind_start = std::clamp(wind_start, start, std::max(start, end));
  real& series_interval = o.time_series_output_interval;
  // Recorded before the interval is raised, as the negative value that marks it as not given is
  // lost afterwards.
  es.time_series_output_interval_defaulted = series_interval < real(-1e-5);
  series_interval = std::max(series_interval, primary);
  // Held in double, and lengthened for adaptive steps by twenty of the smallest domain steps: 2 s
  // steps add 40 s, converted to hours. Only the count uses it; the run's end time is unchanged.
  double span_end = end;
  // With adaptive steps the last step may overrun the end; keep room for its output.
  if (t.maximum_courant_number > real(1e-5)) span_end += 20.0 * smallest_domain_timestep(cs) / 3600.0;
  es.time_series_output_count = output_count(span_end - series_start, series_interval);
  out.log();
  out.log("Start Time PO & LPO Output (h):......." + core::edit_f_whole(series_start, 10, 3));
  out.log("Output Interval PO & LPO Output (s):.." + core::edit_f_whole(series_interval, 10, 3));

  // An interval below the primary step, zero and negative included, means no wind output. The
  // count is then zero and the start is moved beyond the end of the run.
  if (primary > o.wind_output_interval) {
    es.wind_output_count = 0;
    wind_start = end + primary;
    out.log();
    out.log("No Wind Output Specified");
  } else {
    // Reached only with an interval at least as long as the primary step. Without the allowance
    // made for the series output, a 10 h span at 3600 s gives 10 + 2 = 12.
    es.wind_output_count = output_count(double(end) - wind_start, o.wind_output_interval);
    out.log();
    out.log("Start Time Wind Output (h):..........." + core::edit_f_whole(wind_start, 10, 3));
    out.log("Output Interval Wind Output (s):......" + core::edit_f_whole(o.wind_output_interval, 10, 3));
  }

  std::int32_t& iterations = cs.iterations.number_iterations;
  // Held at two or more in the settings themselves, not just in the logged text.
  iterations = std::max(iterations, std::int32_t{2});
  out.log();
  out.log("Number of Iterations:................." + core::pad_left(std::to_string(iterations), 6));
}

}  // namespace

// Reads domain 1 even when the count is zero. If the smallest entry is not above zero the general
// step is returned, so a caller gets zero or less only when that step is so too.
real smallest_domain_timestep(const ControlSettings& cs) {
  const int n = std::max(1, cs.domains.two_d_domain_count);
  real smallest = at1(cs.times.domain_timestep, 1);
  for (int d = 2; d <= n; ++d) smallest = std::min(smallest, at1(cs.times.domain_timestep, static_cast<std::size_t>(d)));
  return smallest > 0 ? smallest : cs.times.timestep;
}

void end_stage_hydraulics(EndStageContext& ctx) {
  ControlSettings& cs = control_settings();
  EndStageText out{ctx.log_unit};
  // Comes first because the steps below take their codes from this copy. It also refreshes the
  // copy on each call, undoing overrides that were not written back to the settings.
  collect_codes(cs, cs.end_stage.codes);
  wetting_and_bed_resistance(out, cs);
  boundary_switches(out, cs.end_stage, cs.interface);
  supercritical_and_weirs(out, cs);
  viscosity(out, cs);
  extrema_and_display(out, cs);
  output_timing(out, cs);
}

void end_stage_reports(EndStageContext&) {
  const ControlSettings& cs = control_settings();
  MaterialReportInput in;
  // Set by wetting_and_bed_resistance, and true only when a materials file was read or the code
  // was already -3.
  in.manning_n_from_materials = cs.end_stage.manning_n_from_materials;
  in.gpu_solver = cs.solver.gpu_solver;
  // The whole model's general data types: the last ones given outside an output zone.
  in.map_output_data_types = cs.zones.at(0).map.requests[0].types;
  const StabilitySettings& s = cs.hydraulics.stability;
  in.ga_iterate = s.ga_iterate;
  in.ga_convergence_value = s.ga_convergence_value;
  in.ga_maximum_iterations = s.ga_maximum_iterations;
  report_materials_and_soils(in);
}

}  // namespace kivran::commands
