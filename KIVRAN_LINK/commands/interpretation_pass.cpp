/*
 * Runs the interpretation of the control file, then derives what depends on its result: bounded
 * output times, projection files, run file names and the constituents of each advection-dispersion
 * domain. The steps pass data to each other through the shared control settings, not through
 * arguments. File names and constituent lists go into two records that live for the whole program
 * and are put back to their initial state by a registered module reset. The helpers read settings
 * that kdsetup is expected to have filled, so it has to run before them.
 */
#include "commands/interpretation_pass.h"

#include <algorithm>

#include "commands/end_stage.h"
#include "commands/interpreter.h"
#include "commands/zone_settings_source.h"
#include "core/console.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/mif_templates.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace {

using core::trimmed;

// Written with no empty line before it.
void warning_0307(std::string_view text) { post_numbered_message(text, {}, 0); }

// A zone's results folder: its own when its block named one, else the run's.
std::string zone_folder(int z) {
  ControlSettings& cs = control_settings();
  const std::string& own = cs.zone(z).zone_output_folder;
  return trimmed(core::str_is_blank(own) ? cs.files.output_folder : own);
}

// Start times are clamped to the simulation period and output intervals are raised to the largest
// timestep. With a run from 0 to 10 hours, a start of 12 becomes 10 and a not-given value of
// -99999 becomes 0.
void bound_output_times() {
  ControlSettings& cs = control_settings();
  const TimeSettings& t = cs.times;
  OutputTimingSettings& o = cs.output_timing;
  const auto bounded = [&t](real v) { return std::min(t.end_time, std::max(t.start_time, v)); };
  real largest_step = t.timestep;
  // At least one domain is looked at, so the first domain's step counts even when the domain count
  // is 0.
  const int n_domains = std::max(1, cs.domains.two_d_domain_count);
  for (int d = 1; d <= n_domains; ++d)
    largest_step = std::max(largest_step, at1(t.domain_timestep, static_cast<std::size_t>(d)));
  cs.times.time_series_output_start = bounded(t.time_series_output_start);
  o.wind_output_start = bounded(o.wind_output_start);
  // Output cannot come more often than the slowest domain steps: with steps of 2 and 5, an
  // interval of 3 becomes 5, and an interval of 0 also becomes 5.
  o.time_series_output_interval = std::max(o.time_series_output_interval, largest_step);
  o.wind_output_interval = std::max(o.wind_output_interval, largest_step);
  o.time_series_output_found = false;
  o.time_series_netcdf_found = false;
}

void report_counts() {
  const ControlSettings& cs = control_settings();
  for (int i = 0; i < 2; ++i) console_and_log("");
  console_and_log("Found " + trimmed(core::int_to_text(cs.output_zone_count())) + " User Defined Output Zone(s)");
  for (int i = 0; i < 2; ++i) console_and_log("");
  console_and_log("Found " + trimmed(core::int_to_text(cs.domains.two_d_domain_count)) + " 2D domain(s)");
  console_and_log("");
  core::startup_timer_stage("Found 2D domains");
}

void write_projection_files(int log_unit) {
  ControlSettings& cs = control_settings();
  const FirstPassView view = first_pass_view();
  const int mode = cs.gis.projection_output_name;
  // This check comes before the mode is looked at, so its warning appears even when the mode skips
  // the files.
  if (!check_output_projection(view.shp_projection_text(), view.mi_projection_text(), view.gis_output_extension()))
    return;
  static constexpr std::string_view kModeLines[] = {"Projection output: skip projection file output.",
                                                    "Projection output: use simulation name.",
                                                    "Projection output: Projection.prj"};
  // The mode indexes the table above, so a value outside 0 to 2 has to leave before the lookup.
  if (mode < 0 || mode > 2) return;
  console_and_log("");
  console_and_log(kModeLines[mode]);
  if (mode == 0) return;
  // Zone 0 stands for the run itself and is not part of the zone count, hence the inclusive upper
  // bound. Zones without a folder of their own resolve to the run's folder and so to the same file
  // name.
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    const std::string base = zone_folder(z) + (mode == 1 ? trimmed(view.simulation_name()) : "Projection");
    if (view.gis_output_extension() == ".mif") {
      int mif_unit = 0;
      int mid_unit = 0;
      // The header is followed by a single dummy column and an empty data section, giving a MIF
      // that carries the projection but no objects.
      gis_objects::read_header_mif(base, log_unit, mif_unit, mid_unit, "S ", gis_objects::DomainFrame{});
      for (std::string_view line : {"Columns 1", "  Dummy Char(200)", "Data", ""})
        core::write_unit_line(mif_unit, line);
      core::close_unit(mif_unit);
      core::close_unit(mid_unit);
    } else {
      int unit = 0;
      core::open_unit(unit, "O ", base + ".prj", 1);
      core::write_unit_line(unit, trimmed(view.shp_projection_text()));
      core::close_unit(unit);
    }
  }
}

