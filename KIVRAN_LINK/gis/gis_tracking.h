#pragma once
// The list of every distinct GIS file a run opens, from which the workspaces and the QGIS
// project list the model's layers. Each layer slot refers to its entry: +k, or -k when the
// entry's map layer is already in the project (a positive state).

#include <string>
#include <string_view>
#include <vector>

namespace kivran::gis {

inline constexpr int kMaxTrackedLayers = 1000;

// States of an entry.
inline constexpr int kTrackedNewInput = -1;
inline constexpr int kTrackedNewOutput = -3;
inline constexpr int kTrackedRecorded = 1;  // recorded by the geometry reader's own list

struct TrackedLayerList {
  int count = 0;
  std::vector<std::string> names;  // 1-based: full path without extension
  std::vector<int> states;         // 1-based
  TrackedLayerList();
  void reset();
};
TrackedLayerList& tracked_layer_list();

// The full path of a layer's file on this machine: an existing input as found (case
// looked up), otherwise where an output goes; "/" separators.
std::string full_layer_path(std::string_view file_name);

// Position of the entry equal to the tracked name (case, quotes and blanks ignored); 0 when
// there is none.
int find_tracked_layer(std::string_view tracked_name);

// Adds an entry and returns its position. At the capacity WARNING 0317 is written, the name
// is not stored (stored = false) and the position is kMaxTrackedLayers.
int add_tracked_layer(std::string_view tracked_name, int state, bool& stored);

// Records a layer that OpenGIS has just opened and sets its input-layer reference; a new
// input layer also gets its .wor line and input-layers row.
void track_opened_layer(int id, std::string_view file_name, bool output);

// The .wor line of an input layer: an "Open Table" line for a MapInfo layer with a table
// file beside it, otherwise a comment line naming the layer's file.
std::string wor_layer_line(std::string_view tracked_name, std::string_view extension);

// A path written relative to the folder of `base_file` when the workspace asks for
// relative paths; "/" separators.
std::string workspace_path(std::string_view base_file, std::string_view path);

// How gisTrackInputLayer reports its checks: each in full, or one "." per cache and a "!"
// after each out-of-date one.
struct InputTrackingSettings {
  bool xf_verbose = false;
  void reset() { *this = InputTrackingSettings{}; }
};
InputTrackingSettings& input_tracking_settings();

// Whether a current cache of the input exists. The cache lives in a folder "xf" beside the
// input (beside `cache_path` when that is given) and keeps the input's whole file name,
// then `name_tag` and `cache_suffix`; it is current when it exists, holds at least 12 bytes
// and is newer than the input. `cache_path` returns the derived path. With `record`, an
// input whose cache is used is listed among the tracked layers (tag kTrackedRecorded) with
// its workspace lines and input-layers records.
bool gisTrackInputLayer(int log_unit, std::string_view input_path, std::string& cache_path,
                        std::string_view cache_suffix, std::string_view name_tag, bool record);

}  // namespace kivran::gis
