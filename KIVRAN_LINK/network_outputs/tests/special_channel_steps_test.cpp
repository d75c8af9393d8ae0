// The special-channel steps as the set-up reaches them: the network set-up's check fills the
// tables from what the readers stored, and the completion stage's section-table, channel
// property and check-layer steps write the same listing and layers as the routines called
// directly.

#include <gtest/gtest.h>

#include "golden.h"
#include "network_outputs/completion_stage.h"
#include "network_outputs/special_channel_steps.h"
#include "network_reader/channel_structures.h"
#include "network_reader/phase_services.h"
#include "network_setup/completion_steps.h"
#include "structure_hydraulics/structure_settings.h"
#include "special_network.h"
#include "stage_one_test.h"

namespace kivran::testing {
namespace {

class SpecialChannelSteps : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    network_setup::init_jolda_options({});
    nr::structure_tables().reset();
    nr::section_lines().reset();
    nr::phase_services().reset();
    network_setup::completion_steps().reset();
    no::special_channel_tables() = {};
    nr::phase_services().structures = &no::check_special_channels_phase;
    nr::phase_services().check_special_tables = &no::check_special_channel_kinds;
    network_setup::CompletionSteps& steps = network_setup::completion_steps();
    steps.check_section_tables = &no::check_completion_section_tables;
    steps.list_channel_properties = &no::list_channel_properties_2013;
    steps.read_special_channels = &no::read_special_channels_original;
    steps.write_nwk_check_layers = &no::write_completion_nwk_check_layers;
    // The network as the readers leave it: its tables, the weir and culvert rows, the BB's
    // loss table on its table line.
    SpecialNetwork s;
    nr::Network1d& net = nr::network_1d();
    net.nodes = s.nodes;
    net.channels = s.channels;
    net.channel_count = static_cast<std::int32_t>(s.channels.size());
    net.total_node_count = static_cast<std::int32_t>(s.nodes.size());
    net.connectors = s.connectors;
    net.connector_count = 1;
    for (const std::string& name : s.curve_names) net.pit_curves.push_back({name});
    for (const no::WeirEntry& w : s.tables.weirs) {
      nr::WeirParameterRow row;
      row.channel = w.channel;
      for (std::size_t k = 0; k < row.e.size(); ++k) row.e[k] = static_cast<real>(w.c[k]);
      nr::structure_tables().weirs.push_back(row);
    }
    for (const no::CulvertEntry& c : s.tables.culverts)
      nr::structure_tables().culverts.push_back({c.channel, c.n_barrels, static_cast<real>(c.c[0]),
                                                 static_cast<real>(c.c[1]), static_cast<real>(c.c[2]),
                                                 static_cast<real>(c.c[3])});
    nr::BridgeEntry bb;
    bb.channel = 3;
    bb.lc_present = true;
    bb.lc.rows = 3;
    bb.lc.elevation = SpecialNetwork::r({99.0, 101.0, 103.0});
    bb.lc.width = SpecialNetwork::r({0.2, 0.2, 0.2});
    nr::section_lines().bridges.push_back(bb);
    no::completion_state().title = "Listing network";
  }
};

// A weir table that names an open channel is ERROR 1021 at that channel in the special
// channel data phase, under the 2013 routine's kind codes.
TEST_F(SpecialChannelSteps, ATableNamingAChannelOfAnotherKindIsError1021) {
  bool error = false;
  nr::phase_services().structures(true, true, error);
  ASSERT_FALSE(error) << out();
  nr::phase_services().check_special_tables(true, error);
  ASSERT_FALSE(error) << out();
  no::special_channel_tables().weir(1).channel = 1;  // S1, an open channel
  nr::phase_services().check_special_tables(true, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1021 - Channel S1 is not a weir ("), std::string::npos) << out();
}

TEST_F(SpecialChannelSteps, TheSetUpAndCompletionStepsListTheNetwork) {
  bool error = false;
  // The structures phase gathers and checks the special channels; the special channel data
  // phase finds every table's channel of its kind.
  nr::phase_services().structures(true, true, error);
  nr::phase_services().check_special_tables(true, error);
  ASSERT_FALSE(error) << out();
  // What the BB's table line does not carry, its entry and exit losses and deck term.
  no::BridgeEntry& bb = no::special_channel_tables().bridge(1);
  bb.entrance_loss = 0.5;
  bb.exit_loss = 1.0;
  bb.deck_term = 0.64;
  int& unit = structure_hydraulics::structure_settings().results_unit_1d;
  core::open_unit(unit, "O ", path("steps.jof"), 0);
  network_setup::CompletionSteps& steps = network_setup::completion_steps();
  nr::Network1d& net = nr::network_1d();
  steps.check_section_tables(net, false, {}, 0);
  steps.list_channel_properties(net, 0, error);
  core::close_unit(unit);
  EXPECT_FALSE(error);
  expect_golden(path("steps.jof"), "special_channels.jof");
  nr::jolda_options().check_prefix = path("S");
  steps.write_nwk_check_layers(net, 0, false);
  const std::string nwk_c = read_text(path("S_nwk_C_check.mid"));
  EXPECT_NE(nwk_c.find("\"C1\",\"C\",F,\"N\",    20.000,     0.013,    10.100,     9.900,     0.981,    75.000"),
            std::string::npos)
      << nwk_c;
  EXPECT_EQ(net.channel(7).culvert_aux_value, real(0));
}

}  // namespace
}  // namespace kivran::testing