// The folder and simulation name are joined without a separator, so the folder must already end in
// one: "results/" and "run1" give "results/run1.sol" and "results/run1_PO".
void name_run_files() {
  RunFileNames& f = run_file_names();
  const std::string folder = zone_folder(0);
  const std::string prefix = folder + trimmed(first_pass_view().simulation_name());
  f.plot_folder = core::path_subfolder(folder, "plot");
  f.sol_file = prefix + ".sol";
  f.plot_output_base = prefix + "_PO";
  f.restart_2d = prefix + ".krf";
  f.restart_1d = prefix + ".jrf";
  f.output_base = prefix + "_";
  f.work_file = prefix + ".kwf";
  f.gux_files.fill({});
}

void check_ad_constituents() {
  ControlSettings& cs = control_settings();
  const InterpreterHooks& hooks = interpreter_hooks();
  AdConstituents& ad = ad_constituents();
  // Starting from an empty record keeps results of an earlier pass out of the comparison.
  ad = AdConstituents{};
  for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const auto di = static_cast<std::size_t>(d);
    if (!at1(cs.modules.ad_domain, di)) continue;
    core::need(hooks.ad_scan_for_constituents, "The advection-dispersion constituent scan is");
    core::console_line("Scanning for constituent names...");
    std::int32_t& count = at1(ad.count, di);
    std::vector<std::string>& names = at1(ad.names, di);
    int n = 0;
    hooks.ad_scan_for_constituents(at1(cs.modules.ad_control_file, di), d, n, names, ad.mass_balance);
    count = n;
    // Names are cut before they are compared, so two that differ only beyond this length count as
    // equal.
    for (std::string& name : names) name = name.substr(0, kConstituentNameLength);
    if (count > 1 && cs.solver_select == 2) {
      post_numbered_message("WARNING 4023 - VELIX AD module currently only supports a single tracer.");
      // Only the count is reduced; the name list keeps its entries. Later domains are then
      // compared on the first name alone.
      count = 1;
    }
    // Domain 1 is the reference for the others and has nothing to be compared with.
    if (d == 1) continue;
    const std::string number = trimmed(core::int_to_text(d));
    if (count != ad.count[0])
      fatal_message("ERROR 2801 - Number of AD Constituents in domain " + number + " does not match primary domain.");
    for (int k = 0; k < count; ++k) {
      const auto ki = static_cast<std::size_t>(k);
      // A list shorter than its count yields an empty name instead of an out-of-range read. The
      // conditional produces a temporary string, which the reference keeps alive for the loop
      // turn.
      const std::string& primary = ki < ad.names[0].size() ? ad.names[0][ki] : std::string();
      const std::string& mine = ki < names.size() ? names[ki] : std::string();
      if (!core::str_equal_nocase(primary, mine))
        fatal_message("ERROR 2802 - AD Constituent order or names in sub domain " + number +
                          " does not match primary domain.",
                      "AD Constituent name in primary domain: " + trimmed(primary) +
                          " in secondary domain: " + trimmed(mine));
    }
  }
}

}  // namespace

// True only when the chosen format has projection text. An extension other than these two returns
// false without a warning.
bool check_output_projection(std::string_view shp_projection, std::string_view mi_projection,
                             std::string_view extension) {
  const std::string_view ext = core::trim(extension);
  if (ext == ".mif") {
    if (!core::str_is_blank(mi_projection)) return true;
    warning_0307("WARNING 0307 - No MI Projection specified. Non-Earth Coordinates will be used.");
    return false;
  }
  if (ext == ".shp") {
    if (!core::str_is_blank(shp_projection)) return true;
    warning_0307("WARNING 0307 - No GIS Projection specified. No output .prj file will be created.");
    return false;
  }
  return false;
}

RunFileNames& run_file_names() {
  static RunFileNames names;
  return names;
}

AdConstituents& ad_constituents() {
  static AdConstituents constituents;
  return constituents;
}

// The reset assigns into the existing objects, so references handed out earlier stay valid but see
// the cleared values.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  run_file_names() = RunFileNames{};
  ad_constituents() = AdConstituents{};
});

void interpretation_pass(int control_unit, int log_unit, real& start_time, real& end_time, real& time_step) {
  // kdsetup needs these two counts as arguments; they are not used after the call.
  std::int32_t n_external_nodes = 0;
  std::int32_t n_external_channels = 0;
  kdsetup(control_unit, log_unit, n_external_nodes, n_external_channels, start_time, end_time, time_step);
  bound_output_times();
  report_counts();
  write_projection_files(log_unit);
  name_run_files();
  check_ad_constituents();
}

}  // namespace kivran::commands
