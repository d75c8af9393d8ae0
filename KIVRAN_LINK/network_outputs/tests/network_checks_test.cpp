// What stage 1 checks before the network exists: connectors read from a 1d_nwk layer and
// checked against each other, channel ends moved along connectors, the message label size
// from the layers' extent; the network totals, pit connections and generated pit IDs, and
// the structure groups that size the control-channel tables.

#include <gtest/gtest.h>

#include "network_outputs/connector_count.h"
#include "stage_one_test.h"

namespace kivran::testing {
namespace {

class ConnectorChecks : public StageOneTest {
 protected:
  // The pass over one network layer with connectors read from the file and recording
  // readers for the other steps.
  std::string run_layer(const std::vector<NwkLine>& lines, no::StageOneTables& t) {
    record_all();
    no::stage_one_readers().read_1d_connectors = &no::count_1d_connectors;
    write_nwk(dir_ / "gis" / "1d_nwk_net.mif", lines);
    write(dir_ / "net.jcf", "Read GIS Network == gis\\1d_nwk_net.mif\n");
    open_main(dir_ / "net.jcf", true);
    nr::JoldaCounts sizes;
    core::ScopedTerminator guard(&core::throwing_terminator);
    stopped_ = false;
    try {
      no::process_1d_network(t, sizes);
    } catch (const core::ProcessExit&) {
      stopped_ = true;
    }
    return out();
  }
  static int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
    return n;
  }
  bool stopped_ = false;
};

TEST_F(ConnectorChecks, AChainAndTwoConnectorsFromOnePointAreReportedOnce) {
  o().pit_search_on = true;
  no::StageOneTables t(10, 10, 10, 10);
  const std::string console = run_layer(
      {
          {"C1", "S", "", {{0, 0}, {100, 0}}},            // a channel ending on connector X1's start
          {"X1", "X", "", {{100, 0}, {105, 0}}},          // X1 ends where X2 starts: a chain
          {"X2", "x", "", {{105, 0}, {110, 0}}},
          {"X3", "X", "", {{300, 300.0009}, {310, 300}}},  // X3 and X4 start within the tolerance
          {"X4", "X", "", {{300.0009, 300}, {300, 290}}},
          {"X5", "X", "", {{0, 400}, {10, 400}}},  // exactly 0.001 apart: not one point
          {"X6", "X", "", {{0.001, 400}, {0, 390}}},
          {"X7", "X", "T", {{105, 0}, {120, 0}}},         // ignored
          {"C2", "S", "", {{200, 3000}, {150, 3000}}},
      },
      t);
  EXPECT_EQ(t.connector_count, 6);
  EXPECT_EQ(t.channel_end_count, 2);
  EXPECT_EQ(count_of(console, "ERROR 1241 - 1D Connectors not digitised correctly - check directions of lines."),
            1)
      << console;
  EXPECT_EQ(count_of(console, "ERROR 1242 - More than one 1D Connector starting from same point."), 1) << console;
  EXPECT_TRUE(t.error);
  // C1's end on X1's start went to X1's end, and on along the chain to X2's end.
  EXPECT_DOUBLE_EQ(t.channel_end(1).x[1], 110.0);
  EXPECT_DOUBLE_EQ(t.channel_end(1).x[0], 0.0);
  // Extent of the reference points: 0 to 3000 in Y gives labels of 30.
  EXPECT_DOUBLE_EQ(gis::messages_layer_state().label_height, 30.0);
  EXPECT_DOUBLE_EQ(nr::one_d_settings().label_length_1d, 3000.0);
  // The errors stop the run only at the first checkpoint of the totals.
  EXPECT_TRUE(stopped_);
  EXPECT_LT(console.find("\nChecking start of connectors are not snapped to more than one channel...\n"),
            console.find("ERRORS found."));
}

struct LabelCase {
  double extent, size;
};
class LabelSize : public ConnectorChecks, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelSize, FollowsTheNorthingExtentWithinItsLimits) {
  o().pit_search_on = false;
  no::StageOneTables t(10, 10, 10, 10);
  run_layer({{"C1", "S", "", {{0, 0}, {10, 0}}}, {"C2", "S", "", {{0, GetParam().extent}, {10, GetParam().extent}}}},
            t);
  EXPECT_DOUBLE_EQ(gis::messages_layer_state().label_height, GetParam().size);
  EXPECT_DOUBLE_EQ(gis::messages_layer_state().label_width, 100.0 * GetParam().size);
  EXPECT_EQ(t.channel_end_count, 0);  // no pit search, no channel ends
  EXPECT_FALSE(stopped_) << out();
}
INSTANTIATE_TEST_SUITE_P(Extents, LabelSize, ::testing::Values(LabelCase{150, 2}, LabelCase{3000, 30}, LabelCase{10000, 50}));

