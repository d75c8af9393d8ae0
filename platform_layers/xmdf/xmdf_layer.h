#pragma once
// The XMDF file calls of the engine on Linux, written on HDF5. An XMDF file is an HDF5
// file whose root carries the file-type marker "Xmdf"; mesh viewers look for it before
// they read any data set. File ids are small positive integers handed out here (the
// engine keeps them in 4-byte integers); every call returns a status, negative on failure.

#include <cstddef>
#include <cstdint>

namespace kivran::xmdf {

// Creates `name` (the first `length` characters; trailing blanks ignored) and leaves it
// open with its id in `file_id`. With `overwrite` an existing file is replaced, without it
// an existing file is a failure.
int xfcreatefile_f(const char* name, std::size_t length, std::int32_t& file_id, bool overwrite);
// Opens an existing XMDF file for writing (or for reading only).
int xfopenfile_f(const char* name, std::size_t length, std::int32_t& file_id, bool read_only);
// Closes an open file; an unknown id is a failure.
int xfclosefile_f(std::int32_t file_id);

// The number of files this layer holds open (tests and the end of a run).
int xmdf_open_file_count();

}  // namespace kivran::xmdf
