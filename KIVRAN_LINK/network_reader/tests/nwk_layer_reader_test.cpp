// The network and pit layer reader on small MapInfo layers, counting and storing: node
// naming where channels meet, overwritten and duplicated IDs, pits and their search for the
// node below, 2D connection codes under old and current defaults, the attribute layouts and
// the faults of a layer.

#include <gtest/gtest.h>

#include "commands/control_settings.h"
#include "core/text.h"
#include "network_reader/network_lookups.h"
#include "network_reader/jolda_options.h"
#include "network_reader/nwk_layer_reader.h"
#include "nwk_layers.h"

namespace kivran::testing {
namespace {

// The structure steps stood in: the reading itself is what these tests look at.
void no_dimensions(const nr::NwkObject&, const nr::NwkTypeFlags&, bool&) {}
// No blockage at all, so pit and culvert widths in these tests are not reduced by this step.
real no_blockage(const nr::NwkObject&, const nr::NwkTypeFlags&, bool, bool&) { return 0; }
// Raises the running maximum to two rows but does not lower a greater one, so the value can be
// carried from object to object.
void two_rows(const nr::NwkObject&, const nr::NwkTypeFlags&, std::int32_t& largest, bool&) {
  largest = std::max(largest, 2);
}
void no_store(const nr::NwkObject&, const nr::NwkTypeFlags&, std::int32_t, real, bool&) {}

// Reads small layers into a network of the fixture's own, `net_`. A test usually writes a layer
// with nwk() or pits(), calls fresh(), adds what the network should already hold, and then calls
// read(). Several reads without fresh() between them add to the same network, as when a pit layer
// follows a channel layer.
class NwkReaderTest : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    // With this solver virtual pipe pits are refused; tests that want them accepted set 2 after
    // this.
    commands::control_settings().solver_select = 1;
    commands::control_settings().files.verbose_not_low = true;
    // The four steps are shared by the whole program, so they are replaced here in the order
    // dimensions, blockage, table rows, store. A test may replace a single one afterwards.
    nr::nwk_structure_steps() = {&no_dimensions, &no_blockage, &two_rows, &no_store};
  }
  void TearDown() override {
    nr::nwk_structure_steps() = nr::NwkStructureSteps{};
    commands::reset_control_settings();
    NetworkReaderTest::TearDown();
  }
  // A fresh network of room enough, or the one given, read from one layer.
  bool read(const std::string& file, bool counting, int kind = 1, bool points_only = false) {
    // The flag starts clear for each reading, so the result tells of this layer alone and not of
    // an earlier one. The network and counters, in contrast, carry on from the previous call.
    nr::NwkReadCall call;
    call.file = path(file);
    call.counting = counting;
    call.layer_kind = kind;
    call.points_only = points_only;
    call.layer_number = 1;
    bool error = false;
    nr::read_1d_element_data(call, net_, counters_, error);
    return error;
  }
  void fresh() {
    // Replaces the whole network, so connectors, channel ends, curves or nodes that a test puts in
    // must be set after this call. One inlet curve, Grate, is supplied so that ordinary Q pits
    // find their type.
    net_ = nr::Network1d{};
    net_.allocate(50, 50, 10);
    net_.pit_curves = {{"Grate", real(1), 0.0, 0.0, 1.0, 1.0}};
    counters_ = {};
  }
  void nwk(const std::string& file, const std::vector<NwkFeature>& f, int columns = 20) {
    write_gis_layer(path(file), nwk_columns(columns), f);
  }
  void pits(const std::string& file, const std::vector<NwkFeature>& f, int columns = 11) {
    write_gis_layer(path(file), pit_columns(columns), f);
  }
  std::string node_id(std::int32_t n) { return std::string(core::trim(net_.node(n).id)); }
  // Takes the first node within the tolerance of 0.001. "(none)" keeps a missing node apart from a
  // node with a blank ID, which pits without an ID do have.
  std::string node_at(double x, double y) {
    for (std::int32_t n = 1; n <= net_.read_node_count; ++n)
      if (nr::snaps(net_.node(n).x, net_.node(n).y, x, y, 0.001)) return node_id(n);
    return "(none)";
  }
  nr::JoldaOptions& o() { return nr::jolda_options(); }
  nr::Network1d net_;
  nr::NwkCounters counters_;
};

// ---- type text ---------------------------------------------------------------------------

TEST(NwkTypeToken, TakesTheFirstOccurrenceIgnoringCaseAndClosesUp) {
  // The blank after "rg" is not part of the search. The match is "Rg" at the second character, the
  // later "RG" stays, and the text is filled up with blanks to its old length of eight.
  std::string t = "cRgRG   ";
  EXPECT_TRUE(nr::take_type_token(t, "rg "));
  EXPECT_EQ(t, "cRG     ");
  EXPECT_FALSE(nr::take_type_token(t, "WB"));
  EXPECT_EQ(t, "cRG     ");
}

