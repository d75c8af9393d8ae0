// The last phases over the finished tables: IDs ordered and duplicates refused (ERROR 1370
// at each entry), channels snapped to one node (ERROR or WARNING 1628 by defaults level),
// read back from the run's messages layer with ogrinfo.

#include <vector>

#include "network_reader/network_phases.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

// Fills the shared network tables by hand, so the phases can run without a layer having been read.
// It builds on the messages fixture because these phases also write points to the messages layer,
// which the tests read back.
class NetworkOrdering : public NetworkMessagesTest {
 protected:
  // Nodes 10, 9, A1 and Pit_1, PIT_1; channels between them at (100 c, 50).
  void network(const std::vector<std::string>& channel_ids, const std::vector<std::pair<int, int>>& ends) {
    nr::Network1d& net = nr::network_1d();
    const std::vector<std::string> nodes = {"10", "9", "A1", "Pit_1", "PIT_1"};
    // Allocation comes first, because the loops below write into existing records by index. The
    // two counts tell how many of those records are in use, and a test may lower them afterwards.
    net.allocate(static_cast<std::int32_t>(nodes.size()), static_cast<std::int32_t>(channel_ids.size()), 2);
    net.total_node_count = static_cast<std::int32_t>(nodes.size());
    net.channel_count = static_cast<std::int32_t>(channel_ids.size());
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      net.nodes[n].id = nodes[n];
      net.nodes[n].x = 10.0 * static_cast<double>(n + 1);
      net.nodes[n].y = 5;
    }
    for (std::size_t c = 0; c < channel_ids.size(); ++c) {
      net.channels[c].id = channel_ids[c];
      // The pairs hold node numbers counted from 1, so {1, 2} runs from node 10 to node 9. Each
      // channel ID needs its pair, since `ends` is indexed without a check.
      net.channels[c].us_node = ends[c].first;
      net.channels[c].ds_node = ends[c].second;
      net.channels[c].x = 100.0 * static_cast<double>(c + 1);
      net.channels[c].y = 50;
    }
  }
};

TEST_F(NetworkOrdering, OrdersIdsWithAllDigitIdsByNumber) {
  network({"c", "B", "a"}, {{1, 2}, {2, 3}, {3, 1}});
  // Leaves out Pit_1 and PIT_1, which differ in case alone and would be refused as duplicates.
  nr::network_1d().total_node_count = 3;  // 10, 9, A1
  nr::order_network_ids();
  const nr::Network1d& net = nr::network_1d();
  std::vector<int> channels, nodes;
  for (const auto& c : net.channels) channels.push_back(c.order);
  for (int n = 0; n < 3; ++n) nodes.push_back(net.nodes[static_cast<std::size_t>(n)].order);
  // The order a, B, c is records 3, 2, 1. Case is ignored here: by plain character codes B would
  // come first.
  EXPECT_EQ(channels, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(nodes, (std::vector<int>{2, 1, 3}));  // 9, 10, A1
  EXPECT_NE(out().find(" Alphanumerically ordering Node IDs..."), std::string::npos);

  // With ordering off, the second run puts the record numbers back: entry 1 held 3 and now holds
  // 1. `net` refers to the shared network, so it sees the change.
  nr::one_d_settings().order_output = false;
  nr::order_network_ids();
  EXPECT_EQ(net.channels[0].order, 1);
  EXPECT_EQ(net.channels[2].order, 3);
}

TEST_F(NetworkOrdering, DuplicateChannelIdsStopBeforeTheNodes) {
  network({"Pipe_3", "Other", "PIPE_3"}, {{1, 2}, {2, 3}, {3, 1}});  // Pit_1 and PIT_1 as well
  const std::string o = ends([] { nr::order_network_ids(); });
  const std::string msg = "ERROR 1370 - Channel ID \"Pipe_3\" occurs 2 times (IDs must be unique).";
  EXPECT_NE(o.find(msg), std::string::npos) << o;
  EXPECT_EQ(o.find("Node IDs"), std::string::npos);
  const std::string info = messages_layer();
  if (info.empty()) GTEST_SKIP() << "ogrinfo not installed";
  // One at each of the two channels (labels are placed beside them).
  EXPECT_NE(info.find("POINT (110 45)"), std::string::npos) << info;
  // The duplicates stand at (100, 50) and (300, 50), and their points lie 10 to the right and 5
  // below. A point at (210, 45) would mean that Other had been reported too.
  EXPECT_NE(info.find("POINT (310 45)"), std::string::npos) << info;
  EXPECT_EQ(info.find("POINT (210 45)"), std::string::npos) << info;
}

struct SnapCase {
  int defaults_level;
  const char* word;
  bool stops;
};

class SelfSnapping : public NetworkOrdering, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SelfSnapping, ReportsEachChannelOnOneNode) {
  // Pit_1 to PIT_1 is one node ID; 10 to 9 is not.
  network({"S1", "OK", "S2", "S3"}, {{4, 5}, {1, 2}, {3, 3}, {5, 4}});
  // S1 and S3 join nodes 4 and 5 in opposite directions, while S2 has node 3 at both ends. The
  // phase reports both kinds and returns, even at the levels where the message is an error.
  nr::one_d_switches().defaults_level = GetParam().defaults_level;
  nr::check_self_snapping_channels();
  EXPECT_EQ(nr::network_1d().setup_error, GetParam().stops);
  const std::string word = GetParam().word;
  const std::string o = out();
  EXPECT_NE(o.find(word + " 1628 - 1D channel with ID \"S1\" is snapped to the same upstream and downstream node."
                          "\nNode ID: \"Pit_1\""),
            std::string::npos) << o;
  EXPECT_EQ(o.find("\"OK\""), std::string::npos);
  const std::string info = messages_layer();
  if (info.empty()) GTEST_SKIP() << "ogrinfo not installed";
  std::size_t count = 0;
  const std::string field = "Message (String) = " + word + " 1628";
  // The next search starts one character further on, otherwise the loop would find the same
  // message for ever.
  for (std::size_t at = info.find(field); at != std::string::npos; at = info.find(field, at + 1)) ++count;
  EXPECT_EQ(count, 3u) << info;
  // These points lie 10 to the right and 10 below channels 1, 3 and 4.
  for (const char* point : {"POINT (110 40)", "POINT (310 40)", "POINT (410 40)"})
    EXPECT_NE(info.find(point), std::string::npos) << point << "\n" << info;
}

constexpr SnapCase kSnapCases[] = {{2017, "ERROR", true}, {2100, "ERROR", true}, {2016, "WARNING", false}};
INSTANTIATE_TEST_SUITE_P(Defaults, SelfSnapping, ::testing::ValuesIn(kSnapCases));

}  // namespace
}  // namespace kivran::testing
