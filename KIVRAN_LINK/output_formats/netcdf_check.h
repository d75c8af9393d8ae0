#pragma once
// Every netCDF call's status goes through one check: a failure reports the call and the
// library's error text and ends the run.

#include <string>
#include <string_view>
#include <vector>

namespace kivran::output_formats {

void netcdf_check(int status, std::string_view call);
// Opens a netCDF input file for reading, as nc_open does. A classic-format file whose header
// gives a count or a length that the rest of the file cannot hold, a name longer than
// NC_MAX_NAME, or a variable whose data would end beyond the file, is refused first with
// NC_ETRUNC: the library would allocate what such a header claims and copy such a name past
// the caller's buffer, and the readers size their arrays by its dimensions.
int open_netcdf_input(const std::string& path, int& ncid);
// The library's text of the last failure (80 characters at most).
const std::string& last_netcdf_error();

// Flushes an open netCDF output file to disk; a failure is fatal like any netCDF call.
void netcdf_sync(int ncid);
// Writes the netCDF library's version to the console (once, at start-up).
void netcdf_version_check();
// The times buffer of a gridded netCDF input: `count` times (none below 1), indexed from 1
// by the caller. Writes its progress lines to the console and the log; status 0 on
// success, otherwise the failure is left to the caller.
void alloc_nc_times(int log_unit, int count, std::vector<double>& times, int& status);

}  // namespace kivran::output_formats