struct TypeCase {
  const char* type;
  int year;
  const char* flags;  // the letters of the flags set, in the order below
  int weir_code;
};
// Writes the flags in a fixed order with a blank after each, so a whole set can be compared as one
// string. The order is that of the list and not of the type text: RG read as letters gives "G R ".
std::string flag_letters(const nr::NwkTypeFlags& f) {
  std::string s;
  const std::pair<bool, const char*> all[] = {
      {f.b, "B"},   {f.c, "C"},   {f.g, "G"},   {f.i, "I"},   {f.m, "M"},   {f.q, "Q"},  {f.r, "R"},
      {f.s, "S"},   {f.w, "W"},   {f.v, "V"},   {f.pf, "PF"}, {f.df, "DF"}, {f.o, "O"},  {f.pump(), "P"},
      {f.rg, "RG"}, {f.sg, "SG"}, {f.sp, "SP"}, {f.bb, "BB"}, {f.weir_over_top, "+"}};
  for (const auto& [on, letter] : all)
    if (on) s += std::string(letter) + " ";
  return s;
}
class NwkTypeFlagsTest : public ::testing::TestWithParam<TypeCase> {};
TEST_P(NwkTypeFlagsTest, Decodes) {
  const TypeCase& c = GetParam();
  const nr::NwkTypeFlags f = nr::decode_nwk_type(c.type, c.year);
  EXPECT_EQ(flag_letters(f), c.flags) << c.type;
  EXPECT_EQ(f.weir_code, c.weir_code) << c.type;
}
// The order of the letters matters. CW is a culvert with a weir above it, so C, W and the plus are
// set and the weir code stays 0; WC is one weir label, so W alone is set with code 13.
const TypeCase kTypes[] = {
    {"c", 2020, "C ", 0},
    {"WB", 2020, "W ", 12},        // a weir label, not W and B
    {"RGWB", 2020, "RG ", 0},      // the gate keeps its weir label for itself
    {"RG", 2012, "G R ", 0},       // before 2013 the letters are letters
    {"CW", 2020, "C W + ", 0},     // a culvert with a weir over the top
    {"BBW", 2020, "W BB + ", 0},
    {"WC", 2020, "W ", 13},        // the Crump weir label: no culvert under it
    {"PF", 2020, "PF ", 0},        // a pipe failure is no pump
    {"P", 2012, "", 0},            // pumps only from 2013
    {"VW", 2020, "W V ", 0},
    {"QO", 2020, "Q O ", 0},
};
INSTANTIATE_TEST_SUITE_P(Types, NwkTypeFlagsTest, ::testing::ValuesIn(kTypes));

// ---- node naming and IDs -------------------------------------------------------------------

struct NamingCase {
  const char* first;   // drawn (0,0) to (10,0)
  const char* second;  // drawn (10,0) to (20,0)
  const char* meeting_node;
};
class NodeNamingTest : public NwkReaderTest, public ::testing::WithParamInterface<NamingCase> {};
// A node made by a channel is named after the channel, with .1 for its start and .2 for its end.
// At (10, 0) the first channel ends and the second starts, so the suffix shows which of the two
// gave the name.
TEST_P(NodeNamingTest, TheNodeWhereChannelsMeetTakesTheLowestId) {
  const NamingCase& c = GetParam();
  nwk("nwk.mif", {nwk_line(c.first, "", {{0, 0}, {10, 0}}), nwk_line(c.second, "", {{10, 0}, {20, 0}})});
  // Counting and storing must give the same names, and a fresh network for each keeps the second
  // reading from finding the nodes of the first.
  for (const bool counting : {true, false}) {
    fresh();
    EXPECT_FALSE(read("nwk.mif", counting));
    // Two outer nodes and the one that both channels share.
    EXPECT_EQ(net_.read_node_count, 3);
    EXPECT_EQ(node_at(10, 0), c.meeting_node) << (counting ? "counting" : "storing");
    EXPECT_EQ(net_.channel(1).ds_node, net_.channel(2).us_node);
  }
}
// With 10 and 9 the second channel is the lower and starts at the node, hence 9.1. Compared as
// text, 10 would come before 9 and the name would be 10.2.
const NamingCase kNaming[] = {
    {"10", "9", "9.1"},  // numeric IDs compare by value
    {"9", "10", "9.2"},
    {"B", "a", "a.1"},   // compared as A, written as read
    {"a", "B", "a.2"},
};
INSTANTIATE_TEST_SUITE_P(Orders, NodeNamingTest, ::testing::ValuesIn(kNaming));

TEST_F(NwkReaderTest, ANodeOfItsOwnKeepsItsIdAndAChannelEndOneToleranceAwayDoesNotSnap) {
  fresh();
  // The count must be raised along with the record, because it is what marks node 1 as already
  // read.
  net_.read_node_count = 1;
  net_.node(1).id = "MH1";
  net_.node(1).x = 0;
  net_.node(1).y = 0;
  // C1 ends exactly on MH1, while C2 starts at a distance of 0.001, which is the tolerance itself
  // and no longer counts as a snap.
  nwk("nwk.mif", {nwk_line("C1", "", {{-10, 0}, {0, 0}}), nwk_line("C2", "", {{0.001, 0}, {10, 0}})});
  EXPECT_FALSE(read("nwk.mif", false));
  EXPECT_EQ(net_.channel(1).ds_node, 1);
  EXPECT_EQ(node_id(1), "MH1");
  EXPECT_NE(net_.channel(2).us_node, 1);
  // MH1, the far end of C1 and both ends of C2.
  EXPECT_EQ(net_.read_node_count, 4);
  // Checked with ASSERT because the next line reads the first entry of the list.
  ASSERT_GE(net_.node(1).channel_count, 1);
  EXPECT_EQ(net_.node(1).channels[0], 1);
}

