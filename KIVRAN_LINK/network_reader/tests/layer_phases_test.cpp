// The layer passes of the 1D set-up over a control file, with stand-in readers that record
// what each call was handed: the files and switches in effect at each layer, layer kinds and
// counts, pit search distances, node and manhole flags, WLL and table-link layers, initial
// water levels, pit curves; inactive blocks are not read.

#include <vector>

#include "core/paths.h"
#include "network_reader/jolda_options.h"
#include "network_reader/layer_phases.h"
#include "network_reader/phase_services.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

// Runs the set-up passes over a small control file and compares the reader calls they make, in
// order, with an expected list. SetUp puts the fakes into nr::phase_services(), the passes call
// them from there, and most fakes append one text record here. The network, options and records
// are global, so records of successive passes add up until a test clears them. A test calls jcf()
// before a pass, which writes and opens the control file that the pass walks.
std::vector<std::string> g_calls;

std::string stem(const std::string& f) { return core::file_stem(f); }

// The record is built from the global network at the moment of the call, so it shows what the pass
// had set by then: "pits1 k2 n2 xs=xs_a trim" is layer kind 2, second layer, database xs_a,
// trimming on. The search distance is added on the second reading only, cut to a whole number.
void fake_element(int, const std::string& file, bool second, bool&) {
  const nr::Network1d& net = nr::network_1d();
  g_calls.push_back(stem(file) + " k" + std::to_string(net.nwk_layer_kind) + " n" +
                    std::to_string(net.nwk_layer_count) + " xs=" + stem(net.xs_database_file) +
                    (net.trim_xz_profile ? " trim" : "") + (second ? " d=" + std::to_string(static_cast<int>(
                                                                             nr::jolda_options().pit_search_distance))
                                                                   : ""));
}
void fake_nodes(int, const std::string& file, bool manhole, bool node, bool&) {
  g_calls.push_back(stem(file) + " n" + std::to_string(nr::network_1d().nwk_layer_count) + (manhole ? " M" : "") +
                    (node ? " N" : ""));
}
void fake_connectors(int, const std::string& file, bool&) { g_calls.push_back("c " + stem(file)); }
void fake_wll(int, const std::string& file, bool, bool&) { g_calls.push_back("wll " + stem(file)); }
void fake_links(int, const std::string& file, int, bool&) {
  g_calls.push_back("ta " + stem(file) + " " + std::to_string(nr::network_1d().table_link_layer_count));
}
// Leaves 7.0 at one node so that the test can tell whether a later Set IWL line overwrites what a
// layer set.
void fake_iwl(int, const std::string& file, bool&) {
  g_calls.push_back("iwl " + stem(file));
  nr::network_1d().node(1).head = 7.0;
}
// Adds to curves instead of assigning, so the total over several databases depends on the pass
// carrying one counter through its calls.
void fake_pits(int, const std::string& file, int&, int& curves) { curves += stem(file) == "three" ? 3 : 5; }

class LayerPhases : public NetworkReaderTest {
 protected:
  // The services are reset before the fakes go in, as a later reset would drop them again.
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::phase_services().reset();
    g_calls.clear();
    nr::PhaseServices& s = nr::phase_services();
    s.read_element_data = &fake_element;
    s.read_nodes = &fake_nodes;
    s.read_connectors = &fake_connectors;
    s.read_wll_layer = &fake_wll;
    s.read_table_links = &fake_links;
    s.read_iwl_points = &fake_iwl;
    s.read_pit_inlet_tables = &fake_pits;
    nr::network_1d().allocate(3, 2, 2);
  }
  // Opened as a 1D-only model, so the lines need no 1D domain block around them. Each call
  // overwrites the same file, which lets one test run several control files in turn.
  void jcf(const std::string& text) {
    write(dir_ / "model.jcf", text);
    open_main(dir_ / "model.jcf", true);
  }
};

// With scenario DEV selected the EXG block is passed over, so never.mif must not show up in either
// reading.
TEST_F(LayerPhases, ChannelReadingsTakeWhatStandsBeforeEachLayer) {
  select_scenario(1, "DEV");
  jcf("XS Database == xs_a.txt\n"
      "Read GIS Network == net1.mif\n"
      "Trim XZ Profile == On\n"
      "Pit Search Distance == 5\n"
      "Read GIS Pit == pits1.mif\n"
      "If Scenario == EXG\n  Read GIS Network == never.mif\nEnd If\n"
      "XS DATABASE == xs_b.txt\n"
      "Trim XZ Profile == Off\n"
      "Pit Search Distance == 10\n"
      "Read MI Pits == pits2.mif\n"
      "Read GIS Network == net2.mif\n");
  nr::channel_phase();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"net1 k1 n1 xs=xs_a", "pits1 k2 n2 xs=xs_a trim",
                                               "pits2 k2 n3 xs=xs_b", "net2 k1 n4 xs=xs_b"}));
  g_calls.clear();
  nr::jolda_options().pit_search_distance = 5;  // stage 1 took the first value
  // net1 stands before any Pit Search Distance line and so shows the 5 set just above, while net2
  // shows 10 because a distance holds until another line changes it. No record says trim, since
  // Off was the last value.
  nr::second_channel_pass();
  // The second reading sees the last database named, each pit layer its own distance.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"net1 k1 n1 xs=xs_b d=5", "pits1 k2 n2 xs=xs_b d=5",
                                               "pits2 k2 n3 xs=xs_b d=10", "net2 k1 n4 xs=xs_b d=10"}));
  EXPECT_NE(out().find("Setting Pit Search Distance to 10.m or ft."), std::string::npos) << out();

  jcf("Pit Search Distance == far\n");
  const std::string o = ends([] { nr::second_channel_pass(); });
  EXPECT_NE(o.find("ERROR 1267 - Reading following line:"), std::string::npos) << o;
  EXPECT_NE(o.find("Pit Search Distance == far"), std::string::npos) << o;
}

