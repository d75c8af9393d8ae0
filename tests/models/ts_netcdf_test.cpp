// The time-series netCDF file of a run: the lake model checked with its time series in
// netCDF, read back with ncdump (the time axis in minutes from half an hour on, and a dated
// axis that ncdump -t decodes).

#include <gtest/gtest.h>

#include "model_run.h"

namespace kivran::testing {
namespace {

TEST(TimeSeriesNetcdf, CheckRunWritesTheFileAndItsTimeAxis) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun r = run_model("ts_netcdf", "ts.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(r.has("plot/ts_TS.nc")) << r.console;
  EXPECT_NE(r.console.find("Creating NetCDF file \""), std::string::npos);
  const std::string dump = program_output("ncdump -s '" + r.file("plot/ts_TS.nc").string() + "'");
  for (const char* line : {"\tntime = 3 ;", "\tmax_char_len = 32 ;", "\t\ttime:units = \"minutes since 2000-01-01 00:00\" ;",
                           "\t\ttime:_DeflateLevel = 1 ;", "\t\ttime:_Shuffle = \"true\" ;",
                           "\t\t:simulation_name = \"ts\" ;", "\t\t:_Format = \"netCDF-4\" ;", " time = 30, 45, 60 ;"})
    EXPECT_NE(dump.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << dump;
  // No 1D network, reporting locations or plot output: none of their dimensions.
  for (const char* absent : {"nnode", "nchannel", "npo_", "nRL"}) EXPECT_EQ(dump.find(absent), std::string::npos);
}

TEST(TimeSeriesNetcdf, DatedAxisDecodes) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun dated = run_model("ts_netcdf", "ts_dated.kcf");
  ASSERT_EQ(dated.status, 0) << dated.console;
  const std::string t = program_output("ncdump -t -v time '" + dated.file("plot/ts_dated_TS.nc").string() + "'");
  EXPECT_NE(t.find("time:units = \"hours since 2021-03-04 05:00:00\" ;"), std::string::npos) << t;
  EXPECT_NE(t.find(" time = \"2021-03-04 05:30\", \"2021-03-04 05:45\", \"2021-03-04 06\" ;"), std::string::npos) << t;
}

}  // namespace
}  // namespace kivran::testing
