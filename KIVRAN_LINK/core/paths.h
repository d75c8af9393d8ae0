#pragma once
// Paths, file names and folders.
//
// Model paths are texts as the model gives them (often written on Windows): "\" and "/"
// are both separators, and a drive letter or a leading separator makes a path absolute.
// Every path the engine joins, normalises, shows or writes uses this platform's separator,
// "/", so that it can be pasted into a shell and opened by other programs here. The pure
// text routines work on those texts; results come back without trailing blanks. The host
// routines at the end turn a model path into a path on this machine: a drive letter is
// dropped unless the run maps it, and an input that is not found with its exact case is
// looked up case-insensitively, folder by folder.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kivran::core {

// The separator of the paths the engine writes.
inline constexpr char path_separator = '/';

bool is_separator(char c);

// ---- names and parts ---------------------------------------------------------------------

std::string path_folder(std::string_view path);       // up to and including the last separator
std::string file_name_part(std::string_view path);    // after the last separator
std::string file_extension(std::string_view path);    // ".TXT" (case kept), blank if none
std::string file_extension_lower(std::string_view path);
std::string file_stem(std::string_view path);
std::string path_without_extension(std::string_view path);
std::string path_without_extension_suffix(std::string_view path);  // also cut before last "_"
std::string file_stem_suffix(std::string_view path);               // "_l" for "..._L.shp"
std::string file_stem_without_suffix(std::string_view path);
// The trimmed path with every "\" turned into this platform's separator: the form of every
// path shown or written.
std::string path_native_separators(std::string_view path);
// Every "/" turned into "\", for a file format that names its files so.
std::string backslash_separators(std::string_view path);
// The path with this platform's separators and "/" appended unless it ends in a separator;
// a blank path stays blank.
std::string path_ensure_separator(std::string_view path);
std::string strip_trailing_separator(std::string_view path);
std::string collapse_double_separators(std::string_view path);
// When `drive` is not blank and the path's second character is ':', its first character
// becomes the drive's first character.
void replace_drive_letter(std::string& path, std::string_view drive);

// ---- composite -----------------------------------------------------------------------------

// The path joined to the folder (unless it is absolute) and normalised: "\" -> "/",
// doubled separators reduced, "../" and "./" steps resolved. "." when both are blank.
std::string path_join(std::string_view folder, std::string_view path);
std::string normalise_path(std::string_view path);
// The folder `name` inside `folder` ("results/" and "plot" give "results/plot/"), normalised
// and ending with a separator; `name` may hold several levels ("plot\gis").
std::string path_subfolder(std::string_view folder, std::string_view name);
// The deepest folder both paths lie in (case ignored), with this platform's separators;
// blank when none.
std::string common_folder(std::string_view a, std::string_view b);
// The part of `path` below `folder` (case ignored, case kept in the result); "Unknown"
// when the path is not below the folder.
std::string relative_path(std::string_view folder, std::string_view path);
// `target` written relative to the folder of `from` ("../gis/a.shp"); the target unchanged
// when they share no folder; "Unkown" beyond 100 levels.
std::string relative_path_to(std::string_view from, std::string_view target);
// The absolute path of the folder after going up `levels` levels, ending with a separator.
std::string full_path(std::string_view folder, std::int32_t levels);
// Maps an absolute path to a folder inside a copy of the model ("C:\x" -> "C Drive\x",
// "\\srv\x" -> "URL/srv\x"), in place; true when the path was relative (unchanged).
bool copy_subpath(std::string& path);
// Tests, and with `create` makes, the folder tree. status 0 and a blank message, or -1 and
// "Could not create directory: " + the folder that failed.
void make_folder_tree(std::string_view folder, bool create, bool& exists, std::int32_t& status,
                      std::string& message);

// ---- host paths --------------------------------------------------------------------------

// Drive letters the run maps to host folders (upper-case letter -> folder). A drive that
// is not mapped is dropped, so "C:\data\x" becomes "/data/x".
struct PathSettings {
  std::map<char, std::string> drive_map;
};
PathSettings& path_settings();
void reset_path_settings();

// True when the model path is absolute: it contains ':' or a doubled backslash, or begins
// with a separator.
bool is_absolute_model_path(std::string_view path);
// The model path in host form, as written (no look-up): "/" separators, drive handled.
std::string to_host_path(std::string_view path);
// An input's host path: the exact path when it exists, else the first match found by
// comparing each folder and the file name case-insensitively; nullopt when none exists.
std::optional<std::string> find_input_path(std::string_view path);
// A host path for an output: existing folders are matched case-insensitively (so the file
// lands beside the model's other files); the missing folders and the file name keep the
// case the model gives.
std::string output_host_path(std::string_view path);

}  // namespace kivran::core
