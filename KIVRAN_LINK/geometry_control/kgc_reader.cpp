#include "geometry_control/kgc_reader.h"

#include <array>
#include <cmath>
#include <utility>

#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "gis/gis_close.h"
#include "kivran/module_reset.h"

namespace kivran::geometry_control {

namespace {

using core::str_contains_nocase;

// The walker of the file being read: the grammar operations are called from the table.
control_passes::BlockGrammarWalker* g_walker = nullptr;
int g_log_unit = 0;

// A read ended by a fatal error leaves the walker it had installed behind.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_walker = nullptr;
  g_log_unit = 0;
});

bool has(const KgcLine& l, std::string_view word) { return str_contains_nocase(l.command, word); }

bool has_any(const KgcLine& l, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (has(l, w)) return true;
  return false;
}

void log_text(std::string_view text) {
  if (core::UnitFile* f = g_log_unit > 0 ? core::unit_file(g_log_unit) : nullptr) f->write_text(text);
}

// The echo of a processed line; the "out>> " line stays open for the handler's report.
void echo(const KgcLine& l) {
  const std::string line = " kgc>> " + std::string(core::trim(l.raw));
  core::write_console_and_log(g_log_unit, line);
  const std::string out = "out>> " + std::string(core::trim(l.command)) + "...";
  core::console_text(out);
  log_text(out);
}

void echo_command_line(const control_passes::CommandLine& c) { echo(KgcLine{c.raw, c.command, c.value}); }

control_passes::CommandLine as_command_line(const KgcContext& ctx) {
  return {ctx.line.raw, ctx.line.command, ctx.line.value};
}

// ---- the grammar lines --------------------------------------------------------------------

void do_pause(KgcContext& ctx) {
  std::string text(1, ' ');
  text += core::trim(ctx.line.raw);
  core::console_line(text);
  core::pause_simulation();
}
void do_if(KgcContext& ctx) { g_walker->open_condition(as_command_line(ctx)); }
void do_end_if_or_else(KgcContext& ctx) { g_walker->end_if_or_else(as_command_line(ctx)); }
void do_read_file(KgcContext& ctx) {
  control_passes::CommandLine c = as_command_line(ctx);
  g_walker->include(c, false);
}

void do_stop(KgcContext& ctx) {
  const std::string text = "Reached STOP command in .kgc file.";
  if (core::exit_state().message_box_mode)
    core::message_box(text, "KIVRAN", core::kBoxOkInformation);
  else
    core::write_console_and_log(ctx.log_unit, " " + text);
  core::exit_state().message_box_mode = false;
  core::gis_exits();
}

void unrecognised(KgcContext& ctx) {
  if (core::str_is_blank(ctx.line.command)) return;
  core::write_console_and_log(ctx.log_unit, "...Unrecognisable command in KGC file");
  core::gis_exits();
}

// ---- the table ----------------------------------------------------------------------------

constexpr std::string_view kPauseSwitch = "PAUSE WHEN POLYLINE DOES NOT FIND ZPT";

