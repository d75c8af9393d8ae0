// The completion of the 1D set-up on a small finished network: the steps in their order, the
// information files, the plot control block and the .jof tables against reviewed files (in
// both layouts of the ID columns), the info-file names, the pit entry and top levels, the
// tidal constants, the engine indexes with their stops, and the stop on any error found.

#include <gtest/gtest.h>

#include <cmath>

#include "../../network_reader/tests/network_reader_test.h"
#include "boundary_database/bc_1d_tables.h"
#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "control_passes/build_identity.h"
#include "geometry_control/report_lines.h"
#include "golden.h"
#include "network_outputs/completion_stage.h"
#include "network_reader/check_files_1d.h"
#include "network_reader/jolda_options.h"
#include "network_reader/results_1d.h"
#include "network_setup/auto_1d_nodes.h"
#include "structure_hydraulics/structure_settings.h"
#include "time_step/po_series.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
namespace ns = kivran::network_setup;
namespace bd = kivran::boundary_database;

std::vector<std::string>& step_calls() {
  static std::vector<std::string> calls;
  return calls;
}

void record_steps() {
  ns::CompletionSteps& s = ns::completion_steps();
  s.check_pit_levels = [](nr::Network1d&, std::int32_t n, int, bool&) {
    step_calls().push_back("pit levels " + std::to_string(n));
  };
  s.check_node_levels = [](nr::Network1d&, std::int32_t, int, bool&) { step_calls().push_back("node levels"); };
  s.setup_structure_groups = [](nr::Network1d&, int, std::int32_t& g) {
    step_calls().push_back("groups");
    g = 1;
  };
  s.set_primary_channels = [](nr::Network1d&, int) { step_calls().push_back("primary"); };
  s.check_structure_inverts = [](nr::Network1d&, int) { step_calls().push_back("inverts"); };
  s.check_section_tables = [](nr::Network1d&, bool nodes, const ns::UnitLabels& l, int) {
    step_calls().push_back(std::string(nodes ? "node" : "channel") + " tables " + l.area_label);
  };
  s.list_channel_properties = [](nr::Network1d&, int, bool&) { step_calls().push_back("properties"); };
  s.read_special_channels = [](nr::Network1d&, int, bool&) { step_calls().push_back("special"); };
  s.write_nwk_check_layers = [](nr::Network1d&, int, bool e) {
    step_calls().push_back(std::string("check layers ") + (e ? "error" : "clean"));
  };
}

nr::Channel1d channel(const std::string& id, std::int32_t kind, const std::string& type, std::int32_t us,
                      std::int32_t ds, double length, double slope, std::vector<real> levels) {
  nr::Channel1d c;
  c.id = id;
  c.kind = kind;
  c.type = type;
  c.us_node = us;
  c.ds_node = ds;
  c.length = real(length);
  c.slope = real(slope);
  c.section.level = std::move(levels);
  c.x = 10.0;
  c.y = 20.0;
  return c;
}

nr::Node1d node(const std::string& id, std::vector<std::int32_t> chans, std::vector<real> levels, double head) {
  nr::Node1d n;
  n.id = id;
  chans.resize(3, -1);
  n.channels = std::move(chans);
  n.storage.level = std::move(levels);
  n.head = head;
  return n;
}

