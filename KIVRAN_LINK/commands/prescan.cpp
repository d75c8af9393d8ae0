#include "commands/prescan.h"

#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/first_pass.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_settings.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace cp = kivran::control_passes;
namespace go = kivran::gis_objects;

namespace {

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

// Counts one object through the routine that pass 2 stores it with.
void count_object(PoObjectContext& ctx, const std::string& code, const go::NextObjectCall& call,
                  std::string& gauge_path, int log_unit) {
  PlotOutputTables& t = ctx.tables;
  if (code == "PO") {
    handle_po_object(ctx, call);
  } else if (code == "LP") {
    handle_lp_object(ctx, call);
  } else if (code == "GLO") {
    t.made.gauge_elevations = static_cast<int>(gauge_elevations(call.glo, gauge_path, log_unit, false).size());
    core::write_console_and_log(log_unit, "...Allocated space for" +
                                              core::pad_left(int_text(t.made.gauge_elevations), 4) +
                                              " gauge elevations");
  }
}

}  // namespace

PrescanState& prescan_state() {
  static PrescanState s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { prescan_state().reset(); });

const PlotOutputCounts& PrescanState::counts(int domain) {
  if (static_cast<int>(per_domain.size()) < domain) per_domain.resize(static_cast<std::size_t>(domain));
  return core::at1(per_domain, domain);
}

void prescan_control_files(int control_unit, int log_unit, int domain, int n_domains,
                           go::BcCellPicker& picker) {
  ControlSettings& cs = control_settings();
  const cp::ControlFileRun& run = cp::control_file_run();
  cp::control_file_stack().main_unit = control_unit;
  go::object_read_settings().solver_select = cs.solver_select;
  go::Domains2D& domains = go::domains_2d();
  const int previous = domains.current;
  if (domains.current != domain) go::kdinit_2d_domain(domain);

  PlotOutputTables tables;
  tables.start_counting();
  PoObjectContext ctx(tables);
  start_object_context(ctx, log_unit);

  cp::BlockGrammarWalker walker(later_pass_policy(0), cp::control_walk_context(log_unit));
  walker.start_scan();
  DomainBlocks blocks;
  blocks.start(n_domains);
  cp::CommandLine line;
  while (walker.next(line)) {
    if (core::str_contains_nocase(line.command, "SET IWL") && core::str_contains_nocase(line.value, "AUTO")) {
      if (n_domains > 1 && !blocks.outside) {
        core::post_message(1, "ERROR 0039 - \"Set IWL == AUTO\" must occur outside every Start/End 2D Domain block.",
                           "Command = " + line.raw);
        core::gis_exits();
      }
      prescan_state().auto_initial_water_level = true;
      continue;
    }
    const LineAction a = classify_control_line(line, blocks, domain);
    if (!(a.code == "PO" || a.code == "LP" || a.code == "GLO" || a.code == "FC")) continue;
    if (a.source != "MI" && !a.legacy_record) continue;
    if (a.outside_domains) {
      core::post_message(1, "ERROR 2135 - Following command must occur within a Start/End 2D Domain block.",
                         "Command = " + line.raw);
      ctx.error_flag = true;
    }
    if (!a.this_domain || a.code == "FC") continue;
    if (a.legacy_record && a.source.empty()) {
      // A record with its cells written out; pass 2 reports the cells it drops.
      go::NextObjectCall call;
      bool unused = false;
      if (!fixed_column_object(a.record, a.code, log_unit, false, unused, call)) continue;
      ctx.reporting_location = false;
      ctx.fixed_column_record = true;
      std::string base = run.control_folder + "record";
      count_object(ctx, a.code, call, base, log_unit);
      ctx.fixed_column_record = false;
      continue;
    }
    const std::string path = object_layer_path(a, line);
    read_object_layer(ctx, a, path, log_unit, false, picker,
                      [&](const go::NextObjectCall& call, std::string& gauge_path) {
                        count_object(ctx, a.code, call, gauge_path, log_unit);
                      });
  }

  if (previous != 0 && previous != domain) go::kdinit_2d_domain(previous);
  if (ctx.error_flag) {
    core::write_console_and_log(log_unit, "ERRORS were found.  Search .klf file or _messages layer");
    core::gis_exits();
  }
  PrescanState& st = prescan_state();
  st.counts(domain);
  core::at1(st.per_domain, domain) = tables.made;
  const PlotOutputCounts& c = tables.made;
  core::write_console_and_log(log_unit, "Allocated space for " + int_text(c.series) +
                                            " Time Series Plot Outputs including Reporting Locations");
  core::write_console_and_log(log_unit, "Allocated space for " + int_text(c.flow_lines) +
                                            " Time Series Plot Output flow lines including Reporting Locations");
  core::write_console_and_log(log_unit, "   with a maximum of " + int_text(c.longest_flow_line) +
                                            " cell sides plus cell centres along longest line");
  core::write_console_and_log(log_unit,
                              "Allocated space for " + int_text(c.profile_segments) + " Longitudinal Plot Line Segments");
  core::write_console_and_log(log_unit,
                              "   with a maximum of " + int_text(c.longest_segment) + " cells along a segment");
}

}  // namespace kivran::commands
