#include "core/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::core {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr int kMaxRelativeLevels = 100;

std::size_t last_separator(std::string_view s) { return s.find_last_of(kSeparators); }

// Position of the last '.' when it lies after the last separator; npos otherwise.
std::size_t extension_dot(std::string_view s) {
  const std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return dot;
  const std::size_t sep = last_separator(s);
  return (sep == std::string_view::npos || dot > sep) ? dot : std::string_view::npos;
}

// Cut before the last `c` of the text when it lies after the last separator and is not the
// first character.
std::string cut_before_last(std::string_view s, char c) {
  const std::size_t p = s.rfind(c);
  const std::size_t sep = last_separator(s);
  if (p == std::string_view::npos || p == 0 || (sep != std::string_view::npos && p < sep)) return std::string(s);
  return std::string(s.substr(0, p));
}

std::string separators_unified_lower(std::string_view s) {
  std::string out = str_lower(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Every "/./" step becomes "/".
void remove_dot_steps(std::string& s) {
  for (std::size_t p = s.find("/./"); p != std::string::npos; p = s.find("/./")) s.erase(p + 1, 2);
}

// Folder names of a host path, split at '/'; the leading '/' of an absolute path is kept
// as the start.
struct HostParts {
  std::string start;
  std::vector<std::string> names;
};

HostParts split_host(std::string_view host) {
  HostParts parts;
  std::size_t i = 0;
  if (!host.empty() && host.front() == '/') {
    parts.start = "/";
    while (i < host.size() && host[i] == '/') ++i;
  }
  while (i <= host.size()) {
    const std::size_t j = std::min(host.find('/', i), host.size());
    parts.names.emplace_back(host.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

fs::path join_host(const fs::path& base, const std::string& name) { return base.empty() ? fs::path(name) : base / name; }

// The entry of `folder` whose name equals `name` ignoring case (the first in name order
// when several do); empty when there is none.
std::string match_nocase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  std::vector<std::string> found;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (iequals(entry, name) && entry.size() == name.size()) found.push_back(entry);
  }
  if (found.empty()) return {};
  return *std::min_element(found.begin(), found.end());
}

// Walks the host path name by name: a name that does not exist as written is replaced by
// one that matches ignoring case. `resolve_last` says whether the last name is matched
// too. Returns the path and whether every name was found.
std::pair<std::string, bool> resolve_host(std::string_view host, bool resolve_last) {
  HostParts parts = split_host(host);
  fs::path current(parts.start);
  bool all_found = true;
  std::error_code ec;
  for (std::size_t k = 0; k < parts.names.size(); ++k) {
    std::string name = parts.names[k];
    const bool last = k + 1 == parts.names.size();
    if (name.empty()) {
      if (last) current += "/";
      continue;
    }
    if (all_found && name != "." && name != ".." && (resolve_last || !last) &&
        !fs::exists(join_host(current, name), ec)) {
      const std::string match = match_nocase(current, name);
      if (match.empty()) all_found = false;
      else name = match;
    }
    current = join_host(current, name);
  }
  return {current.string(), all_found};
}

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

// ---- names and parts ---------------------------------------------------------------------

std::string path_folder(std::string_view path) {
  path = trim_right(path);
  const std::size_t sep = last_separator(path);
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string file_name_part(std::string_view path) {
  path = trim_right(path);
  const std::size_t sep = last_separator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string file_extension(std::string_view path) {
  path = trim_right(path);
  const std::size_t dot = extension_dot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string file_extension_lower(std::string_view path) { return str_lower(file_extension(path)); }

std::string file_stem(std::string_view path) {
  path = trim_right(path);
  const std::size_t sep = last_separator(path);
  const std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  if (dot == 0) return sep == std::string_view::npos ? std::string() : std::string(name);
  return std::string(name.substr(0, dot));
}

std::string path_without_extension(std::string_view path) {
  path = trim_right(path);
  const std::size_t dot = extension_dot(path);
  if (dot == std::string_view::npos || dot == 0) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string path_without_extension_suffix(std::string_view path) {
  return cut_before_last(path_without_extension(path), '_');
}

std::string file_stem_suffix(std::string_view path) {
  const std::string stem = file_stem(path);
  const std::size_t p = stem.rfind('_');
  return p == std::string::npos ? std::string() : str_lower(std::string_view(stem).substr(p));
}

std::string file_stem_without_suffix(std::string_view path) {
  const std::string stem = file_stem(path);
  const std::size_t p = stem.rfind('_');
  return p == std::string::npos ? stem : stem.substr(0, p);
}

std::string path_native_separators(std::string_view path) {
  std::string out(trim(path));
  std::replace(out.begin(), out.end(), '\\', path_separator);
  return out;
}

std::string backslash_separators(std::string_view path) {
  std::string out(trim_right(path));
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string path_ensure_separator(std::string_view path) {
  std::string out = path_native_separators(path);
  // A blank folder is the current folder: it stays blank rather than becoming the root.
  if (!out.empty() && !is_separator(out.back())) out += path_separator;
  return out;
}

std::string strip_trailing_separator(std::string_view path) {
  path = trim_right(path);
  const std::size_t sep = last_separator(path);
  if (sep == std::string_view::npos) return {};
  if (sep + 1 == path.size()) return std::string(path.substr(0, sep));
  return std::string(path);
}

std::string collapse_double_separators(std::string_view path) {
  std::string out(trim(path));
  while (true) {
    const std::size_t a = out.find("\\\\");
    const std::size_t b = out.find("//");
    std::size_t p = std::string::npos;
    if (a != std::string::npos && b != std::string::npos) p = std::max(a, b);
    else p = a != std::string::npos ? a : b;
    if (p == std::string::npos || p < 1) break;  // a leading pair (network path) stays
    out.erase(p + 1, 1);
  }
  return out;
}

void replace_drive_letter(std::string& path, std::string_view drive) {
  const std::string_view d = trim(drive);
  if (!d.empty() && path.size() >= 2 && path[1] == ':') path[0] = d.front();
}

// ---- composite -----------------------------------------------------------------------------

std::string normalise_path(std::string_view path) {
  std::string s(trim_left(path));
  std::replace(s.begin(), s.end(), '\\', path_separator);

  // Doubled separators, keeping a network path's leading pair.
  for (std::size_t p = s.find("//"); p != std::string::npos && p >= 2; p = s.find("//")) s.erase(p + 1, 1);

  // "." steps first, so that "a/./../b" is "b" and not "a/b".
  remove_dot_steps(s);

  // ".." steps: each removes the folder name before it; leading ".." steps stay.
  while (true) {
    std::size_t p = s.find("/../", 1);
    std::size_t prev = std::string::npos;
    for (; p != std::string::npos; p = s.find("/../", p + 1)) {
      prev = s.rfind('/', p - 1);
      const std::string_view name = std::string_view(s).substr(prev + 1, p - prev - 1);
      if (name != ".." && name != ".") break;  // nothing to remove before a leading step
    }
    if (p == std::string::npos) break;
    const std::string after = s.substr(p + 4);
    s = (prev == std::string::npos ? std::string() : s.substr(0, prev + 1)) + after;
  }
  remove_dot_steps(s);
  return path_native_separators(s);
}

std::string path_join(std::string_view folder, std::string_view path) {
  const bool folder_blank = trim(folder).empty();
  const bool path_blank = trim(path).empty();
  if (folder_blank && path_blank) return ".";
  if (path_blank) return normalise_path(folder);
  if (folder_blank || is_absolute_model_path(trim(path))) return normalise_path(trim(path));
  std::string joined(trim_right(folder));
  if (!is_separator(joined.back())) joined += path_separator;
  joined += trim(path);
  return normalise_path(joined);
}

std::string path_subfolder(std::string_view folder, std::string_view name) {
  return normalise_path(path_ensure_separator(path_join(folder, name)));
}

std::string common_folder(std::string_view a, std::string_view b) {
  const std::string fa = path_ensure_separator(path_folder(a));
  const std::string fb = path_ensure_separator(path_folder(b));
  const std::string la = separators_unified_lower(fa);
  const std::string lb = separators_unified_lower(fb);
  const std::size_t n = std::min(la.size(), lb.size());
  std::size_t k = 0;
  while (k < n && la[k] == lb[k]) ++k;
  if (k == n && la.size() == lb.size()) return fa;
  const std::string_view same = std::string_view(fa).substr(0, k);
  const std::size_t sep = last_separator(same);
  return sep == std::string_view::npos ? std::string() : std::string(same.substr(0, sep + 1));
}

std::string relative_path(std::string_view folder, std::string_view path) {
  const std::string f = path_ensure_separator(folder);
  const std::string p_trimmed(trim(path));
  const std::string p = path_ensure_separator(p_trimmed);
  const std::string lf = separators_unified_lower(f);
  const std::string lp = separators_unified_lower(p);
  const std::size_t n = std::min(lf.size(), lp.size());
  if (lf.compare(0, n, lp, 0, n) != 0) return "Unknown";
  if (p_trimmed.size() <= f.size()) return {};
  return p_trimmed.substr(f.size());
}

std::string relative_path_to(std::string_view from, std::string_view target) {
  const std::string common = common_folder(from, target);
  if (common.empty()) return std::string(trim_right(target));
  std::string r = relative_path(common, from);
  const std::string t = relative_path(common, target);
  r = path_folder(r);  // drop the file name
  const int levels = static_cast<int>(std::count_if(r.begin(), r.end(), is_separator));
  if (levels > kMaxRelativeLevels) return "Unkown";
  std::string out;
  for (int k = 0; k < levels; ++k) out += std::string("..") + path_separator;
  return path_native_separators(out + t);
}

std::string full_path(std::string_view folder, std::int32_t levels) {
  std::string start = path_ensure_separator(folder);
  std::string up = start;
  for (std::int32_t k = 0; k < levels; ++k) up += std::string("..") + path_separator;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(to_host_path(up)), ec);
  if (ec) return start;
  std::string out = p.lexically_normal().string();
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

bool copy_subpath(std::string& path) {
  std::string p(trim_left(path));
  const std::size_t colon = p.find(':');
  if (colon != std::string::npos) {
    path = p.substr(0, colon) + " Drive" + p.substr(colon + 1);
    return false;
  }
  if (p.size() >= 2 && (p.compare(0, 2, "\\\\") == 0 || p.compare(0, 2, "//") == 0)) {
    path = "URL" + std::string(1, path_separator) + p.substr(2);
    return false;
  }
  path = p;
  return true;
}

void make_folder_tree(std::string_view folder, bool create, bool& exists, std::int32_t& status,
                      std::string& message) {
  status = 0;
  message.clear();
  const std::string path(trim(folder));
  std::error_code ec;
  if (create) {
    auto make = [&](const std::string& model_folder) {
      const std::string host = output_host_path(path_ensure_separator(model_folder));
      if (fs::is_directory(host, ec)) return true;
      fs::create_directory(host, ec);
      if (!fs::is_directory(host, ec)) {
        message = "Could not create directory: " + model_folder;
        status = -1;
        exists = false;
        return false;
      }
      return true;
    };
    std::size_t from = 0;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
      // A network path: the server name is no folder to make.
      from = path.find_first_of(kSeparators, 2);
      from = from == std::string::npos ? path.size() : from + 1;
    }
    for (std::size_t p = path.find_first_of(kSeparators, from); p != std::string::npos;
         p = path.find_first_of(kSeparators, p + 1)) {
      if (p == 0 || (p == 2 && path[1] == ':')) continue;  // the root itself
      if (!make(path.substr(0, p + 1))) return;
    }
    if (!path.empty() && !make(path)) return;
  }
  exists = !path.empty() && fs::is_directory(output_host_path(path_ensure_separator(path)), ec);
}

// ---- host paths --------------------------------------------------------------------------

PathSettings& path_settings() {
  static PathSettings settings;
  return settings;
}

void reset_path_settings() { path_settings() = PathSettings{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_path_settings);

bool is_absolute_model_path(std::string_view path) {
  path = trim(path);
  return path.find(':') != std::string_view::npos || path.find("\\\\") != std::string_view::npos ||
         (!path.empty() && is_separator(path.front()));
}

std::string to_host_path(std::string_view path) {
  std::string p(trim(path));
  std::string prefix;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    const auto& map = path_settings().drive_map;
    const auto it = map.find(to_upper_ascii(p[0]));
    if (it != map.end()) {
      prefix = it->second;
      if (!prefix.empty() && !is_separator(prefix.back()) && !(p.size() > 2 && is_separator(p[2]))) prefix += '/';
    }
    p.erase(0, 2);
  }
  p = prefix + p;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::optional<std::string> find_input_path(std::string_view path) {
  const std::string host = to_host_path(path);
  if (host.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::exists(host, ec)) return host;
  auto [resolved, found] = resolve_host(host, true);
  if (!found || !fs::exists(resolved, ec)) return std::nullopt;
  return resolved;
}

std::string output_host_path(std::string_view path) { return resolve_host(to_host_path(path), false).first; }

}  // namespace kivran::core
