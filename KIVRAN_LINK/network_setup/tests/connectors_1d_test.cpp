// The connector reader on small network layers: connectors by the X in their type, ignored
// and point objects passed over, the channel ends kept only with the pit search, numbering
// behind the connectors of earlier layers, the capacity and unreadable records. The external
// 1D node reader on a layer of points and a line: counted, then stored behind earlier nodes
// within the count.

#include "network_setup/connectors_1d.h"

#include <gtest/gtest.h>

#include "../../network_reader/tests/nwk_layers.h"
#include "commands/control_settings.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

// One set of lists serves every read within a test, so a second read adds to what the first left
// unless the test replaces lists_.
class ConnectorReader : public NetworkReaderTest {
 protected:
  // The control settings live outside the fixture, and the first test turns verbose_not_low on
  // there; without the reset that would carry over into whichever test runs next.
  void TearDown() override {
    commands::reset_control_settings();
    NetworkReaderTest::TearDown();
  }
  // The return value is just the error flag. Counts, stored connectors and the northing range come
  // back through the members, and a full table ends the run instead of returning.
  bool read(const std::string& file, bool counting, bool pit_search) {
    bool error = false;
    ns::read_1d_connectors(0, path(file), lists_, pit_search, low_, high_, counting, error);
    return error;
  }
  void layer(const std::string& file, const std::vector<NwkFeature>& f) {
    write_gis_layer(path(file), nwk_columns(20), f);
  }
  nr::Network1d lists_;
  // The range starts inside out, low above high, so that the first northing read replaces both
  // ends.
  double low_ = 9e29, high_ = -9e29;
};

TEST_F(ConnectorReader, ConnectorsAreTheLinesWithAnXAndGoBehindThoseReadBefore) {
  // Of the five objects two are connectors. K1 shows that a lower-case x counts and K3 that the X
  // may stand behind another letter; K2 is ignored through its column 3, P is a point, and C1 has
  // no X.
  layer("nwk.mif", {nwk_line("K1", "xc", {{0, 0}, {5, 0}}), nwk_line("K2", "X", {{0, 10}, {5, 10}}, {{3, "Y"}}),
                    nwk_point("P", "X", 3, 3), nwk_line("C1", "", {{5, 0}, {50, 0}}),
                    nwk_line("K3", "RX", {{50, 0}, {50, 20}, {60, 20}})});
  commands::control_settings().files.verbose_not_low = true;
  // Three connectors stand in for earlier layers. The vector's size and the count must agree,
  // because the new ones are expected at indices 3 and 4, giving 3 + 2 = 5.
  lists_.connectors.resize(3);
  lists_.connector_count = 3;
  lists_.connector_capacity = 10;
  lists_.channel_end_capacity = 10;
  EXPECT_FALSE(read("nwk.mif", false, false));
  EXPECT_EQ(lists_.connector_count, 5);
  EXPECT_EQ(lists_.connectors[3].x, (std::array<double, 2>{0, 5}));
  EXPECT_EQ(lists_.connectors[4].y, (std::array<double, 2>{0, 20}));  // first and last vertex
  EXPECT_EQ(lists_.channel_end_count, 0);                              // no pit search
  EXPECT_NE(out().find("...Read Connection: (No     5 of    10)  "), std::string::npos) << out();
  EXPECT_NE(out().find(" Read 2 1D connectors."), std::string::npos);

  // Only the lists start afresh; low_ and high_ keep the range of the first read, which came from
  // the same layer.
  lists_ = nr::Network1d{};
  lists_.connector_capacity = lists_.channel_end_capacity = 10;
  // Counting changes the message from Read to Found, but the connector count still rises by two.
  EXPECT_FALSE(read("nwk.mif", true, true));
  EXPECT_EQ(lists_.connector_count, 2);
  ASSERT_EQ(lists_.channel_end_count, 1);
  // C1 is the one line kept as a channel, running from x = 5 to x = 50. Connectors and the ignored
  // K2 leave no channel ends.
  EXPECT_EQ(lists_.channel_ends[0].x, (std::array<double, 2>{5, 50}));
  EXPECT_NE(out().find(" Found 2 new 1D connectors."), std::string::npos);
  // The northing of every line's reference point, the ignored one too: K3's is half way along.
  EXPECT_DOUBLE_EQ(low_, 0.0);
  // K3 is 20 + 10 = 30 long, so half way is 15 along its first leg, at (50, 15). K2's 10 lies
  // inside the range and moves neither end.
  EXPECT_DOUBLE_EQ(high_, 15.0);
}

