#include "output_formats/netcdf_check.h"

#include <netcdf.h>

#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/text.h"

namespace kivran::output_formats {
namespace {

constexpr std::size_t kErrorTextLength = 80;
std::string g_last_error;

}  // namespace

const std::string& last_netcdf_error() { return g_last_error; }

void netcdf_check(int status, std::string_view call) {
  if (status == NC_NOERR) return;
  g_last_error = nc_strerror(status);
  if (g_last_error.size() > kErrorTextLength) g_last_error.resize(kErrorTextLength);
  core::post_message(0,
                     "ERROR 2720 - With NETCDF call " + std::string(core::trim_right(call)),
                     "    Netcdf error message: " + std::string(core::trim_right(g_last_error)));
  core::gis_exits();
}

void netcdf_sync(int ncid) { netcdf_check(nc_sync(ncid), "nf90_sync"); }

void netcdf_version_check() {
  core::console_line("Checking netcdf version: ");
  std::string version = nc_inq_libvers();
  if (version.size() > kErrorTextLength) version.resize(kErrorTextLength);
  core::console_line(core::trim_right(version));
}

void alloc_nc_times(int log_unit, int count, std::vector<double>& times, int& status) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Allocating memory for storing NetCDF times...");
  status = 0;
  try {
    times.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  } catch (const std::bad_alloc&) {
    status = 1;
  }
  core::write_console_and_log(log_unit, "   Done.");
}

}  // namespace kivran::output_formats
