/*
 * Gives the module's readers their input as plain lines or as command and value pairs, and settles
 * paths and text clean-up. Both file readers open a unit, read it to the end and close it before
 * returning, so callers hold no open file.
 */
#include "ad_files.h"

#include "core/line_reader.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/mif_reader.h"

namespace kivran::ad {

std::vector<CommandLine> read_command_lines(const std::string& path) {
  std::vector<CommandLine> out;
  int unit = 0;
  core::open_unit(unit, "I ", path, 1);
  while (!gis::unit_at_end(unit)) {
    std::string line;
    // A line that yields nothing is skipped; only the end of the unit ends the loop.
    if (!core::read_control_line(unit, line)) continue;
    CommandLine c;
    // A line without "==" is a command with an empty value.
    if (line.find("==") == std::string::npos) {
      c.command = line;
    } else {
      core::split_command(line, c.value, c.command);
    }
    if (core::str_is_blank(c.command)) continue;
    c.command = core::trimmed(c.command);
    c.value = core::trimmed(c.value);
    c.line = core::trimmed(line);
    out.push_back(std::move(c));
  }
  core::close_unit(unit);
  return out;
}

std::vector<std::string> read_text_lines(const std::string& path) {
  std::vector<std::string> out;
  int unit = 0;
  core::open_unit(unit, "I ", path, 1);
  if (core::UnitFile* f = core::unit_file(unit)) {
    std::string line;
    while (f->read_line(line)) {
      // Drops the carriage return left by Windows line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
  }
  core::close_unit(unit);
  return out;
}

bool input_exists(const std::string& path) {
  return !core::str_is_blank(path) && core::find_input_path(core::trimmed(path)).has_value();
}

std::string layer_path(const std::string& folder, const std::string& name) {
  const std::string n = core::trimmed(name);
  const std::string ext = core::file_extension(n);
  // "Zones.MIF" in folder "gis" keeps the stem "Zones" and ends in ".mif".
  const std::string stem = n.substr(0, n.size() - ext.size());
  return core::path_join(folder, stem) + core::file_extension_lower(n);
}

bool is_comment_or_blank(std::string_view line) {
  const std::string t = core::trimmed(line);
  return t.empty() || t.front() == '!' || t.front() == '#';
}

std::string unquoted(std::string_view text) {
  std::string s;
  // Quotes go wherever they stand, so "Bob's" becomes Bobs.
  for (char ch : text)
    if (ch != '"' && ch != '\'') s += ch;
  return core::trimmed(s);
}

}  // namespace kivran::ad
