#pragma once
// The XMDF file calls of the engine on Linux, written on HDF5. An XMDF file is an HDF5
// file whose root carries the file-type marker "Xmdf"; mesh viewers look for it before
// they read any data set. File and group ids are small positive integers handed out here
// (the engine keeps them in 4-byte integers); every call returns a status, negative on
// failure.
//
// Inside a file, the map output sits in one multi-dataset group; each output type is a
// dataset group below it (folders such as "Temporal" or "Maximums" are plain groups on the
// way), holding
//   Times  8-byte reals [steps]            the time of each step
//   Values 4-byte reals [steps][n]         scalar values, or [steps][n][components] vectors
//   Mins, Maxs 4-byte reals [steps]        each step's minimum and maximum
//   Active bytes [steps][m]                each step's activity flags, once initialised
// Steps are appended one at a time and filled in portions; step ids count from 1.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kivran::xmdf {

// Creates `name` (the first `length` characters; trailing blanks ignored) and leaves it
// open with its id in `file_id`. With `overwrite` an existing file is replaced, without it
// an existing file is a failure.
int xfcreatefile_f(const char* name, std::size_t length, std::int32_t& file_id, bool overwrite);
// Opens an existing XMDF file for writing (or for reading only).
int xfopenfile_f(const char* name, std::size_t length, std::int32_t& file_id, bool read_only);
// Closes an open file, and every group of it still open; an unknown id is a failure.
int xfclosefile_f(std::int32_t file_id);

// The multi-dataset group `name` at the root of an open file: opened, or created when the
// file has none of that name. The name "/" opens the file's root group itself, so that
// dataset paths below it start at the file's top level.
int xfopenmultidatasetsgroup_f(std::int32_t file_id, std::string_view name, std::int32_t& group_id);

// A new dataset group at `path` below `parent_id` (a file's multi-dataset group); folders
// on the path are created as needed. `compression` is a deflate level 0..9, or below 0 for
// none. An existing dataset at the path is a failure.
int xfcreatescalardataset_f(std::int32_t parent_id, std::string_view path, std::string_view units,
                            std::string_view time_units, std::int32_t compression, std::int32_t& dataset_id);
int xfcreatevectordataset_f(std::int32_t parent_id, std::string_view path, std::string_view units,
                            std::string_view time_units, std::int32_t compression, std::int32_t& dataset_id);
// The reference time of a dataset's step times, as a Julian day (text attribute "Reftime"),
// so that a viewer places the steps on the calendar.
int xfdatasetreftime_f(std::int32_t dataset_id, double julian_day);
// Opens the existing group (dataset or folder) at `path` below `parent_id`.
int xfopengroup_f(std::int32_t parent_id, std::string_view path, std::int32_t& group_id);
int xfclosegroup_f(std::int32_t group_id);

// Appends a time step of `n_values` values, all 0 until portions are written, with the
// given time and minimum and maximum; `step_id` receives its id. Every step of a dataset
// has the same number of values.
int xfinitializescalartimestep_f(std::int32_t dataset_id, double time, std::int32_t n_values, float minimum,
                                 float maximum, std::int32_t& step_id);
int xfinitializevectortimestep_f(std::int32_t dataset_id, double time, std::int32_t n_values,
                                 std::int32_t n_components, float minimum, float maximum, std::int32_t& step_id);
// Writes `n` values of step `step_id` from 1-based position `start` on. A vector portion
// holds `n_components` components per value (component `first_component` on), point by
// point.
int xfwritescalartimestepportion_f(std::int32_t dataset_id, std::int32_t step_id, std::int32_t n,
                                   std::int32_t start, const float* values);
int xfwritevectortimestepportion_f(std::int32_t dataset_id, std::int32_t step_id, std::int32_t n,
                                   std::int32_t n_components, std::int32_t start, std::int32_t first_component,
                                   const float* values);
// Replaces the minimum and maximum of a step.
int xfsetdatasettimestepminmax_f(std::int32_t dataset_id, std::int32_t step_id, float minimum, float maximum);

// Appends a step of `n_active` activity flags (all active until portions are written);
// `activity_step_id` receives its id.
int xfinitializeactivitytimestep_f(std::int32_t dataset_id, std::int32_t n_active, std::int32_t& activity_step_id);
int xfwriteactivitytimestepportion_f(std::int32_t dataset_id, std::int32_t activity_step_id, std::int32_t n,
                                     std::int32_t start, const std::uint8_t* flags);

// The number of files and groups this layer holds open (tests and the end of a run).
int xmdf_open_file_count();
int xmdf_open_group_count();

// The version this layer writes into every file, which the usage text reports.
float xmdf_library_version();

}  // namespace kivran::xmdf