const std::array kRules = {
    KgcCommandRule{"PAUSE", [](const KgcLine& l) { return has(l, "PAUSE") && !has(l, kPauseSwitch); }, &do_pause},
    KgcCommandRule{"IF SCENARIO",
                   [](const KgcLine& l) { return has_any(l, {"IF SCENARIO", "IF EVENT"}) && !has(l, "ELSE"); },
                   &do_if},
    KgcCommandRule{"END IF", [](const KgcLine& l) { return has_any(l, {"END IF", "ELSE"}); }, &do_end_if_or_else},
    KgcCommandRule{"STOP", [](const KgcLine& l) { return has(l, "STOP"); }, &do_stop},
    KgcCommandRule{"READ FILE", [](const KgcLine& l) { return has(l, "READ FILE"); }, &do_read_file},
    KgcCommandRule{"READ KGF", [](const KgcLine& l) { return has(l, "READ KGF"); }, &read_kgf},
    KgcCommandRule{"READ KGA", [](const KgcLine& l) { return has(l, "READ KGA"); }, &read_kga},
    KgcCommandRule{"SET ROUTE CUT OFF VALUE", [](const KgcLine& l) { return has(l, "SET ROUTE CUT OFF VALUE"); },
                   &set_route_cut_off_value},
    KgcCommandRule{"SET ROUTE CUT OFF TYPE", [](const KgcLine& l) { return has(l, "SET ROUTE CUT OFF TYPE"); },
                   &set_route_cut_off_type},
    KgcCommandRule{"SET", [](const KgcLine& l) { return has(l, "SET"); }, &set_global_value},
    KgcCommandRule{"DEFAULT Z", [](const KgcLine& l) { return has(l, "DEFAULT Z"); }, &default_z},
    KgcCommandRule{"DEFAULT LAND Z", [](const KgcLine& l) { return has(l, "DEFAULT LAND Z"); }, &default_land_z},
    KgcCommandRule{"EXTERNAL BNDY", [](const KgcLine& l) { return has(l, "EXTERNAL BNDY"); }, &external_bndy},
    KgcCommandRule{"ZC == MIN(ZU,ZV)", [](const KgcLine& l) { return str_contains_nocase(l.raw, "ZC == MIN(ZU,ZV)"); },
                   &zc_min_zu_zv},
    KgcCommandRule{"INTERPOLATE ZC", [](const KgcLine& l) { return has(l, "INTERPOLATE ZC"); }, &interpolate_zc},
    KgcCommandRule{"INTERPOLATE ZHC", [](const KgcLine& l) { return has(l, "INTERPOLATE ZHC"); }, &interpolate_zhc},
    KgcCommandRule{"SMOOTH ZPT", [](const KgcLine& l) { return has(l, "SMOOTH ZPT"); }, &smooth_zpts},
    KgcCommandRule{"INTERPOLATE ZUVC", [](const KgcLine& l) { return has(l, "INTERPOLATE ZUVC"); }, &interpolate_zuvc},
    KgcCommandRule{"INTERPOLATE ZUVH", [](const KgcLine& l) { return has(l, "INTERPOLATE ZUVH"); }, &interpolate_zuvh},
    KgcCommandRule{"INTERPOLATE ZUV", [](const KgcLine& l) { return has(l, "INTERPOLATE ZUV"); }, &interpolate_zuv},
    KgcCommandRule{"WRITE GIS DOMAIN", [](const KgcLine& l) { return core::is_write_gis_command(l.command, "DOMAIN"); },
                   &write_check_layers_domains},
    KgcCommandRule{"WRITE GIS GRID", [](const KgcLine& l) { return core::is_write_gis_command(l.command, "GRID"); },
                   &write_check_layers_grid},
    KgcCommandRule{"READ ROWCOL GRID", [](const KgcLine& l) { return core::is_read_mid_command(l.command, "GRID"); },
                   &read_rowcol_grid},
    KgcCommandRule{"WRITE GIS ZPT",
                   [](const KgcLine& l) {
                     return core::is_write_gis_command(l.command, "Z PT") || core::is_write_gis_command(l.command, "ZPT");
                   },
                   &write_check_layers_zpts},
    KgcCommandRule{"Z LINE SWITCHES",
                   [](const KgcLine& l) {
                     return has_any(l, {kPauseSwitch, "ALLOW DANGLING Z LINE", "THIN LINE AS THICK", "ZERO Z POINT"});
                   },
                   &shape_switch},
    KgcCommandRule{"READ GIS Z LINE", [](const KgcLine& l) { return core::is_read_gis_command(l.command, "Z LINE"); },
                   &read_z_line},
    KgcCommandRule{"READ GIS Z HX LINE",
                   [](const KgcLine& l) { return core::is_read_gis_command(l.command, "Z HX LINE"); }, &read_z_hx_line},
    KgcCommandRule{"READ GIS Z SHAPE ROUTE",
                   [](const KgcLine& l) { return core::is_read_gis_command(l.command, "Z SHAPE ROUTE"); },
                   &read_z_shape_route},
    KgcCommandRule{"READ GIS Z SHAPE", [](const KgcLine& l) { return core::is_read_gis_command(l.command, "Z SHAPE"); },
                   &read_z_shape},
    KgcCommandRule{"READ GIS VARIABLE Z SHAPE",
                   [](const KgcLine& l) { return core::is_read_gis_command(l.command, "VARIABLE Z SHAPE"); },
                   &read_variable_z_shape},
    KgcCommandRule{"READ GIS FC SHAPE",
                   [](const KgcLine& l) { return core::is_read_gis_command(l.command, "FC SHAPE"); }, &read_fc_shape},
    KgcCommandRule{"READ GIS LAYERED FC SHAPE",
                   [](const KgcLine& l) { return core::is_read_gis_command(l.command, "LAYERED FC SHAPE"); },
                   &read_layered_fc_shape},
    KgcCommandRule{"READ ROWCOL ZPT",
                   [](const KgcLine& l) {
                     return core::is_read_mid_command(l.command, "Z PT") || core::is_read_mid_command(l.command, "ZPT");
                   },
                   &read_rowcol_zpt},
    KgcCommandRule{"READ GIS LAYER",
                   [](const KgcLine& l) { return has_any(l, {"READ MI", "READ GIS", "READ ROWCOL", "READ MID"}); },
                   &read_gis_attribute_layer},
    KgcCommandRule{"READ TIN ZPT", [](const KgcLine& l) { return has(l, "READ TIN ZPT"); }, &read_tin_zpt},
    KgcCommandRule{"READ GRID", [](const KgcLine& l) { return has(l, "READ GRID"); }, &read_grid},
    KgcCommandRule{"CREATE TIN ZPT", [](const KgcLine& l) { return has(l, "CREATE TIN ZPT"); }, &create_tin_zpt},
    KgcCommandRule{"READ XF SGS ZPT", [](const KgcLine& l) { return has(l, "READ XF SGS ZPT"); }, &read_xf_sgs_zpt},
    KgcCommandRule{"TIN SETTINGS",
                   [](const KgcLine& l) {
                     return has_any(l, {"TIN COINCIDENT POINT DISTANCE", "PX3A READ APPROACH", "TIN APPROACH"});
                   },
                   &tin_setting},
    KgcCommandRule{"GRID APPROACH", [](const KgcLine& l) { return has(l, "GRID APPROACH"); }, &grid_approach},
    KgcCommandRule{"TIN ANGLES", [](const KgcLine& l) { return has(l, "TIN ANGLES"); }, &tin_setting},
    KgcCommandRule{"CONDITIONAL", [](const KgcLine& l) { return has(l, "CONDITIONAL"); }, &conditional_data},
    KgcCommandRule{"SGS SAMPLE SETTINGS",
                   [](const KgcLine& l) {
                     return has_any(l, {"SGS SAMPLE DISTANCE", "SGS GRID SAMPLE DISTANCE", "SGS TIN SAMPLE DISTANCE",
                                        "SGS ZH SAMPLE RATIO", "SGS GRID MAX NULL FRAC",
                                        "SGS PARTIAL GRID UPDATE NULL FRAC"});
                   },
                   &sgs_setting},
    KgcCommandRule{"", [](const KgcLine&) { return true; }, &unrecognised},
};

