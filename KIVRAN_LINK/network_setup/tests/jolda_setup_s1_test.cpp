// Stage 1's 1D part over a main control file with two 1D options and counts handed in for
// the counting pass: the .jof and the 1D mass-balance file opened, the memory lines of the
// layout in the log, the workspace grown by its rules, and a network of automatic 1D nodes
// only clearing the linkage.

#include "network_setup/jolda_setup_s1.h"

#include <vector>

#include "control_passes/block_grammar.h"
#include "core/text.h"
#include "core/units.h"
#include "jolda_options_fixture.h"
#include "kivran_testing.h"
#include "network_reader/network_tables.h"
#include "output_formats/ts_netcdf_file.h"
#include "output_formats/ts_netcdf_names.h"
#include "output_formats/weir_defaults.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace nr = kivran::network_reader;
namespace of = kivran::output_formats;

nr::JoldaCounts g_found;

class JoldaSetupS1 : public JoldaOptionsFixture {
 protected:
  void SetUp() override {
    JoldaOptionsFixture::SetUp();
    nr::one_d_settings().reset();
    ns::jolda_stage_one_services().process_1d_network = [](std::span<double> temporary, nr::JoldaCounts& c) {
      EXPECT_EQ(temporary.size(), 400001u);
      c = g_found;
    };
    g_found = {};
    g_found.node_count = 10000;
    g_found.channel_count = 10000;
    g_found.channels_per_node = 2;
    g_found.channel_table_length = 8;
    g_found.na_table_length = 1;
  }
  void TearDown() override {
    ns::jolda_stage_one_services() = {};
    JoldaOptionsFixture::TearDown();
  }
  ns::JoldaSetupResult run(ns::JoldaWorkspaceSizes& sizes, std::int32_t auto_nodes, const std::string& more = "") {
    write_text(dir_ / "run.kcf", "1D Timestep == 1\n1D Output Interval (s) == 60\n" + more);
    core::open_unit(log_, "O ", path("run.log"), 0);
    steps_ = {2.0};
    ns::JoldaSetupCall c;
    c.control_file = path("run.kcf");
    c.output_path = path("results/run.kcf");
    c.end_time = 1.0;
    c.step.smallest_2d = c.step.largest_2d = 2.0;
    c.step.domain_timesteps = steps_;
    c.interval.ts_interval = 60.0;
    c.check_records = records_;
    c.output_on = c.linkage = true;
    c.network_present = network_;
    c.auto_node_count = auto_nodes;
    c.log_unit = log_;
    std::filesystem::create_directories(dir_ / "results");
    ns::JoldaSetupResult r = ns::jolda_setup_s1(c, sizes);
    core::close_unit(log_);
    core::close_unit(r.jof_unit);
    core::close_unit(r.mb1d_unit);
    return r;
  }
  int log_ = 0;
  bool network_ = true;
  std::vector<double> steps_;
  std::vector<ns::CheckFileRecord> records_ = std::vector<ns::CheckFileRecord>(1);
};

TEST_F(JoldaSetupS1, LaysOutTheArraysAfterTheWorkspaceAndReportsTheirMemory) {
  ns::JoldaWorkspaceSizes sizes{1000, 10, 5};
  const ns::JoldaSetupResult r = run(sizes, 0);
  EXPECT_EQ(r.timestep, 1.0);
  EXPECT_EQ(r.iterations, 2);
  EXPECT_EQ(r.dimensions.output_times, 61);  // 1 h at 1 minute, + 1.999 truncated
  EXPECT_TRUE(r.linkage);
  EXPECT_EQ(r.jof_name, path("results/run.jof"));
  // The geometry spans 250,000 elements after the 1000 already reserved: 1 Mb.
  EXPECT_EQ(r.layout.positions[0], 1001);
  const std::vector<std::string> log = read_lines(dir_ / "run.log");
  EXPECT_TRUE(std::find(log.begin(), log.end(), "1D Geometry data memory ........          1 Mb") !=
              log.end())
      << read_text(dir_ / "run.log");
  // The temporary data (four sections, node and channel work arrays) outgrow the solution
  // arrays that share their space.
  EXPECT_EQ(r.layout.temporary_end - r.layout.temporary_start + 1, 400000 + 10000 + 10000);
  EXPECT_EQ(sizes.mmc, r.layout.temporary_end);
  EXPECT_EQ(sizes.mmc8, 10 + 2 * 10000);
  EXPECT_EQ(sizes.mmcc, 5 + 9 * 10000 + 9 * 10000);
  const std::string jof = read_text(dir_ / "results/run.jof");
  EXPECT_NE(jof.find(" OPERATIONS CALLED UP -"), std::string::npos);
  EXPECT_NE(jof.find(" INITIAL MEMORY SIZE REQUESTED (Kb) = "), std::string::npos);
  EXPECT_NE(jof.find("   TOTAL MEMORY SIZE REQUESTED (Kb) = "), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "results/run_MB1D.csv"));
  EXPECT_NE(out().find("Total 1D domain memory (RAM) requested ............"), std::string::npos);
}

TEST_F(JoldaSetupS1, LeavesTheTableLinkAndReportingLocationCountsForTheSetUp) {
  g_found.table_link_count = 4;
  g_found.rl_point_count = 1;
  g_found.rl_line_count = 2;
  g_found.rl_region_count = 3;
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  run(sizes, 0);
  EXPECT_EQ(nr::network_1d().table_link_count, 4);
  EXPECT_EQ(nr::network_1d().rl_sizes, (std::array<std::int32_t, 3>{1, 2, 3}));
}

