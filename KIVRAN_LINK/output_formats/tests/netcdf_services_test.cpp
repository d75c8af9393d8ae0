// The netCDF status check and the small services beside it.

#include <gtest/gtest.h>
#include <netcdf.h>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "output_formats/netcdf_check.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

using NetcdfServices = CoreServicesTest;

TEST_F(NetcdfServices, StatusCheckAndTimesBuffer) {
  core::exit_state().prompt_at_exit = false;
  of::netcdf_check(NC_NOERR, "nf90_create");
  EXPECT_EQ(out(), "");  // a zero status writes nothing
  // The name is passed with trailing blanks, yet the expected message has the newline directly
  // after nf90_sync, so the padding must be trimmed.
  const std::string text = fatal_console_text(out_, [] { of::netcdf_check(NC_ENOTVAR, "nf90_sync   "); });
  EXPECT_NE(text.find("ERROR 2720 - With NETCDF call nf90_sync\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Netcdf error message: " + std::string(nc_strerror(NC_ENOTVAR))), std::string::npos) << text;
  // No dataset is open under id 12345, so the sync itself fails and must end the run through the
  // same message, naming its own call.
  EXPECT_NE(fatal_console_text(out_, [] { of::netcdf_sync(12345); }).find("With NETCDF call nf90_sync"),
            std::string::npos);
  // Both start with stale values, so the checks prove that status is set and that 1 and 2 are
  // replaced by three zeros.
  std::vector<double> times{1, 2};
  int status = -1;
  of::alloc_nc_times(0, 3, times, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(times, (std::vector<double>{0, 0, 0}));
  of::alloc_nc_times(0, 0, times, status);
  EXPECT_TRUE(times.empty());
  EXPECT_NE(out().find("\nAllocating memory for storing NetCDF times...\n   Done.\n"), std::string::npos);
  of::netcdf_version_check();
  // Only the first 10 characters of the library's version string are compared, so the rest may be
  // printed differently.
  EXPECT_NE(out().find("Checking netcdf version: \n" + std::string(nc_inq_libvers()).substr(0, 10)), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
