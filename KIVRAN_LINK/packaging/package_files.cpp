/*
 * Turns the path of one input into the set of files it stands for and puts them at a matching
 * place below the package root, or names them in the list. package_file drives it: it fixes and
 * checks the destination, has pm_get_file_list collect the inputs and caches, and passes each file
 * to copy_one. Settings, switches and the list unit come from package_state(), which must be
 * filled beforehand. Folders are compared by host_folder_key, so two spellings of one folder count
 * as the same. Doubtful cases are logged and the run goes on; failed copies and unusable
 * destinations end it.
 */
#include "packaging/package_files.h"

#include <algorithm>
#include <filesystem>

#include "core/console.h"
#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "packaging/package_state.h"

namespace kivran::packaging {

namespace fs = std::filesystem;

namespace {

// Windows name matching: "*" any run of characters, "?" one character, case ignored.
bool name_matches(std::string_view name, std::string_view pattern) {
  // Walks name and pattern together and goes back to the latest "*" on a mismatch. With "a*c" and
  // "abcbc" the star first takes "b", the "c" matches, but "b" remains; the star is then widened
  // to "bcb" and the last "c" ends both texts.
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || core::to_lower_ascii(pattern[p]) == core::to_lower_ascii(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // The star starts out matching nothing; resume marks the first character after its run.
      resume = n;
    } else if (star != std::string_view::npos) {
      // Lets the latest star take one character more and retries the pattern behind it. Earlier
      // stars need no second try, since a longer run there could be taken up by the latest one.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Copies one file of an input into a folder of the package, or in list mode names it in pm.tcl.
void copy_one(const std::string& file, const std::string& folder) {
  const PackageState& s = package_state();
  pm_line("Copying " + file);
  if (s.list_only) {
    // List mode writes the source path, not the destination, and touches nothing on disk.
    core::write_unit_line(s.list_unit, core::trim(file));
    return;
  }
  switch (core::copy_file_into(file, folder)) {
    case core::FileCopy::done:
      return;
    case core::FileCopy::onto_source:
      pm_stop("ERROR 0733 - File would be copied onto itself (Copy Dest and Base Folder give its own folder): " + file);
    case core::FileCopy::failed:
      pm_stop("ERROR 0705 - Could not copy  " + file + " to " + folder);
  }
}

// Hands out the extension list held in the package state for one of the three kinds with
// companions; companion_extensions screens the kind first.
const std::vector<std::string>& companion_set(int kind) {
  const PackageState& s = package_state();
  switch (kind) {
    case kKindShapefile:
      return s.fext_shapefile;
    case kKindMapInfo:
      return s.fext_mapinfo;
    case kKindGrid:
      return s.fext_grid;
    default:
      pm_stop("Should not be here [pm_set_fext]");
  }
}

// The extensions that make up an input of the kind.
std::vector<std::string> companion_extensions(const std::string& path, int kind) {
  // A kind given by the caller outranks the extension of the path, which is read only for
  // kKindByExtension.
  if (kind != kKindByExtension) {
    if (kind != kKindShapefile && kind != kKindMapInfo && kind != kKindGrid)
      pm_stop("ERROR 0712 unable to determine which files to copy");
    return companion_set(kind);
  }
  std::string ext = core::file_extension_lower(path);
  if (core::str_is_blank(ext)) {
    pm_line("CHECK 0712 - No file extension for GIS layer assuming .mif");
    ext = ".mif";
  }
  if (ext == ".shp" || ext == ".dbf") return companion_set(kKindShapefile);
  if (ext == ".mif" || ext == ".mid") return companion_set(kKindMapInfo);
  if (ext == ".flt") return companion_set(kKindGrid);
  // An extension outside the known sets stands alone, in lower case: "Depth.ASC" gives just
  // ".asc".
  return {ext};
}

// The folder as the host names it: absolute, its links resolved, with "/" at its end; letters
// in lower case, since model names are matched ignoring case.
std::string host_folder_key(const std::string& folder) {
  // A folder that exists is taken under its name on disk; one still to be made has only its output
  // path. weakly_canonical accepts such a missing tail, and where it fails the plain absolute path
  // is kept.
  const auto found = core::find_input_path(folder);
  std::error_code ec;
  fs::path p = fs::absolute(found ? fs::path(*found) : fs::path(core::output_host_path(folder)), ec);
  const fs::path resolved = fs::weakly_canonical(p, ec);
  if (!ec) p = resolved;
  std::string key = core::str_lower(p.lexically_normal().string());
  // The closing "/" keeps the prefix test in within() on folder boundaries: "/p/run/" is no prefix
  // of "/p/run2/", while "/p/run" would be.
  if (key.empty() || key.back() != '/') key += '/';
  return key;
}

// Whether `path` is the folder `folder` or lies below it, both as the host names them.
bool within(const std::string& folder_key, const std::string& path_key) { return path_key.starts_with(folder_key); }

// Looks at whole steps between separators, so "gis/../x" is caught but a folder called "..old" is
// not.
bool has_step_up(std::string_view relative) {
  std::size_t start = 0;
  // The "<=" gives the text after the last separator its turn; empty text yields one empty step
  // and false.
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !core::is_separator(relative[end])) ++end;
    const std::string_view step = relative.substr(start, end - start);
    if (step == ".." || step == ".") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Only a root that holds the sources is refused here. A root lying inside the base folder is
// accepted, because package_file leaves out inputs that are already below the package root.
void check_package_root() {
  const PackageState& s = package_state();
  const std::string root = host_folder_key(s.settings.copy_dest);
  const std::string shown(core::trim(s.settings.copy_dest));
  // A root that holds the model's own tree would have its copies written among the sources.
  if (within(root, host_folder_key(s.settings.base_folder)) || within(root, host_folder_key(s.model_folder)))
    pm_stop("ERROR 0734 - Copy Dest holds the Base Folder or the main control file; the package would be written "
            "over the model's own files: " + shown);
  // An existing folder is written into only when it is empty or an earlier package (it holds its pm.log):
  // any other file there could be one of the model's inputs that a copy replaces.
  std::error_code ec;
  const fs::path host(core::output_host_path(s.settings.copy_dest));
  // A root that does not exist yet has nothing to overwrite and passes.
  if (!fs::is_directory(host, ec)) return;
  if (fs::directory_iterator(host, ec) == fs::directory_iterator()) return;
  if (input_exists(core::path_join(s.settings.copy_dest, "pm.log"))) return;
  pm_stop("ERROR 0735 - Copy Dest is a folder that holds other files and is not an earlier package (give a new or empty "
          "folder): " + shown);
}

bool input_exists(std::string_view path) {
  const auto host = core::find_input_path(path);
  std::error_code ec;
  // A folder bearing the input's name does not count, and the error-code form makes a failed query
  // read as false instead of throwing.
  return host && fs::is_regular_file(*host, ec);
}

std::vector<std::string> pm_list_files(const std::string& pattern) {
  std::vector<std::string> found;
  const std::string folder = core::path_folder(pattern);
  const std::string name_pattern = core::file_name_part(pattern);
  // A pattern without a folder is searched in the current one, though the results are joined to
  // the folder as it was given.
  const auto host = core::find_input_path(folder.empty() ? "." : folder);
  std::error_code ec;
  if (!host || !fs::is_directory(*host, ec)) return found;  // no such file: nothing listed
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(*host, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = entry.path().filename().string();
    if (name.size() <= 255 && name_matches(name, name_pattern)) names.push_back(std::move(name));
  }
  // Directory iteration has no fixed order, so sorting makes the log and the copies repeatable.
  // Names differing only in case fall back to their exact spelling, which keeps the order
  // definite.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = core::str_lower(a), lb = core::str_lower(b);
    return la != lb ? la < lb : a < b;
  });
  for (const std::string& name : names) {
    // Tested before adding, so exactly kMaxListedFiles names are still accepted and the next one
    // ends the run.
    if (static_cast<int>(found.size()) >= kMaxListedFiles) {
      pm_line_after_blank("ERROR 0710 - More the 100 input files specified. Please contact " +
                          std::string(core::kSupportContact) + " to get this raised.");
      core::gis_exits();
    }
    found.push_back(core::path_join(folder, name));
  }
  return found;
}

void pm_make_folder(const std::string& folder) {
  std::error_code ec;
  if (fs::is_directory(core::output_host_path(folder), ec)) return;
  pm_line("Creating folder: " + folder);
  bool exists = false;
  std::int32_t status = 0;
  std::string message;
  core::make_folder_tree(folder, true, exists, status, message);
  // A folder reported as present is good enough even when the status is not zero.
  if (status == 0 || exists) {
    pm_line("Created ");
    return;
  }
  pm_line("ERROR 0005 - Could not make the folder below while making a copy of the input files.");
  pm_line("             Check permissions and/or sufficient disk space.");
  pm_line("\"" + folder + "\"");
  pm_line(message);
  core::gis_exits();
}

InputFiles pm_get_file_list(const std::string& path, int kind, std::string_view xf_tag) {
  const PackageState& s = package_state();
  InputFiles out;
  const std::string folder = core::path_folder(path);
  if (s.xf_mode > 0) {
    const std::string caches = core::path_join(core::path_join(folder, "xf"), core::file_name_part(path));
    // For "gis/soil.mif" and the tag "_A" the pattern is "gis/xf/soil.mif_A.*"; the input's own
    // extension stays in the cache name.
    out.caches = pm_list_files(caches + std::string(core::trim(xf_tag)) + ".*");
  }
  // Comes before the look at the kind, so with this switch even a single-file input brings its
  // neighbours of the same stem.
  if (s.copy_all) {
    out.files = pm_list_files(folder + core::file_stem(path) + ".*");
    return out;
  }
  if (kind == kKindSingle) {
    if (input_exists(path))
      out.files.push_back(path);
    else
      pm_line("CHECK 0711 - File does not exist: " + core::file_name_part(path));
    return out;
  }
  const std::string base = core::path_without_extension(path);
  for (const std::string& ext : companion_extensions(path, kind)) {
    const std::string file = base + ext;
    // Missing companions are passed over without a message, so the list can come back empty.
    if (input_exists(file)) out.files.push_back(file);
  }
  return out;
}

void package_file(const std::string& path, int kind, std::string_view xf_tag) {
  const PackageState& s = package_state();
  const std::string source_folder = core::path_folder(path);
  const std::string root_key = host_folder_key(s.settings.copy_dest);
  // A file inside the package is a copy already (and a copy of it could land on it).
  if (within(root_key, host_folder_key(source_folder))) {
    pm_line_after_blank("WARNING 0736 - File lies inside the package folder and is not packaged again: " + path);
    return;
  }
  // "Unknown" is both the sign that the file has no place below the base folder and the subfolder
  // name such files are given further down.
  std::string relative = core::relative_path(s.settings.base_folder, source_folder);
  // A folder written with steps up past the base folder's root has no place below it.
  if (relative != "Unknown" && has_step_up(relative)) relative = "Unknown";
  const std::string dest = core::path_subfolder(s.settings.copy_dest, relative);
  // Checked again on the finished path, before any folder is made: the key has links resolved, so
  // a link below the root that leads elsewhere is noticed here.
  if (!within(root_key, host_folder_key(dest)))
    pm_stop("ERROR 0737 - Destination folder lies outside the package folder: " + dest);
  const std::string cache_dest = core::path_subfolder(dest, "xf");
  if (!s.list_only) pm_make_folder(dest);

  const std::string name = core::file_name_part(path);
  pm_line_after_blank("File: " + name);
  pm_line("Source: " + source_folder);
  if (relative == "Unknown") pm_line("WARNING 0702 - File does not sit within Base Folder: \"" + s.settings.base_folder);
  pm_line("Destination: " + dest);
  // These are the classic Windows limits for a folder and for a full path. They only warn; the
  // copy is still tried.
  if (core::trim(dest).size() > 248)
    pm_line_after_blank("WARNING 0624 - Destination folder length is >248 characters, file copy may fail.");
  else if (dest.size() + name.size() > 260)
    pm_line_after_blank("WARNING 0624 - Destination file length (path + name) is >260 characters, copy may fail.");

  const InputFiles list = pm_get_file_list(path, kind, xf_tag);
  // In mode 2 caches stand in for the inputs, but only when some were found; otherwise the inputs
  // are copied as usual. Other modes above 0 take both.
  if (s.xf_mode == 2 && !list.caches.empty()) {
    pm_line("WARNING 0703 - .xf files found, skipping input files for this layer.");
  } else {
    for (const std::string& file : list.files) copy_one(file, dest);
  }
  if (s.xf_mode > 0 && !list.caches.empty()) {
    if (!s.list_only) pm_make_folder(cache_dest);
    for (const std::string& file : list.caches) copy_one(file, cache_dest);
  }
}

}  // namespace kivran::packaging
