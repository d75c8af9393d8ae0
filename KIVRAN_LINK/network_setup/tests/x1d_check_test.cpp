// The external 1D scheme check: X1D nodes put into the external order with the external
// values, the external nodes' link index, the check layers read back by ogrinfo, the
// water-level-line references renumbered (none kept as none), and ERROR 2132 for an item
// that is missing or duplicated on either side.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "network_reader/tests/network_reader_test.h"
#include "network_setup/link_index.h"
#include "network_setup/x1d_check.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
using Ints = std::vector<std::int32_t>;

class X1dCheckTest : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    ns::link_index().reset();
    call.check_prefix = path("chk");
  }
  void TearDown() override {
    ns::link_index().reset();
    NetworkMessagesTest::TearDown();
  }
  // The network's X1D nodes A, B, C at x = 10, 20, 30.
  static ns::X1dItems nodes(std::vector<std::string> ids) {
    ns::X1dItems n;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      n.id.push_back(ids[k]);
      n.x.push_back(10.0 * static_cast<double>(k + 1));
      n.y.push_back(5.0);
    }
    return n;
  }
  // External nodes in their own order, bed k, spill 10 + k.
  static ns::X1dExternal external(std::vector<std::string> ids) {
    ns::X1dExternal e;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      e.id.push_back(ids[k]);
      e.bed_level.push_back(static_cast<double>(k + 1));
      e.spill_level.push_back(10.0 + static_cast<double>(k + 1));
      e.node_value.push_back(0.5);
      e.junction_type.push_back(3);
      e.unit_type.push_back(19);
      e.chan_value.push_back(100.0 + static_cast<double>(k + 1));
    }
    return e;
  }
  std::string ogr(const std::string& stem) {
    for (const auto& f : fs::directory_iterator(dir_))
      if (core::iequals(f.path().stem().string(), stem) && f.path().extension() == ".mif")
        return program_output("ogrinfo -ro -al -q -geom=YES '" + f.path().string() + "' 2>&1");
    return "no layer " + stem;
  }
  ns::X1dCheckCall call;
};

