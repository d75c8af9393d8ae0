/*
 * Writes the stored plot-output samples as CSV tables, plot-control lines and GIS objects. fplot1
 * drives a write: it saves the settings, opens the files and the layer, prepares each domain's
 * series, then writes per-type files, headers, extremes, rows and attribute records. The text of
 * the columns comes from kdwrpof_gis, which is called per job and domain and reads the saved
 * settings, so these must be set first. Headers and data pass through the same filter in the same
 * domain order, which keeps columns aligned. The CSV files are written again from row 1 at every
 * call, whereas merging touches just the rows added since the last one.
 */
#include "time_step/po_writer.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/interpreter.h"
#include "commands/pass2.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/plot_objects.h"
#include "kivran/module_reset.h"
#include "time_step/po_gis_layer.h"
#include "time_step/po_sampling.h"
#include "time_step/po_series.h"
#include "time_step/po_types.h"

namespace kivran::time_step {

namespace {

using commands::PoEntry;

using core::quoted;
using core::trimmed;
// The comma leads, so a cell can be appended to whatever already opens the line.
std::string value_cell(double v) { return gis::cat({",", core::edit_f(v, 16, 4)}); }

// Domains count from 1; at() throws for a number outside the tables.
std::vector<PoEntry>& entries_of(int domain) {
  return commands::domain_plot_outputs().tables.at(core::index0(domain)).entries;
}
PoValueTable& table_of(int domain) { return po_run().po.at(core::index0(domain)); }

// Decides whether a location has a column at all. Headers, extremes and data must all use it, or
// values would slip under the wrong heading.
bool written(const PoValueTable& t, const PoEntry& e, int p) { return !t.is_merged(p) && e.i2 > 0; }

int n_domains() {
  return static_cast<int>(std::min(commands::domain_plot_outputs().tables.size(), po_run().po.size()));
}
bool has_po(int domain) { return !entries_of(domain).empty(); }
// The rows written: the samples stored, never more than the series hold.
int stored_rows() { return std::min(po_run().count, po_run().capacity); }

std::string unit_text(std::int32_t unit) {
  switch (unit) {
    case commands::kCsvHours:
      return "(h)";
    case commands::kCsvMinutes:
      return "(min)";
    case commands::kCsvSeconds:
      return "(s)";
    default:
      return "(days)";
  }
}

// The time cell of row `row`; `stored` is the row's own time (hours) from its domain.
std::string time_cell(const PoWriterSettings& s, int row, double stored) {
  const PoRunState& r = po_run();
  // Row 1 lies at the start time. With a start of 1.5 h and an interval of 900 s, row 3 has 1800 s
  // elapsed and shows 2 h, 120 min or 7200 s.
  const double elapsed = static_cast<double>(row - 1) * r.interval_s;  // seconds
  const double hours = s.stored_times ? stored : r.start_hours + elapsed / 3600.0;
  switch (s.time_unit) {
    case commands::kCsvHours:
      return core::edit_f(hours, 16, 6);
    case commands::kCsvMinutes:
      return core::edit_f(s.stored_times ? 60.0 * stored : 60.0 * r.start_hours + elapsed / 60.0, 16, 4);
    case commands::kCsvSeconds:
      return core::edit_f(s.stored_times ? 3600.0 * stored : 3600.0 * r.start_hours + elapsed, 16, 2);
    default:
      // Days are offset by excel_start, so the cell can serve as a spreadsheet date.
      return core::edit_f(hours / 24.0 + s.excel_start, 16, 6);
  }
}

std::string id_cell(const PoEntry& e, const PoWriterSettings& s) {
  // A water level (type 10) named G1 in run r1 is labelled H G1 [r1]; the code's padding blank is
  // trimmed first.
  return gis::cat({",", quoted(gis::cat({core::trim(po_type_code(e.type)), " ", core::trim(e.name), " [", s.run, "]"}))});
}

// The settings of the call in progress, for the column jobs.
PoWriterSettings& current_settings() {
  // Held outside the calls because kdwrpof_gis has no settings parameter; fplot1 overwrites it at
  // the start of each write.
  static PoWriterSettings s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { current_settings() = PoWriterSettings{}; });

[[noreturn]] void should_not_be_here(std::string_view text) {
  core::console_line(text);
  core::gis_exits();
}

// Adds the new rows of every later location of the same flow type and name into the first
// of them, marking them merged: each row is added once, at the call that first sees it.
void merge_flow_lines(int domain) {
  std::vector<PoEntry>& objects = entries_of(domain);
  PoValueTable& t = table_of(domain);
  const PoRunState& r = po_run();
  const int last = std::min(r.count, t.nslots);
  // The merged flags are rebuilt at each call, but sums change just for rows first_new to last:
  // with first_new 5 and 7 samples, rows 5 to 7 are added. Starting from row 1 again would count
  // the later lines twice. Types 30 to 39 take part, and lines of different types stay separate
  // even under one name.
  for_each_merged_flow_line(objects, t, 39, [&](int k, int m) {
    for (int row = r.first_new; row <= last; ++row) t.at(row, k) += t.at(row, m);
  });
}

// The flow-volume columns of the domain as running volumes, in place.
void integrate_volumes(int domain) {
  const std::vector<PoEntry>& objects = entries_of(domain);
  PoValueTable& t = table_of(domain);
  const int count = std::min(po_run().count, t.nslots);
  for (int p = 1; p <= std::min<int>(t.npo, static_cast<int>(objects.size())); ++p) {
    if (core::at1(objects, p).type != gis_objects::kPlotCodeVolume || count < 1) continue;
    // The span works because a column's slots are contiguous. The flows are overwritten by their
    // running volume, so a second pass over the same rows would integrate the volumes themselves.
    gis_objects::integrate_flow_series(std::span<real>(&t.at(1, p), static_cast<std::size_t>(count)), count,
                                       po_run().interval_s);
  }
}

void each_domain(const std::function<void(int)>& fn) {
  for (int d = 1; d <= n_domains(); ++d)
    if (has_po(d)) fn(d);
}

// The header line or lines of the main file (also those of the maxima and minima file).
void write_headers(int unit, const PoWriterSettings& s) {
  // The header jobs leave the counter alone, but the parameter is a reference and needs a
  // variable.
  int unused = 0;
  if (s.single_header) {
    core::write_unit_text(unit, quoted(s.run + " [" + s.control_file + "]") + "," +
                                    quoted("Time " + unit_text(s.time_unit)));
    each_domain([&](int d) { kdwrpof_gis(kJobHeaderSingle, d, unit, 0, false, 0, unused); });
    core::write_unit_line(unit, "");
    return;
  }
  // Two cells lead the line, matching the file path and time that open the first data row.
  core::write_unit_text(unit, quoted(s.run) + "," + quoted("Location"));
  each_domain([&](int d) { kdwrpof_gis(kJobHeaderNames, d, unit, 0, false, 0, unused); });
  core::write_unit_line(unit, "");
  core::write_unit_text(unit, quoted(s.control_file) + "," + quoted("Time"));
  each_domain([&](int d) { kdwrpof_gis(kJobHeaderIds, d, unit, 0, false, 0, unused); });
  core::write_unit_line(unit, "");
}

void write_extremes(int unit, const std::string& path, const PoWriterSettings& s) {
  // For these solvers the labels say that the extremes were taken from the time series.
  const bool external = s.solver_select == 2 || s.solver_select == 3;
  const struct {
    int job;
    std::string lead;
  } lines[] = {
      {kJobMaximum, quoted(path) + "," + quoted(external ? "Maximum (Extracted from Time Series)" : "Maximum")},
      {kJobMaximumTime, quoted("") + "," + quoted("Time of Maximum")},
      {kJobMinimum, quoted("") + "," + quoted(external ? "Minimum (Extracted From Time Series)" : "Minimum")},
      {kJobMinimumTime, quoted("") + "," + quoted("Time of Minimum")},
  };
  int unused = 0;
  for (const auto& l : lines) {
    core::write_unit_text(unit, l.lead);
    each_domain([&](int d) { kdwrpof_gis(l.job, d, unit, 0, false, 0, unused); });
    core::write_unit_line(unit, "");
  }
}

// Per-type files and plot-control lines.
void write_type_outputs(const PoWriterSettings& s) {
  PoRunState& r = po_run();
  // Works on a copy, since repeats are marked by negation below and the run's list is needed
  // intact at the next write.
  std::vector<std::int32_t> list = r.type_list;
  bool blank_written = false;
  std::vector<std::int32_t> groups_done;
  const bool any_format = s.csv || s.nc;
  for (std::size_t e = 0; e < list.size(); ++e) {
    const std::int32_t type = list[e];
    // Skips types already handled, which carry a minus sign, and the reporting-location types.
    if (type <= 0 || !po_type_has_own_output(type)) continue;
    const std::string code = trimmed(po_type_code(type));
    int columns = 0;
    if (s.csv) {
      int unit = 0;
      const std::string path = s.plot_folder + "csv\\" + s.run + "_2d_" + code + ".csv";
      core::open_unit(unit, "O ", path, 0);
      core::write_unit_text(unit, quoted(s.run + " [" + s.control_file + "]") + "," +
                                      quoted("Time " + unit_text(s.time_unit)));
      // This job also counts the columns, partner types included, across all domains; the count
      // goes into the plot-control line.
      each_domain([&](int d) { kdwrpof_gis(kJobTypeHeader, d, unit, 0, false, type, columns); });
      core::write_unit_line(unit, "");
      for (int row = 1; row <= stored_rows(); ++row) {
        // The row number and time are written once, by the first domain that has locations; later
        // domains append values.
        bool first = true;
        each_domain([&](int d) {
          kdwrpof_gis(kJobTypeData, d, unit, row, first, type, columns);
          first = false;
        });
        core::write_unit_line(unit, "");
      }
      core::write_unit_line(unit, "");
      core::close_unit(unit);
    } else if (s.nc) {
      each_domain([&](int d) { kdwrpof_gis(kJobNcCount, d, 0, 0, false, type, columns); });
    }
    // Domains may repeat a type: a list of 10, 16, 10 becomes 10, 16, -10, and the last entry is
    // then skipped.
    for (std::size_t later = e + 1; later < list.size(); ++later)
      if (list[later] == type) list[later] = -type;

    // Without a time-series format there is no target to name: no plot-control line.
    if (!r.kpc.pending || !any_format) continue;
    if (r.kpc.unit <= 0 || core::unit_file(r.kpc.unit) == nullptr)
      should_not_be_here("Should not be here [fplot1]" + gis::support_request());
    if (!blank_written) {
      core::write_unit_line(r.kpc.unit, "");
      blank_written = true;
    }
    // The smaller number stands for the pair, so 10 and 15 both give group 10 and share one
    // plot-control line. A type without a partner is its own group.
    const std::int32_t group = std::min(type, po_same_kind(type) > 0 ? po_same_kind(type) : type);
    if (std::find(groups_done.begin(), groups_done.end(), group) != groups_done.end()) continue;
    groups_done.push_back(group);
    const std::string target =
        s.csv ? core::path_native_separators(".\\csv\\" + s.run + "_2d_" + code + ".csv") : std::string("NONE");
    // Three water level columns give a line that begins 2D Point Water Level [3] == and ends with
    // the target.
    core::write_unit_line(r.kpc.unit, std::string(po_plot_category(type)) + trimmed(po_type_name("", type)) + " [" +
                                          std::to_string(columns) + "] == " + target);
  }
}

}  // namespace

PoWriterSettings po_writer_settings_from_run() {
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::SeriesDisplaySettings& sd = cs.series_display;
  const commands::RunFileNames& names = commands::run_file_names();
  const commands::FirstPassView view = commands::first_pass_view();
  PoWriterSettings s;
  s.run = trimmed(view.simulation_name());
  s.control_file = core::path_native_separators(trimmed(view.control_file()));
  s.main_base = names.plot_output_base;
  s.plot_folder = names.plot_folder;
  s.single_header = sd.csv_header_single_line;
  s.time_unit = sd.csv_time_unit;
  s.excel_start = static_cast<double>(sd.excel_start_date);
  s.approach_2016 = cs.map_output.output_approach_2016;
  s.csv = sd.time_series_output_csv;
  s.nc = sd.time_series_output_nc;
  s.extremes = cs.map_output.maximums_and_minimums_time_series;
  s.solver_select = cs.solver_select;
  // With this solver and a Courant limit above 0.0001, row times are read from column 0 instead of
  // being computed from the fixed interval.
  s.stored_times = cs.solver_select == 1 && cs.times.maximum_courant_number > real(0.0001);
  s.method_b = sd.po_approach != 1;
  return s;
}

// Builds one domain's part of a line and appends it to the unit without ending the line, so the
// caller can add further domains. column_count is increased and not cleared here, which lets it
// add up over domains; the caller sets it to 0 for each type.
void kdwrpof_gis(int job, int domain, int unit, int row, bool first, std::int32_t kind, int& column_count) {
  const PoWriterSettings& s = current_settings();
  std::vector<PoEntry>& objects = entries_of(domain);
  PoValueTable& t = table_of(domain);
  // Table and entry list could differ in length, so the loop stays within both.
  const int n = std::min<int>(t.npo, static_cast<int>(objects.size()));
  std::string line;
  auto each = [&](auto&& fn) {
    for (int p = 1; p <= n; ++p) {
      const PoEntry& e = core::at1(objects, p);
      if (written(t, e, p)) fn(p, e);
    }
  };
  switch (job) {
    case kJobHeaderNames:
      each([&](int, const PoEntry& e) { line += gis::cat({",", quoted(core::trim(po_type_name("", e.type)))}); });
      break;
    case kJobHeaderIds:
      each([&](int, const PoEntry& e) { line += gis::cat({",", quoted(core::trim(e.name))}); });
      break;
    case kJobHeaderSingle:
      each([&](int, const PoEntry& e) { line += id_cell(e, s); });
      break;
    case kJobTypeHeader:
      each([&](int, const PoEntry& e) {
        if (!po_type_matches(e.type, kind)) return;
        line += id_cell(e, s);
        ++column_count;
      });
      break;
    case kJobMaximum:
    case kJobMaximumTime:
    case kJobMinimum:
    case kJobMinimumTime: {
      const int slot = job == kJobMaximum       ? t.maximum_slot()
                       : job == kJobMaximumTime ? t.maximum_time_slot()
                       : job == kJobMinimum     ? t.minimum_slot()
                                                : t.minimum_time_slot();
      each([&](int p, const PoEntry&) { line += value_cell(static_cast<double>(t.at(slot, p))); });
      break;
    }
    case kJobData:
    case kJobTypeData: {
      const bool typed = job == kJobTypeData;
      // In per-type files the row number fills the first cell. In the main file the time's leading
      // comma leaves that cell to the path on row 1 and empty on later rows.
      if (first) {
        if (typed) line += core::edit_i(row, 12);
        line += gis::cat({",", time_cell(s, row, static_cast<double>(t.at(row, 0)))});
      }
      each([&](int p, const PoEntry& e) {
        if (!typed || po_type_matches(e.type, kind)) line += value_cell(static_cast<double>(t.at(row, p)));
      });
      break;
    }
    case kJobGisRecords:
      // This job returns before the write at the end, because its caller passes no unit.
      write_po_records(domain, s);
      return;
    case kJobNcCount:
      each([&](int, const PoEntry& e) {
        if (e.type == kind) ++column_count;
      });
      return;
    default:
      should_not_be_here("should not be here - kdwrpof_gis");
  }
  core::write_unit_text(unit, line);
}

void fplot1(int& unit, int log_unit, bool in_run) { fplot1(unit, log_unit, in_run, po_writer_settings_from_run()); }

void fplot1(int& unit, int log_unit, bool in_run, const PoWriterSettings& settings) {
  PoRunState& r = po_run();
  current_settings() = settings;
  const PoWriterSettings& s = current_settings();
  // The maxima and minima file belongs to the write at the end of the run; calls during the run
  // skip it.
  const bool final_extremes = !in_run && s.extremes;

  // The files of this call, anew.
  if (unit > 0) core::close_unit(unit);
  const std::string main_path = s.main_base + ".csv";
  const std::string mm_path = s.main_base + "MM.csv";
  core::open_unit(unit, "O ", main_path, 0);
  int mm_unit = 0;
  if (final_extremes) core::open_unit(mm_unit, "O ", mm_path, 0);

  // The GIS layer, then each domain's locations.
  open_po_layer(s, log_unit);
  each_domain([&](int d) {
    geometry_control::kdinit_2d_domain(d);
    if (s.method_b) {
      // Method B sums no lines here, so the flags are cleared; leftover ones would hide columns.
      table_of(d).merged.assign(static_cast<std::size_t>(table_of(d).npo) + 1, 0);
      write_po_objects_method_b(d, in_run, s);
      return;
    }
    // The order matters: the objects are written after same-named lines are summed and before
    // flows become volumes. Integration waits for the final call because it replaces the flows
    // that later merges would still add to.
    merge_flow_lines(d);
    write_po_objects_method_a(d);
    if (!in_run) integrate_volumes(d);
  });

  // Per-type files and plot-control lines.
  r.first_new = r.count + 1;
  if (s.approach_2016) write_type_outputs(s);

  // Headers, extremes and rows.
  write_headers(unit, s);
  if (final_extremes) {
    write_headers(mm_unit, s);
    write_extremes(mm_unit, core::path_native_separators(mm_path), s);
  }
  // Opens the first data row; the loop's first time cell continues this same line.
  core::write_unit_text(unit, quoted(core::path_native_separators(main_path)));
  int unused = 0;
  for (int row = 1; row <= stored_rows(); ++row) {
    bool first = true;
    each_domain([&](int d) {
      kdwrpof_gis(kJobData, d, unit, row, first, 0, unused);
      first = false;
    });
    core::write_unit_line(unit, "");
  }
  core::write_unit_line(unit, "");
  core::close_unit(unit);
  if (mm_unit > 0) core::close_unit(mm_unit);

  // The attribute records, and the layer closed.
  if (r.layer > 0 && r.objects_wanted) each_domain([&](int d) { kdwrpof_gis(kJobGisRecords, d, 0, 0, false, 0, unused); });
  // Closed last, as the attribute records above still need the open layer.
  close_po_layer();
}

}  // namespace kivran::time_step
