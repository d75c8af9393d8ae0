#pragma once
// Opening a file on a unit by its two-character mode, with prompts and retries.

#include <filesystem>
#include <string>
#include <string_view>

namespace kivran::core {

// True for the six input modes "I ", "UI", "BI", "BE", "DI", "DE".
bool is_input_mode(std::string_view mode);

// The file-system path of an engine file name (either separator, drive letter dropped,
// case-insensitive lookup of names not found with their exact case).
std::filesystem::path native_file_path(std::string_view name);

// Creates an output folder tree; true when the folder exists afterwards. `message` tells
// which folder could not be made.
bool make_output_folder(std::string_view folder, std::string& message);

// Opens `name` on `unit` in `mode`. `name` may be replaced by the user's answer to a prompt
// or by a copy-folder path. The unit is set to 0 when the opening gave up (append failure,
// unrecognised mode); the process may end instead of returning.
void open_with_retry(int& unit, std::string& name, std::string_view mode,
                     std::string_view description, int trace_log_unit);

}  // namespace kivran::core
