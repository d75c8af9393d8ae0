// The netCDF copies of the plot-folder layout, read back with ncdump: every variable holds
// its locations in output order with the records varying fastest.

#include <gtest/gtest.h>

#include "network_outputs/csv_1d_output.h"
#include "output_formats/ts_netcdf_file.h"
#include "output_formats/ts_netcdf_names.h"
#include "result_store_fixture.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
namespace of = kivran::output_formats;

// Writes the stored results through wrcsvf into a netCDF file and compares the ncdump text with
// whole variable blocks. SetUp selects the format and its result types, derives the output flags
// from them, sizes the file and creates it, in that order; the test then writes, closes and dumps.
// The file state is global, so TearDown closes and resets it for the next test.
class NetcdfCopies : public ResultStoreTest {
 protected:
  void SetUp() override {
    ResultStoreTest::SetUp();
    if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
    of::ts_nc_variable_names();
    of::ts_format_records()[3].selected = true;
    of::ts_format_records()[3].types_1d = "A E H Q S V";
    // Must follow the two assignments above, because the flags are worked out from the selected
    // formats and types.
    of::set_ts_output_flags();
    of::TsNcFile& f = of::ts_nc_file();
    f.file_name = path("M_TS.nc");
    f.n_times = 4;  // one time more than the records stored: it keeps its fill value
    f.n_nodes = 3, f.n_channels = 2, f.n_structures = 1;
    const std::vector<std::int32_t> codes{11, 7};
    of::ts_nc_create(0, 1, 1, 1, "M", "build", 0, codes);
  }
  void TearDown() override {
    // Runs after the test's own close, and also after a skip when no file was created, so closing
    // has to be harmless when nothing is open.
    of::ts_nc_close();
    of::ts_nc_file().reset();
    of::ts_nc_variable_names();
    ResultStoreTest::TearDown();
  }
};

TEST_F(NetcdfCopies, EveryVariableRecordsFastest) {
  no::Csv1dSettings s = settings();
  s.nc_selected = true;
  int unit = 0;
  no::wrcsvf(unit, 3, 0, false, s);
  // Closing completes the file on disk; ncdump, a separate process, could otherwise read it
  // unfinished.
  of::ts_nc_close();
  const std::string v = program_output("ncdump " + path("M_TS.nc"));
  // Rebuilds one entry of ncdump's data section, from the name to the closing semicolon, so a
  // surplus row or value fails the match too.
  auto block = [&](const char* name, const std::string& rows) { return std::string(" ") + name + " =\n" + rows + " ;"; };
  // Rows follow output order, not node number: N2, N3, N1 and C2 before C1. Each ends in the
  // unwritten fourth time, shown as _ for numbers and as an empty string for text. The losses have
  // four rows, three for culvert C2 and one for C1, and their names are padded to 32 characters:
  // 11 for "Entry LC C2" plus 21 blanks.
  const std::string expected[] = {
      block("water_levels_1d", "  12.25, 12.5, 12.75, _,\n  13.25, 13.5, 13.75, _,\n  11.25, 11.5, 11.75, _"),
      block("energy_levels_1d", "  12.375, 12.625, 12.875, _,\n  13.375, 13.625, 13.875, _,\n  11.375, 11.625, 11.875, _"),
      block("mass_balance_error_1d", "  2, 1, 0, _,\n  3.5, 2.5, 1.5, _,\n  0.5, -0.5, -1.5, _"),
      block("flow_1d", "  4.5, -4, 5.5, _,\n  2.5, 3, 3.5, _"),
      block("velocities_1d", "  1.25, -0.75, 1.75, _,\n  0.75, 1, 1.25, _"),
      block("flow_areas_1d", "  3.6, 0, 3.142857, _,\n  3.333333, 3, 2.8, _"),
      block("structure_flows", "  1.25, 2.5, 3.75, _"),
      block("losses_1d", "  2.25, 2.25, 0, _,\n  2.5, 2.5, 0, _,\n  2.75, 2.75, 0, _,\n  0, 0, 0, _"),
      block("channel_flow_regime_1d", "  \"D \",\n  \"C \",\n  \"A \",\n  \"\",\n  \"A \",\n  \"C \",\n  \"  \",\n  \"\""),
      block("node_flow_regime_1d", "  \"W \",\n  \"W \",\n  \"W \",\n  \"\",\n  \"W \",\n  \"W \",\n  \"W \",\n  \"\",\n"
                                   "  \"W \",\n  \"W \",\n  \"W \",\n  \"\""),
      block("names_losses_1d", "  \"Entry LC C2" + std::string(21, ' ') + "\",\n  \"Additional LC C2" + std::string(16, ' ') +
                                   "\",\n  \"Exit LC C2" + std::string(22, ' ') + "\",\n  \"LC C1" + std::string(27, ' ') + "\""),
      block("water_levels_rl", "  5.125, 5.25, 5.375, _"),
      block("flows_rl", "  4, 5, 6, _"),
      block("volumes_rl", "  1000, 2000, 3000, _"),
  };
  for (const std::string& e : expected) EXPECT_NE(v.find(e), std::string::npos) << e << "\n" << v;
}

}  // namespace
}  // namespace kivran::testing
