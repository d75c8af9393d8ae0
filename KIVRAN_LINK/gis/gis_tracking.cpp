/*
 * Keeps one run-wide list of distinct layer files and writes the workspace lines and input-layers
 * rows that describe them. Entries are keyed by full path without extension, so the .mif and .mid
 * of a layer share one entry. Layers arrive by two routes: track_opened_layer records one opened
 * through a layer slot, and gisTrackInputLayer records one whose xf cache is used in place of the
 * input. Both look the name up before adding it, so a known layer gets no second workspace line.
 */
#include "gis/gis_tracking.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/save_date.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_workspace.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

namespace fs = std::filesystem;

// Positions are 1-based, so one extra element is allocated and element 0 stays unused.
TrackedLayerList::TrackedLayerList()
    : names(kMaxTrackedLayers + 1), states(kMaxTrackedLayers + 1, 0) {}

void TrackedLayerList::reset() { *this = TrackedLayerList{}; }

TrackedLayerList& tracked_layer_list() {
  static TrackedLayerList list;
  return list;
}

namespace {

// The full path of the file open on a unit; blank when none is open.
std::string unit_full_path(int unit) {
  core::UnitFile* f = unit > 0 ? core::unit_file(unit) : nullptr;
  return f ? full_layer_path(f->path()) : std::string();
}

void write_unit_line(int unit, std::string_view text) {
  if (core::UnitFile* f = unit > 0 ? core::unit_file(unit) : nullptr) f->write_line(text);
}

}  // namespace

std::string full_layer_path(std::string_view file_name) {
  const std::string name(core::trim(file_name));
  // A blank name stays blank, so that it is not turned into the path of some folder.
  if (name.empty()) return name;
  const std::string host = core::find_input_path(name).value_or(core::output_host_path(name));
  // The error_code form does not throw for a file system error; on failure the host path is
  // returned without being made absolute.
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(host), ec);
  if (ec) return core::path_native_separators(host);
  // Removes "." and ".." by text alone, so gis/../gis/a.mif and gis/a.mif give the same key.
  return p.lexically_normal().string();
}

int find_tracked_layer(std::string_view tracked_name) {
  const TrackedLayerList& list = tracked_layer_list();
  for (int k = 1; k <= list.count; ++k) {
    if (core::str_equal_nocase(list.names[static_cast<std::size_t>(k)], tracked_name)) return k;
  }
  return 0;
}

int add_tracked_layer(std::string_view tracked_name, int state, bool& stored) {
  TrackedLayerList& list = tracked_layer_list();
  ++list.count;
  // The count is raised before the test, so with a limit of 1000 the last name stored is number
  // 999. Position 1000 is only the answer given when the list is full.
  if (list.count >= kMaxTrackedLayers) {
    core::MessageRecord& rec = core::message_record();
    rec.line(1) =
        "WARNING 0317 - Exceeded limit of input GIS layers that can be tracked (layer "
        "referencing may not be complete).";
    core::write_message(0);
    // Pinning the count keeps later indexing within the arrays; each further addition warns again
    // and gets the same position.
    list.count = kMaxTrackedLayers;
    stored = false;
    return kMaxTrackedLayers;
  }
  const auto k = static_cast<std::size_t>(list.count);
  list.names[k] = std::string(tracked_name);
  list.states[k] = state;
  stored = true;
  return list.count;
}

std::string workspace_path(std::string_view base_file, std::string_view path) {
  // Without a base file, for instance when no workspace unit is open, there is no folder to be
  // relative to and the path is kept as given.
  if (!workspace_files().relative_paths || core::trim(base_file).empty())
    return core::path_native_separators(path);
  return core::path_native_separators(core::relative_path_to(base_file, core::trim(path)));
}

std::string wor_layer_line(std::string_view tracked_name, std::string_view extension) {
  const WorkspaceFiles& w = workspace_files();
  const std::string path = workspace_path(unit_full_path(w.wor_unit), tracked_name);
  // The prefix covers both .mif and .mid.
  if (extension.starts_with(".mi")) {
    // The table is looked for under the full tracked name, while the written line uses the path
    // that may be relative to the workspace. A relative path here would be resolved against the
    // wrong folder.
    const std::string table = std::string(tracked_name) + w.table_extension;
    if (core::find_input_path(table))
      return cat({"Open Table \"", path, w.table_extension, "\""});
    return cat({"! .mif/.mid Layer with no .tab Layer \"", path, extension, "\""});
  }
  return cat({"! Non-MapInfo .tab Layer \"", path, extension, "\""});
}

