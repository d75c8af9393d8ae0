// The 1D dimension values and their checks, the output-time count, the memory lines and the
// header of the 1D results file against a golden copy.

#include "network_setup/jolda_sizing.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "golden.h"
#include "jolda_options_fixture.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace nr = kivran::network_reader;

using SizingTest = JoldaOptionsFixture;

// The count is the span over the interval plus 1.999, truncated, so the start time counts as an
// output and a partial last interval adds one more.
TEST_F(SizingTest, OutputTimeCounts) {
  EXPECT_EQ(ns::output_time_count(0.0, 10.0, 0.0, 1.0), 11);
  // 10 / 0.3 = 33.33, and 35.33 truncates to 35: the start, 33 full intervals and the end.
  EXPECT_EQ(ns::output_time_count(0.0, 10.0, 0.0, 0.3), 35);
  // Output starting at 2 leaves a span of 8, so 16 intervals and 17 times.
  EXPECT_EQ(ns::output_time_count(0.0, 10.0, 2.0, 0.5), 17);
  // A zero interval gives no output times rather than a division by zero.
  EXPECT_EQ(ns::output_time_count(0.0, 10.0, 0.0, 0.0), 0);
}

TEST_F(SizingTest, DimensionValuesReserveOneOfEachBoundary) {
  nr::JoldaCounts c;
  c.node_count = 4;
  c.channel_table_length = 7;
  c.hydrograph_points = 12;
  const ns::JoldaDimensions d = ns::jolda_dimensions(c, 20);
  // Counts left at zero still reserve one entry, while the node count set above passes through
  // unchanged.
  EXPECT_EQ(d.values.head_bc_fixed_count, 1);
  EXPECT_EQ(d.values.qx_bc_count, 1);
  EXPECT_EQ(d.values.other_table_points, 2);
  EXPECT_EQ(d.values.node_count, 4);
  // The larger of the 7 channel table rows and the 12 hydrograph points.
  EXPECT_EQ(d.longest_table, 12);
  EXPECT_EQ(d.results_length, 20);
}

TEST_F(SizingTest, CountChecksInTheirOrder) {
  nr::JoldaCounts c;
  EXPECT_NE(ends([&] { ns::check_jolda_counts(c); }).find("ERROR 1301 - No JOLDA nodes found."), std::string::npos);
  c.node_count = 3;
  c.channel_count = 2;
  c.channels_per_node = 2;
  c.channel_table_length = 5;
  // The channel counts are now filled in, so the run ends at the NA table, the one count still
  // zero.
  const std::string text = ends([&] { ns::check_jolda_counts(c); });
  EXPECT_NE(text.find("ERROR 1305 - No NA table data specified for 1D nodes."), std::string::npos);
  EXPECT_EQ(text.find("ERROR 1304"), std::string::npos);
  c.na_table_length = 30;
  // Called outside ends(), since complete counts must let the check return.
  ns::check_jolda_counts(c);
}

TEST_F(SizingTest, MemoryLinesTruncate) {
  // 250,000 elements make exactly 1 Mb; one element fewer falls just short and truncates to 0.
  EXPECT_EQ(ns::memory_line("1D Geometry data memory ........ ", 250000),
            "1D Geometry data memory ........          1 Mb");
  EXPECT_EQ(ns::memory_line("1D Mesh data memory ............ ", 249999),
            "1D Mesh data memory ............          0 Mb");
}

TEST_F(SizingTest, JofHeader) {
  nr::JoldaCounts c;
  c.channel_count = 12;
  c.node_count = 13;
  c.channels_per_node = 3;
  c.channel_table_length = 20;
  c.na_table_length = 30;
  c.head_bc_time_count = 1;
  c.head_time_points = 25;
  c.hydrograph_count = 2;
  c.hydrograph_points = 40;
  o().start_time = 0.0;
  o().end_time = 3.0;
  o().timestep = 2.0 / 3.0;
  o().output_interval = 1.0 / 12.0;
  const std::string text = ns::jof_header(c, "  Build 2026-AA-iDP-w64  ", false) + ns::jof_program_record() +
                           ns::jof_memory_record(false, 1234567) + ns::jof_memory_record(true, 2345678);
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const std::filesystem::path written =
      std::filesystem::temp_directory_path() / ("kivran_jof_header_" + std::to_string(::getpid()) + ".txt");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // comparison reads it.
  std::ofstream(written, std::ios::binary) << text;
  expect_golden(written.string(), "jof_header.txt");
}

}  // namespace
}  // namespace kivran::testing
