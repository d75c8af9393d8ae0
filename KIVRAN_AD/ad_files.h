#pragma once
// What every reader of the module shares: a control file as its command lines, a text file
// as its lines, paths beside a control file and the free-form reading of a database row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::ad {

struct CommandLine {
  std::string command, value, line;  // line: trimmed, as read
};

// The command lines of a control file, comments and blank lines left out.
std::vector<CommandLine> read_command_lines(const std::string& path);
// Every line of a text file, as read.
std::vector<std::string> read_text_lines(const std::string& path);
// The file exists (looked up case-insensitively, as the engine's inputs are).
bool input_exists(const std::string& path);
// A layer named in a file beside `folder`: its stem joined to the folder and its extension in
// lower case.
std::string layer_path(const std::string& folder, const std::string& name);
// A line with nothing but blanks, or whose first non-blank character is "!" or "#".
bool is_comment_or_blank(std::string_view line);
// The text without quote characters, trimmed.
std::string unquoted(std::string_view text);

}  // namespace kivran::ad