TEST_F(LayerPhases, NodeConnectorWllAndTableLinkLayers) {
  jcf("Read GIS Network == n1.shp\n"
      "Read GIS Network == n2.shp\n"
      "Read GIS Manhole == mh.shp\n"
      "Read GIS Node == nodes.shp\n"
      "Read GIS WLL == w1.shp\n"
      "read gis wll points == wp.shp\n"
      "Read GIS Table Links == t1.shp\n"
      "Read GIS Table Links == t2.shp\n");
  // The four passes run without clearing g_calls, so the expected list is their records end to
  // end. The node pass counts the network layers too, which makes the manhole layer n3 and the
  // node layer n4, whereas table links count from 1. The WLL points line must not reach the WLL
  // layer reader.
  nr::connector_pass();
  nr::node_manhole_pass();
  nr::wll_phase();
  nr::tabular_phase();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c n1", "c n2", "n1 n1", "n2 n2", "mh n3 M", "nodes n4 N", "wll w1",
                                               "ta t1 1", "ta t2 2"}));
}

// The table links' check layer is written only with cross-section interpolation on.
TEST_F(LayerPhases, XslCheckLayerWithInterpolationOnly) {
  nr::jolda_options().check_prefix = path("check/model");
  fs::create_directories(dir_ / "check");
  jcf("Read GIS Table Links == t1.shp\n");
  // False has to come first: the file written with interpolation on would still be there and fail
  // the check for off.
  for (bool on : {false, true}) {
    nr::one_d_switches().interpolate_cross_sections = on;
    nr::tabular_phase();
    EXPECT_EQ(fs::exists(dir_ / "check" / "model_xsl_check.mif"), on);
  }
}

TEST_F(LayerPhases, InitialWaterLevels) {
  nr::Network1d& net = nr::network_1d();
  jcf("Read GIS IWL == iwl.shp\n"
      "set iwl == 12.5\n"
      "Set IWL == 3 m\n"
      "Set IWL == 20000\n"
      "Set IWL == Auto\n");
  nr::JcfPassHandler h;
  h.command = &nr::iwl_command;
  nr::run_rewound_jcf_pass(h);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"iwl iwl"}));
  // Lines apply in file order, so node 1 goes from 7 to 12.5, 3 and then 20000. Auto sets its
  // switch and leaves the heads alone.
  for (const nr::Node1d& n : net.nodes) EXPECT_EQ(n.head, 20000.0);
  EXPECT_TRUE(nr::one_d_switches().auto_iwl);
  const std::string o = out();
  EXPECT_NE(o.find("...Set IWL to  12.500 at all nodes"), std::string::npos) << o;
  EXPECT_NE(o.find("...Set IWL to   3.000 at all nodes"), std::string::npos) << o;
  // The number is printed in eight characters with three decimals; 20000.000 needs nine, so
  // asterisks fill the field.
  EXPECT_NE(o.find("...Set IWL to******** at all nodes"), std::string::npos) << o;

  jcf("Set IWL == high\n");
  const std::string e = ends([&] { nr::run_rewound_jcf_pass(h); });
  EXPECT_NE(e.find("ERROR 1267 - Reading following line:"), std::string::npos) << e;
}

TEST_F(LayerPhases, PitCurvesOverDatabases) {
  jcf("Pit Inlet Database == three.csv\nDepth Discharge Database == five.csv\n");
  // 3 curves from three.csv and 5 from five.csv; the second control file names no database and
  // must give 0, not the earlier 8.
  EXPECT_EQ(nr::pit_database_pass(), 8);
  jcf("! nothing\n");
  EXPECT_EQ(nr::pit_database_pass(), 0);
}

TEST_F(LayerPhases, MissingReaderEndsTheSetUp) {
  // An empty reader slot has to end the run with a numbered message once a layer needs it.
  nr::phase_services().read_element_data = nullptr;
  jcf("Read GIS Network == n1.shp\n");
  const std::string o = ends([] { nr::channel_phase(); });
  EXPECT_NE(o.find("ERROR 0090 - The 1D network layer reader is not available in this build."), std::string::npos)
      << o;
}

}  // namespace
}  // namespace kivran::testing