TEST(LineReferencePoint, IsTheMiddleOfATwoVertexLineAndHalfWayAlongALongerOne) {
  double x = 0, y = 0;
  const std::vector<double> lx{0, 10}, ly{0, 20};
  no::line_reference_point(lx, ly, 2, x, y);
  EXPECT_DOUBLE_EQ(x, 5.0);
  EXPECT_DOUBLE_EQ(y, 10.0);
  const std::vector<double> px{0, 0, 30}, py{0, 10, 10};  // 40 long: half way is 10 along the second leg
  no::line_reference_point(px, py, 3, x, y);
  EXPECT_DOUBLE_EQ(x, 10.0);
  EXPECT_DOUBLE_EQ(y, 10.0);
}

class PitChecks : public StageOneTest {
 protected:
  // Nodes 1 to 4 each hold a pit and a pipe end (2 channel ends), nodes 5 to 11 one end.
  no::StageOneTables tables() {
    no::StageOneTables t(12, 12, 4, 4);
    t.node_count = 11;
    const char* ids[] = {"J1", "MH12.1", "MH12", "A.b", "N5", "N6", "N7", "N8", "N9", "N10", "N11"};
    for (int n = 1; n <= t.node_count; ++n) {
      t.node(n).id = ids[n - 1];
      t.node(n).x = 10.0 * n;
      t.node(n).y = 5.0 * n;
      t.node(n).channel_ends = n <= 4 ? 2 : 1;
    }
    return t;
  }
  void add_channel(no::StageOneTables& t, const std::string& id, int us, int ds, bool pit, int link,
                   const std::string& type = "") {
    no::StageOneChannel& c = t.channel(++t.channel_count);
    c = {id, us, ds, type, pit, link, 0};
  }
};

TEST_F(PitChecks, LonePitsTakeAVirtualPipeOrTheirLinkAndBlankIdsComeFromTheirNode) {
  o().pit_virtual_pipe = true;
  no::StageOneTables t = tables();
  add_channel(t, "Shared", 5, 1, true, 0);    // its node holds a pipe end too: left alone
  add_channel(t, "P2", 5, 6, true, 0);        // alone: a virtual pipe, and its node N6 becomes N6.2
  add_channel(t, "$$PIT$$1", 7, 2, true, 0);  // no ID, on MH12.1
  add_channel(t, "$$PIT$$2", 8, 3, true, 0);  // on MH12
  add_channel(t, "$$PIT$$3", 9, 4, true, 0);  // on A.b
  add_channel(t, "P6", 5, 10, true, 4);       // alone with a link of either sign
  add_channel(t, "P7", 5, 11, true, -3);
  nr::JoldaCounts sizes;
  sizes.external_node_count = 2;
  no::network_totals_and_pit_checks(t, sizes);
  const std::string console = out();
  EXPECT_EQ(t.channel(1).pit_link, 0);
  EXPECT_EQ(t.node(1).pit_code, 0);
  EXPECT_EQ(t.channel(2).pit_link, no::kPitVirtualPipeLink);
  EXPECT_EQ(t.node(6).id, "N6.2");
  EXPECT_EQ(std::vector<std::string>({t.channel(3).id, t.node(7).id, t.channel(4).id, t.node(8).id,
                                      t.channel(5).id, t.node(9).id}),
            std::vector<std::string>({"MH12.P", "MH12.0", "MH12:P", "MH12:0", "A:P", "A:0"}));
  EXPECT_EQ(std::vector<std::int32_t>({t.node(5).pit_code, t.node(6).pit_code, t.node(10).pit_code,
                                       t.node(11).pit_code, t.node(2).pit_code}),
            std::vector<std::int32_t>({11, 12, 22, 12, 0}));
  EXPECT_NE(console.find("CHECK 1625 - Could not find any channel ends for Pit P2. 1D virtual pipe connection "
                         "assumed.\nTo treat as an ERROR use PIT NO 1D CONNECTION == ERROR."),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("\nAllocating space for a total of 11 nodes, 7 channels and 0 connectors.\n"),
            std::string::npos);
  EXPECT_EQ(sizes.node_count, 13);
  EXPECT_EQ(sizes.network_node_count, 11);
  EXPECT_EQ(sizes.next_node_number, 12);
  EXPECT_EQ(sizes.output_node_count, 11);
  EXPECT_EQ(sizes.channel_count, 7);
}

TEST_F(PitChecks, AVirtualPipeNodeGainsTwoOnlyOnceAndWithinItsWidth) {
  EXPECT_EQ(no::virtual_pipe_node_id("N6"), "N6.2");
  EXPECT_EQ(no::virtual_pipe_node_id("N6.2"), "N6.2");
  EXPECT_EQ(no::virtual_pipe_node_id(std::string(35, 'a')), std::string(35, 'a') + ".");
  EXPECT_EQ(no::virtual_pipe_node_id(std::string(36, 'a')), std::string(36, 'a'));
  EXPECT_EQ(no::pit_ids_from_node(std::string(33, 'b') + ".1").pit, std::string(33, 'b') + ".P");  // 35 long
  EXPECT_EQ(no::pit_ids_from_node(std::string(36, 'c')).upstream, std::string(34, 'c') + ":0");
  EXPECT_EQ(no::pit_ids_from_node("dir/x.y/MH").pit, "dir/x.y/MH:P");  // a dot before the last "/"
}

