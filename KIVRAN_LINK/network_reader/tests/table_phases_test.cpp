// The channel checks of the 1D set-up over a few channels: Manning's n by kind, zero lengths,
// the lowest flow area of the finished sections; channel flags and the automatic WLLs handed
// to their creation; the errors of the called routines joined into the set-up's flag.

#include <vector>

#include "network_reader/jolda_options.h"
#include "network_reader/layer_phases.h"
#include "network_reader/phase_services.h"
#include "network_reader/pit_phases.h"
#include "network_reader/table_phases.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

std::vector<std::string> g_wlls;
void fake_wlls(int channel, char shape, bool culvert, double length, bool&) {
  g_wlls.push_back(std::to_string(channel) + shape + (culvert ? "+" : "-") + std::to_string(static_cast<int>(length)));
}
void failing(bool& error) { error = true; }
void failing_storage(bool, const std::string&, bool& error) { error = true; }
void failing_special(bool, bool& error) { error = true; }

class TablePhases : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::phase_services().reset();
    g_wlls.clear();
  }
  // One channel per (kind, n, length), at (100 c, 50).
  nr::Network1d& channels(const std::vector<std::tuple<int, double, double>>& rows) {
    nr::Network1d& net = nr::network_1d();
    net.allocate(2, static_cast<std::int32_t>(rows.size()), 2);
    net.channel_count = static_cast<std::int32_t>(rows.size());
    for (std::size_t c = 0; c < rows.size(); ++c) {
      nr::Channel1d& ch = net.channels[c];
      ch.id = "C" + std::to_string(c + 1);
      ch.kind = std::get<0>(rows[c]);
      ch.manning_n = static_cast<real>(std::get<1>(rows[c]));
      ch.length = std::get<2>(rows[c]);
      ch.x = 100.0 * static_cast<double>(c + 1);
      ch.y = 50;
    }
    return net;
  }
};

TEST_F(TablePhases, ManningsNByKind) {
  nr::Network1d& net = channels({{2, 0.005, 1}, {11, 0, 1}, {-1, 0.01, 1}, {7, 0.5, 1}, {3, 0, 1}, {5, -1, 1}});
  nr::check_mannings();
  const std::string o = out();
  EXPECT_NE(o.find("WARNING 1262 - Manning's n value of 0.005 for channel C1 is unusually low or high."),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("ERROR 1261 - Invalid Manning's n value of 0. assigned to channel C5"), std::string::npos) << o;
  for (const char* quiet : {"channel C2", "channel C3", "channel C4", "channel C6"})
    EXPECT_EQ(o.find(quiet), std::string::npos) << quiet;
  EXPECT_TRUE(net.setup_error);
}

TEST_F(TablePhases, ZeroLengthsEndTheRunAfterAllChannels) {
  channels({{-1, 0.03, 0}, {5, 0.03, 0}, {2, 0.03, 0}, {11, 0.03, 0}});
  const std::string o = ends([] { nr::check_channel_lengths(); });
  EXPECT_NE(o.find("ERROR 1265 - Zero channel length, channel C1"), std::string::npos) << o;
  EXPECT_NE(o.find("ERROR 1265 - Zero channel length, channel C3"), std::string::npos) << o;
  EXPECT_EQ(o.find("channel C2"), std::string::npos);
  EXPECT_EQ(o.find("channel C4"), std::string::npos);
  EXPECT_LT(o.find("...Finished."), o.find("Error in channel lengths, see output"));
}

TEST_F(TablePhases, BedFlowAreaWarningGoesOn) {
  nr::Network1d& net = channels({{-1, 0.03, 1}, {-1, 0.03, 1}});
  net.channel(1).bed_flow_area = real(0.5);
  net.channel(2).bed_flow_area = real(1.5);
  nr::phase_services().set_node_storage = [](bool, const std::string&, bool&) {};
  nr::check_cs_tables();
  const std::string o = out();
  EXPECT_NE(o.find("WARNING 1264 - Non-zero flow area at bed level may cause problems - Channel: C2"),
            std::string::npos);
  EXPECT_EQ(o.find("Channel: C1"), std::string::npos);
  EXPECT_FALSE(net.setup_error);
}

// Each routine's own error flag stops the set-up after its phase.
TEST_F(TablePhases, CalledRoutinesErrorsStopTheSetUp) {
  nr::PhaseServices& s = nr::phase_services();
  s.check_1d_bcs = &failing;
  s.set_node_storage = &failing_storage;
  s.check_special_tables = &failing_special;
  s.structures = [](bool, bool, bool& error) { error = true; };
  for (void (*phase)() : {&nr::check_boundaries, &nr::structures_phase, &nr::special_channel_data}) {
    channels({});
    phase();
    EXPECT_TRUE(nr::network_1d().setup_error);
  }
  channels({});
  const std::string o = ends([] { nr::na_tables_phase(); });
  EXPECT_NE(o.find("ERRORS found in 1D input data."), std::string::npos) << o;
}

TEST_F(TablePhases, ChannelFlagsAndAutomaticWlls) {
  // WB weir, P pipe, S channel, R culvert with two coincident vertices, a pit.
  nr::Network1d& net = channels({{12, 0.03, 1}, {5, 0.03, 1}, {-2, 0.03, 1}, {7, 0.03, 1}, {24, 0.03, 1}});
  net.channel(4).vertex_x = {0, 3, 3, 3};
  net.channel(4).vertex_y = {0, 4, 4, 14};
  net.channel(5).pit_channel = true;
  nr::one_d_switches().wll_in_use = true;
  nr::phase_services().create_wlls = &fake_wlls;
  nr::jolda_options().wll_no_weirs = true;
  nr::jolda_options().wll_auto_culverts = true;
  nr::wll_processing();
  EXPECT_EQ(g_wlls, (std::vector<std::string>{"2C+0", "3 -0", "4R+15"}));
  g_wlls.clear();
  nr::jolda_options().wll_no_weirs = false;
  nr::wll_processing();
  EXPECT_EQ(g_wlls.front(), "1 -0");
  g_wlls.clear();
  nr::one_d_switches().defaults_2008_08 = false;
  nr::wll_processing();
  EXPECT_TRUE(g_wlls.empty());

  nr::phase_services().decode_channel_type_flags = &failing;
  const std::string o = ends([] { nr::channel_flag_check(); });
  EXPECT_NE(o.find("ERRORS were found in Channel Flags."), std::string::npos) << o;
}

}  // namespace
}  // namespace kivran::testing
