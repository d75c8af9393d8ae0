/*
 * Runs the third pass over the control file as a series of complete scans, each picking out its
 * own group of commands and handing them to readers installed in a shared hook table. Rainfall and
 * other meteorological input comes first, then external 1D nodes, WLL lines, channels, the WLL
 * check layer and WLL points, whatever order the commands have in the file. Rainfall grids from a
 * command or a rainfall control file end up in one shared list, which may be defined only once per
 * run. Errors in the input are mostly fatal at the point where they are found.
 */
#include "commands/pass3.h"

#include <string_view>

#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/first_pass.h"
#include "control_passes/later_passes.h"
#include "commands/prescan.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace cp = kivran::control_passes;

namespace {

// The module reset puts this table back to its default state, so the hooks have to be installed
// again after a reset and before the pass runs.
Pass3Hooks g_hooks;

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }
std::string real_text(real v) { return std::string(core::trim(core::real_to_text(v))); }

// Callers rely on this not returning: the code after a call assumes that the failed condition no
// longer holds.
[[noreturn]] void fatal(std::string_view l1, std::string_view l2 = {}, std::string_view l3 = {}) {
  core::post_message(1, l1, l2, l3);
  core::gis_exits();
}

using core::need;

void check_reader(bool error, const cp::CommandLine& line) {
  if (error)
    fatal("ERROR 2142 - Reading data for command below, or command is ambiguous.",
          "Command = " + std::string(core::trim(line.raw)));
}

bool any_read_gis(std::string_view command, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words)
    if (core::is_read_gis_command(command, w)) return true;
  return false;
}

// Picks the source of the grids in a fixed order: METDESK in the command wins whatever the file's
// extension, then .csv means an index file and .nc a NetCDF file. Anything else ends the run.
void read_grid_rf(const cp::CommandLine& line, int log_unit, const std::string& folder) {
  RainfallGridList& list = rainfall_grid_list();
  if (list.defined) fatal("ERROR 2329 - Only one set of rainfall grids can be specified.");
  // Only the first '|' field names the file and gives the extension; the NetCDF hook below gets
  // the whole value, so further fields still reach it.
  const std::string file(core::trim(core::get_field(line.value, '|', 1)));
  list.loaded = false;
  const std::string ext = core::file_extension_lower(file);
  if (has(line.command, "METDESK")) {
    list.metdesk = true;
    list.files.assign(1, core::path_join(folder, file));
    need(g_hooks.read_metdesk_grid, "MetDesk rainfall grids are")(list.files[0], log_unit);
    list.metdesk_counter = 0;
    list.metdesk_next_time = 0;
    list.metdesk_interval = real(1.0 / 12.0);
    list.in_use = true;
    list.format = 11;
  } else if (ext == ".csv") {
    // The index reader sets in_use and format itself, which is why this branch does not.
    read_rainfall_index_file(core::path_join(folder, file), log_unit, list);
  } else if (ext == ".nc") {
    need(g_hooks.netcdf_rainfall_info, "NetCDF rainfall grids are")(line.value, log_unit, list.netcdf);
    core::log_file_io(line.value, "I");
    core::write_console_and_log(log_unit, "Found " + int_text(list.netcdf.n_times) + " rainfall grids");
    core::write_console_and_log(log_unit, "");
    const TimeSettings& t = control_settings().times;
    // A late first grid is tolerated, but not one after the end of the run: with the first grid at
    // 2, a run from 0 to 10 only warns, while a run from 0 to 1 stops in the next test.
    if (list.netcdf.first_time > t.start_time)
      core::post_message(1, "WARNING 2737 - Simulation start time (" + real_text(t.start_time) +
                                ") before 1st rainfall time (" + real_text(list.netcdf.first_time) + ")");
    if (list.netcdf.first_time > t.end_time)
      fatal("ERROR 2738 - Simulation end time (" + real_text(t.end_time) + ") before 1st rainfall time (" +
            real_text(list.netcdf.first_time) + ")");
    list.in_use = true;
    list.count = 1;
    list.format = 4;
  } else {
    fatal("ERROR 2732 - Processing Read Grid RF command.", "Line = " + line.raw);
  }
  // Reached only when one of the sources was accepted, as the failures above end the run. From
  // here on a second rainfall command is refused.
  list.defined = true;
  list.current = 0;
}

