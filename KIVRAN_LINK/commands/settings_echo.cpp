// The settings summary: its frame, line forms and sections 1 to 10 (defaults, geographic
// reference, read files, solution scheme and hardware, domains, file management, boundary
// database, simulation control, bed resistance, flow constriction), and the normalising step
// that runs before it.

#include "commands/settings_echo.h"

#include <algorithm>

#include "commands/interpreter.h"
#include "commands/settings_echo_lines.h"
#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "core/run_options.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace echo_detail {

std::string num(real value) { return std::string(core::trim(core::real_to_text(value))); }
std::string precise(double value) { return std::string(core::trim(core::real_to_text_precise(value))); }
std::string integer(std::int32_t value) { return std::string(core::trim(core::int_to_text(value))); }

void EchoWriter::head(std::string_view title) const {
  blank();
  text("!" + std::string(79, '_'));
  text("! " + std::string(title));
}

void EchoWriter::text(std::string_view line) const { core::write_unit_line(log_unit_, line); }

void EchoWriter::set(std::string_view label, std::string_view value, std::string_view comment) const {
  text(std::string(label) + " == " + std::string(value) + std::string(comment));
}

void EchoWriter::stop(std::string_view tag) const {
  core::console_line();
  core::console_line("Should not be here " + std::string(tag) + " - please contact " + std::string(kSupportContact));
  gis::gisExits();
}

void EchoWriter::error(std::string_view message) const { fatal_message(message, {}, 1); }

void EchoWriter::warning(std::string_view message) const { post_numbered_message(message, {}, 0); }

}  // namespace echo_detail

