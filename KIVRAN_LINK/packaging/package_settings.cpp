/*
 * Turns the lines of a settings file into the folders, limits and slot options of
 * package_state().settings. Each line is split into keyword and value, and the keyword sends the
 * value to a setter for a folder, a number or a slot. A setter stores a usable value or ends the
 * run through stop(), except that a blank folder leaves the setting as it was. The state has to be
 * reset before this reading, since a later reset would discard the result.
 */
#include "packaging/package_settings.h"

#include <filesystem>
#include <string_view>

#include "control_passes/block_grammar.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "packaging/package_state.h"

namespace kivran::packaging {

namespace {

// The setters rely on this not returning: the statements after a failed check use the value as if
// it had passed.
[[noreturn]] void stop(std::string_view text) {
  core::console_line(text);
  core::gis_exits();
}

// "Base Folder" and "Copy Dest": an existing folder, kept as written.
void folder_setting(std::string& setting, std::string_view keyword, std::string_view shown, const std::string& value) {
  const std::string folder = core::str_adjustl_trim(value);
  if (folder.empty()) {
    core::console_line("ERROR 0700 - Blank Folder Specified with command \"" + std::string(keyword) + " == \"");
    return;
  }
  std::error_code ec;
  const auto host = core::find_input_path(folder);
  // The folder must exist already, and this holds for Copy Dest too, although the run makes its
  // default destination itself. With ec, an error during the test counts as no directory instead
  // of being thrown.
  if (!host || !std::filesystem::is_directory(*host, ec)) stop("ERROR 0701 - Directory does not exist: " + folder);
  setting = folder;
  core::console_line("Setting " + std::string(shown) + " to: " + folder);
}

// A limit of the run's tables: a whole number of at least 1.
void number_setting(std::int32_t& setting, std::string_view name, const std::string& value, const std::string& line) {
  const std::string whole_line = core::str_adjustl_trim(line);
  const int count = core::count_numbers_in_text(value);
  if (count < 1) stop("ERROR 0721 - Reading " + std::string(name) + ", line: " + whole_line);
  if (count > 1)
    core::console_line("WARNING 0722 - More than 1 number found when reading " + std::string(name) +
                       " ==, line: " + whole_line);
  std::int32_t number = 0;
  // Several numbers bring only a warning, while a value that does not convert ends the run before
  // the setting is touched.
  if (!core::text_to_int(value, number)) {
    core::console_line("ERROR 0728 - Reading or processing package model .ini file.");
    stop("Line: " + whole_line);
  }
  setting = number;
  if (number < 1) stop("ERROR 0723 - " + std::string(name) + " == less than 1.");
}

// "Model Scenario" and "Model Event": the options of the slot whose flag the keyword holds.
void slot_definition(std::array<core::defined_names, kMaxPackageSlots>& slots, char letter, std::string_view kind,
                     const std::string& keyword, const std::string& value) {
  for (int n = 1; n <= kMaxPackageSlots; ++n) {
    // The closing tilde keeps slot numbers apart: "~s1~" is not found in "~s12~". Case is ignored,
    // so "~E2~" in a "Model Event" keyword selects slot 2, stored at index 1. With several flags
    // in one keyword the lowest number wins.
    const std::string flag = std::string("~") + letter + std::to_string(n) + "~";
    if (!core::str_contains_nocase(keyword, flag)) continue;
    core::console_line("Found new definitions for " + std::string(kind) + " " + std::to_string(n));
    core::defined_names& slot = slots[static_cast<std::size_t>(n - 1)];
    core::ini_define_names(slot, value);
    if (slot.count < 1)
      stop("ERROR 0724 - No " + std::string(kind) + " definitions for scenario " + std::to_string(n));
    core::console_line("Read " + std::to_string(slot.count) + " possible options.");
    return;
  }
  // Reached only when the keyword flags no slot from 1 to kMaxPackageSlots.
  stop("ERROR 0725 Unexpected scenario flag: " + core::str_adjustl_trim(keyword));
}

}  // namespace

void read_package_settings(const std::string& path) {
  PackageSettings& s = package_state().settings;
  core::console_line();
  core::console_line("Reading ini file: " + path);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  std::string line, keyword, value;
  while (!control_passes::unit_at_end(unit)) {
    if (!core::read_control_line(unit, line)) continue;
    core::split_command(line, value, keyword);
    // A line without "==" is skipped in silence, as is a keyword that none of the tests below
    // knows.
    if (line.find("==") == std::string::npos) continue;
    const auto has = [&](std::string_view word) { return core::str_contains_nocase(keyword, word); };
    // The keyword only has to contain the tested words, so "Max Variable Values" also meets the
    // "Max Variable Value" test. A folder or limit given twice keeps the last accepted value.
    if (has("Base Folder"))
      folder_setting(s.base_folder, "Base Folder", "Base Folder", value);
    else if (has("Copy Dest"))
      folder_setting(s.copy_dest, "Copy Dest", "Copy Dest Folder", value);
    else if (has("Max Variable Value"))
      number_setting(s.max_values, "Max Variable Values", value, line);
    else if (has("Max Variable Name"))
      number_setting(s.max_variables, "Max Variable Name", value, line);
    else if (has("Max Event Source"))
      number_setting(s.max_event_sources, "Max Event Source", value, line);
    else if (has("Max Event Name"))
      number_setting(s.max_event_names, "Max Event Name", value, line);
    else if (has("Model Scenario"))
      slot_definition(s.scenarios, 's', "scenario", keyword, value);
    else if (has("Model Event"))
      slot_definition(s.events, 'e', "event", keyword, value);
  }
  core::close_unit(unit);
}

}  // namespace kivran::packaging