// At most one branch runs for a command, the first that matches, and a command matching none is
// passed over silently, since this scan sees the commands of the other scans too.
void meteorological_command(const cp::CommandLine& line, int log_unit, const std::string& folder) {
  const std::string& c = line.command;
  if (has(c, "READ GRID") && has(c, "RF")) {
    read_grid_rf(line, log_unit, folder);
  } else if (has(c, "RAINFALL CONTROL FILE")) {
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, "Found Rainfall Control File...");
    RainfallGridList& list = rainfall_grid_list();
    // The flag is shared with Read Grid RF, so a grid command and a rainfall control file exclude
    // each other in either order.
    if (list.defined) fatal("ERROR 2329 - Only one set of rainfall grids can be specified.");
    need(g_hooks.read_rainfall_control_file, "Rainfall control files are")(core::path_join(folder, line.value),
                                                                             log_unit, list);
    list.defined = true;
    // The first file decides for the entire list: .nc takes the NetCDF route, anything else, an
    // empty list included, has its times checked.
    if (!list.files.empty() && core::file_extension_lower(list.files[0]) == ".nc") {
      need(g_hooks.netcdf_rainfall_info, "NetCDF rainfall grids are")(list.files[0], log_unit, list.netcdf);
      core::log_file_io(list.files[0], "I");
      list.format = 4;
    } else {
      list.format = 0;
      check_rainfall_grid_times(list, core::path_join(folder, line.value));
    }
  } else if (has(c, "EXTERNAL STRESS FILE")) {
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, "Found External Stresses File...");
    need(g_hooks.read_stress_file, "External stress files are")(core::path_join(folder, line.value), log_unit);
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, "Finished processing external stress file...");
  } else if (any_read_gis(c, {"CYCLONE", "HURRICANE"})) {
    bool error = false;
    need(g_hooks.read_cyclone_track, "Cyclone track layers are")(log_unit, core::path_join(folder, line.value), error);
    check_reader(error, line);
  }
}