namespace {

using echo_detail::EchoWriter;
using echo_detail::integer;
using echo_detail::kOffDefault;
using echo_detail::kOnDefault;
using echo_detail::num;
using echo_detail::on_off;
using echo_detail::precise;

using core::trimmed_right;

template <class T>
const T& of_domain(const PerDomain<T>& values, int d) {
  return at1(values, static_cast<std::size_t>(d));
}

// ---- section 1 ---------------------------------------------------------------------------

std::string defaults_text(const control_passes::FirstPassSettings& fp) {
  // The older releases are told by the behaviour switches they cleared, newest last.
  struct Release {
    std::size_t legacy_switch;
    std::string_view text;
  };
  static constexpr Release kReleases[] = {{5, "Defaults == PRE 2006-06-AA"},
                                          {4, "Defaults == PRE 2007-07-AA"},
                                          {3, "Defaults == PRE 2008-08"},
                                          {2, "Defaults == PRE 2010"},
                                          {0, "Defaults == PRE 2012"}};
  for (const Release& r : kReleases)
    if (!fp.legacy[r.legacy_switch]) return std::string(r.text);
  switch (fp.defaults_level) {
    case 2012: return "Defaults == PRE 2013";
    case 2013: return "Defaults == PRE 2016";
    case 2016: return "Defaults == PRE 2017";
    case 2017: return "Defaults == PRE 2020-01";
    case 202001: return "Defaults == Pre 2020-10";
    case 202010: return "Defaults == Pre 2020-10-AB";
    case 202011: return "! Defaults == 2020-10-AB  !  Not set";
    default: return "! Defaults ==";
  }
}

void defaults_section(const EchoWriter& w) {
  w.head("BACKWARD COMPATIBILITY DEFAULTS COMMANDS");
  w.text(defaults_text(control_passes::first_pass_settings()) +
         "  ! [ PRE 2006-06-AA | PRE 2007-07-AA | PRE 2008-08 | PRE 2010 | PRE 2012 | PRE 2013 | PRE 2016 | "
         "PRE 2017 | PRE 2020-01 | Pre 2020-10 | Pre 2020-10-AB]");
}

// ---- section 2 ---------------------------------------------------------------------------

void geographic_section(const EchoWriter& w, bool units_us) {
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const GisOptions& gis = w.cs().gis;
  w.head("GEOGRAPHIC REFERENCE COMMANDS");
  const std::string_view ext = core::trim(fp.gis_output_extension);
  if (ext == ".shp")
    w.set("GIS Format", "SHP");
  else if (ext == ".mif")
    w.set("GIS Format", "MIF");
  else
    w.stop("[GIS Format]");
  if (fp.grid_format == 1)
    w.set("GRID Format", "ASC");
  else if (fp.grid_format == 2)
    w.set("GRID Format", "FLT");
  else
    w.stop("[GRID Format]");
  w.set("MI Projection", trimmed_right(fp.mi_projection));
  w.set("SHP Projection", trimmed_right(fp.shp_projection));
  w.set("GIS Projection Check", fp.projection_check_error ? "ERROR" : "WARNING");
  const std::int32_t method = gis.shp_projection_check_method;
  w.set("SHP Projection Check Method", method == 1 ? "Simple" : method == 2 ? "Parsed" : "",
        "   ! Options [ {PARSED} | SIMPLE ]");
  if (fp.fews_input) w.text("FEWS Geodatum == " + trimmed_right(gis.fews_geodatum));
  w.set("Snap Tolerance", precise(gis.snap_tolerance));
  const std::string output = fp.output_units_code == 1   ? " | ENGLISH"
                             : fp.output_units_code == 2 ? " | METRIC"
                                                         : "  ! output to be in same units as input";
  w.set("Units", std::string(units_us ? "ENGLISH" : "METRIC") + output);
}

// ---- section 3 ---------------------------------------------------------------------------

void read_files_section(const EchoWriter& w, int control_unit) {
  w.head("READ FILES");
  w.text("! The following Read Files (if any) were found:");
  if (control_unit < 0) return;
  core::UnitFile* file = core::unit_file(control_unit);
  if (file == nullptr) return;
  file->rewind();
  while (!control_passes::unit_at_end(control_unit)) {
    std::string line;
    core::read_control_line(control_unit, line);
    std::string value;
    std::string command;
    if (line.size() >= 2 && core::iequals(std::string_view(line).substr(0, 2), "RD")) {
      w.text("Read File == " + std::string(core::trim(line.size() > 5 ? std::string_view(line).substr(5) : "")));
    } else if (core::split_and_match(line, "Read File", "==", 0, value, command)) {
      w.text(std::string(core::trim(line)));
    }
  }
}

// ---- section 4 ---------------------------------------------------------------------------

void classic_scheme(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const IterationSettings& it = cs.iterations;
  const SeriesDisplaySettings& sd = cs.series_display;
  w.blank();
  w.text("2D Solution Scheme == CLASSIC  ! Stelling alternating-direction implicit (ADI) finite difference scheme");
  if (cs.solver.ram_optimisation) w.stop("[gpu_R_O]");
  w.set("Number Iterations", integer(it.number_iterations));
  std::string sweep = "AUTOMATIC";
  if (!it.first_sweep_automatic) {
    sweep = it.first_sweep_direction[0] > 0 ? "POSITIVE" : "NEGATIVE";
    if (it.sweep_alternating) sweep += " ALTERNATING";
  }
  w.set("First Sweep Direction", sweep, "   ! Options [ AUTOMATIC | {POSITIVE} | NEGATIVE ]");
  const bool wet_dry_b = cs.hydraulics.wetting.wet_dry_method_b;
  if (wet_dry_b && !sd.wave_front_method_b) {
    w.blank();
    w.text("Wave Front == METHOD A");
  } else if (!wet_dry_b && sd.wave_front_method_b) {
    w.blank();
    w.text("Wave Front == METHOD B");
  }
  w.blank();
  w.set("Mass Balance Output", on_off(sd.mass_balance_output), kOnDefault);
  w.set("Mass Balance Output Interval (s)", num(sd.mass_balance_output_interval));
  w.set("Mass Balance Corrector", on_off(sd.mass_balance_corrector),
        "   ! NOT RECOMMENDED FOR 2012-05 RELEASE OR LATER.  Options [ ON | {OFF} ]");
  if (sd.mass_balance_corrector) {
    w.set("Mass Balance Corrector Iterations", integer(sd.mass_balance_corrector_iterations));
    w.set("Mass Balance Corrector Factor", num(sd.mass_balance_corrector_factor));
    w.set("Mass Balance Corrector Limit", num(sd.mass_balance_corrector_limit));
  }
}

constexpr std::string_view kAdaptiveNote = "  ! If set zero adaptive timestepping is turned off and fixed timestep is used.";

void legacy_gpu_scheme(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const SolverSettings& s = cs.solver;
  w.blank();
  w.text("GPU Solver == ON  ! GPU Solver from 2016-03 Release or earlier invoked.");
  w.text("GPU Spatial Scheme == " + integer(s.spatial_scheme));
  w.text("GPU Temporal Scheme == " + integer(s.temporal_scheme));
  const std::string factor = num(cs.times.control_number_factor) + std::string(kAdaptiveNote);
  if (control_passes::first_pass_settings().defaults_level > 2012)
    w.text("GPU Control Number Factor == " + factor);
  else
    w.text("GPU Maximum Courant Number == " + factor);
  if (s.gpu_smooth_output_iterations > 0)
    w.text("GPU Smooth Output Iterations == " + integer(s.gpu_smooth_output_iterations));
  w.text(s.ram_optimisation ? "RAM Optimisation == ON" : "RAM Optimisation == OFF");
  w.text(s.virtual_pipe ? "Virtual Pipes == ON" : "Virtual Pipes == OFF");
}

void grid_solver_scheme(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const SolverSettings& s = cs.solver;
  w.blank();
  const std::string version = " Version == " + integer(pending_echo_settings().velix_solver_version);
  if (s.velix_spatial_order == 1) w.text("2D Solution Scheme == VELIX 1st  ! Explicit FV," + version);
  if (s.velix_spatial_order == 2) w.text("2D Solution Scheme == VELIX 2nd  ! Explicit FV," + version);
  if (s.velix_1d_sync == kSyncEvery2dStep) w.text("VELIX 1D Synchronisation == EVERY 2D TIMESTEP");
  if (s.velix_1d_sync == kSyncMaximise1dStep)
    w.text("VELIX 1D Synchronisation == MAXIMISE 1D TIMESTEP | " + integer(s.velix_1d_sync_steps));
  w.text("VELIX Temporal Scheme == " + integer(s.temporal_scheme));
  w.text("VELIX Control Number Factor == " + num(cs.times.control_number_factor) + std::string(kAdaptiveNote));
  if (s.gpu_smooth_output_iterations > 0) {
    w.text("GPU Smooth Output Iterations == " + integer(s.gpu_smooth_output_iterations));
    w.stop("[GSI]");
  }
  w.text(s.ram_optimisation ? "RAM Optimisation == ON" : "RAM Optimisation == OFF");
}

void scheme_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const SolverSettings& s = cs.solver;
  w.head("2D SOLUTION SCHEME AND HARDWARE COMMANDS");
  if (cs.solver_select == 1) {
    classic_scheme(w);
  } else if (s.gpu_solver) {
    legacy_gpu_scheme(w);
  } else if (cs.solver_select == 2) {
    grid_solver_scheme(w);
  } else if (cs.solver_select == 3) {
    w.blank();
    w.text("2D Solution Scheme == Quadtree");
  } else {
    w.stop("[SS?]");
  }