void track_opened_layer(int id, std::string_view file_name, bool output) {
  if (id < 1 || id > kMaxGisLayers) return;
  GisLayer& layer = gis_layer_table()[id];
  // A name given in quotes is the same file as without them.
  const std::string name = core::str_remove_quotes(core::trim(file_name));
  const std::string tracked = core::path_without_extension(full_layer_path(name));

  const int found = find_tracked_layer(tracked);
  if (found > 0) {
    const int state = tracked_layer_list().states[static_cast<std::size_t>(found)];
    // The sign tells whether the entry's map layer is already in the project: entry 7 with state 1
    // gives -7, and with state -3 gives 7. Returning here avoids a repeated workspace line.
    layer.input_layer_ref = state > 0 ? -found : found;
    return;
  }
  bool stored = false;
  const int k = add_tracked_layer(tracked, output ? kTrackedNewOutput : kTrackedNewInput, stored);
  layer.input_layer_ref = k;
  // Outputs are listed so that a later input of the same file finds its entry, but the workspace
  // line and the row belong to inputs.
  if (output) return;

  const WorkspaceFiles& w = workspace_files();
  const std::string extension = core::file_extension_lower(name);
  if (stored && w.wor_unit > 0) write_unit_line(w.wor_unit, wor_layer_line(tracked, extension));
  if (w.input_mif_unit > 0) {
    // A .mif object and a .mid row belong together by their order, so a "none" object must go with
    // each row. The row holds the list position, the layer id and the quoted full path.
    write_unit_line(w.input_mif_unit, "none");
    write_unit_line(w.input_mid_unit, cat({core::edit_i_whole(k, 5), ",", core::edit_i_whole(id, 5), ", \"",
                                           core::str_double_quotes(tracked + extension), "\""}));
  }
}

InputTrackingSettings& input_tracking_settings() {
  static InputTrackingSettings s;
  return s;
}

// The constant exists for its initialiser, which registers the reset of both static objects while
// the program starts up.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  tracked_layer_list().reset();
  input_tracking_settings().reset();
});

namespace {

// Seconds of the file's last change; false when it cannot be taken.
bool file_time(const std::string& host, std::int64_t& seconds) {
  std::error_code ec;
  const auto t = fs::last_write_time(fs::path(host), ec);
  if (ec) return false;
  // Converts to system clock time and drops fractions of a second, so two changes within the same
  // second compare as equal.
  const auto sys = std::chrono::file_clock::to_sys(t);
  seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return true;
}

// Text on the console and in the log, the line left open.
void open_text(int log_unit, std::string_view text) {
  core::console_text(text);
  if (core::UnitFile* f = log_unit > 0 ? core::unit_file(log_unit) : nullptr) f->write_text(text);
}

void close_text(int log_unit, std::string_view text) {
  core::console_line(text);
  if (core::UnitFile* f = log_unit > 0 ? core::unit_file(log_unit) : nullptr) f->write_line(text);
}

// The workspace line and input-layers records of a cache that is read.
void record_cache(std::string_view cache_path, bool with_layer) {
  const WorkspaceFiles& w = workspace_files();
  const std::string cache(core::trim(cache_path));
  if (w.wor_unit > 0) {
    const std::string where = workspace_path(unit_full_path(w.wor_unit), full_layer_path(cache));
    write_unit_line(w.wor_unit, cat({with_layer ? "! XF File with associated GIS Layer \""
                                                : "! XF File with no associated GIS Layer \"",
                                     where, "\""}));
  }
  if (w.input_mif_unit > 0) {
    write_unit_line(w.input_mif_unit, "none");
    write_unit_line(
        w.input_mid_unit,
        cat({core::edit_i_whole(with_layer ? tracked_layer_list().count : -1, 5), ",",
             core::edit_i_whole(-1, 5), ", \"", core::str_double_quotes(full_layer_path(cache)), "\""}));
  }
}

}  // namespace