class CompletionStage : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    ns::completion_steps().reset();
    record_steps();
    step_calls().clear();
    no::completion_state().reset();
    nr::jolda_options().reset();
    nr::results_1d().reset();
    bd::network_bc_tables() = {};
    ns::auto_node_list().reset();
    time_step::po_run().reset();
    commands::control_settings() = {};
    commands::run_file_names() = {};
    control_passes::unit_constants() = {};
    structure_hydraulics::structure_settings() = {};
    geometry_control::report_lines().reset();
    commands::control_settings().series_display.time_series_output_csv = true;
    nr::JoldaOptions& o = nr::jolda_options();
    o.run_name = "run";
    o.output_base = path("results/run");
    build_network();
  }
  void TearDown() override {
    ns::completion_steps().reset();
    NetworkReaderTest::TearDown();
  }

  // A culvert blocked to a quarter, an open channel of a long ID and a weir, between three
  // nodes, and a node of no channel.
  static void build_network() {
    nr::Network1d& net = nr::network_1d();
    net.max_channels_per_node = 3;
    nr::Channel1d c1 = channel("C1", 2, "c", 1, 2, 20.0, 0.01, {real(9.7), real(10.6)});
    c1.form_loss = real(0.05);
    c1.open_fraction = real(0.25);
    c1.manning_n = real(0.015);
    c1.obverts[1] = real(11.0);
    c1.initial_velocity = real(0.25);
    c1.primary_ds_channel = 2;
    nr::Channel1d c2 = channel("OpenChannelWithALongName", -1, "s", 2, 3, 100.0, 0.002, {real(9.2), real(12.0)});
    c2.form_loss = real(0.0025);
    c2.open_fraction = real(1.0);
    c2.manning_n = real(0.03);
    c2.primary_us_channel = 1;
    nr::Channel1d c3 = channel("W1", 12, "wb", 2, 3, 0.0, 0.0, {real(10.0), real(10.5)});
    c3.form_loss = real(0.3);
    c3.open_fraction = real(-0.6);
    c3.manning_n = real(1.7);
    net.channels = {c1, c2, c3};
    net.channel_count = 3;
    net.nodes = {node("N1", {1}, {real(10), real(11), real(12)}, 10.5),
                 node("N2", {1, 2, 3}, {real(9.5), real(12.5)}, 10.0),
                 node("N3", {2, 3}, {real(9.0), real(13.0)}, 9.75),
                 node("LonelyNodeOfSixteen", {0}, {real(8.0), real(9.0)}, 8.5)};
    net.nodes[3].pit_type = 12;
    net.total_node_count = 4;
    bd::Bc1dTables& bcs = bd::network_bc_tables();
    bcs.node_kind = {2, 0, 1, 0};
  }

  // The plot control file and the results file open as the set-up leaves them.
  void open_files() {
    commands::run_file_names().plot_folder = path("plot") + "/";
    core::open_unit(time_step::po_run().kpc.unit, "O ", path("plot/run.kpc"), 0);
    core::open_unit(structure_hydraulics::structure_settings().results_unit_1d, "O ", path("run.jof"), 0);
  }
  void close_files() {
    core::close_unit(time_step::po_run().kpc.unit);
    core::close_unit(structure_hydraulics::structure_settings().results_unit_1d);
  }
  void run(bool linkage = true) { no::write_1d_check_csv(0, linkage); }
};

TEST_F(CompletionStage, RunsItsStepsInOrderAndDescribesTheNetwork) {
  open_files();
  run();
  close_files();
  EXPECT_EQ(step_calls(), (std::vector<std::string>{"pit levels 4", "node levels", "groups", "primary", "inverts",
                                                    "channel tables (m2)", "node tables (m2)", "properties",
                                                    "check layers clean"}));
  expect_golden(path("plot/csv/run_1d_Chan.csv"), "completion_1d_Chan.csv");
  expect_golden(path("plot/csv/run_1d_Node.csv"), "completion_1d_Node.csv");
  expect_golden(path("plot/run.kpc"), "completion.kpc");
  expect_golden(path("run.jof"), "completion_compact.jof");
  // The type fields stay upper-cased.
  EXPECT_EQ(nr::network_1d().channel(2).type, "S");
  EXPECT_EQ(no::completion_state().csv_prefix, path("plot/csv/run"));
  EXPECT_EQ(no::completion_state().channel_renumber_map, (std::vector<std::int32_t>{1, 2, 3}));
}

// FULL widens the ID columns to the longest ID; an ID that COMPACT cuts shows whole.
TEST_F(CompletionStage, FullFormatWidensTheIdColumns) {
  nr::jolda_options().jof_full_format = true;
  open_files();
  run();
  close_files();
  expect_golden(path("run.jof"), "completion_full.jof");
  EXPECT_EQ(nr::jolda_options().id_width_channel, 24);
  EXPECT_EQ(nr::jolda_options().id_width_node, 19);
  EXPECT_NE(read_text(path("run.jof")).find(" OpenChannelWithALongName "), std::string::npos);
}

// Without a plot control file the info file names the CSV files beside it by the run name,
// and they are written under exactly those names.
TEST_F(CompletionStage, InfoFileModeWritesTheFilesItNames) {
  run();
  const std::string info = read_text(path("results/csv/run_1d.info"));
  EXPECT_EQ(info,
            "Format Version == 1\nUnits == METRIC\nSimulation ID == run\nNumber Channels == 3\nNumber Nodes == 4\n"
            "Channel Info == run_1d_Chan.csv\nNode Info == run_1d_Node.csv\nWater Levels == run_1d_H.csv\n"
            "Flows == run_1d_Q.csv\nVelocities == run_1d_V.csv\n");
  EXPECT_TRUE(fs::exists(path("results/csv/run_1d_Chan.csv")));
  EXPECT_TRUE(fs::exists(path("results/csv/run_1d_Node.csv")));
  EXPECT_FALSE(fs::exists(path("results/csv/run_1d_1d_Chan.csv")));
}

