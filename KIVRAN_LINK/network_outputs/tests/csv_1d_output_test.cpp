// The 1D result CSV files of one small store, in each layout, against golden files; the
// cases of the time unit, column blocks, overflow, empty parts and status words.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/units.h"
#include "fatal_capture.h"
#include "geometry_control/support_misc.h"
#include "golden.h"
#include "map_output/structure_maxima.h"
#include "network_outputs/csv_1d_output.h"
#include "network_outputs/end_outputs_1d.h"
#include "result_store_fixture.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).generic_string());
  return files;
}

struct Layout {
  const char* name;
  void (*adjust)(no::Csv1dSettings&);
};
const Layout kLayouts[] = {
    {"horizontal", [](no::Csv1dSettings& s) { s.horizontal = true; }},
    {"plot_folder", [](no::Csv1dSettings&) {}},
    {"layout_2013", [](no::Csv1dSettings& s) { s.plot_folder = false; }},
    {"vertical", [](no::Csv1dSettings& s) { s.plot_folder = false, s.layout_2013 = false; }},
};

class CsvLayouts : public ResultStoreTest, public ::testing::WithParamInterface<Layout> {};

// Each layout writes exactly the golden set of files, byte for byte. The horizontal file
// is open across a run-time call and the end-of-run call: it holds one copy of its sections.
TEST_P(CsvLayouts, WritesTheGoldenFiles) {
  no::Csv1dSettings s = settings();
  GetParam().adjust(s);
  int unit = 0;
  if (s.horizontal) core::open_unit(unit, "O ", "results/M.csv", 0);
  EXPECT_FALSE(no::wrcsvf(unit, 3, 1, false, s) && s.horizontal);
  no::wrcsvf(unit, 3, 1, true, s);
  if (s.horizontal) core::close_unit(unit);
  const std::string layout = GetParam().name;
  const std::set<std::string> written = files_under(dir_);
  if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr) fs::remove_all(data_dir() / layout);
  for (const std::string& f : written) expect_golden((dir_ / f).string(), layout + "/" + f);
  EXPECT_EQ(written, files_under(data_dir() / layout));
}
INSTANTIATE_TEST_SUITE_P(AllLayouts, CsvLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultStoreTest, NodeMassBalanceFile) {
  int unit = 0;
  no::write_1d_mb_csv(unit, settings());
  EXPECT_EQ(unit, 0);
  expect_golden((dir_ / "results/M_1d_MB.csv").string(), "M_1d_MB.csv");
  EXPECT_EQ(nr::output_file_names().csv_name, "results/M_1d_MB.csv");
}

// Small structure flows read 0 in the file; the stored maxima keep them.
TEST_F(ResultStoreTest, StructureMaximaRoundedInTheFileOnly) {
  map_output::structure_maxima_run().written = false;
  int unit = 0;
  EXPECT_TRUE(no::wrcsvf(unit, 3, 0, false, settings()));
  EXPECT_TRUE(map_output::structure_maxima_run().written);
  EXPECT_DOUBLE_EQ(map_output::structure_maxima_run().records[0].flow_below, 0.05);
  const auto lines = read_lines(dir_ / "ts/csv/M_SHmx.csv");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 8 + 5 + 17 * 3), "       1,\"S1\",             0.0,             2.0,             2.0");
  EXPECT_NE(lines[1].find(",     0.000,     2.000,     2.000,"), std::string::npos) << lines[1];
}

