#pragma once
// Copy mode (the run copies its inputs into a copy folder and writes outputs there) and
// the file-i/o logs.

#include <string>
#include <string_view>

namespace kivran::core {

// The folder a file gets inside the copy: copy_root + the file's folder as a sub-path.
std::string copy_destination_folder(std::string_view path);

// Replaces `path` by its place inside the copy, creating the folder when needed.
void make_copy_folder(std::string& path);
// Output redirection of the opener: as make_copy_folder, with the folder-creation failure
// text added to the error lines.
void redirect_output_into_copy(std::string& path);
// Copies (or lists) an input file that was just opened.
void copy_input_file(std::string& path);

// Copies one file into a folder under the name it has on disk, replacing a file of that name
// there, with the source's time of change. A copy that would land on its own source is refused.
enum class FileCopy { done, failed, onto_source };
FileCopy copy_file_into(std::string_view source, std::string_view folder);

void log_file_io(std::string_view path, std::string_view letters);
void apply_drive_letter(std::string& path);
void true_case_file_name(std::string& path);

}  // namespace kivran::core
