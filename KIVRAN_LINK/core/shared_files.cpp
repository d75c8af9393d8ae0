#include "core/shared_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/opener.h"
#include "core/stand_in.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {

namespace fs = std::filesystem;

namespace {
bool make_folders(const std::string& host_folder) {
  std::error_code ec;
  return fs::create_directories(host_folder, ec);
}
FolderMaker g_make_folder = &make_folders;
}  // namespace

FolderMaker set_shared_folder_maker(FolderMaker fn) { return stand_in(g_make_folder, fn, &make_folders); }

bool shared_file_appendable(std::string_view name) {
  const fs::path host = native_file_path(name);
  std::error_code ec;
  if (fs::exists(host, ec)) return ::access(host.c_str(), W_OK) == 0;
  fs::path folder = host.parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) {
    // "Not made by this call" is not "cannot be made": another run that starts at the same
    // moment may have made it in between. What matters is that it is there.
    g_make_folder(folder.string());
    if (!fs::is_directory(folder, ec)) return false;
  }
  return ::access(folder.c_str(), W_OK) == 0;
}

bool append_shared_line(std::string_view name, std::string_view line) {
  int unit = 0;
  open_unit(unit, "A ", name, 0);
  if (unit == 0) return false;
  UnitFile* f = unit_file(unit);
  bool written = false;
  if (f != nullptr && f->handle() != nullptr && std::fflush(f->handle()) == 0) {
    std::string whole(line);
    whole.push_back('\n');
    // The file was opened for appending: the system puts each write at its end as a whole.
    const int fd = ::fileno(f->handle());
    std::size_t done = 0;
    while (done < whole.size()) {
      const ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    written = done == whole.size();
  }
  close_unit(unit);
  return written;
}

namespace {
std::string part_suffix() {
  std::string s(".");
  s.append(std::to_string(::getpid())).append(".part");
  return s;
}
// The part files being written; module data: a few names, emptied as each is finished.
std::vector<std::string> g_unfinished;
void forget(const std::string& part_host) { std::erase(g_unfinished, part_host); }
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_unfinished.clear();
  g_make_folder = &make_folders;
});
}  // namespace

void begin_part_file(const std::string& part_host) { g_unfinished.push_back(part_host); }

void discard_unfinished_part_files() {
  std::error_code ec;
  for (const std::string& p : g_unfinished) fs::remove(p, ec);
  g_unfinished.clear();
}

std::string part_file_name(std::string_view name) { return std::string(name) + part_suffix(); }

bool publish_part_file(const std::string& part_host) {
  forget(part_host);
  const std::string suffix = part_suffix();
  std::error_code ec;
  if (part_host.size() > suffix.size() && part_host.ends_with(suffix)) {
    fs::rename(part_host, part_host.substr(0, part_host.size() - suffix.size()), ec);
    if (!ec) return true;
  }
  fs::remove(part_host, ec);
  return false;
}

void discard_part_file(const std::string& part_host) {
  forget(part_host);
  std::error_code ec;
  fs::remove(part_host, ec);
}

}  // namespace kivran::core