struct TimeCase {
  std::int32_t unit;
  const char* label;
  const char* record_2_time;  // 0.5 h
  const char* node_max_time;  // 5400 s
};
class CsvTimeUnits : public ResultStoreTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(CsvTimeUnits, TimesAndLabels) {
  no::Csv1dSettings s = settings();
  s.csv_time_unit = GetParam().unit;
  EXPECT_EQ(no::time_unit_label(s.csv_time_unit), GetParam().label);
  nr::results_1d().first_record_time = real(1);  // record 2 at 1.5 h
  int unit = 0;
  no::wrcsvf(unit, 3, 0, false, s);
  const auto h = read_lines(dir_ / "ts/csv/M_1d_H.csv");
  ASSERT_GE(h.size(), 3u);
  EXPECT_NE(h[0].find(std::string(",\"Time ") + GetParam().label + "\","), std::string::npos) << h[0];
  EXPECT_EQ(h[2].substr(9, 12), GetParam().record_2_time);
  const auto v = read_lines(dir_ / "ts/csv/M_1d_V.csv");
  EXPECT_NE(v[0].find(std::string(",\"Time") + GetParam().label + "\","), std::string::npos) << v[0];
  const auto mx = read_lines(dir_ / "ts/csv/M_1d_Nmx.csv");
  EXPECT_EQ(mx[1].substr(mx[1].size() - 25, 12), GetParam().node_max_time) << mx[1];
}
INSTANTIATE_TEST_SUITE_P(Units, CsvTimeUnits,
                         ::testing::Values(TimeCase{1, "(h)", "    1.500000", "      1.5000"},
                                           TimeCase{3, "(min)", "   90.000000", "     90.0000"},
                                           TimeCase{2, "(s)", " 5400.000000", "   5400.0000"},
                                           TimeCase{0, "(days)", "    0.062500", "      0.0625"},
                                           TimeCase{7, "(days)", "    0.062500", "      0.0625"}));

// 600 nodes in blocks of 250: three blocks of 250, 250 and 100 columns, one empty line
// between blocks, in the vertical water levels and in the node mass balance.
TEST_F(ResultStoreTest, ColumnBlocksOf250) {
  nr::Network1d& net = nr::network_1d();
  net.allocate(600, 2, 2);
  for (int j = 1; j <= 600; ++j) net.node(j).id = "N" + std::to_string(j);
  net.channel(1).id = "C1", net.channel(2).id = "C2";
  nr::Results1d& r = nr::results_1d();
  r.n_nodes = r.n_output_nodes = 600;
  r.n_operating_controls = 0;
  r.allocate();
  no::Csv1dSettings s = settings();
  s.plot_folder = s.layout_2013 = false;
  s.column_limit = 250;
  int unit = 0;
  no::wrcsvf(unit, 3, 0, false, s);
  no::write_1d_mb_csv(unit, s);
  for (const auto& [file, header_lines] : {std::pair{"results/M_1d_H.csv", 3}, std::pair{"results/M_1d_MB.csv", 5}}) {
    const auto lines = read_lines(dir_ / file);
    const std::size_t block = static_cast<std::size_t>(header_lines + 3);
    ASSERT_EQ(lines.size(), 3 * block + 2) << file;
    EXPECT_EQ(lines[0].substr(0, 14), "\"N1 to N250\",\"") << file;
    EXPECT_EQ(lines[block], "") << file;
    EXPECT_EQ(lines[block + 1].substr(0, 16), "\"N251 to N500\",\"") << file;
    EXPECT_EQ(lines[2 * block + 1], "") << file;
    EXPECT_EQ(lines[2 * block + 2].substr(0, 16), "\"N501 to N600\",\"") << file;
    EXPECT_EQ(std::count(lines[2 * block + 2].begin(), lines[2 * block + 2].end(), ','), 101) << file;
  }
  // Without a limit: one block, no empty line.
  s.column_limit = 2147483645;
  no::wrcsvf(unit, 3, 0, false, s);
  EXPECT_EQ(read_lines(dir_ / "results/M_1d_H.csv").size(), 6u);
}

TEST_F(ResultStoreTest, NumbersTooWideAreAsterisks) {
  nr::Results1d& r = nr::results_1d();
  r.h_series[1] = real(1.0e9);  // node 2, record 1: the first column
  r.mb_error_series[1] = real(-1.0e7);
  int unit = 0;
  no::wrcsvf(unit, 3, 0, false, settings());
  no::write_1d_mb_csv(unit, settings());
  const auto h = read_lines(dir_ / "ts/csv/M_1d_H.csv");
  EXPECT_EQ(h[1].substr(22, 12), std::string(12, '*')) << h[1];
  const auto mb = read_lines(dir_ / "results/M_1d_MB.csv");
  EXPECT_EQ(mb[5].substr(22, 9), std::string(9, '*')) << mb[5];
}

