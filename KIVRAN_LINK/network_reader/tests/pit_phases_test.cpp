// Pits on a small pipe network: unconnected pits made virtual pipes or refused, blank pit
// IDs named from their outlets, SX widths from the channels' widths, pit losses spread onto
// outlet culverts, VPO connections, and nodal-area points read as their nodes' tables. The
// located messages are read back from the run's messages layer with ogrinfo.

#include <cmath>
#include <vector>

#include "network_reader/jolda_options.h"
#include "network_reader/pit_phases.h"
#include "network_reader/table_links.h"
#include "network_reader_test.h"
#include "small_network.h"

namespace kivran::testing {
namespace {

class PitPhases : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    nr::jolda_options().reset();
  }
  // Nodes at (10 n, 5); channels by their ends, each at (100 c, 50); node lists filled.
  nr::Network1d& network(const std::vector<std::string>& nodes, const std::vector<std::string>& channels,
                         const std::vector<std::pair<int, int>>& ends) {
    std::vector<ChannelSpec> specs;
    for (std::size_t c = 0; c < channels.size(); ++c) specs.push_back({channels[c], ends[c].first, ends[c].second, 0});
    return small_network(nodes, specs, 4);
  }
};

// Pit P1 drains into N2, which only it uses; pit $$PIT$$ drains into MH12.1 and another into
// MH12, both joined by a pipe; a third pit drains into a manhole that two pipes use.
TEST_F(PitPhases, UnconnectedPitsAndBlankIds) {
  nr::Network1d& net = network({"P1N", "N2", "PA", "MH12.1", "PB", "MH12", "PC", "MH3", "X", "Y"},
                               {"P1", "$$PIT$$_1", "$$pit$$_2", "Pipe", "PC", "A", "B"},
                               {{1, 2}, {3, 4}, {5, 6}, {4, 6}, {7, 8}, {8, 9}, {10, 8}});
  for (int c : {1, 2, 3, 5}) net.channel(c).pit_channel = true;
  net.node(1).ana = 2.5;
  nr::set_unconnected_pits();
  EXPECT_EQ(net.node(1).pit_type, 11);
  EXPECT_EQ(net.node(2).pit_type, 12);
  EXPECT_EQ(net.node(2).ana, real(2.5));
  EXPECT_EQ(net.channel(1).pit_record, -99999);
  EXPECT_EQ(net.node(8).pit_type, 0);  // a manhole other pipes use
  EXPECT_FALSE(net.setup_error);
  nr::assign_pit_ids();
  EXPECT_EQ(net.node(2).id, "N2.2");
  EXPECT_EQ(net.channel(2).id, "MH12.P");
  EXPECT_EQ(net.node(3).id, "MH12.0");
  EXPECT_EQ(net.channel(3).id, "MH12:P");
  EXPECT_EQ(net.node(5).id, "MH12:0");
  EXPECT_EQ(net.channel(5).id, "PC");
  // A second pass leaves an outlet that already ends in .2 as it is.
  nr::assign_pit_ids();
  EXPECT_EQ(net.node(2).id, "N2.2");
  const std::string msg = "CHECK 1625 - Could not find any channel ends for Pit P1. 1D virtual pipe connection assumed.";
  EXPECT_NE(out().find(msg), std::string::npos);
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_NE(layer.find(msg), std::string::npos) << layer;
    EXPECT_NE(layer.find("POINT (110 40)"), std::string::npos) << layer;  // the label beside the pit
  }
}

