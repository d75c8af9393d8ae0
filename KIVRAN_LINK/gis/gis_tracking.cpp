#include "gis/gis_tracking.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_workspace.h"

namespace kivran::gis {

namespace fs = std::filesystem;

TrackedLayerList::TrackedLayerList()
    : names(kMaxTrackedLayers + 1), states(kMaxTrackedLayers + 1, 0) {}

void TrackedLayerList::reset() { *this = TrackedLayerList{}; }

TrackedLayerList& tracked_layer_list() {
  static TrackedLayerList list;
  return list;
}

namespace {

std::string forward_slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string i5(int v) { return core::pad_left(std::to_string(v), 5); }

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
  if (name.empty()) return name;
  const std::string host = core::find_input_path(name).value_or(core::output_host_path(name));
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(host), ec);
  if (ec) return forward_slashes(host);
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
  if (list.count >= kMaxTrackedLayers) {
    core::MessageRecord& rec = core::message_record();
    rec.line(1) =
        "WARNING 0317 - Exceeded limit of input GIS layers that can be tracked (layer "
        "referencing may not be complete).";
    core::write_message(0);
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
  if (!workspace_files().relative_paths || core::trim(base_file).empty())
    return forward_slashes(std::string(core::trim(path)));
  return forward_slashes(core::relative_path_to(base_file, core::trim(path)));
}

std::string wor_layer_line(std::string_view tracked_name, std::string_view extension) {
  const WorkspaceFiles& w = workspace_files();
  const std::string path = workspace_path(unit_full_path(w.wor_unit), tracked_name);
  if (extension.starts_with(".mi")) {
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
    layer.input_layer_ref = state > 0 ? -found : found;
    return;
  }
  bool stored = false;
  const int k = add_tracked_layer(tracked, output ? kTrackedNewOutput : kTrackedNewInput, stored);
  layer.input_layer_ref = k;
  if (output) return;

  const WorkspaceFiles& w = workspace_files();
  const std::string extension = core::file_extension_lower(name);
  if (stored && w.wor_unit > 0) write_unit_line(w.wor_unit, wor_layer_line(tracked, extension));
  if (w.input_mif_unit > 0) {
    write_unit_line(w.input_mif_unit, "none");
    write_unit_line(w.input_mid_unit,
                    cat({i5(k), ",", i5(id), ", \"", core::str_double_quotes(tracked + extension), "\""}));
  }
}

}  // namespace kivran::gis