  w.blank();
  if (s.hardware_gpu) {
    w.text("HARDWARE == GPU");
    const int n = std::clamp(s.gpu_device_count, 0, kMaxGpuDeviceIds);
    std::string ids;
    for (int k = 0; k < n; ++k) ids += (k > 0 ? ", " : "") + integer(s.gpu_device_ids[static_cast<std::size_t>(k)]);
    if (core::run_options().gpu_device_count > 0) ids += "  ! Device IDs specified using -pu run option.";
    w.text("GPU Device IDs == " + ids);
    if (n > 1) {
      const std::string_view access = s.gpu_peer_to_peer_access == 1   ? "ENABLED IF AVAILABLE"
                                      : s.gpu_peer_to_peer_access == 0 ? "DISABLED"
                                                                       : "";
      w.set("GPU Peer to Peer Access", access, "   ! Options [ DISABLED | {ENABLED IF AVAILABLE} ]");
    }
  } else {
    w.text("HARDWARE == CPU");
    if (cs.solver_select == 2)
      w.text("CPU Threads (Allocated) == " + integer(s.cpu_threads) + "  ! Maximum available = " +
             integer(s.cpu_threads_found));
    else
      w.text("CPU Threads (Allocated) == 1");
  }
}

// ---- section 5 ---------------------------------------------------------------------------

