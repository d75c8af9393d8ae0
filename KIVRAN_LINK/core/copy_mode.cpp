#include "core/copy_mode.h"

#include <filesystem>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::core {

namespace fs = std::filesystem;

namespace {

// A sub-path that stays inside the copy folder: normalised, without leading separators
// or ".." steps, which would climb out of it.
std::string contained_subpath(std::string sub) {
  copy_subpath(sub);
  sub = normalise_path(sub);
  for (;;) {
    if (!sub.empty() && is_separator(sub[0])) {
      sub.erase(0, 1);
    } else if (sub == ".." || (sub.starts_with("..") && is_separator(sub[2]))) {
      sub.erase(0, std::min<std::size_t>(3, sub.size()));
    } else if (sub == "." || (sub.starts_with(".") && is_separator(sub[1]))) {
      sub.erase(0, std::min<std::size_t>(2, sub.size()));
    } else {
      break;
    }
  }
  return sub;
}

std::size_t folder_length(std::string_view folder) {
  return trim(exit_state().base_folder).size() + 1 + trim(folder).size();
}

void warn(std::string_view text) {
  console_line();
  console_line(text);
}

bool folder_exists(std::string_view folder) {
  std::error_code ec;
  return fs::is_directory(output_host_path(folder), ec);
}

// Creates a missing destination folder; on failure writes the ERROR 0005 lines (with the
// creation's own failure text when `with_reason`) and ends the run.
void ensure_folder(const std::string& folder, bool with_reason) {
  if (folder_exists(folder)) return;
  std::string message;
  if (make_output_folder(folder, message)) return;
  console_line("ERROR 0005 - Could not make the folder below while making a copy of the input files.");
  console_line("             Check permissions and/or sufficient disk space.");
  console_line("\"" + folder + "\"");
  if (with_reason) console_line(message);
  radez_exits();
}

void list_line(std::string_view text) { write_unit_line(exit_state().copy_list_unit, text); }

bool copy_into(const std::string& source, const std::string& folder) {
  return copy_file_into(source, folder) == FileCopy::done;
}

[[noreturn]] void copy_failed(std::string_view path, std::string_view folder) {
  console_line("ERROR 0006 - Could not copy the file below while making a copy of the input files.");
  console_line("             Check permissions and/or sufficient disk space.");
  std::string line = "\"";
  line.append(trim(path)).append("\" \"").append(trim(folder)).append("\"");
  console_line(line);
  radez_exits();
}

void copy_warnings(std::string_view folder, std::string_view stem) {
  const std::size_t length = folder_length(folder);
  if (length > 248) warn("WARNING 0624 - Destination folder length is >248 characters, file copy may fail.");
  if (length + 1 + stem.size() > 260)
    warn("WARNING 0624 - Destination file length (path + name) is >260 characters, copy may fail.");
}

void redirect(std::string& path, bool from_opener) {
  const std::string folder = copy_destination_folder(path);
  if (!folder_exists(folder)) {
    if (from_opener) {
      copy_warnings(folder, file_stem(path));
    } else if (folder_length(folder) > 248) {
      warn("WARNING 0624 - Destination folder length is >248 characters, folder creation may fail.");
    }
    ensure_folder(folder, from_opener);
  }
  path = path_join(folder, file_stem(path) + file_extension_lower(path));
}

}  // namespace

FileCopy copy_file_into(std::string_view source, std::string_view folder) {
  const auto src = find_input_path(source);
  if (!src) return FileCopy::failed;
  const fs::path dest = fs::path(output_host_path(folder)) / fs::path(*src).filename();
  std::error_code ec;
  // A link in the target folder is replaced itself: writing through it would change the file it names.
  if (fs::is_symlink(dest, ec) && !fs::remove(dest, ec)) return FileCopy::failed;
  if (fs::exists(dest, ec) && fs::equivalent(*src, dest, ec)) return FileCopy::onto_source;
  if (!fs::copy_file(*src, dest, fs::copy_options::overwrite_existing, ec) || ec) return FileCopy::failed;
  // The copy keeps its source's time of change, so that a cache copied with its input is
  // still the newer of the two.
  const auto changed = fs::last_write_time(*src, ec);
  if (!ec) fs::last_write_time(dest, changed, ec);
  return FileCopy::done;
}

std::string copy_destination_folder(std::string_view path) {
  const std::string root(trim(exit_state().copy_root));
  return path_native_separators(path_ensure_separator(root) + contained_subpath(path_folder(trim(path))));
}

void make_copy_folder(std::string& path) { redirect(path, false); }

void redirect_output_into_copy(std::string& path) { redirect(path, true); }

void copy_input_file(std::string& path) {
  const ExitState& x = exit_state();
  path = path_native_separators(path);
  std::string source_folder = path_folder(path);
  if (source_folder.empty()) {
    if (auto host = find_input_path(path)) source_folder = fs::path(*host).parent_path().string() + "/";
  }
  std::string dest = copy_destination_folder(source_folder);
  if (!x.copy_list_only && !folder_exists(dest)) {
    copy_warnings(dest, file_stem(path));
    ensure_folder(dest, false);
  }
  if (!x.copy_all) {
    if (x.copy_list_only) {
      true_case_file_name(path);
      list_line(trim(path));
    } else if (!copy_into(path, dest)) {
      copy_failed(path, dest);
    }
    return;
  }
  std::string stem_path = path;
  if (file_extension_lower(path).starts_with(".xf")) {
    // A binary cache lies in the subfolder "xf" of its source's folder, named after the
    // source file; its failed copy does not stop the run.
    if (x.copy_list_only) {
      std::string cache = path;
      true_case_file_name(cache);
      list_line(trim(cache));
    } else {
      copy_into(path, dest);
    }
    stem_path = file_stem(path);
    path = stem_path;
    source_folder = path_subfolder(source_folder, "..");
    dest = copy_destination_folder(path_ensure_separator(source_folder));
    if (!x.copy_list_only && !folder_exists(dest)) {
      copy_warnings(dest, file_stem(path));
      ensure_folder(dest, false);
    }
  }
  const std::string stem = file_stem(stem_path);
  if (x.copy_list_only) {
    std::string shown = path_join(source_folder, file_name_part(stem_path));
    true_case_file_name(shown);
    list_line(path_folder(shown) + file_stem(shown) + ".*");
    return;
  }
  const auto host_folder = find_input_path(source_folder.empty() ? "." : source_folder);
  std::error_code ec;
  if (!host_folder) copy_failed(path, dest);
  for (const auto& entry : fs::directory_iterator(*host_folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || name.size() <= stem.size() + 1) continue;
    if (!iequals(name.substr(0, stem.size() + 1), stem + ".")) continue;
    if (!copy_into(path_ensure_separator(source_folder) + name, dest))
      copy_failed(path_ensure_separator(source_folder) + name, dest);
  }
}

void log_file_io(std::string_view path, std::string_view letters) {
  const ExitState& x = exit_state();
  if (!x.file_io_logging) return;
  if (letters.find('I') != std::string_view::npos) write_unit_line(x.input_log_unit, trim(path));
  if (letters.find('O') != std::string_view::npos) write_unit_line(x.output_log_unit, trim(path));
}

void apply_drive_letter(std::string& path) {
  replace_drive_letter(path, std::string(1, exit_state().output_drive_letter));
}

void true_case_file_name(std::string& path) {
  const auto host = find_input_path(path);
  if (!host) return;
  const std::string stored = fs::path(*host).filename().string();
  const std::string trimmed(trim(path));
  if (trimmed.size() >= stored.size() + 2) path = path_folder(trimmed) + stored;
}

}  // namespace kivran::core