// No channels: only the node files. No operating controls: no _1d_O.csv in any layout.
TEST_F(ResultStoreTest, EmptyParts) {
  nr::Results1d& r = nr::results_1d();
  r.n_channels = 0;
  r.n_structures = r.n_rl_points = r.n_rl_lines = r.n_rl_regions = 0;
  int unit = 0;
  no::wrcsvf(unit, 3, 0, false, settings());
  EXPECT_EQ(files_under(dir_), (std::set<std::string>{"ts/csv/M_1d_E.csv", "ts/csv/M_1d_H.csv", "ts/csv/M_1d_NF.csv",
                                                     "ts/csv/M_1d_Nmx.csv", "ts/csv/M_1d_TSMB.csv"}));
  for (const Layout& l : kLayouts) {
    fs::remove_all(dir_ / "results");
    nr::results_1d().n_channels = 2;
    nr::results_1d().n_operating_controls = 0;
    no::Csv1dSettings s = settings();
    l.adjust(s);
    no::wrcsvf(unit, 3, 0, true, s);
    EXPECT_FALSE(fs::exists(dir_ / "results/M_1d_O.csv") || fs::exists(dir_ / "results/csv/M_1d_O.csv")) << l.name;
  }
}

// A status of 2.5 reads "Opening", 1 "Off", and a code past the table "Unknown".
TEST_F(ResultStoreTest, OperatingControlStatusWords) {
  int unit = 0;
  no::Csv1dSettings s = settings();
  s.layout_2013 = false;
  no::wrcsvf(unit, 3, 0, false, s);
  const auto lines = read_lines(dir_ / "results/M_1d_O.csv");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "\"\",\"Time\",\"C1 Status\",\"C1 Level\",\"C1 Weir Height\",\"C1 Weir Width\",\"C1 Flow\"");
  EXPECT_NE(lines[1].find(",\"Off         \","), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(",\"Opening     \","), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find(",\"Unknown     \","), std::string::npos) << lines[3];
}

// The columns each kind of control adds after its status and variables; a dam failure's
// last two values are fractions of the channel's flow.
struct OcCase {
  std::int32_t kind, gate_type, orifice_shape;
  const char* headers;  // after "C1 Status","C1 Level"
  const char* record_1;  // the cells after the status and the variable
};
class OcKinds : public ResultStoreTest, public ::testing::WithParamInterface<OcCase> {};
TEST_P(OcKinds, Columns) {
  nr::OperatingControl& oc = nr::operating_controls().definitions[0];
  oc.oc_type = GetParam().kind, oc.gate_type = GetParam().gate_type, oc.orifice_shape = GetParam().orifice_shape;
  nr::Results1d& r = nr::results_1d();
  r.oc_values_per_record = 7;
  r.oc_series.assign(7 * 3, real(0.25));
  r.q_series[0] = real(8);  // C1 in record 1
  no::Csv1dSettings s = settings();
  s.layout_2013 = false;
  int unit = 0;
  no::wrcsvf(unit, 1, 0, false, s);
  const auto lines = read_lines(dir_ / "results/M_1d_O.csv");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("\"\",\"Time\",\"C1 Status\",\"C1 Level\"") + GetParam().headers + ",\"C1 Flow\"");
  EXPECT_EQ(lines[1].substr(21 + 15 + 20), std::string(GetParam().record_1) + ",              8.000") << lines[1];
}
INSTANTIATE_TEST_SUITE_P(
    Kinds, OcKinds,
    ::testing::Values(OcCase{6, 0, 0, "", ""}, OcCase{2, 0, 0, ",\"C1 Gate Opening\"", ",    0.250"},
                      OcCase{3, 3, 0, ",\"C1 Gate Width\"", ",    0.250"}, OcCase{3, 0, 0, "", ""},
                      OcCase{8, 2, 0, "", ""}, OcCase{8, 0, 2, ",\"C1 Orifice Height\",\"C1 Orifice Width\"", ",    0.250,    0.250"},
                      OcCase{9, 0, 0,
                             ",\"C1 Breach Depth\",\"C1 Top Width\",\"C1 Bottom Width\",\"C1 Flow Intact\",\"C1 Flow Failed\"",
                             ",    0.250,    0.250,    0.250,    2.000,    2.000"}));