control_passes::BlockGrammarPolicy kgc_policy() {
  control_passes::BlockGrammarPolicy p;
  p.walker_dispatches = false;
  p.read_override_files = false;
  p.misplaced_full_report = false;
  p.misplaced_no_level = "[10].";
  p.misplaced_wrong_level = "[11].";
  p.else_skip_names_slot = true;
  p.check_balance_at_end = false;  // the .kgc names itself in its own message
  p.else_if_met = &echo_command_line;
  return p;
}

// Entry: the grids as no command has touched them.
void reset_grids(const KgcGrids& g) {
  const KgcRunSettings& rs = kgc_run_settings();
  g.cell_on.fill(-1);
  g.code.fill(1);
  if (rs.solver_select == 1) g.fric.fill(0);
  for (const IntGrid& m : g.mat) m.fill(0);
  if (rs.soils_file_given) {
    g.soil.fill(0);
    g.soil_values[0].fill(0);
    g.soil_values[1].fill(real(-99999));
    g.soil_values[2].fill(real(99999));
    if (rs.soil_fourth_plane) g.soil_values[3].fill(0);
  }
  g.iwl.fill(0);
  g.cnm.fill(real(0.05));
  for (const RealGrid* z : {&g.zh, &g.zu, &g.zv, &g.zc}) z->fill(kNullZ);
  g.srf.fill(0);
  if (rs.weir_factors_on && rs.solver_select == 1)
    for (const RealGrid& w : g.wrf) w.fill(real(1.0));
}

void reset_file_switches() {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  st.pause_on_missed_zpt = false;
  st.allow_dangling_z_line = false;
  st.zero_zpt_is_error = rs.modern_defaults;
  st.thin_line_as_thick = rs.defaults_level >= 2016 && rs.gpu_solver_on;
  st.tin_coincident_distance = 0.001;
  st.sgs_frequency_limit = {31, 31};
  // Cell numbers in the file's tables, and those the grid samplers give, are the domain's
  // own, moved by a nested domain's offsets.
  st.rowcol_offset_n = domain_2d().offset_i;
  st.rowcol_offset_m = domain_2d().offset_j;
  reset_layer_file_state();
}

