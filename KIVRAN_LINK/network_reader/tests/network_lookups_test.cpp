// Node and point lookups on a few points around the snap tolerance, and the consistency
// check of fixed-field networks.

#include "network_reader/network_lookups.h"

#include <vector>

#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class NetworkLookups : public NetworkReaderTest {};

TEST_F(NetworkLookups, NearestChannelEnd) {
  // Channel 1 from (0,0) to (10,0), channel 2 from (20,0) to (30,0); node numbers 11..14.
  const std::vector<double> ex{0, 10, 20, 30}, ey{0, 0, 0, 0};
  const std::vector<std::int32_t> nodes{11, 12, 13, 14};
  auto find = [&](double px, double py, bool search, double distance, bool node_result) {
    return nr::nearest_point_index(px, py, ex, ey, nodes, 2, search, distance, node_result, 0.001);
  };
  EXPECT_EQ(find(12, 0, true, 5, true).result, 12);   // end 2 of channel 1 is nearest
  EXPECT_EQ(find(12, 0, true, 5, true).end, 2);
  EXPECT_EQ(find(12, 0, true, 2, true).result, -1);   // at exactly the search distance
  EXPECT_EQ(find(12, 0, false, 5, true).channel, -1);  // without the search only a snap
  EXPECT_EQ(find(30, 0, true, 50, false).result, 1);   // a snapping end beats the nearer-so-far
  EXPECT_EQ(find(30, 0, true, 50, false).channel, 2);
  EXPECT_EQ(nr::nearest_point_index(1, 1, {}, {}, {}, 0, true, 5, true, 0.001).result, -1);
}

TEST_F(NetworkLookups, IdsIgnoreCaseAndQuotes) {
  const std::vector<std::string> ids{"PIT_1", "C1 ", "c2"};
  EXPECT_EQ(nr::find_id_index("pit_1", ids, 3), 1);
  EXPECT_EQ(nr::find_id_index("\"C1\"", ids, 3), 2);
  EXPECT_EQ(nr::find_id_index("C3", ids, 3), -1);
}

TEST_F(NetworkLookups, PointsInsideARegion) {
  // A 10 x 10 square, closed, with the extra slot the reader keeps after a ring.
  const std::vector<real> rx{0, 10, 10, 0, 0, 10}, ry{0, 0, 10, 10, 0, 0};
  const std::vector<int> ends{5};  // the last vertex of each ring
  const std::vector<real> px{5, 15, 2}, py{5, 5, 8};
  std::vector<std::int32_t> inside;
  for (bool pre_2006 : {false, true}) {
    EXPECT_TRUE(nr::link_cells_geometry(rx, ry, 6, ends, 1, px, py, 3, pre_2006, inside));
    EXPECT_EQ(inside, (std::vector<std::int32_t>{1, 3})) << pre_2006;
  }
  const std::vector<real> far_x{50}, far_y{50};
  EXPECT_FALSE(nr::link_cells_geometry(rx, ry, 6, ends, 1, far_x, far_y, 1, false, inside));
  EXPECT_TRUE(inside.empty());
}

TEST_F(NetworkLookups, FixedFieldNetworkCheck) {
  // Channel 1 joins nodes 1 and 2; channel 2 names node 9, which is not there; node 2
  // lists channel 7, which is not there.
  const std::vector<std::string> channels{"1", "2"}, nodes{"1", "2"};
  const std::vector<std::int32_t> channel_nodes{1, 2, 2, 9};
  const std::vector<std::int32_t> node_channels{1, 0, 0, 1, 7, 2};  // 3 entries per node
  bool error = false;
  nr::NETCHK(channels, nodes, channel_nodes, node_channels, 3, 2, 2, error);
  const std::string o = out();
  // A channel that names a missing node is an error like the others: the flag is set.
  EXPECT_TRUE(error);
  EXPECT_NE(o.find("ERROR 1336 - Did not find node       9 as specified for channel       2"), std::string::npos) << o;
  EXPECT_NE(o.find("ERROR 1338 - Did not find channel       7 as specified for node       2"), std::string::npos);
  EXPECT_EQ(o.find("ERROR 1337"), std::string::npos);

  error = false;
  nr::NETCHK(channels, nodes, std::vector<std::int32_t>{1, 2, 2, 1}, std::vector<std::int32_t>{1, 2, 0, 1, 2, 0}, 3,
             2, 2, error);
  EXPECT_FALSE(error);

  const std::string fatal = ends([&] {
    nr::NETCHK(std::vector<std::string>{"C1"}, nodes, channel_nodes, node_channels, 3, 1, 2, error);
  });
  EXPECT_NE(fatal.find("ERROR 1340 - Non-Integer ID specified for channel or node using fixed-field input formats"),
            std::string::npos);
}

TEST_F(NetworkLookups, AChannelMissingFromItsNodesList) {
  // Node 1 does not list channel 1: ERROR 1337.
  const std::vector<std::string> channels{"1"}, nodes{"1", "2"};
  bool error = false;
  nr::NETCHK(channels, nodes, std::vector<std::int32_t>{1, 2}, std::vector<std::int32_t>{0, 0, 1, 0}, 2, 1, 2, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1337 - Channel       1 is not specified for node       1"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