bool gisTrackInputLayer(int log_unit, std::string_view input_path, std::string& cache_path,
                        std::string_view cache_suffix, std::string_view name_tag, bool record) {
  const bool verbose = input_tracking_settings().xf_verbose;
  const std::string input(core::trim(input_path));
  const std::string suffix(core::trim(cache_suffix));
  // Normally a single pass. It repeats only when the save-date check returns false, and then takes
  // the file times afresh.
  for (;;) {
    const std::string extension = core::file_extension_lower(input);
    if (extension.starts_with(".xf")) {
      // The input is a cache itself.
      cache_path = input;
      return true;
    }
    // The value -1 stands for an input that does not exist or whose time cannot be taken; the test
    // for a negative time further down then accepts the cache by itself.
    std::int64_t input_time = -1;
    const auto input_host = core::find_input_path(input);
    if (input_host && !file_time(*input_host, input_time)) input_time = -1;
    const bool is_mif = input_host && extension.starts_with(".mi");

    const std::string base = core::str_is_blank(cache_path) ? input : std::string(core::trim(cache_path));
    // With no cache path given, an input gis/dem.asc and a suffix ".xf4" lead to dem.asc.xf4 in
    // the folder gis/xf. Keeping the input's extension separates the caches of dem.asc and
    // dem.flt. The derived path is returned even when no cache is found.
    cache_path = core::path_subfolder(core::path_folder(base), "xf") + core::file_stem(input) +
                 core::file_extension(input) + std::string(core::trim(name_tag)) + suffix;
    const auto cache_host = core::find_input_path(cache_path);
    if (!cache_host) return false;

    if (verbose)
      open_text(log_unit, "Checking if " + cache_path + " file is newer...");
    else
      core::console_text(".");
    std::error_code ec;
    const auto size = fs::file_size(fs::path(*cache_host), ec);
    if (ec || size < 12) {
      close_text(log_unit, "CHECK 0175 - .xf file appears to be incomplete, skipping: " + cache_path);
      return false;
    }
    std::int64_t cache_time = 0;
    if (!file_time(*cache_host, cache_time)) {
      close_text(log_unit, "..." + suffix + " file could not be accessed");
      return false;
    }
    // Equal times count as out of date, since whole seconds cannot show which file came last:
    // input 1000 with cache 1000 is refused, with cache 1001 accepted.
    if (input_time >= cache_time) {
      if (verbose)
        close_text(log_unit, "it isn't");
      else
        core::console_text("!");
      return false;
    }
    if (input_time < 0) {
      if (verbose) close_text(log_unit, "only " + suffix + " exists");
      if (record) record_cache(cache_path, false);
      return true;
    }
    if (verbose) close_text(log_unit, "it is");
    // Without recording, the answer rests on the file times alone; the save-date check and the
    // listing below are passed over.
    if (!record) return true;

    if (is_mif) {
      const GisSettings& s = gis_settings();
      if (s.mi_save_date_check) {
        // Both units are zero because no layer file is open at this point, unlike the call in
        // OpenmifFile.
        int unit_a = 0, unit_b = 0;
        const std::string companion =
            core::path_without_extension(input) + std::string(core::trim(s.mi_save_date_extension));
        if (!core::check_gis_save_date(input, companion, unit_a, unit_b, s.mi_save_date_error, log_unit)) {
          // The path already points into an xf folder, and deriving from it again would add a
          // second xf below the first. Once cleared, the next pass starts from the input's own
          // folder.
          cache_path.clear();
          continue;
        }
      }
    }
    std::string full = full_layer_path(input);
    const std::string entry = core::path_without_extension(full.empty() ? input : full);
    if (find_tracked_layer(entry) == 0) {
      bool stored = false;
      // The recorded state is positive, so a later track_opened_layer for the same file gives its
      // slot a negative reference and writes no second line.
      add_tracked_layer(entry, kTrackedRecorded, stored);
      const WorkspaceFiles& w = workspace_files();
      // Named from the workspace's folder, as every other line, from the layer's full path.
      if (stored && w.wor_unit > 0) write_unit_line(w.wor_unit, wor_layer_line(entry, extension));
    }
    // Written for each use of a cache, even when the layer itself was already listed.
    record_cache(cache_path, true);
    return true;
  }
}

}  // namespace kivran::gis