TEST_F(NwkReaderTest, TheSameIdBetweenTheSameNodesOverwritesAndElsewhereIsRefused) {
  // The IDs differ in case alone and the ends are the same, so the second line replaces the first.
  // Attribute 6 differs between them and shows later whose values were kept.
  nwk("same.mif", {nwk_line("A1", "", {{0, 0}, {10, 0}}, {{6, "0.03"}}), nwk_line("a1", "", {{0, 0}, {10, 0}}, {{6, "0.05"}})});
  fresh();
  EXPECT_FALSE(read("same.mif", true));
  EXPECT_EQ(net_.channel_count, 1);
  fresh();
  EXPECT_FALSE(read("same.mif", false));
  EXPECT_EQ(net_.channel_count, 1);
  EXPECT_NE(out().find("CHECK 1111 - Overwriting channel a1 with same ID channel from"), std::string::npos) << out();
  EXPECT_FLOAT_EQ(static_cast<float>(net_.channel(1).manning_n), 0.05f);
  // Overwriting must not add the channel to its node's list again.
  EXPECT_EQ(net_.node(net_.channel(1).us_node).channel_count, 1);  // listed once

  // The second line lies 5 away, so it has nodes of its own and cannot be taken as a new version
  // of the first.
  nwk("apart.mif", {nwk_line("A1", "", {{0, 0}, {10, 0}}), nwk_line("a1", "", {{0, 5}, {10, 5}})});
  fresh();
  EXPECT_FALSE(read("apart.mif", true));  // counted as two; the storing reading refuses it
  EXPECT_EQ(net_.channel_count, 2);
  fresh();
  EXPECT_TRUE(read("apart.mif", false));
  EXPECT_EQ(net_.channel_count, 1);
  EXPECT_NE(out().find("ERROR 1112 - Channel a1, also occurs elsewhere in the model."), std::string::npos) << out();
  EXPECT_NE(out().find("ERROR 1113 - Channel A1's ID was duplicated elsewhere in the model."), std::string::npos);
}

TEST_F(NwkReaderTest, APumpOverwritingAChannelStopsTheCount) {
  nwk("nwk.mif", {nwk_line("A1", "", {{0, 0}, {10, 0}}), nwk_line("A1", "P", {{0, 0}, {10, 0}})});
  fresh();
  const std::string console = ends([&] { read("nwk.mif", true); });
  EXPECT_NE(console.find("ERROR 1110 - Cannot overwrite an existing channel using an pump or operational channel."),
            std::string::npos)
      << console;
}

TEST_F(NwkReaderTest, WithoutNodeCreationAnEndWithoutANodeEndsTheLayer) {
  // Neither channel can find a node, because the network is empty and the reader may not make one.
  o().create_nodes = false;
  fresh();
  nwk("nwk.mif", {nwk_line("C1", "", {{0, 0}, {10, 0}}), nwk_line("C2", "", {{10, 0}, {20, 0}})});
  EXPECT_TRUE(read("nwk.mif", false));
  EXPECT_NE(out().find("ERROR 1182 - Failed to find a node connected to end of channel C1.1"), std::string::npos)
      << out();
  // The layer ends at the first failure, so C2 is not mentioned, yet the closing line still counts
  // C1.
  EXPECT_EQ(out().find("C2"), std::string::npos);
  EXPECT_NE(out().find(" Read 1 JOLDA channels."), std::string::npos);
}

TEST_F(NwkReaderTest, AConnectorTakesAChannelEndToItsOtherEnd) {
  fresh();
  // The first pair holds the two x values and the second the two y values, so this connector runs
  // from (10, 0) to (15, 0) and bridges the gap between C1 and C2. It is set after fresh(), which
  // would have dropped it.
  net_.connectors = {nr::NwkLineEnds{{10, 15}, {0, 0}, 4.5, 0}};
  net_.connector_count = 1;
  nwk("nwk.mif", {nwk_line("C1", "", {{0, 0}, {10, 0}}), nwk_line("C2", "", {{15, 0}, {25, 0}})});
  EXPECT_FALSE(read("nwk.mif", false));
  // C1 is moved to the far end of the connector, where C2 starts, and so the two share a node
  // although their lines do not touch.
  EXPECT_EQ(net_.channel(1).ds_node, net_.channel(2).us_node);
  EXPECT_TRUE(net_.channel(1).ds_end_moved);
  EXPECT_FLOAT_EQ(static_cast<float>(net_.channel(1).ds_invert), 4.5f);  // the connector's level
  EXPECT_DOUBLE_EQ(net_.channel(1).vertex_x.back(), 10.0);                 // drawn geometry kept
}

// ---- pits ----------------------------------------------------------------------------------

