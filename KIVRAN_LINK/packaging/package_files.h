#pragma once
// Copying one input of a model into its package: the input's place below the base folder is
// its place below the package root; a GIS layer or grid brings its companion files and an
// input its binary caches, as the run's switches say. In list mode the files are written to
// pm.tcl instead.

#include <string>
#include <string_view>
#include <vector>

namespace kivran::packaging {

// What makes up an input.
inline constexpr int kKindSingle = 1;      // the file itself
inline constexpr int kKindByExtension = 10;  // a GIS layer or grid: the set its extension names
inline constexpr int kKindShapefile = 11;
inline constexpr int kKindMapInfo = 12;
inline constexpr int kKindGrid = 20;

// Refuses a package root that would put copies among the model's own files: one that holds the
// base folder or the main control file, or an existing folder holding other files that is not
// an earlier package.
void check_package_root();

// True when the file exists (its name looked up ignoring case where needed).
bool input_exists(std::string_view path);

// Packages one input (a path joined to its control file's folder) of the given kind; its
// caches are those named after it with `xf_tag` in the "xf" folder beside it.
void package_file(const std::string& path, int kind, std::string_view xf_tag);

// The files of an input, and its caches (filled only when caches are packaged).
struct InputFiles {
  std::vector<std::string> files;
  std::vector<std::string> caches;
};
InputFiles pm_get_file_list(const std::string& path, int kind, std::string_view xf_tag);

// The files matching a path whose name holds "*" (ignoring case), in name order.
std::vector<std::string> pm_list_files(const std::string& pattern);

// Makes sure the folder exists; a folder that cannot be made ends the run.
void pm_make_folder(const std::string& folder);

}  // namespace kivran::packaging
