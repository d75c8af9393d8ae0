#pragma once
// Module data of a model package run: the settings (base folder, package root, table limits,
// scenario and event options), the switches of the run, the files it writes to and the
// tables its gathering walks fill; and the walk over a model's control files that every
// pass of the run shares.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control_passes/block_grammar.h"
#include "core/events.h"

namespace kivran::packaging {

inline constexpr int kMaxPackageSlots = 9;            // scenario and event slots ~s1~..~s9~, ~e1~..~e9~
inline constexpr int kMaxExpandedFiles = 100;         // files one written name may stand for
inline constexpr int kMaxListedFiles = 100;           // files one name pattern may match
inline constexpr std::size_t kXfTagLength = 80;
inline constexpr std::size_t kPackageNameLength = 100;  // variable names and values, wildcards, events
inline constexpr std::size_t kPackageLineLength = 1000;

// What a package settings file may set; the defaults are those of a run without one.
struct PackageSettings {
  std::string base_folder;  // blank: two levels above the main control file
  std::string copy_dest;    // blank: "pm_" + the control file's stem, beside it
  std::int32_t max_values = 100;
  std::int32_t max_variables = 50;
  std::int32_t max_event_sources = 50;
  std::int32_t max_event_names = 100;
  std::array<core::defined_names, kMaxPackageSlots> scenarios;
  std::array<core::defined_names, kMaxPackageSlots> events;
};

// One event wildcard and every event name it can take in the model. A record that no
// "BC Event Source" or "BC Event Text" line has named has no wildcard and matches nothing.
struct EventSource {
  bool wildcard_set = false;
  std::string wildcard;
  std::vector<std::string> names;
};

struct PackageState {
  PackageSettings settings;
  bool copy_all = false;   // every file of an input's name stem
  bool list_only = false;  // pm.tcl lists what would be copied; nothing is copied
  std::int32_t xf_mode = 1;  // 0 no caches, 1 caches too, 2 caches in place of the input
  int log_unit = 0;          // pm.log
  int list_unit = 0;         // pm.tcl
  std::string control_full;  // the main control file's full path
  std::string model_folder;  // its folder, with the separator at its end
  std::string xf_tag;        // the text the model adds to its cache names
  std::vector<std::string> fext_shapefile{".dbf", ".prj", ".shp", ".shx", ".qpj"};
  std::vector<std::string> fext_mapinfo{".dat", ".id", ".map", ".mid", ".mif", ".tab"};
  std::vector<std::string> fext_grid{".flt", ".hdr", ".prj"};
  // Event sources found over the whole model, and the number of event combinations they give
  // (0 until the event pass has run).
  std::vector<EventSource> event_sources;
  std::int64_t event_combinations = 0;
  // The product of the value counts of the package variables (reported only).
  std::int64_t max_combinations = 0;
  void reset();
};
PackageState& package_state();

// A line of the run to the console and, once pm.log is open, to pm.log.
void pm_line(std::string_view text = {});
// An empty line, then the text.
void pm_line_after_blank(std::string_view text);
// Writes the line (console and log) and ends the run through the GIS layers' exit.
[[noreturn]] void pm_stop(std::string_view text);

// A model's control files as a packaging walk reads them: the control-file walker over
// every branch of the IF blocks, on a stack of files each with the folder its commands'
// file names are joined to (control_passes::FolderStackInput). What a line includes, the
// walk's caller decides.
class ControlWalk {
 public:
  // `main_unit` is open on the main control file, positioned at its first line. With
  // `finished_lines`, "    Finished" is written when an included file ends.
  ControlWalk(int main_unit, std::string main_path, std::string main_folder, bool finished_lines);

  // The next command line of the walk, split into command and value (lines without a command
  // are passed over). False when the main control file is at its end.
  bool next(std::string& command, std::string& value, std::string* line = nullptr);
  // Reads the file, with `folder` as its folder, before the current file's next line; of the
  // files included from one line, the last is read first.
  void include(const std::string& path, const std::string& folder) { input_.include(path, folder); }
  const std::string& folder() const { return input_.folder(); }
  int depth() const { return input_.depth(); }

 private:
  control_passes::FolderStackInput input_;
  control_passes::BlockGrammarWalker walker_;
};

// Reads the command lines of a gathering walk: the main control file and every file its
// "Read File" lines name (and, with `event_files`, its "Event File" lines), each name expanded
// over the package variables. With `copy`, each included file is packaged first (as a single
// file, with `xf_tag`). A named file that does not exist is reported with CHECK 0711 and not
// read. Every other command line goes to `on_command`.
template <class OnCommand>
void gather_walk(ControlWalk& walk, bool event_files, bool copy, std::string_view xf_tag, OnCommand on_command);

// The includes of a gathering walk for one "Read File" or "Event File" value.
void gather_include(ControlWalk& walk, const std::string& value, bool copy, std::string_view xf_tag);
bool is_gathered_include(std::string_view command, bool event_files);

template <class OnCommand>
void gather_walk(ControlWalk& walk, bool event_files, bool copy, std::string_view xf_tag, OnCommand on_command) {
  std::string command, value, line;
  while (walk.next(command, value, &line)) {
    if (is_gathered_include(command, event_files))
      gather_include(walk, value, copy, xf_tag);
    else
      on_command(command, value, line);
  }
}

}  // namespace kivran::packaging
