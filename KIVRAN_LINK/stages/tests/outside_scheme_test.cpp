// A host's outside 1D scheme through set-up stage 3's checks and links: the model's X1D
// nodes read from their layer are matched to the host's node list (given in another order),
// put into the host's order with the host's values, indexed for the 1D/2D exchange, and
// linked to the 1D nodes under them by their Conn codes; an X1D node the host does not know
// is reported.

#include <gtest/gtest.h>

#include <cstring>

#include "../../network_reader/tests/small_network.h"
#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "gis/gis_exits.h"
#include "network_reader/wll_layer.h"
#include "network_setup/connectors_1d.h"
#include "network_setup/link_index.h"
#include "network_outputs/x1d_links.h"
#include "stages/setup_s3_links.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

class OutsideScheme : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    network_setup::x1d_scheme().reset();
    network_setup::link_index().reset();
    commands::control_settings().domains.linkage_1d2d = true;
    // The check layers of the X1D nodes go to the scratch folder, as a run's go to its check folder.
    control_passes::first_pass_settings().check_file_prefix = (dir_ / "chk").string();
    stages::outside_link_services().reset();
    install_run_services_on_console();
    // ND1 under EXT_A asks for the external level, ND2 under EXT_B for its flow.
    nr::Network1d& net = small_network({"ND1", "ND2", "ND3"}, {});
    net.node(1).connection_code = "X1DH";
    net.node(2).connection_code = "X1DQ";
    write(dir_ / "x1d_nodes.mif",
          "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(20)\nData\n\n"
          "Point 10 5\nPoint 20 5\n");
    write(dir_ / "x1d_nodes.mid", "\"EXT_A\"\n\"EXT_B\"\n");
    network_setup::X1dScheme& s = network_setup::x1d_scheme();
    bool error = false;
    const std::string layer = (dir_ / "x1d_nodes.mif").string();
    network_setup::read_x1d_nodes(0, layer, s.nodes, 0, s.nodes_counted, true, error);
    std::int32_t unused = 0;
    network_setup::read_x1d_nodes(0, layer, s.nodes, s.nodes_counted, unused, false, error);
    ASSERT_FALSE(error);
    ASSERT_EQ(s.nodes.count, 2);
  }
  void TearDown() override {
    network_setup::x1d_scheme().reset();
    network_setup::link_index().reset();
    stages::outside_link_services().reset();
    commands::control_settings().domains.linkage_1d2d = false;
    NetworkReaderTest::TearDown();
  }
  // The host's node IDs, 12 characters each.
  static std::string ids(std::initializer_list<const char*> list) {
    std::string t;
    for (const char* id : list) t += std::string(id) + std::string(12 - std::strlen(id), ' ');
    return t;
  }
};

TEST_F(OutsideScheme, XNodesMatchedInTheHostsOrderAndLinkedToTheNetwork) {
  const std::string node_ids = ids({"EXT_B", "EXT_A"});
  double bed[2] = {2.5, 1.5}, spill[2] = {3.5, 4.5}, value[2] = {0, 0};
  std::int32_t links[2] = {7, 7}, units[2] = {0, 0};
  stages::OutsideScheme x;
  x.node_ids = node_ids.c_str();
  x.nodes_a = bed, x.nodes_b = spill, x.node_links = links, x.node_ints = units, x.node_values = value;
  x.node_count = 2;
  std::vector<std::int32_t> kinds;
  bool errors = false, wll_errors = false;
  stages::outside_scheme_checks(x, kinds, {}, true, errors, wll_errors);
  EXPECT_FALSE(errors);
  const network_setup::X1dItems& p = network_setup::x1d_scheme().checked_nodes;
  EXPECT_EQ(p.id, (std::vector<std::string>{"EXT_B", "EXT_A"}));
  EXPECT_EQ(p.x, (std::vector<double>{20, 10}));
  EXPECT_EQ(p.external, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(p.bed_level, (std::vector<double>{2.5, 1.5}));
  EXPECT_EQ(network_setup::link_index().x1d_link_node, (std::vector<std::int32_t>{1, 2}));
  // Host node 1 (EXT_B) gives its flow to ND2; host node 2 (EXT_A) its level to ND1.
  EXPECT_EQ(links[0], -2);
  EXPECT_EQ(links[1], 1);
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{4, 3}));
  EXPECT_TRUE(network_outputs::x1d_link_state().links_present);
  EXPECT_TRUE(fs::exists(dir_ / "chk_x1d_nodes_check.mif"));
  for (const char* line : {"Read     2 External 1D nodes.",
                           "CHECK 1393 - Node ND2 linked to external 1D scheme Node EXT_B using a X1DQ link.",
                           "CHECK 1393 - Node ND1 linked to external 1D scheme Node EXT_A using a X1DH link.",
                           "...found 1 X1DQ external 1D scheme links to 1D network."})
    EXPECT_NE(out().find(line), std::string::npos) << line << "\n" << out();
}

TEST_F(OutsideScheme, AnXNodeTheHostDoesNotKnowIsReported) {
  const std::string node_ids = ids({"EXT_A"});
  std::int32_t links[1] = {0};
  stages::OutsideScheme x;
  x.node_ids = node_ids.c_str();
  x.node_links = links;
  x.node_count = 1;
  std::vector<std::int32_t> kinds;
  bool errors = false, wll_errors = false;
  commands::control_settings().domains.linkage_1d2d = false;  // no 1D domain: the check alone
  stages::outside_scheme_checks(x, kinds, {}, true, errors, wll_errors);
  EXPECT_TRUE(errors);
  EXPECT_NE(out().find("ERROR 2132 - Node is duplicated or does not exist in external 1D domain."), std::string::npos)
      << out();
  EXPECT_NE(out().find("External Node ID = EXT_B"), std::string::npos) << out();
}

// A model that draws water level lines on the external network: their elevations would come
// from the external channels' cross-sections, which the host's arrays do not give in a known
// layout, so the check refuses them with its reason and the stage stops on its flag.
TEST_F(OutsideScheme, ExternalWaterLevelLinesAreRefusedWithTheirReason) {
  gis_objects::WllSet& w = nr::x1d_wll_tables().lines;
  w.n_wll = 1;
  w.n_points = {5};
  w.us_node = {1};
  w.ds_node = {2};
  stages::OutsideScheme x;
  std::vector<std::int32_t> kinds;
  bool errors = false, wll_errors = false;
  stages::outside_scheme_checks(x, kinds, {}, false, errors, wll_errors);
  EXPECT_TRUE(wll_errors);
  EXPECT_NE(out().find("ERROR 2200 - Water level lines of the external 1D scheme need its cross-sections"),
            std::string::npos)
      << out();
  EXPECT_NE(out().find("Number of external WLL points = 5"), std::string::npos) << out();
  nr::x1d_wll_tables() = {};
}

}  // namespace
}  // namespace kivran::testing