void domains_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const FileSettings& f = cs.files;
  const ModuleSettings& m = cs.modules;
  const WettingSettings& wet = cs.hydraulics.wetting;
  w.head("2D DOMAIN DEPENDENT COMMANDS");
  w.text("! Note:  Set / Read MI/GIS FC, PO, LP, GLO, IWL commands not shown - use check files to verify.");
  const int n = std::clamp(cs.domains.two_d_domain_count, 0, kMaxDomains);
  w.text("! Found " + integer(n) + " 2D Domain(s)");
  const std::string unit = "(" + w.unit() + ")";
  for (int d = 1; d <= n; ++d) {
    const std::string name = trimmed_right(of_domain(cs.domains.two_d_domain_name, d));
    w.blank();
    w.set("Start 2D Domain", name);
    const std::string& kgc = of_domain(f.geometry_control_file, d);
    if (cs.solver_select == 3 && core::str_is_blank(kgc))
      w.set("   Geometry Control File", "! Using ORTIS parent .kgc");
    else
      w.set("   Geometry Control File", trimmed_right(kgc));
    const std::string& kbc = of_domain(f.bc_control_file, d);
    if (!core::str_is_blank(kbc))
      w.set("   BC Control File", trimmed_right(kbc));
    else
      w.set("   ! BC Control File", "?.kbc ! not specified");
    if (wet.wet_dry_mode != 1) {
      w.set("   Cell Wet/Dry Depth " + unit, num(of_domain(wet.cell_wet_dry_depth, d)));
      w.set("   Cell Side Wet/Dry Depth " + unit, num(of_domain(wet.cell_side_wet_dry_depth, d)));
    }
    const real level = of_domain(cs.interface.instability_water_level, d);
    if (level > real(-99998.0))
      w.set("   Instability Water Level " + unit, num(level));
    else
      w.set("   ! Instability Water Level", "<default>  ! ie. will use highest Zpt");
    if (m.morphology_active)
      w.set("   Morphology Control File", trimmed_right(of_domain(m.morphology_control_file, d)));
    else
      w.set("   ! Morphology Control File", " ! None specified");
    if (m.ad_active)
      w.set("   AD Control File", trimmed_right(of_domain(m.ad_control_file, d)));
    else
      w.set("   ! AD Control File", " ! None specified");
    w.set("End 2D Domain", name);
  }
}

// ---- section 6 ---------------------------------------------------------------------------

void files_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const core::ExitState& x = core::exit_state();
  w.head("FILE MANAGEMENT COMMANDS");
  if (core::str_is_blank(fp.check_file_prefix))
    w.set("Write Check Files", "OFF  ! <path or check file prefix> not specified");
  else
    w.set("Write Check Files", trimmed_right(fp.check_file_prefix));
  w.set("Input Drive", std::string(1, x.input_drive_letter));
  w.set("Output Drive", std::string(1, x.output_drive_letter));
  w.set(cs.output_zone_count() > 0 ? "Output Folder [for entire model]" : "Output Folder",
        trimmed_right(cs.files.output_folder));
  const std::string_view save_date = fp.save_date_error ? "ERROR" : fp.save_date_check ? "WARNING" : "OFF";
  w.set("Check MI Save Date", save_date, "  ! [ {ERROR} | WARNING | OFF ]");
  w.set("Check MI Save Ext", core::pad(fp.save_extension, 4), "  ! [ {.tab} | <ext> ]");
  w.set("XF Files ", on_off(cs.caches.xf_files), kOffDefault);
  if (core::str_is_blank(cs.caches.xf_files_include_in_filename))
    w.text("!XF Files Include in Filename == ! Not set");
  else
    w.text("XF Files Include in Filename == " + trimmed_right(cs.caches.xf_files_include_in_filename));
}

// ---- section 7 ---------------------------------------------------------------------------

void bc_database_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const BoundaryEventSettings& e = cs.bc_events;
  w.head("BC DATABASE GLOBAL SETTINGS COMMANDS");
  w.set("BC Database", trimmed_right(cs.files.bc_database_file));
  w.set("BC Event Name", trimmed_right(e.bc_event_name));
  if (e.bc_event_sources_used) {
    const int n = std::clamp(e.bc_event_source_count, 0, kMaxEventSources);
    for (int i = 1; i <= n; ++i)
      w.text("BC Event Source == " + trimmed_right(at1(e.bc_event_source_text, static_cast<std::size_t>(i))) +
             " | " + trimmed_right(at1(e.bc_event_source_name, static_cast<std::size_t>(i))));
  } else if (!core::str_is_blank(e.bc_event_source_text[0])) {
    w.set("BC Event Text", trimmed_right(e.bc_event_source_text[0]));
  } else {
    w.text("BC Event Source == <source_text> | <source_name>");
  }
  const std::string_view zero = e.bc_zero_flow_start && e.bc_zero_flow_end ? "START and END"
                                : e.bc_zero_flow_start                     ? "START"
                                : e.bc_zero_flow_end                       ? "END"
                                                                           : "OFF";
  w.set("BC Zero Flow", zero, "  ! [ {OFF} | START | END | START and END ]");
}