struct PitFault {
  const char* name;
  bool virtual_pipe;
  std::int32_t year;
  const char* id;
  std::int32_t link;
  const char* message;
  bool stops;
  bool on_shared_node;
};
class PitFaults : public PitChecks, public ::testing::WithParamInterface<PitFault> {};

TEST_P(PitFaults, AreReportedAtThePitsNodeAndStopAtTheirCheckpoint) {
  const PitFault& f = GetParam();
  o().pit_virtual_pipe = f.virtual_pipe;
  o().level.year = f.year;
  no::StageOneTables t = tables();
  add_channel(t, f.id, 5, f.on_shared_node ? 1 : 6, true, f.link);
  nr::JoldaCounts sizes;
  std::string console;
  if (f.stops) {
    console = ends([&] { no::network_totals_and_pit_checks(t, sizes); });
    EXPECT_NE(console.find("ERRORS found."), std::string::npos) << console;
    EXPECT_EQ(console.find("Number of bridges"), std::string::npos) << console;
  } else {
    no::network_totals_and_pit_checks(t, sizes);
    console = out();
    EXPECT_NE(console.find("Number of bridges: 0"), std::string::npos) << console;
  }
  EXPECT_NE(console.find(f.message), std::string::npos) << console;
}

const PitFault kPitFaults[] = {
    {"NotConnected", false, 202011, "P2", 0,
     "ERROR 1626 - Pit P2 not connected to a 1D network.\nTo treat as connected to a virtual pipe use PIT NO 1D "
     "CONNECTION == VIRTUAL PIPE.",
     true, false},
    {"NotConnectedUnderOlderDefaults", false, 2016, "P2", 0, "WARNING 1626 - Pit P2 not connected to a 1D network.",
     false, false},
    // A lone pit without an ID that was just given a virtual pipe, and a linked one.
    {"BlankIdOnAVirtualPipe", true, 202011, "$$PIT$$1", 0, "ERROR 1627 - Unconnected Pit has a blank ID.", true,
     false},
    {"BlankIdWithALink", true, 202011, "$$PIT$$1", 5, "ERROR 1627 - Unconnected Pit has a blank ID.", true, true},
};
INSTANTIATE_TEST_SUITE_P(Pits, PitFaults, ::testing::ValuesIn(kPitFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PitChecks, TwoChannelsOnAConnectorStartStopAfterTheWllTotals) {
  o().wll_layers = true;
  no::StageOneTables t = tables();
  t.connector_count = 2;
  t.connector(1) = {{1.0, 2.0}, {3.0, 4.0}, 1};
  t.connector(2) = {{5.0, 6.0}, {7.0, 8.0}, 2};
  t.auto_wll_count = 0;
  nr::JoldaCounts sizes;
  sizes.wll_count = 1;
  const std::string console = ends([&] { no::network_totals_and_pit_checks(t, sizes); });
  EXPECT_NE(console.find("ERROR 1243 - More than one channel snapped to start of connector - check direction of "
                         "connector."),
            std::string::npos)
      << console;
  EXPECT_LT(console.find("ERROR 1243"), console.find("WARNING 1245 - Less than a total of two WLLs found/created."));
  EXPECT_FALSE(o().wll_layers);
  EXPECT_EQ(console.find("Allocating space for a total of"), std::string::npos);
}

struct TypeCase {
  const char* type;
  no::StructureCounts counts;
};
class StructureTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(StructureTypes, CountInEveryGroupTheirLettersName) {
  const std::vector<no::StageOneChannel> channels = {{"c", 1, 2, GetParam().type, false, 0, 0}};
  const no::StructureCounts s = no::count_structures(channels);
  const no::StructureCounts& e = GetParam().counts;
  EXPECT_EQ(std::vector<std::int32_t>({s.culverts, s.q_channels, s.bridges, s.weirs, s.variable_geometry,
                                       s.m_channels, s.pumps, s.radial_gates, s.sluice_gates, s.spillways}),
            std::vector<std::int32_t>({e.culverts, e.q_channels, e.bridges, e.weirs, e.variable_geometry,
                                       e.m_channels, e.pumps, e.radial_gates, e.sluice_gates, e.spillways}))
      << GetParam().type;
}
// Groups: culverts, Q, bridges, weirs, VG, M, pumps, radial gates, sluice gates, spillways.
INSTANTIATE_TEST_SUITE_P(Types, StructureTypes,
                         ::testing::Values(TypeCase{"SP", {0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
                                           TypeCase{"RG", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
                                           TypeCase{"PF", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                                           TypeCase{"WB", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
                                           TypeCase{"rdf", {1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
                                           TypeCase{"CI", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                                           TypeCase{"QM", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}}));

TEST(StructureTypes, TheLargestControlGroupAddsUpTheGatesAndTheCulverts) {
  std::vector<no::StageOneChannel> channels;
  for (const char* type : {"W", "RG", "SG", "C", "Q", "Q", "P"}) channels.push_back({"c", 1, 2, type, false, 0, 0});
  EXPECT_EQ(no::count_structures(channels).max_control_channels(), 3);
  EXPECT_EQ(no::count_structures({}).max_control_channels(), 0);
}

}  // namespace
}  // namespace kivran::testing