void end_of_file(KgcContext& ctx, const Domain2D& dom, int& kgc_unit) {
  if (g_walker->if_level() != 0)
    kgc_fatal("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands while reading .kgc "
              "file.");
  core::close_unit(kgc_unit);
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  if (domains_2d().current >= rs.domain_count)
    for (int& id : st.check_layers)
      if (id > 0) gis::gisCloseLayer(id);
  if (ctx.errors_found) {
    core::write_console_and_log(ctx.log_unit, "ERRORS were found.  Search .klf file or _messages layer");
    core::gis_exits();
  }
  const KgcGrids& g = ctx.g();
  for (int j = 1; j <= dom.ny; ++j)
    for (int i = 1; i <= dom.nx; ++i) {
      const bool border = i < dom.first_row || i > dom.last_row || j < dom.first_col || j > dom.last_col;
      if (border && g.code.contains(i, j)) g.code(i, j) = 0;
    }
  if (!g.zc_as_read.empty())
    for (int j = dom.first_col; j <= dom.last_col; ++j)
      for (int i = dom.first_row; i <= dom.last_row; ++i) g.zc_as_read(i, j) = g.zc(i, j);
}

}  // namespace

std::span<const KgcCommandRule> kgc_command_rules() { return kRules; }

const KgcCommandRule* find_kgc_rule(const KgcLine& line) {
  for (const KgcCommandRule& r : kRules)
    if (r.matches(line)) return &r;
  return nullptr;
}

bool is_placement_command(std::string_view c) {
  for (std::string_view w : {"ORIGIN", "ORIENTATION", "CELL SIZE", "GRID SIZE (X,Y)", "GRID SIZE (N,M)",
                             "READ GRID LOCATION"})
    if (str_contains_nocase(c, w)) return true;
  return core::is_read_gis_command(c, "LOCATION");
}

void kgc_fatal(std::string_view line1, std::string_view detail) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!detail.empty()) rec.detail(1) = std::string(detail);
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  core::gis_exits();
}

void kgc_bad_parameters(const KgcContext& ctx) {
  kgc_fatal("ERROR 2090 - Reading parameter(s) or option for following command, or command is ambiguous.",
            "Invalid Command = " + std::string(core::trim(ctx.line.raw)));
}

void kgc_bad_data_line(const KgcContext& ctx) {
  kgc_fatal("ERROR 2091 - Error reading MID or other input file.", "Line = " + std::to_string(ctx.data_line));
}

std::string kgc_value_path(const KgcContext& ctx) { return core::path_join(ctx.folder, core::trim(ctx.line.value)); }

void kdrdgcf(KgcGrids& grids, int log_unit) {
  const KgcRunSettings& rs = kgc_run_settings();
  const Domain2D& dom = domain_2d();
  KgcContext ctx;
  ctx.grids = &grids;
  ctx.log_unit = log_unit;
  ctx.cos_angle = std::cos(dom.angle);
  ctx.sin_angle = std::sin(dom.angle);
  g_log_unit = log_unit;

  core::write_console_and_log(log_unit, "Processing Topographic Commands");
  if (rs.bed_resistance_interrogate && !rs.inside_region_method_b)
    kgc_fatal("ERROR 2080 - \"Bed Resistance Cell Sides == INTERROGATE\" must be used with \"Inside Region == Method "
              "B\"");
  reset_grids(grids);
  reset_file_switches();

  const int domain = domains_2d().current;
  const auto name = rs.kgc_file_name.find(domain);
  const std::string file = name == rs.kgc_file_name.end() ? std::string() : name->second;
  int unit = 0;
  core::open_unit(unit, "I ", file, 0);
  ctx.folder = std::string(core::trim(core::path_folder(file)));
  if (domain == 1) {
    kgc_run_state().check_layers.fill(-2);
    kgc_run_state().vzsh_check_layer = -2;
  }

  // The control files' include stack is shared with the other passes; it is handed back.
  control_passes::ControlFileStack saved = control_passes::control_file_stack();
  control_passes::control_file_stack().reset();
  control_passes::control_file_stack().main_unit = unit;
  control_passes::BlockGrammarWalker walker(kgc_policy(), control_passes::WalkContext{ctx.folder, {}, log_unit});
  control_passes::BlockGrammarWalker* outer = std::exchange(g_walker, &walker);
  walker.start_scan();

  control_passes::CommandLine c;
  while (walker.next(c)) {
    ctx.line = KgcLine{c.raw, c.command, c.value};
    if (is_placement_command(ctx.line.command)) continue;
    if (!core::str_is_blank(ctx.line.command)) echo(ctx.line);
    find_kgc_rule(ctx.line)->handler(ctx);
  }
  end_of_file(ctx, dom, unit);
  g_walker = outer;
  control_passes::control_file_stack() = saved;
}

}  // namespace kivran::geometry_control