// ---- section 8 ---------------------------------------------------------------------------

void simulation_control_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const TimeSettings& t = cs.times;
  const SeriesDisplaySettings& sd = cs.series_display;
  w.head("SIMULATION CONTROL COMMANDS");
  w.set("Start Time (h)", num(t.start_time));
  w.set("End Time (h)", num(t.end_time));
  if (t.end_after_maximum > 0) {
    w.text("End After Maximums (h) == " + num(t.end_after_maximum) + " | " + num(t.end_after_maximum_tolerance) +
           "  ! 2nd value is height tolerance");
    if (t.end_after_maximum_start_time > real(-9e28))
      w.text("End After Maximums Start Time == " + num(t.end_after_maximum_start_time));
    else
      w.text("End After Maximums Start Time == ! Not Set");
  } else {
    w.text("! End After Maximums (h) ==  ! Finish simulation x hours after maximums have been reached.");
  }
  if (sd.auto_terminate) {
    w.text("Auto Terminate Wet Cell Tolerance == " + num(sd.auto_terminate_wet_cell_tolerance) + "%");
    w.text("Auto Terminate dV Value Tolerance == " + num(sd.auto_terminate_dv_value_tolerance));
    w.text("Auto Terminate dV Cell Tolerance == " + num(sd.auto_terminate_dv_cell_tolerance) + "%");
    w.text("! Number of cells monitored for Auto Terminate == " +
           integer(pending_echo_settings().auto_terminate_cell_count));
    if (t.auto_terminate_start_time > real(-9e28))
      w.text("Auto Terminate Start Time == " + num(t.auto_terminate_start_time));
    else
      w.text("Auto Terminate Start Time == ! Not Set");
  } else {
    w.text("! Auto Terminate not enabled.");
  }
  if (cs.iterations.warmup_time > real(0.001)) w.set("Warmup Time (h)", num(cs.iterations.warmup_time));
  if (std::abs(t.timestep_during_warmup - t.timestep) > real(0.001))
    w.set("Timestep During Warmup (s)", num(t.timestep_during_warmup));
  if (cs.solver_select == 2 && !cs.solver.gpu_solver) {
    w.set("Timestep Minimum (s)", t.timestep_minimum < real(1e-6) ? "AUTO" : num(t.timestep_minimum));
    w.set("Timestep Repeats", integer(t.timestep_repeat));
  }
}

// ---- section 9 ---------------------------------------------------------------------------

void bed_resistance_section(const EchoWriter& w, std::int32_t c) {
  const ControlSettings& cs = w.cs();
  const StabilitySettings& st = cs.hydraulics.stability;
  w.head("BED RESISTANCE FORMAT COMMANDS");
  const std::string_view kind = (c == -1 || c == -3) ? "MANNING n" : c == -2 ? "MANNING M" : c >= 0 ? "CHEZY" : "";
  w.set("Bed Resistance Values", kind, "   ! Options [ {MANNING n} | MANNING M | CHEZY ]");
  if (c > 0) {
    w.set("Recalculate Chezy Interval", core::pad_left(integer(c), 4) + " ! timesteps");
    w.set("Depth/Ripple Height Factor Limit", num(cs.hydraulics.resistance.depth_ripple_height_factor_limit));
  }
  if (c == -1 || c == -3) {
    const std::string_view sides = st.cell_sides_average_n   ? "AVERAGE n"
                                   : st.cell_sides_maximum_n ? "MAXIMUM n"
                                   : st.cell_sides_interrogate ? "INTERROGATE"
                                                               : "AVERAGE M";
    w.set("Bed Resistance Cell Sides", sides,
          "   ! Options [ AVERAGE M | AVERAGE n | MAXIMUM n | {INTERROGATE} ]");
    w.set("Change Zero Material Values to One", on_off(cs.hydraulics.resistance.change_zero_material_values_to_one),
          kOffDefault);
  }
  const std::string_view interpolation = st.depth_interpolation_spline_n   ? "SPLINE n"
                                         : st.depth_interpolation_linear_n ? "LINEAR n"
                                                                           : "LINEAR M";
  w.set("Bed Resistance Depth Interpolation", interpolation, "  ! [ {SPLINE n} | LINEAR n | LINEAR M ]");
  if (cs.solver_select == 2 || cs.solver_select == 3) {
    const std::int32_t m = cs.solver.velix_mannings_depth_approach;
    w.set("VELIX Mannings Depth Approach", m == 0 ? "METHOD A" : m == 1 ? "METHOD B" : "",
          "   ! Options [ METHOD A | {METHOD B} ]");
  }
}

