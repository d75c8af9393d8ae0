#pragma once
// The XMDF map-output file of an output zone: created once at set-up, then opened and
// closed again around each output time so that other programs can read it during the run.
// Every failing XMDF call is repeated through the retry handler until it succeeds.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::map_output {

// Creates (replacing) the file, writing "Attempting to create XMDF file" and "Created XMDF
// file" lines to the console and the log, and leaves it closed: `file_id` is 0 afterwards,
// ready for open_xmdf_output.
void create_xmdf_output(const std::string& path, int log_unit, std::int32_t& file_id);

// Opens the zone's file for writing; an already open file (id above 0) is an internal error
// that ends the run.
void open_xmdf_output(const std::string& path, std::int32_t& file_id);
// The group of the open file that holds the map output's datasets: the file's root, so
// that each dataset path starts with the run's own root group, the one group mesh viewers
// expect at the top; closing the file closes it.
void open_xmdf_datasets_group(std::int32_t file_id, std::int32_t& group_id);
// Closes the file and sets the id to 0; an id of 0 or below does nothing.
void close_xmdf_output(std::int32_t& file_id);
// The file of a run that writes no time step into it (a check-only run): its root group
// alone (named `root`, the one group a mesh viewer reads), so that a viewer reads it
// without a complaint as a file with no dataset yet.
void write_xmdf_root_only(const std::string& path, std::string_view root);

// After a failed XMDF call: the retry handler reports, waits and returns (or ends the run
// once its period is used up); without one installed the run ends at once.
void xmdf_retry(int status, std::string_view message);
// After a successful XMDF call: the next failure starts its count afresh.
void xmdf_retry_done();

}  // namespace kivran::map_output
