#pragma once
// Every netCDF call's status goes through one check: a failure reports the call and the
// library's error text and ends the run.

#include <string>
#include <string_view>

namespace kivran::output_formats {

void netcdf_check(int status, std::string_view call);
// The library's text of the last failure (80 characters at most).
const std::string& last_netcdf_error();

}  // namespace kivran::output_formats