// ---- section 10 --------------------------------------------------------------------------

void flow_constriction_section(const EchoWriter& w) {
  const ResistanceSettings& r = w.cs().hydraulics.resistance;
  w.head("GLOBAL FLOW CONSTRICTION (FC) COMMANDS");
  if (std::abs(r.global_fc_ch_factor - real(0.8)) > real(0.0001)) w.set("Global FC Ch Factor", num(r.global_fc_ch_factor));
  constexpr std::string_view kOptions = "  ! [ CUMULATE | {PORTION} | METHOD C | METHOD D]";
  switch (r.layered_flc_default_approach) {
    case kFlcCumulate: w.text("Layered FLC Default Approach == CUMULATE" + std::string(kOptions)); break;
    case kFlcPortion: w.text("Layered FLC Default Approach == PORTION" + std::string(kOptions)); break;
    case kFlcMethodC: w.text("Layered FLC Default Approach == METHOD C" + std::string(kOptions)); break;
    case kFlcMethodD: w.text("Layered FLC Default Approach == METHOD D" + std::string(kOptions)); break;
    case kFlcTmr:
      w.text("Layered FLC Default Approach == TMR  ! [ CUMULATE | {PORTION} | METHOD C | METHOD D | TMR ]");
      break;
    default: break;
  }
}

}  // namespace

PendingEchoSettings& pending_echo_settings() {
  static PendingEchoSettings settings;
  return settings;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { pending_echo_settings().reset(); });

void normalise_echoed_settings(ControlSettings& cs) {
  PendingEchoSettings& pending = pending_echo_settings();
  // Every format of every zone is due at the first output step.
  pending.output_due.assign(cs.zones.size(), {});
  for (auto& slots : pending.output_due) slots.fill(true);

  // The viscosity method code is the legacy GPU solver's alone.
  if (!cs.solver.gpu_solver) cs.extras.gpu_viscosity_approach = 0;

  // The legacy GPU solver stores water in the cell only, at the full cell area; a cell-only
  // approach takes the cell area at its full value whatever the factor said.
  WettingSettings& wet = cs.hydraulics.wetting;
  if (cs.solver.gpu_solver) {
    wet.sx_storage_approach = kSxStorageCellOnly;
    wet.sx_storage_factor = real(-1.0);
    wet.sx_storage_second_value = real(1.0);
  } else if (wet.sx_storage_approach == kSxStorageCellOnly) {
    wet.sx_storage_factor = real(1.0);
  } else if (wet.sx_storage_approach >= 1 && wet.sx_storage_approach <= kSxStorageNodeAverage) {
    pending.sx_storage_non_cell = true;
  }
}

void echo_control_settings(int control_unit, int log_unit, std::int32_t bed_resistance_code) {
  const ControlSettings& cs = control_settings();
  const bool units_us = control_passes::unit_constants().us_customary;
  const EchoWriter w(log_unit, cs, units_us);
  defaults_section(w);
  geographic_section(w, units_us);
  read_files_section(w, control_unit);
  scheme_section(w);
  domains_section(w);
  files_section(w);
  bc_database_section(w);
  simulation_control_section(w);
  bed_resistance_section(w, bed_resistance_code);
  flow_constriction_section(w);
  echo_detail::echo_output_section(w);
  echo_detail::echo_physics_sections(w);
}

}  // namespace kivran::commands