TEST_F(NwkReaderTest, PitsBecomeShortChannelsFromANewInletNode) {
  // The offset is the distance between a pit and the inlet node made for it, so the pits at (10,
  // 0) get their inlets at (10, 2).
  o().pit_channel_offset = 2.0;
  fresh();
  nwk("nwk.mif", {nwk_line("P1", "C", {{0, 0}, {10, 0}}, {{14, "0.6"}})});
  pits("pits.mif", {nwk_point("", "Q", 10, 0, {{4, "Grate"}}), nwk_point("", "Q", 0, 0, {{4, "Grate"}}),
                    nwk_point("R7", "R", 10, 0, {{6, "0.2"}, {7, "0.9"}})});
  // The channel layer is read first, because the pits look for a node that is already there at
  // their own position.
  EXPECT_FALSE(read("nwk.mif", false));
  EXPECT_FALSE(read("pits.mif", false, 2));
  // One pipe and three pits. The pipe is channel 1, which makes the pits channels 2 to 4 in the
  // order of their layer.
  EXPECT_EQ(net_.channel_count, 4);
  EXPECT_EQ(out().find("ERROR 1112"), std::string::npos);  // blank IDs are not duplicates
  const nr::Channel1d& first = net_.channel(2);
  // A pit without an ID is stored under this fixed text, so several channels may carry it without
  // being refused as duplicates.
  EXPECT_EQ(core::trim(first.id), "$$PIT$$");
  EXPECT_TRUE(first.pit_channel);
  EXPECT_EQ(first.ds_node, net_.channel(1).ds_node);  // the node below is the pipe's
  EXPECT_DOUBLE_EQ(first.vertex_y.front(), 2.0);     // the inlet one offset north
  EXPECT_EQ(node_id(first.us_node), "");              // a pit without an ID names no node
  EXPECT_EQ(net_.node(first.us_node).pit_inlet_mark, 1);
  // Connection codes fill four characters. The inlet carries the code, while the node below shows
  // "----", which stands for no code.
  EXPECT_EQ(net_.node(first.us_node).connection_code, "SX  ");
  EXPECT_EQ(net_.node(first.ds_node).connection_code, "----");
  const nr::Channel1d& r = net_.channel(4);
  EXPECT_EQ(node_id(r.us_node), "R7.1");
  EXPECT_FLOAT_EQ(static_cast<float>(net_.node(r.us_node).pit_width), 0.9f);
  EXPECT_FLOAT_EQ(static_cast<float>(net_.node(r.us_node).ana), 1.0f);  // the minimum pit NA
  // A line ending at a pit's inlet does not join it.
  nwk("late.mif", {nwk_line("L1", "", {{10, 2}, {30, 2}})});
  EXPECT_FALSE(read("late.mif", false));
  // L1 starts at (10, 2), exactly where the inlets of channels 2 and 4 lie. Position alone is
  // therefore not enough to join an inlet node.
  EXPECT_NE(net_.channel(5).us_node, r.us_node);
  EXPECT_NE(net_.channel(5).us_node, first.us_node);
}

TEST_F(NwkReaderTest, ThePitSearchDrawsAPitToItsNearestChannelEnd) {
  o().pit_search_on = true;
  o().pit_search_distance = 5.0;
  o().pit_virtual_pipe = false;
  fresh();
  net_.channel_ends = {nr::NwkLineEnds{{0, 20}, {0, 0}, nr::kUnset, 0}, nr::NwkLineEnds{{20, 40}, {0, 0}, nr::kUnset, 0}};
  net_.channel_end_count = 2;
  nwk("nwk.mif", {nwk_line("P1", "C", {{0, 0}, {20, 0}}), nwk_line("P2", "C", {{20, 0}, {40, 0}}),
                  nwk_point("far", "Q", 100, 100)});
  // The pit at (21, 3) is about 3.16 from the meeting point of the pipes at (20, 0), within the
  // search distance of 5. The point at (100, 100) is more than 100 from the nearest end.
  pits("pits.mif", {nwk_point("near", "Q", 21, 3, {{4, "Grate"}})});
  for (const bool counting : {true, false}) {
    fresh();
    // Put in again for each reading, since fresh() has just emptied the network.
    net_.channel_ends = {nr::NwkLineEnds{{0, 20}, {0, 0}, nr::kUnset, 0},
                         nr::NwkLineEnds{{20, 40}, {0, 0}, nr::kUnset, 0}};
    net_.channel_end_count = 2;
    // With the search on, a layer is gone through twice: first its lines, then its points. The
    // lines must come first so that their end nodes exist when a pit looks for them.
    EXPECT_FALSE(read("nwk.mif", counting, 1, false));  // the lines only
    EXPECT_EQ(net_.channel_count, 2);
    EXPECT_FALSE(read("pits.mif", counting, 2, false));  // nothing of a pit layer yet
    EXPECT_EQ(net_.channel_count, 2);
    EXPECT_FALSE(read("pits.mif", counting, 2, true));
    const nr::Channel1d& pit = net_.channel(3);
    // The pit joins the node shared by both pipes, although it was not drawn on it.
    EXPECT_EQ(pit.ds_node, net_.channel(1).ds_node);
    EXPECT_DOUBLE_EQ(net_.node(pit.us_node).x, 21.0);  // the inlet at the pit
    EXPECT_EQ(net_.node(pit.us_node).pit_inlet_mark, 2);
    EXPECT_TRUE(read("nwk.mif", counting, 1, true));  // the far point finds no end
    EXPECT_NE(out().find("ERROR 1276 - Could not find any channel ends for Pit far within Pit Search Distance."),
              std::string::npos);
  }
  // `net_` still holds the storing reading. After a failure channel 3 may have no vertices, and
  // back() on an empty vector is undefined, so these checks are passed over then.
  if (!HasFailure()) {
    EXPECT_DOUBLE_EQ(net_.channel(3).vertex_x.back(), 20.0);  // redrawn to the end
    // From the inlet at (21, 3) to the end at (20, 0) the line goes 1 left and 3 down, a direction
    // of about -108.4 degrees, kept as whole degrees.
    EXPECT_EQ(net_.channel(3).angle, static_cast<real>(-108));
  }
}

