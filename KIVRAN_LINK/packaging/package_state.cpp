#include "packaging/package_state.h"

#include <filesystem>

#include "control_passes/block_grammar.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "packaging/package_files.h"
#include "packaging/package_gather.h"

namespace kivran::packaging {

namespace fs = std::filesystem;

void PackageState::reset() { *this = PackageState{}; }

PackageState& package_state() {
  static PackageState state;
  return state;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { package_state().reset(); });

void pm_line(std::string_view text) { core::write_console_and_log(package_state().log_unit, text); }

void pm_line_after_blank(std::string_view text) {
  pm_line();
  pm_line(text);
}

void pm_stop(std::string_view text) {
  pm_line(text);
  core::gis_exits();
}

namespace {

// Whether two model paths name one file: the same file on disk, or, when either is missing,
// the same text ignoring case and separators.
bool same_file(const std::string& a, const std::string& b) {
  const auto ha = core::find_input_path(a);
  const auto hb = core::find_input_path(b);
  std::error_code ec;
  if (ha && hb) return fs::equivalent(*ha, *hb, ec);
  return core::iequals(core::normalise_path(a), core::normalise_path(b));
}

}  // namespace

ControlWalk::ControlWalk(int main_unit, std::string main_path, std::string main_folder, bool finished_lines)
    : finished_lines_(finished_lines) {
  levels_.push_back({main_unit, std::move(main_path), std::move(main_folder)});
}

ControlWalk::~ControlWalk() {
  while (levels_.size() > 1) {
    core::close_unit(levels_.back().unit);
    levels_.pop_back();
  }
}

bool ControlWalk::next(std::string& command, std::string& value, std::string* line) {
  for (;;) {
    Level& top = levels_.back();
    if (!top.pending.empty()) {
      const Pending file = std::move(top.pending.back());
      top.pending.pop_back();
      open_included(file);
      continue;
    }
    if (control_passes::unit_at_end(top.unit)) {
      if (levels_.size() == 1) return false;
      if (finished_lines_) pm_line("    Finished");
      core::close_unit(top.unit);
      levels_.pop_back();
      continue;
    }
    std::string text;
    if (!core::read_control_line(top.unit, text)) continue;
    if (!core::split_command(text, value, command)) continue;
    if (line != nullptr) *line = text;
    return true;
  }
}

void ControlWalk::include(const std::string& path, const std::string& folder) {
  levels_.back().pending.push_back({path, folder});
}

void ControlWalk::open_included(const Pending& file) {
  for (const Level& l : levels_) {
    if (same_file(l.path, file.path)) {
      pm_line_after_blank("ERROR 0732 - Control file includes itself (directly or through the files it reads): " +
                          core::path_native_separators(file.path));
      core::gis_exits();
    }
  }
  if (depth() >= kMaxIncludeDepth) {
    pm_line_after_blank("ERROR 0731 - Control files nested more than " + std::to_string(kMaxIncludeDepth) +
                        " levels deep at: " + core::path_native_separators(file.path));
    core::gis_exits();
  }
  int unit = 0;
  core::open_unit(unit, "I ", file.path, 0);
  levels_.push_back({unit, file.path, file.folder, {}});
}

bool is_gathered_include(std::string_view command, bool event_files) {
  return core::str_contains_nocase(command, "Read File") ||
         (event_files && core::str_contains_nocase(command, "Event File"));
}

void gather_include(ControlWalk& walk, const std::string& value, bool copy, std::string_view xf_tag) {
  const std::string joined = core::path_join(walk.folder(), value);
  for (const std::string& file : pm_expand_filename(joined)) {
    if (copy) package_file(file, kKindSingle, xf_tag);
    if (!input_exists(file)) {
      // The copier has said so already, unless it copies whole name stems.
      if (!copy || package_state().copy_all) pm_line("CHECK 0711 - File does not exist: " + file);
      continue;
    }
    walk.include(file, core::path_folder(file));
  }
}

}  // namespace kivran::packaging
