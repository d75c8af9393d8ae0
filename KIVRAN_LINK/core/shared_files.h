#pragma once
// Files that many runs write at once: the simulations logs every run appends its lines to,
// and the caches (DEM, TIN, sub-grid samples, tables) that the first run to need one writes
// and every later run reads. Any number of runs may do either at the same moment.

#include <string>
#include <string_view>

namespace kivran::core {

// True when a line can be appended to a shared file: it is there and writable, or its
// folder is (made here when missing; another run may make it at the same moment, which
// serves as well).
bool shared_file_appendable(std::string_view name);

// How a missing folder is made: true when this call made it. Tests replace it.
using FolderMaker = bool (*)(const std::string& host_folder);
FolderMaker set_shared_folder_maker(FolderMaker fn);  // returns the previous one

// Appends `line` and its end to a file that other runs append to: both go to the file in
// one write, so lines of runs that end together never interleave or overwrite each other.
// The file is opened through the units (its folder made, the opening traced). False when it
// could not be opened or written.
bool append_shared_line(std::string_view name, std::string_view line);

// The name of this run's own copy of a shared file while it is written: beside the file, so
// that it can be renamed onto it, and apart from the copy of any other run.
std::string part_file_name(std::string_view name);

// Records a part file opened for writing: a run that ends before publishing it (a fatal
// error, an interrupt) removes it on the way out instead of leaving it beside the cache.
void begin_part_file(const std::string& part_host);
// Removes every recorded part file not yet published or discarded (the end of the process).
void discard_unfinished_part_files();

// Puts a finished part file (named by part_file_name) in place of the shared file in one
// step: a run that reads the shared file meanwhile reads the old one or the new one, never a
// half-written one. False when it could not; the part file is removed either way.
bool publish_part_file(const std::string& part_host);

// Removes a part file that will not be published (its writing failed or was given up).
void discard_part_file(const std::string& part_host);

}  // namespace kivran::core
