// End stage, first section: block balance and events, the choice of the quadtree solver and
// its mesh, precision and sub-grid consistency, the defaults that the grid solvers impose,
// and the start of the optional modules.

#include <algorithm>

#include "commands/end_checks_internal.h"
#include "commands/end_stage.h"
#include "commands/interpreter.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/not_available.h"
#include "core/paths.h"
#include "core/quadtree_messages.h"

namespace kivran::commands {

namespace {

using namespace end_checks_detail;

constexpr std::int32_t kDefaults2017 = 2017;
constexpr std::int32_t kDefaults2020 = 202001;
constexpr std::int32_t kSgsMethodC = 12;

bool grid_solvers(const ControlSettings& cs) { return cs.solver_select == 2 || cs.solver_select == 3; }

// Without verbose output the file services stop tracing every open and close from here on.
void quiet_file_traces(const ControlSettings& cs) {
  if (cs.files.verbose_not_low) return;
  core::ExitState& x = core::exit_state();
  x.trace_console = x.trace_log = false;
  x.trace_console_saved = x.trace_log_saved = false;
}

void check_blocks_and_events(const InterpreterState& st) {
  if (st.walker.if_level() != 0)
    fatal("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kcf file.");

  // Events only need a definition once the model defines any; all are reported first.
  if (st.walker.event_definition_met()) {
    control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
    bool any = false;
    for (int n = 1; n <= control_passes::kMaxSelected; ++n) {
      const int slot = control_passes::kMaxSelected + n;
      if (!slots.is_selected(slot) || st.walker.event_defined(n)) continue;
      message("ERROR 2308 - Event \"" + trimmed(slots.name(slot)) + "\" not defined by \"Define Event ==\" command.");
      any = true;
    }
    if (any) gis::gisExits();
  }
}

void report_event_sources(BoundaryEventSettings& ev) {
  console_and_log("");
  if (ev.bc_event_source_count == 0) {
    console_and_log("No Event Sources found.");
  } else {
    console_and_log("Event Sources found:");
    for (int n = 1; n <= ev.bc_event_source_count; ++n) {
      const auto i = static_cast<std::size_t>(n);
      console_and_log(core::pad_left(std::to_string(n), 2) + "  Text = \"" + trimmed(at1(ev.bc_event_source_text, i)) +
                      "\"  Name = \"" + trimmed(at1(ev.bc_event_source_name, i)) + "\"");
    }
  }

  bool any = false;
  for (int i = 1; i <= ev.bc_event_source_count; ++i) {
    const std::string& text_i = at1(ev.bc_event_source_text, static_cast<std::size_t>(i));
    for (int j = i + 1; j <= ev.bc_event_source_count; ++j) {
      if (!core::str_equal_nocase(text_i, at1(ev.bc_event_source_text, static_cast<std::size_t>(j)))) continue;
      message("ERROR 2313 - Event Source Text \"" + trimmed(text_i) + "\" used more than once.");
      any = true;
    }
  }
  if (any) gis::gisExits();

  // BC EVENT TEXT with BC EVENT NAME and no table: the pair becomes the one source.
  if (ev.bc_event_source_count == 0 && !core::str_is_blank(ev.bc_event_name)) {
    ev.bc_event_source_count = 1;
    ev.bc_event_source_name[0] = trimmed(ev.bc_event_name);
  }
}

void choose_quadtree(ControlSettings& cs) {
  std::string& file = cs.modules.quadtree_control_file;
  if (core::str_is_blank(file)) return;
  if (cs.solver_select != 2)
    fatal("ERROR 2845 - Quadtree control file specified without \"Solution scheme == VELIX\".");
  console_and_log("");
  console_and_log("Solution scheme == VELIX, with a quadtree control file, using Quadtree solver.");
  cs.solver_select = 3;
  if (core::trim_right(file) == "SINGLE LEVEL") file.clear();
}

void build_quadtree_mesh(int log_unit, ControlSettings& cs) {
  const std::string& kgc = cs.files.geometry_control_file[0];
  const std::string& kbc = cs.files.bc_control_file[0];
  const std::string base_folder = first_pass_view().control_folder();
  if (!cs.files.uses_geometry_control_file || core::str_is_blank(kgc))
    fatal("ERROR 2838 - Trying to run quadtree solver with no .kgc");
  if (core::str_is_blank(kbc)) fatal("ERROR 2838 - Trying to run quadtree solver, with no .kbc");
  const EndStageServices& services = end_stage_services();
  core::need(services.quadtree_setup, "The quadtree mesh set-up is")(log_unit, base_folder, cs.modules.quadtree_control_file, kgc, kbc);
}

void check_solver_restrictions(int log_unit, ControlSettings& cs) {
  if (cs.solver.gpu_solver) {
    // The GPU solver's eddy viscosity takes its earlier form under the defaults before 2016.
    if (!cs.extras.gpu_viscosity_approach_given)
      cs.extras.gpu_viscosity_approach = first_pass_view().defaults_level() < 2016 ? 1 : 0;
    if (cs.end_checks.external_scheme_run)
      fatal("ERROR 2320 - KIVRAN 2016-03 GPU Solver does not link with external 1D schemes.");
    if (cs.domains.linkage_1d2d && !cs.solver.virtual_pipe)
      fatal("ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support 1D links.");
    return;
  }
  if (cs.solver_select != 3) return;
  if (cs.series_display.write_po_online) {
    message(core::quadtree_unsupported("Write PO Online not yet supported in Quadtree", true));
    cs.series_display.write_po_online = false;
  }
  // The quadtree's plot output takes points, lines and regions: a long profile has no rows.
  if (cs.series_display.long_profiles_read)
    message(core::quadtree_unsupported(
        "Longitudinal (LP) output not currently supported for Quadtree, the LP layers are not read.", true));
  build_quadtree_mesh(log_unit, cs);
}

void check_precision_and_hardware(ControlSettings& cs) {
  if (grid_solvers(cs) && !cs.series_display.display_interval_given)
    cs.series_display.screen_log_display_interval = cs.solver.hardware_gpu ? 100 : 10;
  if (grid_solvers(cs) && cs.solver.velix_dp_check && sizeof(real) == 8)
    fatal("ERROR 2420 - It is recommended to run KIVRAN VELIX or GPU Solver using single precision (SP) builds.",
          "             To run KIVRAN VELIX or GPU Solver using a double precision (DP) build specify "
          "\"VELIX DP Check == OFF\".");
  if (cs.solver.hardware_gpu && cs.solver_select == 1)
    fatal("ERROR 2782 - Stelling 2D ADI Implicit Scheme not available on GPU Hardware.");
}

// Sub-grid depth output and interpolation describe the same datum; whichever command was
// given sets the other.
void reconcile_sgs_depth_modes(ControlSettings& cs) {
  MapOutputSettings& m = cs.map_output;
  ExtrasSettings& x = cs.extras;
  const bool cutoff_given = m.map_cutoff_sgs_given;
  const bool interpolation_given = x.sgs_depth_interpolation_given;
  if (cutoff_given && interpolation_given) {
    if (m.map_cutoff_sgs_mode != x.sgs_depth_interpolation_mode)
      message("WARNING 3540 - \"Map Cutoff SGS\" set to different datum than \"SGS Depth Interpolation Approach\".");
  } else if (cutoff_given) {
    message("CHECK 3541 - \"Map Cutoff SGS\" set without \"SGS Depth Interpolation Approach\" command.",
            "Updating SGS Depth Interpolation Approach");
    x.sgs_depth_interpolation_mode = m.map_cutoff_sgs_mode;
    if (m.map_cutoff_sgs_mode == kSgsDepthPercentile) x.sgs_depth_interpolation_percentile = m.map_cutoff_sgs_value;
  } else if (interpolation_given) {
    message("CHECK 3541 - \"SGS Depth Interpolation Approach\"  set without \"Map Cutoff SGS\" command.",
            "Updating Map Cutoff SGS");
    m.map_cutoff_sgs_mode = x.sgs_depth_interpolation_mode;
    if (x.sgs_depth_interpolation_mode == kSgsDepthPercentile) m.map_cutoff_sgs_value = x.sgs_depth_interpolation_percentile;
  } else if (m.map_cutoff_sgs_mode != x.sgs_depth_interpolation_mode) {
    fatal("Should not be here - SGS Map Approach != Depth Approach - contact " + std::string(core::kSupportContact));
  }
}

void grid_solver_defaults(ControlSettings& cs) {
  const std::int32_t level = first_pass_view().defaults_level();
  if (cs.solver_select == 3 && level < kDefaults2020)
    fatal("ERROR 2484 - Defaults of \"PRE 2020-01\" or earlier are not valid with Quadtree solver. ");
  if (cs.solver_select == 2 && level < kDefaults2017)
    fatal("ERROR 2484 - Defaults of \"PRE 2017\" or earlier are not valid with VELIX solver. ");

  InterfaceSettings& ifs = cs.interface;
  ifs.oblique_boundary_code = ifs.oblique_boundary_method_given ? std::min(ifs.oblique_boundary_code, 1) : 0;
  if (cs.hydraulics.stability.bed_resistance_code >= 0)
    fatal("ERROR 2320 - Chezy value commands not yet supported in VELIX or GPU solver.");

  CoefficientSettings& c = cs.hydraulics.coefficients;
  if (!c.viscosity_approach_given) c.viscosity_approach_method_b = level >= kDefaults2020;
  if (!cs.map_output.maximum_velocity_cutoff_depth_given && level < kDefaults2020)
    cs.map_output.maximum_velocity_cutoff_depth = real(0.0);
  if (!cs.solver.velix_infiltration_drying_given) cs.solver.velix_infiltration_drying_approach = cs.extras.sgs ? 1 : 0;
  if (cs.extras.sgs) reconcile_sgs_depth_modes(cs);
  if (cs.solver.gpu_peer_to_peer_access == -1) cs.solver.gpu_peer_to_peer_access = 1;
}

void classic_wet_dry_method_b(ControlSettings& cs) {
  const bool method_b = cs.hydraulics.wetting.wet_dry_method_b;
  cs.series_display.wave_front_method_b = method_b;
  if (!method_b) return;
  cs.hydraulics.coefficients.supercritical = true;
  cs.hydraulics.coefficients.viscosity_approach_method_b = true;
  cs.hydraulics.wetting.cell_side_check_method_b = true;
  if (cs.hydraulics.stability.bed_resistance_code >= 0)
    fatal("ERROR 2341 - Chezy values not currently supported using Wetting and Drying == ON METHOD B.",
          "Use Wetting and Drying == ON.");
}

void sgs_map_cutoff(ControlSettings& cs) {
  MapOutputSettings& m = cs.map_output;
  ExtrasSettings& x = cs.extras;
  if (m.map_cutoff_sgs_mode == kSgsDepthMinimum) {
    if (m.map_cutoff_depth > real(0.0)) {
      m.map_cutoff_depth = std::max(m.map_cutoff_depth, m.map_cutoff_sgs_value);
      message("CHECK 3528 - Both \"Map Cutoff Depth == \" and \"Map Cutoff SGS == MIN\" have been specified...",
              "Using larger value of " + number_text(m.map_cutoff_depth));
    } else {
      m.map_cutoff_depth = m.map_cutoff_sgs_value;
    }
  }
  if (m.map_cutoff_depth > real(0.0)) m.map_cutoff_sgs_value = m.map_cutoff_depth;
  if (m.map_cutoff_sgs_mode == kSgsDepthPercentile) {
    if (m.map_cutoff_sgs_value < real(0.0)) {
      m.map_cutoff_sgs_value = real(0.0);
      m.map_cutoff_sgs_mode = kSgsDepthMinimum;
      x.sgs_depth_interpolation_mode = kSgsDepthMinimum;
      message("WARNING 3511 - SGS Map Cutoff Percentage less than 0. Using 0.0 (cell minimum elevation).");
    } else if (m.map_cutoff_sgs_value > real(0.999)) {
      m.map_cutoff_sgs_value = real(0.999);
      message("WARNING 3511 - SGS Map Cutoff Percentage greater than 99.9, using 99.9");
    }
  }
}

void sgs_checks(ControlSettings& cs) {
  ExtrasSettings& x = cs.extras;
  if (x.sgs) {
    sgs_map_cutoff(cs);
    if (x.sgs_material && x.sgs_approach != kSgsMethodC)
      fatal("ERROR 3539 - Sub-grid material sampling is only supported by SGS Approach == Method C.");
  }
  if (x.sgs_breakline_detection && x.sgs_approach != kSgsMethodC) {
    message("CHECK 3539 - \"SGS Breakline Detection Delta\" only supported with \"SGS Approach == Method C\", "
            "disabling breakline detection.");
    x.sgs_breakline_detection = false;
  }
}

void link_2d2d_defaults(ControlSettings& cs) {
  IterationSettings& it = cs.iterations;
  if (it.link_2d2d_approach < 4) {
    it.link_2d2d_velocity_head_factor = real(0.0);
    it.link_2d2d_velocity_head_negative = false;
    it.link_2d2d_weighting_factor = real(1.0);
    it.link_2d2d_distribute_flow = false;
  } else if (cs.domains.two_d_domain_count > 1 && !cs.interface.boundary_viscosity_factor_given) {
    cs.interface.boundary_viscosity_factor_on = true;
    cs.interface.boundary_viscosity_factor = real(1.0);
  }
}

EndStageServices::ModuleStart module_start_arguments(const ControlSettings& cs) {
  const FirstPassView view = first_pass_view();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  EndStageServices::ModuleStart s;
  s.control_file = view.control_file();
  // The modules start before the end stage fixes the run's output names: they take zone 0's
  // as it will be, beside the control file, not beside the folder the program was started in.
  s.output_prefix = zone_output_name(cs, 0).prefix;
  s.log_prefix = fp.log_base_path;
  s.gis_format_code = fp.gis_format_code;
  s.gis_output_extension = view.gis_output_extension();
  s.mi_projection = view.mi_projection_text();
  s.shp_projection = view.shp_projection_text();
  s.projection_check_error = fp.projection_check_error;
  s.save_date_check = fp.save_date_check;
  s.save_extension = fp.save_extension;
  s.save_date_error = fp.save_date_error;
  s.check_file_prefix = fp.check_file_prefix;
  s.control_folder = view.control_folder();
  return s;
}

void start_modules(const ControlSettings& cs) {
  const bool morphology = cs.modules.morphology_active;
  const bool ad = cs.modules.ad_active;
  if (!morphology && !ad) return;
  const EndStageServices& services = end_stage_services();
  const EndStageServices::ModuleStart start = module_start_arguments(cs);
  if (morphology) {
    core::need(services.morphology_start, "The morphology module is")(start);
  }
  if (ad) {
    const auto ad_start = core::need(services.ad_start, "The advection-dispersion module is");
    EndStageServices::AdStart a;
    a.solver_select = cs.solver_select;
    a.bc_event_source_count = cs.bc_events.bc_event_source_count;
    const auto n = static_cast<std::ptrdiff_t>(std::max(0, a.bc_event_source_count));
    a.bc_event_source_text.assign(cs.bc_events.bc_event_source_text.begin(), cs.bc_events.bc_event_source_text.begin() + n);
    a.bc_event_source_name.assign(cs.bc_events.bc_event_source_name.begin(), cs.bc_events.bc_event_source_name.begin() + n);
    a.real_width = static_cast<std::int32_t>(sizeof(real));
    a.bc_database_file = cs.files.bc_database_file;
    ad_start(start, a);
  }
}

void check_external_wlls(ControlSettings& cs) {
  InterfaceSettings& ifs = cs.interface;
  if (!ifs.wll_present || ifs.wll_line_count >= 2) return;
  message("WARNING 2069 - Less than a total of two external 1D WLLs found.");
  ifs.wll_present = false;
}

}  // namespace

void end_stage_checks(EndStageContext& ctx) {
  ControlSettings& cs = control_settings();
  // The derived values start afresh with every reading; the run mode stays as given.
  const bool external = cs.end_checks.external_scheme_run;
  cs.end_checks = EndChecksSettings{};
  cs.end_checks.external_scheme_run = external;

  quiet_file_traces(cs);
  check_blocks_and_events(interpreter_state());
  report_event_sources(cs.bc_events);
  choose_quadtree(cs);
  check_solver_restrictions(ctx.log_unit, cs);
  check_precision_and_hardware(cs);
  if (grid_solvers(cs))
    grid_solver_defaults(cs);
  else
    classic_wet_dry_method_b(cs);
  sgs_checks(cs);
  link_2d2d_defaults(cs);
  start_modules(cs);
  check_external_wlls(cs);
}

}  // namespace kivran::commands
