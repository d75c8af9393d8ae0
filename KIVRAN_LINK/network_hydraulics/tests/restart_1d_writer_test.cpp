// The 1D restart file as written: both layouts line by line (IDs without trailing blanks,
// sixteen or eight decimals in their fields, counts only in version 2), a network without
// channels, the round trip through the restart reader, and a write that fails.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/restart_1d_writer.h"
#include "network_reader/restart_1d.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

// Two nodes and one channel in the shared network tables. Levels and velocities are kept here,
// apart from the network, and matched to nodes and channels by position.
class Restart1dWriter : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::Network1d& net = nr::network_1d();
    net.allocate(2, 1, 2);
    net.total_node_count = 2;
    net.channel_count = 1;
    // Padded at the end to show the trimming; the blank inside "Creek 2" must survive it.
    net.node(1).id = "N1   ";
    net.node(2).id = "Creek 2";
    net.channel(1).id = "C1  ";
  }
  // The result only views the network tables and this fixture's vectors, so both must outlive it.
  // With one velocity held, channels may be 0 or 1.
  nh::Restart1dState state(std::size_t channels = 1) const {
    const nr::Network1d& net = nr::network_1d();
    return {std::span(net.nodes).first(2), levels_, std::span(net.channels).first(channels),
            std::span(velocities_).first(channels)};
  }
  std::vector<std::string> lines(const std::string& file) const {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Both levels are exact in binary, so they can be compared for equality after a round trip
  // through text; 1/3 cannot.
  std::vector<double> levels_{12.5, -0.125};
  std::vector<double> velocities_{1.0 / 3.0};
};

TEST_F(Restart1dWriter, BothLayoutsLineByLine) {
  const std::string v2 = path("run.jrf");
  nh::write_1d_restart(v2, 2.5, 2, state(), 0);
  // Values are right-aligned, 26 characters wide here and 16 in the older layout: 7 blanks before
  // the 19 characters of 12.5000000000000000, 8 before 0.3333333333333333.
  EXPECT_EQ(lines(v2), (std::vector<std::string>{"Version 2", "2.5", "Nodes 2",
                                                 "\"N1\",       12.5000000000000000",
                                                 "\"Creek 2\",       -0.1250000000000000", "Channels 1",
                                                 "\"C1\",        0.3333333333333333"}));
  EXPECT_NE(out().find("\nWriting 1D Restart File (Version 2) " + v2), std::string::npos) << out();

  const std::string v1 = path("old.jrf");
  // With no channels the Velocities heading is still written, with nothing after it.
  nh::write_1d_restart(v1, 2.5, 1, state(0), 0);
  EXPECT_EQ(lines(v1), (std::vector<std::string>{"2.5", "Heads", "\"N1\",     12.50000000", "\"Creek 2\",     -0.12500000",
                                                 "Velocities"}));
  EXPECT_NE(out().find("\nWriting 1D Restart File " + v1), std::string::npos);
  nh::write_1d_restart(v2, 0.0, 2, state(0), 0);
  EXPECT_EQ(lines(v2).back(), "Channels 0");
}

TEST_F(Restart1dWriter, ReadsBackIntoTheNetwork) {
  const std::string file = path("back.jrf");
  nh::write_1d_restart(file, 1.25, 2, state(), 0);
  // The reader takes no arguments: path and version must be in the settings before the call.
  nr::one_d_settings().restart_1d_file = file;
  nr::one_d_settings().restart_file_version = 2;
  nr::read_1d_restart();
  EXPECT_EQ(nr::network_1d().node(1).head, 12.5);
  EXPECT_EQ(nr::network_1d().node(2).head, -0.125);
  // Sixteen decimals put the rounding of 1/3 below 1e-16, well inside the tolerance.
  EXPECT_NEAR(nr::network_1d().channel(1).flow, 1.0 / 3.0, 1e-15);
}

TEST_F(Restart1dWriter, AFailedWriteEndsTheRun) {
  // On Linux /dev/full opens normally and refuses the data with a no-space error, so the failure
  // arises in writing, not in opening.
  const std::string text = ends([&] { nh::write_1d_restart("/dev/full", 1.0, 2, state(), 0); });
  EXPECT_NE(text.find("ERROR 1407 - Writing 1D restart file /dev/full failed."), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