TEST_F(PitPhases, PitNoConnectionErrorByDefaultsLevel) {
  struct Case {
    std::int32_t level;
    const char* word;
    bool error;
  } cases[] = {{2017, "ERROR", true}, {2016, "WARNING", false}};
  for (const Case& c : cases) {
    nr::Network1d& net = network({"P", "N"}, {"Pit"}, {{1, 2}});
    net.setup_error = false;
    net.channel(1).pit_channel = true;
    nr::jolda_options().pit_virtual_pipe = false;
    nr::one_d_switches().defaults_level = c.level;
    nr::set_unconnected_pits();
    EXPECT_EQ(net.setup_error, c.error);
    EXPECT_EQ(net.node(2).pit_type, 0);
    EXPECT_NE(out().find(std::string(c.word) + " 1626 - Pit Pit not connected to a 1D network."), std::string::npos);
  }
  // A blank-ID pit with a record of its own.
  nr::Network1d& net = network({"P", "N"}, {"$$PIT$$"}, {{1, 2}});
  net.channel(1).pit_record = 3;
  nr::assign_pit_ids();
  EXPECT_TRUE(net.setup_error);
  EXPECT_EQ(net.channel(1).id, "$$PIT$$");
  EXPECT_NE(out().find("ERROR 1627 - Unconnected Pit has a blank ID."), std::string::npos);
}

TEST_F(PitPhases, SxWidthsAndPitLosses) {
  // Node 1 joins channels of widths up to 3.0 (factor 2) and 2.0 (factor 0); node 2 has
  // K = 0.5 and two R outlets; node 4 has K = 0.5 and only an S channel downstream.
  nr::Network1d& net = network({"J", "K2", "D", "K4", "E", "F"}, {"A", "B", "R1", "R2", "S1"},
                               {{1, 2}, {1, 3}, {2, 3}, {2, 5}, {4, 6}});
  net.channel(1).widths = {1, 3, 2};
  net.channel(1).count_factor = 2;
  net.channel(2).widths = {2};
  net.channel(2).count_factor = 0;
  net.node(1).sx[0] = 0;
  net.node(3).sx[0] = -5;       // |-5| wins over 2
  net.node(5).sx[0] = 2.5;      // given: left alone
  for (int n : {1, 2, 3, 4, 5}) net.node(n).connection_code = "SX";  // each asks for a 2D link
  net.node(6).connection_code = "X1DH";
  for (int c : {3, 4}) net.channel(c).kind = 7;
  net.channel(5).kind = -2;
  net.node(2).pit_loss_coefficient = 0.5;
  net.node(4).pit_loss_coefficient = 0.5;
  nr::assign_pit_data();
  EXPECT_NEAR(net.node(1).sx[0], 8.0, 1e-6);
  EXPECT_NEAR(net.node(3).sx[0], 5.0, 1e-6);
  EXPECT_NEAR(net.node(5).sx[0], 2.5, 1e-6);
  EXPECT_NEAR(net.node(6).sx[0], -0.001, 1e-6);
  EXPECT_NEAR(net.node(4).sx[0], 0.001, 1e-6);  // never given, widths empty
  EXPECT_NEAR(net.channel(3).outlet_loss, 0.02548, 5e-6);
  EXPECT_NEAR(net.channel(4).outlet_loss, 0.02548, 5e-6);
  EXPECT_TRUE(net.setup_error);
  const std::string o = out();
  EXPECT_NE(o.find("Assigned 4 2D SX connection widths."), std::string::npos) << o;
  EXPECT_NE(o.find("Assigned 1 pit loss coefficients to 2 outlet pipes."), std::string::npos) << o;
  const std::string w = "WARNING 1271 - More than one outlet culvert assigned the pit loss coefficient.";
  const std::string e = "ERROR 1272 - No outlet culvert to assign pit loss coefficient.";
  EXPECT_NE(o.find("Number Outlet Culverts = 2"), std::string::npos) << o;
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_NE(layer.find(w), std::string::npos) << layer;
    EXPECT_NE(layer.find("POINT (30 -5)"), std::string::npos) << layer;  // beside node K2
    EXPECT_NE(layer.find(e), std::string::npos) << layer;
    EXPECT_NE(layer.find("POINT (50 0)"), std::string::npos) << layer;  // beside node K4
  }
  // Widths as the readers leave them: a finished section's flow widths, a culvert's own
  // section, each times its barrels; a pit loss of 1e-7 is none.
  nr::Network1d& read = network({"J", "D", "E"}, {"Open", "Box"}, {{1, 2}, {1, 3}});
  read.channel(1).section.columns = {{1, 4, 3}};
  read.channel(2).hw_flow_width = {real(1.5), real(1.5)};
  read.channel(2).barrels = 3;
  read.channel(2).kind = 7;
  read.node(1).sx[0] = 0;
  read.node(1).connection_code = "SX";
  read.node(1).pit_loss_coefficient = real(1e-7);
  read.setup_error = false;
  nr::assign_pit_data();
  EXPECT_NEAR(read.node(1).sx[0], 4 + 3 * 1.5, 1e-5);
  EXPECT_FALSE(read.setup_error);
  EXPECT_LT(read.channel(2).outlet_loss, real(-99998));
}

