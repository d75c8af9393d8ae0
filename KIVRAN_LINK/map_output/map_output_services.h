#pragma once
// The output-format services that the map-output files call: the XMDF retry handler and the
// netCDF status check. They live with the output formats, which install them at start-up.

#include <string_view>

namespace kivran::map_output {

struct MapOutputServices {
  // Reports a failed XMDF call, waits and returns (or ends the run once retries expire).
  void (*xmdf_error_retry)(int status, std::string_view message) = nullptr;
  // Clears the retry count after a successful XMDF call.
  void (*xmdf_retry_reset)() = nullptr;
  // Returns at once for a zero status; otherwise reports the netCDF call and ends the run.
  void (*netcdf_check)(int status, std::string_view call) = nullptr;
};
MapOutputServices& map_output_services();

}  // namespace kivran::map_output
