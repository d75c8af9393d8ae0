// 1D restart files of both layouts read into a network of 10 read and 2 generated nodes
// and three channels; a file written for another network is refused.

#include "network_reader/restart_1d.h"

#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class Restart1d : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::Network1d& net = nr::network_1d();
    net.allocate(12, 3, 4);
    for (int n = 1; n <= 10; ++n) net.node(n).id = "N" + std::to_string(n);
    net.node(11).id = "ZZ00000001";
    net.node(12).id = "ZZ00000002";
    for (int c = 1; c <= 3; ++c) net.channel(c).id = "C" + std::to_string(c);
    net.total_node_count = 12;
    net.channel_count = 3;
  }
  void read(const std::string& file, int version) {
    nr::one_d_settings().restart_1d_file = (data_dir() / "restart" / file).string();
    nr::one_d_settings().restart_file_version = version;
    nr::read_1d_restart();
  }
  void expect_values() {
    for (int n = 1; n <= 12; ++n) EXPECT_DOUBLE_EQ(nr::network_1d().node(n).head, 10 + 0.5 * n) << n;
    for (int c = 1; c <= 3; ++c) EXPECT_DOUBLE_EQ(nr::network_1d().channel(c).flow, 1.25 * c) << c;
  }
};

struct LayoutCase {
  const char* file;
  int version;
  const char* detected;
};

class Restart1dLayouts : public Restart1d, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Restart1dLayouts, LoadLevelsAndFlows) {
  read(GetParam().file, GetParam().version);
  expect_values();
  EXPECT_NE(out().find(GetParam().detected), std::string::npos) << out();
  EXPECT_NE(out().find("    Restart Time =2.5"), std::string::npos);
}

constexpr LayoutCase kLayouts[] = {
    {"version2.jrf", 2, "Reading 1D Restart File (Version 2) "},  // "nodes" in lower case
    {"alphanumeric.jrf", 1, "...Alphanumeric ID format detected"},
    {"integer.jrf", 1, "...Integer ID format detected - pre 2002-06-AD"},
};
INSTANTIATE_TEST_SUITE_P(Files, Restart1dLayouts, ::testing::ValuesIn(kLayouts));

TEST_F(Restart1d, AFileOfAnotherNetworkStops) {
  // Same counts, N3 and N4 the other way round: by position they would swap levels.
  std::string o = ends([&] { read("other_network.jrf", 2); });
  EXPECT_NE(o.find("ERROR 1266 - Error or end of file whilst reading .jrf file.  1D network has most likely changed."),
            std::string::npos) << o;
  EXPECT_NE(o.find("Node 3 of the 1D network is \"N3\", of the restart file \"N4\""), std::string::npos) << o;

  o = ends([&] { read("eleven_nodes.jrf", 2); });
  EXPECT_NE(o.find("ERROR 1403 - Number of 1D nodes is different to number in restart file.\n"
                   "1D Network Nodes: 12\nRestart File Nodes: 11"),
            std::string::npos) << o;

  o = ends([&] { read("short.jrf", 2); });
  EXPECT_NE(o.find("ERROR 1266 - "), std::string::npos) << o;

  o = ends([&] { read("integer.jrf", 2); });  // no Nodes line where version 2 has one
  EXPECT_NE(o.find("ERROR 1404 - Could not find Nodes line in restart file."), std::string::npos) << o;
}

}  // namespace
}  // namespace kivran::testing