// Neither a plot control file nor the 2013 layout: no references and no information files.
TEST_F(CompletionStage, NoReferencesNoInformationFiles) {
  commands::control_settings().series_display.time_series_output_2013 = false;
  run();
  EXPECT_FALSE(fs::exists(path("results/csv")));
  EXPECT_TRUE(no::completion_state().csv_prefix.empty());
}

TEST_F(CompletionStage, PitEntriesLowerTheirNodeAndUnsetTopLevelsAreFilled) {
  nr::Network1d& net = nr::network_1d();
  nr::Channel1d pit = channel("P1", 6, "Q", 1, 4, 0.0, 0.0, {real(10.0), real(11.0)});
  pit.pit_channel = true;
  pit.us_invert = pit.ds_invert = real(10.0);  // a pit's invert is its inlet's level
  net.channels.push_back(pit);
  net.channel_count = 4;
  net.node(4).pit_node_marker = 1;
  net.node(2).top_level = -99998.0;
  run();
  const std::vector<real>& below = net.node(4).storage.level;
  ASSERT_EQ(below.size(), 3u);
  EXPECT_FLOAT_EQ(below[0], 0.0f);
  EXPECT_FLOAT_EQ(below[1], 1.0f);
  EXPECT_FLOAT_EQ(below[2], 2.0f);
  EXPECT_DOUBLE_EQ(net.node(1).top_level, 12.0);
  EXPECT_DOUBLE_EQ(net.node(1).top_level_2, 12.0);
  EXPECT_DOUBLE_EQ(net.node(2).top_level, -99998.0);
  EXPECT_DOUBLE_EQ(net.node(4).top_level, 2.0);  // from the levels it took
}

TEST_F(CompletionStage, TidalPeriodsBecomeAngularFrequencies) {
  bd::Bc1dTables& bcs = bd::network_bc_tables();
  bcs.hs_node = {3};
  bcs.hs_p1 = {real(0)};
  bcs.hs_coef = {{real(1.5), real(0.8), real(12.42), real(0.2), real(0), real(57.3)}};
  bcs.used.hs = 1;
  run();
  const std::array<real, 6>& a = bcs.hs_coef[0];
  EXPECT_NEAR(static_cast<double>(a[2]), 0.000140526, 5e-10);
  EXPECT_EQ(a[4], real(0));
  EXPECT_NEAR(static_cast<double>(a[5]), 1.0, 1e-6);
  EXPECT_EQ(a[0], real(1.5));
}