// The time and the grid name of an index row: items separated by a comma and/or blanks; a
// name holding a blank or a comma is quoted (single or double quotes).
std::vector<std::string> index_row_items(std::string_view row) {
  // A row such as 0.5, 'rain 1.asc' gives the items 0.5 and rain 1.asc. Reading stops after two
  // items, so the rest of the row is ignored.
  std::vector<std::string> items;
  std::size_t p = 0;
  while (items.size() < 2) {
    while (p < row.size() && (row[p] == ' ' || row[p] == '\t')) ++p;
    // One comma is consumed, and only after an item. In 1,,b.asc the second comma therefore yields
    // an empty name, which the caller reports as missing, and a leading comma yields an empty
    // time.
    if (p < row.size() && row[p] == ',' && !items.empty()) {
      ++p;
      while (p < row.size() && (row[p] == ' ' || row[p] == '\t')) ++p;
    }
    // A row that ends after its time returns one item; the caller treats the absent name like a
    // blank one.
    if (p >= row.size()) break;
    std::string item;
    if (row[p] == '"' || row[p] == '\'') {
      const char quote = row[p++];
      const std::size_t end = row.find(quote, p);
      if (end == std::string_view::npos) return {};  // an unterminated quote cannot be read
      item = std::string(row.substr(p, end - p));
      p = end + 1;
    } else {
      const std::size_t end = row.find_first_of(" \t,", p);
      item = std::string(row.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
      p = end == std::string_view::npos ? row.size() : end;
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

RainfallGridList& rainfall_grid_list() {
  static RainfallGridList l;
  return l;
}

Pass3Hooks& pass3_hooks() { return g_hooks; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  rainfall_grid_list().reset();
  g_hooks = Pass3Hooks{};
});

// Replaces the times and files in the list, keeping the two vectors parallel, and sets in_use and
// format once every row has passed. The caller marks the list as defined.
void read_rainfall_index_file(const std::string& path, int log_unit, RainfallGridList& list) {
  list.count = 0;
  list.times.clear();
  list.files.clear();
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Reading rainfall grid filenames...");
  core::UnitFile* file = core::unit_file(unit);
  std::string line;
  // A unit without a file counts as end of file. The carriage return of a CRLF file is removed
  // here so that it cannot become part of a grid name.
  auto next_line = [&] {
    if (file == nullptr || !file->read_line(line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  // Header lines up to the first that starts with a number (a blank line does too).
  bool found = false;
  while (next_line()) {
    if (core::str_is_blank(line) || core::starts_with_number(line)) {
      found = true;
      break;
    }
  }
  if (!found) {
    // The unit is closed before each fatal call, as control does not come back to do it
    // afterwards.
    core::close_unit(unit);
    fatal("ERROR 2736 - Reached end of file, " + path + ", whilst looking for values in first column.");
  }
  const std::string folder = core::path_folder(path);
  // The header search has already read the first candidate line, so the body runs before the next
  // read; a while loop would lose that row.
  do {
    const std::string_view left = core::trim_left(line);
    // In a do-while loop, continue goes to the condition, so the next line is still read. Blank
    // and comment rows are skipped before the count moves.
    if (left.empty() || left.front() == '!' || left.front() == '#') continue;
    ++list.count;
    // The count already includes this row, so exactly kMaxRainfallGrids grids are accepted and the
    // next one ends the run.
    if (list.count > kMaxRainfallGrids) {
      core::close_unit(unit);
      fatal("ERROR 2734 - Exceeded limit of rainfall grids in file " + path,
            "Limit = " + int_text(kMaxRainfallGrids), "Netcdf format can be used for unlimited grids");
    }
    // Variables are replaced in a copy, so the error messages below quote the line as it stands in
    // the file.
    std::string row = line;
    core::substitute_variables(row);
    const std::vector<std::string> items = index_row_items(row);
    real time = 0;
    if (items.empty() || !core::text_to_real(items[0], time)) {
      core::close_unit(unit);
      fatal("ERROR 2733 - Reading rainfall grid file " + path, "Line Number = " + int_text(list.count),
            "Line = " + line);
    }
    std::string name = items.size() > 1 ? items[1] : std::string();
    if (name.size() > 1000) name.resize(1000);
    const std::string grid = core::str_is_blank(name) ? std::string() : core::path_join(folder, name);
    list.times.push_back(time);
    list.files.push_back(grid);
    // The row is echoed before its name is checked, so the log shows the entry that caused a stop.
    core::write_console_and_log(log_unit, core::pad_left(int_text(list.count), 5) + " Time" +
                                              core::pad_left(core::format_fixed(time, 3), 12) + " use " + grid);
    if (core::str_is_blank(name)) {
      core::close_unit(unit);
      fatal("ERROR 2730 - No rainfall grid filename specified for time " + real_text(time) + " in file " + path,
            "Line = " + line);
    }
    if (!core::find_input_path(grid)) {
      core::close_unit(unit);
      fatal("ERROR 2735 - Rainfall grid filename does not exist", "File = " + grid);
    }
    if (core::exit_state().copy_mode) {
      // Copy mode lists the grid (and the header of a binary grid) through the unit table.
      const std::string ext = core::file_extension_lower(grid);
      int u = 0;
      if (ext == ".asc") {
        core::open_unit(u, "I ", grid, 0);
        core::close_unit(u);
      } else if (ext == ".flt") {
        core::open_unit(u, "BI", grid, 0);
        core::close_unit(u);
        core::open_unit(u, "I ", core::path_without_extension(grid) + ".hdr", 0);
        core::close_unit(u);
      }
    }
  } while (next_line());
  // Closed ahead of the time check, which can end the run too.
  core::close_unit(unit);
  list.in_use = true;
  list.format = 0;
  core::write_console_and_log(log_unit, "Found " + int_text(list.count) + " rainfall grids");
  core::write_console_and_log(log_unit, "");
  check_rainfall_grid_times(list, path);
}

// Also used for grids listed by a rainfall control file, so the hook that reads it must have
// filled the times first; `source` serves only the messages.
void check_rainfall_grid_times(const RainfallGridList& list, const std::string& source) {
  // Each grid is the depth of the interval since the grid before: the first grid's interval
  // is taken from the first two times.
  if (list.times.size() < 2)
    fatal("ERROR 2731 - At least two rainfall grids with increasing times are needed in " + source,
          "Number of grids = " + int_text(static_cast<int>(list.times.size())));
  // Equal times fail as well: 0, 1, 1 stops at k = 2 and is reported as grids 2 and 3. The negated
  // comparison also rejects a NaN, which a plain <= would let through.
  for (std::size_t k = 1; k < list.times.size(); ++k)
    if (!(list.times[k] > list.times[k - 1]))
      fatal("ERROR 0115 - Time data not in ascending order.",
            "Grids " + int_text(static_cast<int>(k)) + " and " + int_text(static_cast<int>(k + 1)) + ": " +
                real_text(list.times[k - 1]) + ", " + real_text(list.times[k]),
            "File = " + source);
}

// Needs the control folder and settings from the earlier passes, as file names are joined to that
// folder and wll_present decides which scans run.
void read_control_pass3(int control_unit, int log_unit) {
  const cp::ControlFileRun& run = cp::control_file_run();
  const std::string& folder = run.control_folder;
  cp::control_file_stack().main_unit = control_unit;
  const InterfaceSettings& iface = control_settings().interface;
  const bool wlls = iface.wll_present;

  // Each scan builds a new walker and starts again from the top, so a reader can depend on what
  // earlier scans loaded even if its command stands first in the file.
  auto scan = [&](const auto& on_line) {
    cp::BlockGrammarWalker walker(later_pass_policy(3), cp::control_walk_context(log_unit));
    walker.start_scan();
    cp::CommandLine line;
    while (walker.next(line)) on_line(line);
  };

  scan([&](const cp::CommandLine& line) { meteorological_command(line, log_unit, folder); });

  scan([&](const cp::CommandLine& line) {
    // Network layers go to the node reader as well as node layers, and the channel scan below
    // hands the same network commands to the channel reader.
    if (!any_read_gis(line.command, {"X1D NODE", "X1D NETWORK", "ULMA NODE", "ZQ NODE", "ULMA NETWORK", "ZQ NETWORK",
                                     "PX3 NODE", "PX3 NETWORK"}))
      return;
    bool error = false;
    need(g_hooks.read_x1d_nodes, "External 1D scheme node and channel layers are")(
        log_unit, core::path_join(folder, line.value), error);
    check_reader(error, line);
  });

  // A WLL reader's error is carried on and ends the run at the next reader that is checked.
  bool wll_error = false;
  if (wlls) {
    scan([&](const cp::CommandLine& line) {
      // WLL point commands are left for the last scan, after the lines and channels have been
      // read.
      if (!any_read_gis(line.command, {"X1D WLL", "ULMA WLL", "ZQ WLL", "PX3 WLL"}) || has(line.command, "POINT"))
        return;
      need(g_hooks.read_wll_layer, "External 1D WLL layers are")(log_unit, line.value, folder, wll_error);
    });
  }

  scan([&](const cp::CommandLine& line) {
    if (!any_read_gis(line.command, {"ULMA NETWORK", "ZQ NETWORK", "PX3 NETWORK", "X1D NETWORK"})) return;
    need(g_hooks.read_x1d_channels, "External 1D scheme node and channel layers are")(
        log_unit, core::path_join(folder, line.value), wll_error);
    check_reader(wll_error, line);
  });

  // Without WLLs the pass ends here; what follows deals only with them.
  if (!wlls) return;
  // The check layer hook is called even with an error pending, and gets the flag; the run is
  // stopped only after it returns.
  need(g_hooks.write_wll_check_layer, "External 1D WLL check layers are")(log_unit, wll_error);
  if (wll_error) {
    core::console_line("ERRORS Found - jowrmi_wll x1D WLL");
    core::gis_exits();
  }
  scan([&](const cp::CommandLine& line) {
    if (!any_read_gis(line.command, {"X1D WLL POINT", "ULMA WLL POINT", "ZQ WLL POINT", "PX3 WLL POINT"})) return;
    need(g_hooks.read_wll_points, "External 1D WLL points are")(log_unit, line.value, folder, wll_error);
  });
}

}  // namespace kivran::commands
