// The 1D network set-up on a small network (120 read nodes, 3 generated, a culvert and a
// weir between them) with fake bodies for the phases of other folders: the phase markers
// of the start-up summary in order, the phases a switch leaves out, the generated IDs, the
// roughness heights, the operating-control references, and the stops.

#include "network_reader/network_setup_sequence.h"

#include <cmath>
#include <vector>

#include "core/text.h"
#include "core/timers.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

template <int N>
void fake_phase() {
  calls().push_back("phase " + std::to_string(N));
  // The channel pass reads the network: every node and channel stage 1 counted.
  if (N == 3) {
    nr::network_1d().found_nodes = 120;
    nr::network_1d().found_channels = 2;
  }
}

template <int... N>
void install_phases(std::integer_sequence<int, N...>) {
  ((nr::setup_phase_bodies().body(N) = &fake_phase<N>), ...);
}

class SetupSequence : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    calls().clear();
    nr::setup_phase_bodies().reset();
    auto& b = nr::setup_phase_bodies();
    install_phases(std::integer_sequence<int, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                         25, 26, 27, 28>{});
    b.pit_database_pass = [] { calls().push_back("pits"); return std::int32_t{4}; };
    b.init_operating_controls = [] { calls().push_back("init oc"); };
    b.operating_control_pass = [] {
      calls().push_back("oc");
      nr::OperatingControl& d = nr::add_operating_control();
      d.oc_name = "Gate";
      d.n_variables = 2;
      d.variable(1).source = 12;
      d.variable(1).target = "\"WEIR_1\"";
      d.variable(2).source = 11;
      d.variable(2).target = "n7";
      return std::int32_t{1};
    };
    b.connector_pass = [] { calls().push_back("connectors"); };
    b.node_manhole_pass = [] { calls().push_back("manholes"); };
    b.second_channel_pass = [] {
      nr::write_phase_marker(4, true);
      calls().push_back("phase 4");
      nr::write_phase_marker(4, false);
    };
    b.iwl_command = [](const nr::JcfLine& l) { calls().push_back("iwl " + l.command); };

    nr::Network1d& net = nr::network_1d();
    net.allocate(123, 2, 4);
    net.node_capacity = 123;
    net.total_node_count = 123;
    net.first_generated_node = 121;
    net.channel_count = 2;
    net.requested_nodes = 123;
    net.generated_nodes = 3;
    net.requested_channels = 2;

    nr::OneDSettings& s = nr::one_d_settings();
    s.base_name = path("run");
    write(dir_ / "run.jcf", "1D Set IWL == 1.5\n");
    open_main(dir_ / "run.jcf", true);
    nr::one_d_switches().full_network_read = true;
    nr::one_d_switches().order_ids = true;

    core::inc_timers().summary_file_name = path("startup.csv");
    core::init_startup_summary(0);
  }

  // The network the readers would have filled: set after the full read resets the tables.
  static void fill_network() {
    nr::Network1d& net = nr::network_1d();
    for (int n = 1; n <= 120; ++n) {
      net.node(n).id = "N" + std::to_string(n);
      net.node(n).x = n;
      net.node(n).y = 0;
    }
    nr::Channel1d& culvert = net.channel(1);
    culvert = {};
    culvert.id = "culvert_1";
    culvert.type = "C";
    culvert.kind = 2;
    culvert.us_node = 1;
    culvert.ds_node = 2;
    culvert.manning_n = real(0.03);
    culvert.oc_number = 1;
    nr::Channel1d& weir = net.channel(2);
    weir.id = "weir_1";
    weir.type = "W";
    weir.kind = 11;
    weir.us_node = 2;
    weir.ds_node = 3;
    weir.manning_n = real(0.015);
  }

  std::vector<std::string> markers() {
    core::close_unit(core::inc_timers().summary_unit);
    std::vector<std::string> m;
    for (const std::string& line : read_lines(path("startup.csv"))) {
      const std::string name(core::trim(line.substr(0, line.find(','))));
      if (name.starts_with("Start ") || name.starts_with("End ")) m.push_back(name);
    }
    return m;
  }
  static std::vector<std::string> pairs(std::initializer_list<int> phases) {
    std::vector<std::string> m;
    for (int p : phases) {
      m.push_back(nr::phase_marker(p, true));
      m.push_back(nr::phase_marker(p, false));
    }
    return m;
  }
};

