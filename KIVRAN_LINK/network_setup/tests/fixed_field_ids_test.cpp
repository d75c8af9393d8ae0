// Fixed-field IDs to list positions, special entries against their channels' kinds, and
// IDs packed into fields.

#include <gtest/gtest.h>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_setup/fixed_field_ids.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

// Builds small networks in memory, so no input files are needed. In these networks a channel's
// node fields and a node's channel list hold integer IDs before NUMDEC and list positions, counted
// from 1, after it.
class FixedFieldIds : public NetworkReaderTest {
 protected:
  static nr::Node1d node(const std::string& id, std::vector<std::int32_t> chans) {
    nr::Node1d n;
    n.id = id;
    n.channels = std::move(chans);
    return n;
  }
  // The defaults give a channel with no type label and no variable geometry, so each test states
  // just the kind it needs.
  static nr::Channel1d chan(const std::string& id, std::int32_t us, std::int32_t ds, const std::string& label = "",
                            bool vg = false) {
    nr::Channel1d c;
    c.id = id;
    c.us_node = us;
    c.ds_node = ds;
    c.type_label = label;
    c.variable_geometry = vg;
    c.x = 1.0;
    c.y = 2.0;
    return c;
  }
};

TEST_F(FixedFieldIds, IntegerIdsBecomePositions) {
  nr::Network1d net;
  // The leading blank in " 10" must not stop the match with ID 10. The 0 and -1 entries name no
  // channel and come through unchanged.
  net.nodes = {node("3", {21, 0}), node(" 10", {20, -1}), node("7", {20, 21})};
  net.channels = {chan("21", 10, 3), chan("20", 7, 10)};
  // Two channels and three nodes. Channel 21 runs from node 10, second in the list, to node 3,
  // first in the list, so its ends become 2 and 1.
  ns::NUMDEC(net, 2, 3);
  EXPECT_EQ(net.channels[0].us_node, 2);
  EXPECT_EQ(net.channels[0].ds_node, 1);
  EXPECT_EQ(net.channels[1].us_node, 3);
  EXPECT_EQ(net.nodes[0].channels, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(net.nodes[1].channels, (std::vector<std::int32_t>{2, -1}));
  EXPECT_EQ(net.nodes[2].channels, (std::vector<std::int32_t>{2, 1}));
}

TEST_F(FixedFieldIds, ANonIntegerIdEndsTheRun) {
  nr::Network1d net;
  // No channel refers to N10, yet its presence alone ends the run.
  net.nodes = {node("3", {}), node("N10", {}), node("10", {})};
  net.channels = {chan("1", 10, 3)};
  const std::string text = fatal_console_text(out_, [&] { ns::NUMDEC(net, 1, 3); });
  EXPECT_NE(text.find("ERROR 1340 - Non-Integer ID specified for channel or node using fixed-field input formats - "
                      "NUMDEC."),
            std::string::npos)
      << text;
}

TEST_F(FixedFieldIds, AnIdThatNamesNothingIsAnAbort) {
  nr::Network1d net;
  net.nodes = {node("3", {})};
  // The upstream end asks for node 4 while the list holds only node 3.
  net.channels = {chan("1", 4, 3)};
  const std::string text = fatal_console_text(out_, [&] { ns::NUMDEC(net, 1, 1); });
  EXPECT_NE(text.find("You can't get here, in NUMDEC"), std::string::npos) << text;
}

TEST_F(FixedFieldIds, SpecialEntriesMatchTheirChannelKinds) {
  nr::Network1d net;
  net.channels = {chan("Br", 1, 2, "B"), chan("Wb", 1, 2, "WB"), chan("Vg", 1, 2, "", true), chan("Cu", 1, 2, "R"),
                  chan("W", 1, 2, "W")};
  // Entries are channel positions from 1, and a 0 is passed over without a message. Each of the
  // weir, variable geometry and culvert lists holds one right and one wrong channel.
  const std::vector<std::int32_t> bridges{0, 1}, weirs{5, 2}, vgs{3, 4}, culverts{4, 1};
  std::vector<std::int32_t> entry(5, 0);
  bool error = false;
  ns::check_channel_kind(net, {bridges, weirs, vgs, culverts}, entry, error);
  EXPECT_TRUE(error);
  // Indexed by channel, each value is the place in the list of its own kind: Br is the second
  // bridge entry, W the first weir entry. Wb stays 0 because its only entry failed, and Br's wrong
  // culvert entry does not overwrite its 2.
  EXPECT_EQ(entry, (std::vector<std::int32_t>{2, 0, 1, 1, 1}));
  for (const char* m : {"ERROR 1021 - Channel Wb is not a weir (W)", "ERROR 1021 - Channel Cu is not variable geometry.",
                        "ERROR 1021 - Channel Br is not a culvert (B)"})
    EXPECT_NE(out().find(m), std::string::npos) << m << "\n" << out();
  EXPECT_EQ(out().find("not a bridge"), std::string::npos);
}

TEST(PackIds, FieldsOfTheGivenWidth) {
  const std::vector<std::string> ids{std::string(36, 'x'), "Node5  ", "AB"};
  const std::vector<std::int32_t> list{2, 1, 3};
  // The count of 2 leaves out the third list entry. Node5 loses its trailing blanks and is padded
  // to 32, while the 36 x's are cut to 32.
  EXPECT_EQ(ns::pack_ids(2, ids, list, 32), "Node5" + std::string(27, ' ') + std::string(32, 'x'));
  // At width 3, Node5 is cut to Nod and AB is filled up with one blank.
  EXPECT_EQ(ns::pack_ids(3, ids, list, 3), "Nodxxx" "AB ");
  EXPECT_EQ(ns::pack_ids(3, ids, list, 0), "");
}

}  // namespace
}  // namespace kivran::testing
