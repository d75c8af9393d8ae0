#include "output_formats/netcdf_check.h"

#include <netcdf.h>

#include "core/exit_state.h"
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

}  // namespace kivran::output_formats