struct Conn2dCase {
  const char* conn_2d;
  bool four_char_codes;
  const char* code;     // the inlet node's code; "----" (none) when refused
  const char* message;  // "" for none
};
class Conn2dTest : public NwkReaderTest, public ::testing::WithParamInterface<Conn2dCase> {};
TEST_P(Conn2dTest, TheInletNodeTakesItsCode) {
  const Conn2dCase& c = GetParam();
  // Switches between the three and four character rules by hand, in place of a defaults level.
  o().level.since[2] = c.four_char_codes;
  o().pit_default_connection = "SXL";
  fresh();
  pits("pits.mif", {nwk_point("P", "C", 0, 0, {{8, c.conn_2d}, {7, "1"}})});
  // A row with a message must also make the reading fail, and a row without one must not. The
  // channel is there in both cases, which lets the inlet's code be looked up below.
  EXPECT_EQ(read("pits.mif", false, 2), *c.message != '\0');
  const std::int32_t inlet = net_.channel(1).us_node;
  EXPECT_EQ(net_.node(inlet).connection_code, c.code);
  if (*c.message) {
    EXPECT_NE(out().find(c.message), std::string::npos) << out();
    EXPECT_NE(out().find(std::string("Conn_2D = ")), std::string::npos);
  }
}
// "sx l" is closed up and put in capitals, and under the three character rule a P becomes the
// fourth character. Under the four character rule the default SXL is filled with a blank instead.
// "No" gives four blanks, which differs from "----": the entry was accepted but asks for no
// connection.
const Conn2dCase kConn2d[] = {
    {"sx l", false, "SXLP", ""},
    {"SXLX", false, "----", "ERROR 1117 - Invalid Conn_2D attribute at pit or node.  Cannot exceed 3 characters."},
    {"SXLX", true, "SXLX", ""},
    {"SXLXX", true, "----", "ERROR 1117 - Invalid Conn_2D attribute at pit or node.  Cannot exceed 4 characters."},
    {"No", true, "    ", ""},
    {"", true, "SXL ", ""},  // the default connection
};
INSTANTIATE_TEST_SUITE_P(Codes, Conn2dTest, ::testing::ValuesIn(kConn2d));

TEST_F(NwkReaderTest, AVirtualPipePitIsAnErrorWhereTheClassicSolverReadsIt) {
  // Attribute 4 is the inlet type and 10 the blockage in percent. The type is written once in
  // small letters, to show that case does not matter.
  pits("pits.mif", {nwk_point("V1", "vpi", 0, 0, {{4, "Grate"}, {10, "0"}}), nwk_point("V2", "VPO", 50, 0)});
  for (const bool counting : {true, false}) {
    fresh();
    EXPECT_TRUE(read("pits.mif", counting, 2));
    EXPECT_NE(out().find("ERROR 1600 - Virtual Pipe Inlet (VPI) Pit \"V1\" will not flow."), std::string::npos)
        << out();
  }
  EXPECT_NE(out().find("ERROR 1600 - Virtual Pipe Outlet (VPO) Pit \"V2\""), std::string::npos);
  // The same layer is accepted by the other solver, so the two readings differ in this setting
  // alone.
  commands::control_settings().solver_select = 2;
  fresh();
  // The captured console text keeps growing, so the length so far is noted and the search below
  // looks at the new part. The earlier readings have already written ERROR 1600.
  const std::string before = out();
  EXPECT_FALSE(read("pits.mif", false, 2));
  EXPECT_EQ(out().substr(before.size()).find("ERROR 1600"), std::string::npos);
  EXPECT_EQ(core::trim(net_.channel(1).type), "Q(VPI)");
  EXPECT_EQ(net_.channel(1).vp_index, 1);
  EXPECT_EQ(net_.channel(2).vp_index, 2);
  // The inlet and outlet pits lie 50 apart, and the nodes below them stay separate.
  EXPECT_NE(net_.channel(1).ds_node, net_.channel(2).ds_node);
  // A fully blocked inlet passes nothing.
  pits("blocked.mif", {nwk_point("V3", "IO", 0, 0, {{4, "Grate"}, {10, "100"}})});
  fresh();
  EXPECT_TRUE(read("blocked.mif", false, 2));
  EXPECT_NE(out().find("ERROR 1603 - Pit V3 has an invalid blockage."), std::string::npos);
  EXPECT_EQ(core::trim(net_.channel(1).type), "Q(VPI)");  // I before O
}