// External order C, x, A, b (x matches no X1D node; b differs from B in case only): the X1D
// nodes take the order of their matches, each keeping the location it had.
TEST_F(X1dCheckTest, NodesTakeTheExternalOrder) {
  call.node_pass = true;
  ns::alloc_x1d_link_index(0, 4);
  ns::X1dItems n = nodes({"A", "B", "C"});
  bool error = false;
  std::vector<std::int32_t> ref1{0, 2, -1}, ref2{3, 1, 0};
  call.wll_present = true;
  call.wll_ref_1 = &ref1;
  call.wll_ref_2 = &ref2;
  ns::kd_x1d_check(call, n, external({"C", "X", "\"A\"", "b"}), error);
  ASSERT_FALSE(error) << out();
  EXPECT_EQ(n.external, (Ints{1, 3, 4}));
  EXPECT_EQ(n.network, (Ints{3, 1, 2}));
  EXPECT_EQ(n.id, (std::vector<std::string>{"C", "\"A\"", "b"}));
  EXPECT_EQ(n.x, (std::vector<double>{30, 10, 20}));
  EXPECT_EQ(n.bed_level, (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(n.spill_level, (std::vector<double>{11, 13, 14}));
  EXPECT_EQ(n.unit_type, (Ints{0, 0, 0}));
  // External node k's ordinal among the matches; x has none.
  EXPECT_EQ(ns::link_index().x1d_link_node, (Ints{1, 0, 2, 3}));
  // References to X1D positions become the external items of their pairs; none stays none.
  EXPECT_EQ(ref1, (Ints{0, 4, -1}));
  EXPECT_EQ(ref2, (Ints{1, 3, 0}));
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string layer = ogr("chk_x1d_nodes_check");
  EXPECT_NE(layer.find("ID (String) = C"), std::string::npos) << layer;
  EXPECT_NE(layer.find("ID_DS (String) = n/a"), std::string::npos) << layer;
  EXPECT_NE(layer.find("X1D_Index (Integer) = 3"), std::string::npos) << layer;
  EXPECT_NE(layer.find("Bed_Level (Real) = 3"), std::string::npos) << layer;
  EXPECT_NE(layer.find("Spill_Level (Real) = 14"), std::string::npos) << layer;
  EXPECT_NE(layer.find("POINT (30 5)"), std::string::npos) << layer;
  EXPECT_LT(layer.find("POINT (30 5)"), layer.find("POINT (10 5)")) << layer;
}

TEST_F(X1dCheckTest, ChannelsLayerAndValues) {
  ns::X1dItems c = nodes({"CH1", "CH2"});
  c.angle = {44.5, -90.0};
  bool error = false;
  ns::kd_x1d_check(call, c, external({"ch2", "CH1"}), error);
  ASSERT_FALSE(error) << out();
  EXPECT_EQ(c.chan_value, (std::vector<double>{101, 102}));
  EXPECT_TRUE(ns::link_index().x1d_link_node.empty());  // the channel pass leaves the node index
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string layer = ogr("chk_x1d_chans_check");
  EXPECT_NE(layer.find("ID (String) = ch2"), std::string::npos) << layer;
  EXPECT_NE(layer.find("X1D_Index (Integer) = 2"), std::string::npos) << layer;
  EXPECT_NE(layer.find("POINT (20 5)"), std::string::npos) << layer;
}

// A duplicate on either side is ERROR 2132 at the X1D item, and the pass stops before it
// reorders or writes anything; an external ID listed twice never makes a second pair.
TEST_F(X1dCheckTest, DuplicatesAndMissingAreError2132) {
  struct Case {
    std::vector<std::string> network, ext;
    std::string messages;
  };
  // A located message shows its place on the console ("XY: ").
  const std::string node = "\nXY: ERROR 2132 - Node is duplicated or does not exist in external 1D domain.\n";
  const Case cases[] = {
      // A second X1D node of one identifier.
      {{"A", "B", "A"}, {"A", "B"}, node + "External Node ID = A\n"},
      // An external identifier listed twice, once per X1D node of it: the second external
      // finds its item taken, the second X1D node is left unpaired.
      {{"A", "A"}, {"A", "A"}, node + "External Node ID = A\n" + node + "External Node ID = A\n"},
      // Listed twice against one X1D node: never a pair past the X1D count.
      {{"A", "B"}, {"A", "B", "A"}, node + "External Node ID = A\n"},
      // An X1D node the external scheme does not have.
      {{"A", "Z"}, {"A"}, node + "External Node ID = Z\n"},
  };
  call.node_pass = true;
  for (const Case& c : cases) {
    out_.str("");
    ns::link_index().reset();
    ns::alloc_x1d_link_index(0, static_cast<std::int32_t>(c.ext.size()));
    out_.str("");
    ns::X1dItems n = nodes(c.network);
    bool error = false;
    ns::kd_x1d_check(call, n, external(c.ext), error);
    EXPECT_TRUE(error);
    EXPECT_EQ(out(), c.messages);
    EXPECT_EQ(n.id, c.network);  // not reordered
    for (const std::int32_t j : ns::link_index().x1d_link_node) EXPECT_LE(j, n.count());
  }
  EXPECT_FALSE(fs::exists(path("chk_x1d_nodes_check.mif")));
  // Located at the X1D item in the messages layer (the label beside it).
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_NE(layer.find("POINT (30 "), std::string::npos) << layer;
    EXPECT_NE(layer.find("External Node ID = Z"), std::string::npos) << layer;
  }
}

TEST_F(X1dCheckTest, NoItemsNothingWritten) {
  ns::alloc_x1d_link_index(0, 2);
  out_.str("");
  call.node_pass = true;
  ns::X1dItems n;
  bool error = false;
  ns::kd_x1d_check(call, n, external({"A", "B"}), error);
  EXPECT_FALSE(error);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(ns::link_index().x1d_link_node, (Ints{0, 0}));
}

}  // namespace
}  // namespace kivran::testing