TEST_F(SetupSequence, RunsThePhasesInOrderAndLeavesOutWhatTheSwitchesSay) {
  nr::setup_phase_bodies().body(3) = [] {
    fake_phase<3>();
    fill_network();
  };
  nr::setup_1d_network();
  // No water-level lines, table links, pit search distance or manholes: phases 1, 2 and 6
  // keep their markers without their work; 4, 10, 11, 18 and 22 are left out, and 15
  // without reporting locations. The node pass reads the layers' nodes all the same.
  EXPECT_EQ(markers(), pairs({1, 2, 3, 5, 6, 7, 8, 9, 12, 13, 14, 16, 17, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"pits", "init oc", "oc", "connectors", "manholes", "phase 3", "phase 5",
                                               "phase 7", "phase 8", "phase 9", "iwl 1D Set IWL", "phase 16",
                                               "phase 17", "phase 19", "phase 20", "phase 21", "phase 23", "phase 24",
                                               "phase 25", "phase 26", "phase 27", "phase 28"}));
  nr::Network1d& net = nr::network_1d();
  EXPECT_EQ(nr::network_1d().node(120).id, "N120");
  EXPECT_EQ(nr::network_1d().node(121).id, "ZZ00000001");
  EXPECT_EQ(nr::network_1d().node(123).id, "ZZ00000003");
  // 350.22 x (10 n)^6 in metric units.
  EXPECT_NEAR(nr::network_1d().channel(1).roughness_height, 0.2553, 5e-5);
  EXPECT_NEAR(nr::network_1d().channel(2).roughness_height, 350.22 * std::pow(0.15, 6), 1e-6);
  // The operating control's conditions now name the weir and node N7 by number.
  const nr::OperatingControl& d = nr::operating_controls().at(1);
  EXPECT_EQ(d.live_variables[1].target_index, 2);
  EXPECT_EQ(d.live_variables[2].target_index, 7);
  // Ordered by ID in text order: N1, N10, N100, N101 ...
  EXPECT_EQ(net.channel(1).order, 1);
  EXPECT_EQ(net.node(1).order, 1);    // N1
  EXPECT_EQ(net.node(2).order, 10);   // N10
  EXPECT_EQ(net.node(3).order, 100);  // N100
  const std::string o = out();
  EXPECT_NE(o.find("Stored a total of 4 pit entry and depth discharge curves."), std::string::npos);
  EXPECT_NE(o.find("Found a total of 120 nodes and 2 channels"), std::string::npos);
  EXPECT_NE(o.find("Checking for channels snapped to the same U/S and D/S nodes...\n...Finished."),
            std::string::npos) << o;
}

TEST_F(SetupSequence, EveryPhaseRunsWhenItsSwitchIsOn) {
  nr::OneDSwitches& sw = nr::one_d_switches();
  sw.wll_in_use = sw.pit_search_distance_given = sw.manholes_on = true;
  nr::network_1d().table_link_count = 1;
  nr::one_d_settings().manhole_default_type = 3;
  nr::one_d_settings().manhole_k_maximum_bend_drop = 1.5;
  nr::setup_phase_bodies().body(3) = [] {
    fake_phase<3>();
    fill_network();
  };
  nr::setup_1d_network();
  std::vector<int> all;
  for (int p = 1; p <= 30; ++p)
    if (p != 15) all.push_back(p);
  std::vector<std::string> expected;
  for (int p : all) {
    expected.push_back(nr::phase_marker(p, true));
    expected.push_back(nr::phase_marker(p, false));
  }
  EXPECT_EQ(markers(), expected);
  const nr::ManholeRecord& m = nr::network_1d().node(5).manhole;
  EXPECT_EQ(m.ints, (std::array<std::int32_t, 2>{3, -1}));
  EXPECT_EQ(m.reals, (std::array<double, 8>{0.0, -1.0, 1.5, 0.0, 0.0, 99999.0, 0.0, 0.0}));
}

TEST_F(SetupSequence, WithoutTheLinkageOnlyTheGeneratedNodesAndTheOrder) {
  nr::one_d_switches().full_network_read = false;
  fill_network();
  nr::setup_1d_network();
  EXPECT_EQ(markers(), pairs({29}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(nr::network_1d().node(122).id, "ZZ00000002");
  EXPECT_EQ(nr::network_1d().channel(1).roughness_height, real(nr::kUnset));
}

TEST_F(SetupSequence, AnErrorOfTheChannelPassStopsBeforeTheRestart) {
  nr::one_d_settings().restart_1d_requested = true;
  nr::one_d_settings().restart_1d_file = path("never_read.jrf");
  nr::setup_phase_bodies().body(3) = [] { nr::network_1d().setup_error = true; };
  const std::string o = ends([] { nr::setup_1d_network(); });
  EXPECT_NE(o.find("ERRORS found in 1D input data.\nView _messages layer or search through .klf file."),
            std::string::npos) << o;
  EXPECT_EQ(o.find("Restart"), std::string::npos);
  EXPECT_EQ(markers(), pairs({1, 2, 3}));
}

TEST_F(SetupSequence, APhaseWithoutItsBodyEndsTheSetUp) {
  nr::setup_phase_bodies().body(5) = nullptr;
  nr::setup_phase_bodies().body(3) = [] {
    fake_phase<3>();
    fill_network();
  };
  const std::string o = ends([] { nr::setup_1d_network(); });
  EXPECT_NE(o.find("ERROR 0090 - The 1D channel flag check is not available in this build."), std::string::npos)
      << o;
}

TEST_F(SetupSequence, FoundCountsMustBeThoseOfStageOne) {
  nr::setup_phase_bodies().body(3) = [] {
    fill_network();
    nr::network_1d().found_nodes = 119;
    nr::network_1d().found_channels = 2;
  };
  const std::string o = ends([] { nr::setup_1d_network(); });
  EXPECT_NE(o.find("Found a total of 119 nodes and 2 channels"), std::string::npos);
  EXPECT_NE(o.find("ERROR 1255 - Number of found and requested nodes and/or channels different."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