TEST_F(NwkReaderTest, PitsPumpsAndQChannelsFindTheirCurves) {
  commands::control_settings().solver_select = 2;
  fresh();
  // The second value of a curve is its width, and the third and fourth are the depth and flow of
  // its first pair. Grate starts at 0,0 as required; Shifted starts at a depth of 0.1, which lets
  // the checks on the first pair fail.
  net_.pit_curves = {{"Grate", real(0.5), 0.0, 0.0, 1.0, 2.0}, {"Shifted", real(1), 0.1, 0.0, 1.0, 0.0}};
  pits("pits.mif", {nwk_point("G1", "Q", 0, 0, {{4, " grate "}, {7, "2"}, {11, "3"}}),
                    nwk_point("M1", "Q", 20, 0, {{4, "Missing"}}), nwk_point("S1", "Q", 40, 0, {{4, "Shifted"}}),
                    nwk_point("V1", "VPI", 60, 0, {{4, "Grate"}, {7, "2"}, {11, "3"}}),
                    nwk_point("V2", "VPO", 80, 0, {{4, "Missing"}, {7, "2"}, {11, "3"}})});
  nwk("nwk.mif", {nwk_line("PU1", "P", {{0, 50}, {10, 50}}, {{11, "Shifted"}}),
                  nwk_line("QC1", "Q", {{20, 50}, {30, 50}}, {{11, "Shifted"}}),
                  nwk_line("QO1", "QO", {{40, 50}, {50, 50}}, {{11, "Missing"}})});
  // The five pits are read first and become channels 1 to 5, so the pump is channel 6. Pits whose
  // curve is refused keep their place in this numbering.
  EXPECT_TRUE(read("pits.mif", false, 2));
  EXPECT_TRUE(read("nwk.mif", false));
  const std::string o = out();
  EXPECT_EQ(net_.channel(1).curve_index, 1);  // the name compared without case or outer blanks
  // Attribute 11 is the number of pits and 7 a width factor: the curve's 0.5 times 2 is 1, and
  // three of them make 3.
  EXPECT_FLOAT_EQ(static_cast<float>(net_.node(net_.channel(1).us_node).pit_width), 3.0f);  // 3 x (0.5 x 2)
  EXPECT_NE(o.find("ERROR 1118 - Could not find pit inlet type \"Missing\" for Pit \"M1\" in the pit inlet database."),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("ERROR 0116 - First pair of values for yQ curve \"Shifted\" for Pit \"S1\" are not 0,0."),
            std::string::npos);
  EXPECT_NE(o.find("First Depth-Flow Values = 0.1, 0."), std::string::npos);
  EXPECT_NE(o.find("CHECK 1424 - Pit V1 width calculated as no. of pits [3] x 1d_pit width [2.] x pit database "
                   "width [0.5] - Total width = 3."),
            std::string::npos);
  // V2 names the same missing type as M1 but gets no message, because it is an outlet.
  EXPECT_EQ(net_.channel(5).curve_index, -1);  // an outlet needs no curve
  EXPECT_EQ(o.find("for Pit \"V2\""), std::string::npos);
  // For a pump the same curve is a warning and the pump keeps it; for the pit and the Q channel it
  // is an error.
  EXPECT_NE(o.find("WARNING 1125 - yQ curve \"Shifted\" for Pump \"PU1\" does not start at zero depth"),
            std::string::npos);
  EXPECT_EQ(net_.channel(6).curve_index, 2);  // the pump is read
  EXPECT_NE(o.find("ERROR 0116 - First pair of values for yQ curve \"Shifted\" for Q Channel \"QC1\" are not 0,0."),
            std::string::npos);
  EXPECT_EQ(o.find("QO1\" in the Depth Discharge Database"), std::string::npos);  // an operated Q takes a matrix
}

// ---- the layer's attributes and faults -------------------------------------------------------

TEST_F(NwkReaderTest, AWeirOverTheTopNeedsTheTenExtraAttributes) {
  const std::vector<NwkFeature> f = {nwk_line("CW1", "CW", {{0, 0}, {10, 0}}), nwk_line("S1", "S", {{10, 0}, {20, 0}})};
  nwk("n20.mif", f, 20);
  fresh();
  EXPECT_TRUE(read("n20.mif", false));
  EXPECT_NE(out().find("ERROR 1103 - Must have ten extra attributes appended to 1d_nwk layer"), std::string::npos);
  EXPECT_EQ(net_.channel_count, 1);
  nwk("n30.mif", f, 30);
  for (const bool counting : {true, false}) {
    fresh();
    EXPECT_FALSE(read("n30.mif", counting));
    // CW1, its weir and S1. The weir takes the number right after its culvert, which moves S1 to
    // 3.
    EXPECT_EQ(net_.channel_count, 3);
    EXPECT_EQ(core::trim(net_.channel(2).id), "CW1.W");
    // The culvert loses the W once the weir has become a channel of its own between the same two
    // nodes.
    EXPECT_EQ(core::trim(net_.channel(1).type), "C");
    EXPECT_EQ(net_.channel(2).us_node, net_.channel(1).us_node);
    EXPECT_EQ(net_.channel(2).ds_node, net_.channel(1).ds_node);
  }
  // The last round of the loop was the storing one, and fresh() had cleared the counters before
  // it.
  EXPECT_EQ(counters_.tables_to_reserve, 0);  // counted in the counting reading only
  ASSERT_EQ(net_.channel(2).vertex_x.size(), 4u);
  // The weir's line leaves the culvert's at a quarter and three quarters of its length, 2.5 and
  // 7.5 of 10, so that the two channels can be told apart on a map.
  EXPECT_DOUBLE_EQ(net_.channel(2).vertex_x[1], 2.5);
  EXPECT_DOUBLE_EQ(net_.channel(2).vertex_y[1], 10.0);  // bowed out by the pit channel offset
  EXPECT_DOUBLE_EQ(net_.channel(2).vertex_x[2], 7.5);
}

// A culvert whose section the structure steps leave with its top at 11.2.
void culvert_section(const nr::NwkObject&, const nr::NwkTypeFlags&, std::int32_t c, real, bool&) {
  // A store step is not handed the network, so this one writes to the shared one. The test that
  // uses it must therefore read into nr::network_1d() and not into `net_`, or the weir would find
  // no culvert top.
  nr::Channel1d& ch = nr::network_1d().channel(c);
  ch.hw_level = {real(10), real(11.2)};
  ch.hw_flow_width = {real(2.4), real(2.4)};
}