TEST_F(PitPhases, VpoConnections) {
  // Q(VPO) pits into node 2 (joined by a pipe) and into node 4 (only pits there).
  nr::Network1d& net = network({"V1", "N", "V2", "M", "V3", "O"}, {"Q1", "Pipe", "Q2", "Q3"},
                               {{1, 2}, {2, 6}, {3, 4}, {5, 4}});
  for (int c : {1, 3, 4}) {
    net.channel(c).kind = 26;
    net.channel(c).pit_channel = true;
    net.channel(c).pit_record = c == 1 ? 1 : 2;
  }
  net.pit_connections.assign(2, {0, 2, 0, 0, 0, 0, 0, 0});
  nr::connect_vpos();
  EXPECT_EQ(net.vpo_count, 1);
  EXPECT_EQ(net.node(2).vpo_number, 1);
  EXPECT_EQ(net.node(4).vpo_number, 0);
  EXPECT_EQ(net.pit_connections[0][1], 3);
  EXPECT_EQ(net.pit_connections[1][1], 2);
  EXPECT_NE(out().find("Found 1 VPOs connected to 1D network."), std::string::npos);
  // Counts that disagree are an internal stop.
  net.virtual_pipe_count_read = 2;
  const std::string o = ends([] { nr::check_virtual_pipe_count(); });
  EXPECT_NE(o.find("Should not be here [vp_n<>vp_m] - please contact "), std::string::npos) << o;
}

TEST_F(PitPhases, NodalAreaPoints) {
  nr::Network1d& net = network({"A", "B"}, {"C"}, {{1, 2}});
  write(dir_ / "na.csv", "Level,Area\nm,m2\n1,10\n2,30\n");
  write(dir_ / "na2.csv", "Level,Area\n1,50\n3,60\n");
  // Two points on node A, then a line that no channel took.
  auto link = [](double x, double y, std::int32_t vertices, std::string source) {
    nr::TableLink e;
    e.x = {x};
    e.y = {y};
    e.vertex_count = vertices;
    e.link = vertices > 0 ? nr::kCrossSectionLine : 0;
    e.source = std::move(source);
    e.attributes = "NA,,,,,,,,0,0";
    return e;
  };
  nr::table_links().entries = {link(10, 5, 0, path("na.csv")), link(10, 5, 0, path("na2.csv")),
                               link(77, 77, 2, path("na.csv")), link(77, 77, 0, path("na.csv"))};
  nr::check_na_tables();
  EXPECT_EQ(net.node(1).na_level, (std::vector<real>{1, 3}));  // the later table wins
  EXPECT_EQ(net.node(1).na_area, (std::vector<real>{50, 60}));
  EXPECT_EQ(nr::table_links().entry(3).link, nr::kCrossSectionLine);
  EXPECT_EQ(nr::table_links().entry(4).link, -1);
  EXPECT_TRUE(net.setup_error);
  const std::string o = out();
  EXPECT_NE(o.find("CHECK 1252 - Superseded NA table with 1d_tab NA point."), std::string::npos);
  EXPECT_NE(o.find("ERROR 1251 - Could not find a node snapped to 1d_ta NA point"), std::string::npos);
  EXPECT_NE(o.find("WARNING 1253 - Unused 1d_ta line with attributes: " + path("na.csv") + ",NA,,,,,,,,0,0"),
            std::string::npos)
      << o;
}

}  // namespace
}  // namespace kivran::testing