// Any ERROR of the stage stops the run once every check has written its messages; the
// steps after the stop are not taken.
TEST_F(CompletionStage, AnErrorStopsTheRunAfterEveryCheck) {
  nr::network_1d().channel(3).section.level.clear();  // no bed: its inverts are unset
  bd::Bc1dTables& bcs = bd::network_bc_tables();
  bcs.hs_node = {3};
  bcs.hs_p1 = {real(0)};
  bcs.hs_coef = {{real(1.5), real(0.8), real(12.42), real(0.2), real(0), real(57.3)}};
  bcs.used.hs = 1;
  const std::string text = fatal_console_text(out_, [&] { run(); });
  EXPECT_NE(text.find("ERROR 1275 - Upstream and/or downstream channel invert is below -99998m."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ERRORs - Errors found in JOLDA input data.  Bailing out."), std::string::npos) << text;
  EXPECT_EQ(step_calls().back(), "check layers error");
  EXPECT_EQ(bcs.hs_coef[0][2], real(12.42));
}

TEST_F(CompletionStage, OldDefaultsOnlyWarnOfAnUnsetInvert) {
  nr::jolda_options().level.since[4] = false;  // PRE 2007-07
  nr::network_1d().channel(3).section.level.clear();
  run();
  EXPECT_NE(out().find("WARNING 1275 - Upstream and/or downstream channel invert is below -99998m."),
            std::string::npos);
}

// The bed checks stop the run at once when they find an ERROR.
TEST_F(CompletionStage, ABedLevelErrorStopsAtOnce) {
  ns::completion_steps().check_pit_levels = [](nr::Network1d&, std::int32_t, int, bool& e) { e = true; };
  fatal_console_text(out_, [&] { run(); });
  EXPECT_TRUE(step_calls().empty());
}

TEST_F(CompletionStage, ClassicRunWithAVirtualPipeChannelIsAnInternalFault) {
  nr::network_1d().channel(1).vp_index = 1;
  const std::string text = fatal_console_text(out_, [&] { run(); });
  EXPECT_NE(text.find("Should not be here [m_cnin] - please contact support@kivran.example"), std::string::npos)
      << text;
}

TEST_F(CompletionStage, GridSolverWithoutVirtualPipePitsTurnsVirtualPipesOff) {
  commands::control_settings().solver_select = 2;
  nr::one_d_switches().virtual_pipes_on = true;
  run();
  EXPECT_NE(out().find("Indexed 4 1D nodes and 3 channels for VELIX simulation.\n"
                       "VELIX Virtual Pipe system has 0 1D nodes and 0 pit channels.\n\n"
                       "No VELIX virtual pipe pits processed - turning VELIX virtual pipes OFF."),
            std::string::npos)
      << out();
  EXPECT_FALSE(nr::one_d_switches().virtual_pipes_on);
  EXPECT_EQ(no::completion_state().velix_node_count, 4);
}

TEST_F(CompletionStage, GridSolverWithOnlyVirtualPipesTurnsLinkingOff) {
  commands::control_settings().solver_select = 2;
  nr::Network1d& net = nr::network_1d();
  for (nr::Node1d& n : net.nodes) n.pit_type = 21;
  for (nr::Channel1d& c : net.channels) c.vp_index = 1;
  bool linkage = true;
  no::write_1d_check_csv(0, linkage);
  EXPECT_FALSE(linkage);
  EXPECT_NE(out().find("Only VELIX virtual pipe pits found in 1D inputs - turning 1D/2D linking off."),
            std::string::npos);
}

// Engine nodes that are exactly the generated link nodes beside virtual-pipe nodes: the run
// is one of link nodes only, and reaching this a second time is an internal fault.
TEST_F(CompletionStage, GridSolverWithLinkNodesAndVirtualPipes) {
  commands::control_settings().solver_select = 2;
  nr::Network1d& net = nr::network_1d();
  net.node(3).pit_type = 21;
  net.node(4).pit_type = 22;
  ns::auto_node_list().auto_1d_node_count = 2;
  net.total_node_count = 4;
  bool linkage = true;
  no::write_1d_check_csv(0, linkage);
  EXPECT_FALSE(linkage);
  EXPECT_TRUE(no::completion_state().link_nodes_only);
  EXPECT_EQ(no::completion_state().velix_node_list, (std::vector<std::int32_t>{1, 2, 0, 0}));
  const std::string text = fatal_console_text(out_, [&] { no::write_1d_check_csv(0, linkage); });
  EXPECT_NE(text.find("Should not be here [m_nin=na1dn1] - please contact support@kivran.example"), std::string::npos)
      << text;
}

TEST_F(CompletionStage, InstalledAsTheCheckFileHandOver) {
  nr::check_file_services().reset();
  nr::check_file_services().write_1d_check_csv = &no::write_1d_check_csv;
  bool linkage = true;
  nr::write_1d_check_files(0, linkage);
  EXPECT_EQ(step_calls().front(), "pit levels 4");
  nr::check_file_services().reset();
}

// A step that this build lacks ends the run with ERROR 0090; the check layers are passed over.
// A build without the 1D outputs' listings stops at the first it needs; without their check
// layers it only draws nothing.
TEST_F(CompletionStage, MissingListingsEndTheRunButMissingCheckLayersAreSkipped) {
  ns::completion_steps().write_nwk_check_layers = nullptr;
  run();
  EXPECT_EQ(step_calls().back(), "properties");
  step_calls().clear();
  ns::completion_steps().check_section_tables = nullptr;
  const std::string text = fatal_console_text(out_, [&] { run(); });
  EXPECT_NE(text.find("ERROR 0090 - The 1D section table checks are not available in this build."), std::string::npos)
      << text;
  EXPECT_EQ(step_calls().back(), "inverts");
}

}  // namespace
}  // namespace kivran::testing