// One set of weir attributes, as text like in the layer, with the rows expected in the weir's
// level and width table. Both vectors must have the same length, since the widths are read by the
// index of the levels.
struct WeirCase {
  const char* en1;
  const char* en3;
  const char* en4;
  std::vector<double> levels, widths;
};
class WeirOverTopTest : public NwkReaderTest, public ::testing::WithParamInterface<WeirCase> {};
TEST_P(WeirOverTopTest, TheWeirStandsOnTheCulvertsTop) {
  const WeirCase& c = GetParam();
  o().pit_channel_offset = 1.0;
  nr::nwk_structure_steps().store = &culvert_section;
  // Attributes 23 to 26 describe the weir: its width, the depth above the culvert's top (0.5
  // here), the height of the partly blocked part and its blockage in percent. Attributes 14 and 16
  // give two culverts 1.2 wide, so a weir without a width of its own gets 2.4.
  nwk("n30.mif",
      {nwk_line("RC1", "CW", {{0, 0}, {10, 0}}, {{14, "1.2"}, {16, "2"}, {23, c.en1}, {24, "0.5"}, {25, c.en3}, {26, c.en4}})},
      30);
  nr::Network1d& net = nr::network_1d();
  net.allocate(10, 10, 4);
  nr::NwkReadCall call;
  call.file = path("n30.mif");
  call.counting = false;
  bool error = false;
  nr::read_1d_element_data(call, net, counters_, error);
  ASSERT_EQ(net.channel_count, 2);
  const nr::Channel1d& w = net.channel(2);
  // The sizes must agree before the loop, which reads both tables by index.
  ASSERT_EQ(w.hw_level.size(), c.levels.size());
  for (std::size_t k = 0; k < c.levels.size(); ++k) {
    // The tolerance is a tenth of the 0.001 between the second and third rows, so those two levels
    // cannot be mistaken for each other.
    EXPECT_NEAR(w.hw_level[k], c.levels[k], 1e-4) << k;
    EXPECT_NEAR(w.hw_flow_width[k], c.widths[k], 1e-5) << k;
  }
  EXPECT_NEAR(w.us_invert, c.levels.front(), 1e-4);
  const std::vector<double> xs = {0, 2.5, 7.5, 10}, ys = {0, 1, 1, 0};
  EXPECT_EQ(w.vertex_x, xs);
  EXPECT_EQ(w.vertex_y, ys);
  // The channel's position is the middle of the bowed line, not of the culvert's.
  EXPECT_DOUBLE_EQ(w.x, 5.0);
  EXPECT_DOUBLE_EQ(w.y, 1.0);
}
// In the first row the weir starts at 11.2 + 0.5 = 11.7 and stays half blocked up to 12.7, with a
// width of 2.4 x 0.5 = 1.2. One thousandth higher the full 2.4 applies, and the table ends 5 above
// 12.7. At full blockage nothing passes below 12.7, so the table starts there. A width of 3 is
// used as it is and not multiplied by the two culverts.
const WeirCase kWeirs[] = {
    {"0", "1", "50", {11.7, 12.7, 12.701, 17.7}, {1.2, 1.2, 2.4, 2.4}},  // half the width over the first metre
    {"0", "0", "50", {11.7, 16.7}, {2.4, 2.4}},                         // no height: wholly blocked below
    {"0", "1", "150", {12.7, 17.7}, {2.4, 2.4}},                        // counted as 100
    {"0", "1", "-20", {11.7, 12.7, 12.701, 17.7}, {2.4, 2.4, 2.4, 2.4}},  // counted as 0
    {"3", "1", "0", {11.7, 12.7, 12.701, 17.7}, {3, 3, 3, 3}},            // a width of its own
};
INSTANTIATE_TEST_SUITE_P(Rows, WeirOverTopTest, ::testing::ValuesIn(kWeirs));

TEST_F(NwkReaderTest, TooFewAttributesStopTheRun) {
  // Both layers are one column short of their minimum, and the run ends in the counting reading,
  // before anything is stored.
  nwk("n19.mif", {nwk_line("C1", "", {{0, 0}, {10, 0}})}, 19);
  pits("p9.mif", {nwk_point("P", "C", 0, 0)}, 9);
  fresh();
  EXPECT_NE(ends([&] { read("n19.mif", true); }).find("ERROR 1101 - Less than the mandatory 20 1d_nwk attributes found."),
            std::string::npos);
  EXPECT_NE(ends([&] { read("p9.mif", true, 2); }).find("ERROR 1101 - Less than the mandatory 10 1d_pit attributes found."),
            std::string::npos);
}

