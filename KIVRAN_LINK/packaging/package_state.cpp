/*
 * Keeps the one state of a package run and the control file reading that its walks share.
 * ControlWalk joins an input to a block walker set to take every branch, and next() gives out one
 * command at a time. gather_include() feeds the files a command names back into that walk, and
 * messages go through pm_line() to the console and the log unit held in the state.
 */
#include "packaging/package_state.h"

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


void PackageState::reset() { *this = PackageState{}; }

PackageState& package_state() {
  static PackageState state;
  return state;
}

// The constant exists for its initialiser, which registers the reset during static initialisation.
// package_state() builds its object on first use, so the hook needs no other static to be ready.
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

void finished_line() { pm_line("    Finished"); }

[[noreturn]] void refuse_include(std::string_view text) {
  pm_line_after_blank(text);
  core::gis_exits();
}

control_passes::WalkContext packaging_context(std::string folder, control_passes::WalkInput& input) {
  control_passes::WalkContext c;
  c.control_folder = std::move(folder);
  c.input = &input;
  return c;
}

control_passes::BlockGrammarPolicy packaging_policy() {
  control_passes::BlockGrammarPolicy p;
  p.take_every_branch = true;
  p.evaluate_blocks = false;
  p.pauses = false;
  p.read_override_files = false;
  p.check_balance_at_end = false;
  return p;
}

}  // namespace

// input_ has to be initialised before walker_: it takes its copy of main_folder before that string
// is moved away, and the walker's context keeps the address of input_.
ControlWalk::ControlWalk(int main_unit, std::string main_path, std::string main_folder, bool finished_lines)
    : input_(main_unit, std::move(main_path), main_folder,
             {finished_lines ? &finished_line : nullptr, &refuse_include}),
      walker_(packaging_policy(), packaging_context(std::move(main_folder), input_)) {
  walker_.start_scan();
}

// At the end of the walk the outputs keep their former contents, so the result has to be tested
// before they are used.
bool ControlWalk::next(std::string& command, std::string& value, std::string* line) {
  control_passes::CommandLine l;
  if (!walker_.next(l)) return false;
  command = std::move(l.command);
  value = std::move(l.value);
  if (line != nullptr) *line = std::move(l.raw);
  return true;
}

bool is_gathered_include(std::string_view command, bool event_files) {
  return core::str_contains_nocase(command, "Read File") ||
         (event_files && core::str_contains_nocase(command, "Event File"));
}

// A name holding variables can stand for several files; each that exists is included in the walk,
// and a missing one does not stop the others.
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