TEST_F(ConnectorReader, AFullTableStopsTheRunAndAnUnreadableRecordLeavesTheCounts) {
  layer("nwk.mif", {nwk_line("K1", "X", {{0, 0}, {5, 0}}), nwk_line("K2", "X", {{0, 10}, {5, 10}})});
  // Room for one connector and two in the layer: K2 is the one too many. The limit holds in the
  // counting pass as well.
  lists_.connector_capacity = 1;
  EXPECT_NE(ends([&] { read("nwk.mif", true, false); }).find("ERROR 1183 - Exceeded number of allowable connections"),
            std::string::npos);
  layer("short.mif", {nwk_line("K1", "X", {{0, 0}, {5, 0}})});
  // Replaces the attribute record, written with 20 columns, by one of two values, so the reader
  // runs out of data inside K1's record. That sets the error flag and does not end the run.
  std::ofstream(path("short.mid"), std::ios::binary) << "\"K1\",\"X\"\n";
  lists_ = nr::Network1d{};
  lists_.connector_capacity = 5;
  EXPECT_TRUE(read("short.mif", true, false));
  EXPECT_NE(out().find("ERROR 1189 - End of File encountered reading node network data"), std::string::npos);
  EXPECT_EQ(lists_.connector_count, 0);
  // A layer without objects is no error; it reports zero connectors.
  layer("empty.mif", {});
  EXPECT_FALSE(read("empty.mif", true, false));
  EXPECT_NE(out().find(" Found 0 new 1D connectors."), std::string::npos);
}

// Both passes share the table and the count: the counting pass raises counted_, the storing pass
// fills table_ up to the limit it is given.
class X1dNodeReader : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    // The first name has 15 characters, to show the cut to 12, and the line between the two points
    // must not be taken for a node.
    write_gis_layer(path("x1d.mif"), {{"Name", 't'}, {"Bed", 'r'}},
                    {nwk_point("RIVER_NODE_0001", "", 10, 20), nwk_line("CH", "", {{10, 20}, {30, 20}}),
                     nwk_point("N2", "", 30, 20.5)});
  }
  bool read(bool counting, std::int32_t limit) {
    bool error = false;
    ns::read_x1d_nodes(0, path("x1d.mif"), table_, limit, counted_, counting, error);
    return error;
  }
  ns::X1dNodeTable table_;
  std::int32_t counted_ = 0;
};

TEST_F(X1dNodeReader, PointsAreCountedThenStoredBehindEarlierNodesWithinTheCount) {
  // One node is taken as counted from an earlier layer, so the two points bring the total to 3 and
  // N2 is reported as number 3.
  counted_ = 1;
  EXPECT_FALSE(read(true, 0));
  EXPECT_EQ(counted_, 3);  // the line is passed over
  EXPECT_EQ(table_.count, 0);
  EXPECT_NE(out().find("...Found External 1D Node: (No     3)  N2"), std::string::npos) << out();
  EXPECT_NE(out().find("Found     2 new External 1D nodes."), std::string::npos);

  // The earlier node must be present in the name, x and y lists alike, since new nodes go behind
  // it in all three.
  table_.count = 1;
  table_.name = {"EARLIER"};
  table_.x = table_.y = {0.0};
  // The limit equals 1 + 2, so the table fills exactly and no error is raised.
  EXPECT_FALSE(read(false, 3));
  ASSERT_EQ(table_.count, 3);
  EXPECT_EQ(table_.name, (std::vector<std::string>{"EARLIER", "RIVER_NODE_0", "N2"}));  // 12 characters kept
  EXPECT_EQ(table_.x, (std::vector<double>{0, 10, 30}));
  EXPECT_EQ(table_.y, (std::vector<double>{0, 20, 20.5}));
  EXPECT_NE(out().find("...Read External 1D Node: (No     2 of     3)  RIVER_NODE_0"), std::string::npos);
  EXPECT_NE(out().find("Read     2 External 1D nodes."), std::string::npos);

  table_ = {};
  // With an empty table and a limit of 1 the first point fits and N2 goes over, which ends the
  // run.
  EXPECT_NE(ends([&] { read(false, 1); }).find("ERROR 2162 - Exceeded limit of external 1D nodes."),
            std::string::npos);
  EXPECT_NE(out().find("Limit = 1"), std::string::npos);
}

TEST_F(X1dNodeReader, AnUnreadableRecordLeavesTheCount) {
  // Only the attribute file is overwritten; the geometry from SetUp still announces objects, so
  // the first record cannot be read.
  std::ofstream(path("x1d.mid"), std::ios::binary) << "\n";
  EXPECT_TRUE(read(true, 0));
  EXPECT_EQ(counted_, 0);
  EXPECT_NE(out().find("ERROR 2165 - End of File encountered reading external 1D node data."), std::string::npos)
      << out();
}

}  // namespace
}  // namespace kivran::testing