TEST_F(ResultStoreTest, OperatingControlOfUnknownKindEndsTheRun) {
  nr::operating_controls().definitions[0].oc_type = 12;
  int unit = 0;
  const std::string text = fatal_console_text(out_, [&] { no::wrcsvf(unit, 3, 0, false, settings()); });
  EXPECT_NE(text.find("Should not be here - [wrcsvf_O]"), std::string::npos) << text;
}

// A negative output index fills its column from the entry with the positive number.
TEST_F(ResultStoreTest, ReportingPointsByAbsoluteOutputIndex) {
  nr::Results1d& r = nr::results_1d();
  r.n_rl_points = 2, r.n_rl_lines = r.n_rl_regions = 0;
  r.rl_h_series = {real(1), real(2), real(1.5), real(2.5), real(1.75), real(2.75)};
  auto& points = nr::reporting_locations().tables[0];
  points.resize(2, points[0]);
  points[0].rl_output_index = -2, points[0].rl_name = "P1", points[0].rl_max = real(1.75);
  points[1].rl_output_index = 1, points[1].rl_name = "P2", points[1].rl_max = real(2.75);
  int unit = 0;
  no::wrcsvf(unit, 3, 0, false, settings());
  const auto h = read_lines(dir_ / "ts/csv/M_RLP_H.csv");
  EXPECT_EQ(h[0], "\"M [model/M.jcf]\",\"Time (h)\",\"H P2 [M]\",\"H P1 [M]\"");
  EXPECT_EQ(h[1], "       1,    0.000000,      2.0000,      1.0000");
  const auto mx = read_lines(dir_ / "ts/csv/M_RLP_Hmx.csv");
  EXPECT_EQ(mx[1].substr(0, 24), "     1,\"P2\",      2.7500");
  EXPECT_EQ(mx[2].substr(0, 24), "     2,\"P1\",      1.7500");
}

// The run-time call through the 1D output hook: nothing before the store is sized, then the
// files of the records stored so far, the horizontal file never.
TEST_F(ResultStoreTest, RunTimeCallsThroughTheHook) {
  geometry_control::one_d_output_hooks().output_count = &no::stored_1d_records;
  geometry_control::one_d_output_hooks().wrcsvf = &no::write_1d_csv_at_output;
  nr::results_1d().max_records = 0;
  geometry_control::call_write_1d_mm_layers({}, {}, {});
  EXPECT_TRUE(files_under(dir_).empty());
  nr::results_1d().max_records = 3;
  geometry_control::call_write_1d_mm_layers({}, {}, {});
  // Every record stored so far, and one at least.
  ASSERT_GE(nr::results_1d().n_records, 2);
  EXPECT_EQ(read_lines(dir_ / "ts/csv/M_1d_H.csv").size(), static_cast<std::size_t>(nr::results_1d().n_records) + 1);
  nr::results_1d().n_records = 0;
  geometry_control::call_write_1d_mm_layers({}, {}, {});
  EXPECT_EQ(read_lines(dir_ / "ts/csv/M_1d_H.csv").size(), 2u);
  geometry_control::one_d_output_hooks() = {};
}

// Controls defined but none on a channel: the record number and time alone.
TEST_F(ResultStoreTest, OperatingControlsOnNoChannel) {
  nr::network_1d().channel(1).oc_number = 0;
  int unit = 0;
  no::wrcsvf(unit, 2, 0, false, settings());
  EXPECT_EQ(read_lines(dir_ / "results/csv/M_1d_O.csv"),
            (std::vector<std::string>{"\"\",\"Time\"", "       1,    0.000000", "       2,    0.500000"}));
}

}  // namespace
}  // namespace kivran::testing