TEST_F(JoldaSetupS1, AutomaticNodesOnlyClearTheLinkage) {
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  const ns::JoldaSetupResult r = run(sizes, 10000);
  EXPECT_FALSE(r.linkage);
  EXPECT_TRUE(r.automatic_nodes_only);
}

TEST_F(JoldaSetupS1, AnEmptyNaTableStopsAfterTheEarlierChecks) {
  g_found.na_table_length = 0;
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  EXPECT_NE(ends([&] { run(sizes, 0); }).find("ERROR 1305 - No NA table data specified for 1D nodes."),
            std::string::npos);
}

// Without a 1D network the counts are those of a network of the automatic 1D nodes alone:
// the run then has link nodes only and no 1D/2D linkage.
TEST_F(JoldaSetupS1, WithoutANetworkTheAutomaticNodesAreTheNodes) {
  network_ = false;
  g_found.node_count = 99;  // the counting pass is not run
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  const ns::JoldaSetupResult r = run(sizes, 5);
  EXPECT_TRUE(r.automatic_nodes_only);
  EXPECT_FALSE(r.linkage);
  const nr::JoldaCounts& c = nr::jolda_counts();
  EXPECT_EQ(c.node_count, 5);
  EXPECT_EQ(c.output_node_count, 0);  // generated nodes are listed only when revealed
  EXPECT_EQ(c.channel_count, 0);
  EXPECT_EQ(c.na_table_length, c.na_table_base_points + 1);
  EXPECT_EQ(c.max_wll_points, 3);
  EXPECT_EQ(c.m_matrix_rows, 1);
  EXPECT_EQ(c.m_matrix_cols, 1);
  EXPECT_EQ(c.table_link_text_width, 4);
}

// The section and culvert routines take the 1D options and files through their settings.
TEST_F(JoldaSetupS1, HandsTheOneDOptionsAndFilesToTheStructureRoutines) {
  namespace sh = kivran::structure_hydraulics;
  sh::structure_settings().reset();
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  run(sizes, 0,
      "1D Flow Area == Total\n1D Conveyance Calculation == Change in Resistance\n"
      "1D Culvert Critical H/D == 2.0, 1.5, 3.0\n");
  const sh::StructureSettings& s = sh::structure_settings();
  EXPECT_GT(s.log_unit_1d, 0);  // the units, since closed by the test
  EXPECT_GT(s.results_unit_1d, 0);
  EXPECT_FALSE(s.flow_area_effective);
  EXPECT_FALSE(s.conveyance_all_parallel);
  EXPECT_EQ(s.defaults_year, 2020);
  EXPECT_TRUE(s.merge_nodes);
  // Other nodes, kind 11, kind 2 in the option; kind 2, kind 11, other nodes in the routines.
  EXPECT_EQ(s.culvert_depth_ratio, (std::array<real, 3>{real(3.0), real(1.5), real(2.0)}));
}

// The 1D options of the selected event's definition are read; another event's are not.
TEST_F(JoldaSetupS1, ReadsTheDefinitionOfTheSelectedEvent) {
  namespace sh = kivran::structure_hydraulics;
  sh::structure_settings().reset();
  control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  slots.name(control_passes::kFirstEventSlot) = "Q100";
  slots.is_selected(control_passes::kFirstEventSlot) = true;
  write_text(dir_ / "events.kcf",
             "Define Event == Q010\n  1D Culvert Critical H/D == 2.0, 1.5, 3.0\nEnd Define\n"
             "Define Event == Q100\n  1D Flow Area == Total\nEnd Define\n");
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  run(sizes, 0, "Event File == events.kcf\n");
  const sh::StructureSettings& s = sh::structure_settings();
  EXPECT_FALSE(s.flow_area_effective);
  EXPECT_NE(s.culvert_depth_ratio, (std::array<real, 3>{real(3.0), real(1.5), real(2.0)}));
  EXPECT_NE(out().find("found definition for \"Q100\""), std::string::npos);
}

// The weir defaults are filled once at the start, and the 1D kinds of each time-series
// format follow the OUTPUT DATA TYPE lists of the 1D options.
TEST_F(JoldaSetupS1, FillsTheWeirDefaultsAndSetsTheTimeSeriesKinds) {
  of::weir_defaults().reset();
  of::ts_nc_variable_names();
  ns::JoldaWorkspaceSizes sizes{0, 0, 0};
  run(sizes, 0, "1D Output Data Type CSV == H E\n1D Output Data Type NC == Q\n");
  EXPECT_EQ(of::weir_defaults().at(2, of::kFirstWeirCode), 1.0);
  const auto& records = of::ts_format_records();
  EXPECT_EQ(records[1].types_1d, "H E");
  EXPECT_EQ(records[2].types_1d, "H Q S V");  // no list for the .jof: its default stays
  EXPECT_EQ(records[3].types_1d, "Q");
  const of::TsNcTables& t = of::ts_nc_tables();
  for (int k = 1; k <= 6; ++k) {
    const std::string code(core::trim(t.kind_1d[static_cast<std::size_t>(k)].code));
    EXPECT_EQ(records[1].kind_1d[static_cast<std::size_t>(k)], code == "H" || code == "E") << code;
    EXPECT_EQ(records[3].kind_1d[static_cast<std::size_t>(k)], code == "Q") << code;
  }
}

}  // namespace
}  // namespace kivran::testing