TEST_F(NwkReaderTest, FaultsOfObjectsAndRecords) {
  fresh();
  // Attribute 3 marks a line to be ignored. The channel with a blank ID is reported at the middle
  // of its line, (5, 0).
  nwk("blank.mif", {nwk_line("", "", {{0, 0}, {10, 0}}), nwk_line("C2", "", {{10, 0}, {20, 0}}),
                    nwk_line("Y", "", {{0, 9}, {9, 9}}, {{3, "y"}}), nwk_point("N1", "N", 5, 5)});
  EXPECT_TRUE(read("blank.mif", false));
  EXPECT_NE(out().find("ERROR 1102 - Channel at 5.,0. does not have an ID."), std::string::npos) << out();
  // C2 is the channel that remains: a blank ID is an error, but the reading goes on behind it.
  EXPECT_EQ(net_.channel_count, 1);  // the ignored line and the N point are passed over

  // Attribute 5 must be a number. Unlike a blank ID, a value that cannot be read stops the layer
  // at once, so its closing line is not written.
  nwk("bad.mif", {nwk_line("C1", "", {{0, 0}, {10, 0}}), nwk_line("C2", "", {{10, 0}, {20, 0}}, {{5, "abc"}})});
  fresh();
  EXPECT_TRUE(read("bad.mif", true));
  EXPECT_NE(out().find("ERROR 1178 - Reading 1D network layer.  Check 1d_nwk layer has correct attributes."),
            std::string::npos);
  EXPECT_EQ(out().find(" Found 1 new JOLDA channels."), std::string::npos);  // the layer ends there

  // A record shorter than the layer's columns.
  nwk("short.mif", {nwk_line("C1", "", {{0, 0}, {10, 0}})});
  // Written over the file made by the helper just before. Its single record has 3 values where the
  // layer has 20 columns, so the reader runs out of data.
  std::ofstream(path("short.mid"), std::ios::binary) << "\"C1\",\"\",\"\"\n";
  fresh();
  EXPECT_TRUE(read("short.mif", false));
  EXPECT_NE(out().find("ERROR 1179 - End of File encountered reading 1D network layer."), std::string::npos);
}

TEST_F(NwkReaderTest, AUlmaModelFileGivesItsSectionIdWidthInItsSecondLine) {
  // The layer may be empty, because the section file is looked at whatever the layer holds.
  nwk("empty.mif", {});
  const std::string pad(50, ' ');
  // The width stands in ten characters after the first fifty of the second line. A value of 12 is
  // used as it is, while 10 and a blank both give 8.
  const std::pair<const char*, const char*> cases[] = {{"        12", "12"}, {"        10", "8"}, {"          ", "8"}};
  for (const auto& [field, width] : cases) {
    fresh();
    write(path("river.dat"), "title\n" + pad + field + "\n");
    net_.xs_database_file = path("river.dat");
    EXPECT_FALSE(read("empty.mif", true));
    EXPECT_NE(out().find(std::string("Setting ULMA .dat file ID character length to ") + width + "\n"),
              std::string::npos)
        << field;
  }
  // With the title alone there is no second line to read, and that ends the run instead of falling
  // back to 8.
  write(path("short.dat"), "title\n");
  fresh();
  net_.xs_database_file = path("short.dat");
  EXPECT_NE(ends([&] { read("empty.mif", true); }).find("ERROR 1177 - Reading ULMA .dat file"), std::string::npos);
}

// A weir of its own width that takes its section from the processed-section file runs on the
// section, and says so under the number of that source; a weir without a width says nothing.
TEST_F(NwkReaderTest, AWeirGivenAProcessedSectionNotesItsSource) {
  write(path("xs.txt"),
        "  topo1\n  river\n  1000\nRaw data\n1 2\nPROCESSED DATA\nhead 1\nhead 2\n"
        " 5.0 0.0 0.0 2.0 0 1.0\n 6.0 3.0 0.75 4.0 0 1.0\n*******\n");
  // Attribute 11 names the river and 12 the topo ID, the reverse of their order in the file, and
  // 13 is the chainage 1000. The names are found although the file has them in small letters and
  // indented.
  const std::map<int, std::string> section = {{11, "RIVER"}, {12, "TOPO1"}, {13, "1000"}};
  auto with_width = section;
  with_width[14] = "4";
  // Both weirs use the same section and differ in attribute 14 alone, the width.
  nwk("weirs.mif", {nwk_line("W1", "W", {{0, 0}, {10, 0}}, with_width), nwk_line("W2", "W", {{10, 0}, {20, 0}}, section)});
  fresh();
  net_.xs_database_file = path("xs.txt");
  EXPECT_FALSE(read("weirs.mif", false)) << out();
  // Two rows because the processed data hold two lines below their two heading lines, whether or
  // not the weir has a width.
  EXPECT_EQ(net_.channel(1).hw_rows, 2);
  EXPECT_EQ(net_.channel(2).hw_rows, 2);
  const std::string note = "CHECK 1157 - Weir cross-section found (1d_nwk width ignored)";
  const std::size_t first = out().find(note);
  ASSERT_NE(first, std::string::npos) << out();
  // A single note for two weirs shows that W2 wrote none. The reading also succeeds, so the note
  // is not counted as an error.
  EXPECT_EQ(out().find(note, first + 1), std::string::npos) << out();
}

TEST_F(NwkReaderTest, AnEmptyLayerReportsNoChannels) {
  nwk("empty.mif", {});
  fresh();
  EXPECT_FALSE(read("empty.mif", true));
  // The table size stays 0 because no object came by for two_rows() to raise it to 2. An empty
  // layer is not an error in either reading.
  EXPECT_NE(out().find(" Found 0 new JOLDA channels.  Maximum cross-section table size thus far: 0"),
            std::string::npos)
      << out();
  EXPECT_FALSE(read("empty.mif", false));
  EXPECT_NE(out().find(" Read 0 JOLDA channels."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
