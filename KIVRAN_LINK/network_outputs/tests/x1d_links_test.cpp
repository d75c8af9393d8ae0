// Links of 1D nodes to an external 1D scheme: the kind from each node's Conn attribute,
// "----" taken as an unspecified level link, every refusal reported before the run ends
// (an external node or a 1D node linked twice, a node linked to 2D, a node left unlinked),
// and whether any link exists.

#include <gtest/gtest.h>

#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_outputs/x1d_links.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

class X1dLinks : public NetworkReaderTest {
 protected:
  std::vector<std::int32_t> external;
  std::vector<double> x, y;
  std::vector<std::string> ids;
  std::vector<std::int32_t> slots = std::vector<std::int32_t>(3, 7), kinds = std::vector<std::int32_t>(4, 0);

  // Nodes 1 to 4 at (10 n, 0) with these Conn codes.
  void nodes(const std::vector<std::string>& codes) {
    nr::Network1d& net = nr::network_1d();
    net.allocate(static_cast<std::int32_t>(codes.size()), 1, 2);
    net.total_node_count = static_cast<std::int32_t>(codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) {
      nr::Node1d& n = net.nodes[k];
      n.id = "ND" + std::to_string(k + 1);
      n.x = 10.0 * static_cast<double>(k + 1);
      n.y = 0.0;
      n.connection_code = codes[k];
    }
  }
  void point(std::int32_t ext, double px, const std::string& id) {
    external.push_back(ext);
    x.push_back(px);
    y.push_back(0.0);
    ids.push_back(id);
  }
  void link() { no::link_x1d_to_network(0, {external, x, y, ids}, slots, kinds); }
  nr::Node1d& node(int n) { return nr::network_1d().node(n); }
};

TEST_F(X1dLinks, LinksByConnAttribute) {
  nodes({"X1DH", "----", "X1DQ", "SX"});
  point(1, 10.0, "EXT_A");
  point(2, 20.0, "EXT_B");
  point(3, 30.0, "EXT_C");
  point(2, 55.0, "EXT_B");  // on no node
  link();
  EXPECT_EQ(slots, (std::vector<std::int32_t>{1, 2, -3}));
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{3, 3, 4, 0}));
  EXPECT_EQ(node(1).x1d_link_type, 1);
  EXPECT_EQ(node(1).bc_code, 4);
  EXPECT_EQ(node(3).x1d_link_type, 2);
  EXPECT_EQ(node(3).bc_code, 0);
  EXPECT_EQ(node(3).connection_code, "----");
  EXPECT_TRUE(no::x1d_link_state().links_present);
  for (const char* line : {"CHECK 1393 - Node ND1 linked to external 1D scheme Node EXT_A using a X1DH link.",
                           "CHECK 1393 - Node ND3 linked to external 1D scheme Node EXT_C using a X1DQ link.",
                           "...found 1 X1DH external 1D scheme links to 1D network.",
                           "...created 1 unspecified X1DH external 1D scheme links to 1D network.",
                           "...found 1 X1DQ external 1D scheme links to 1D network."})
    EXPECT_NE(out().find(line), std::string::npos) << line << "\n" << out();
}

TEST_F(X1dLinks, RefusalsAreAllReportedThenTheRunEnds) {
  nodes({"X1DH", "X1DH", "HX", "X1DQ"});
  point(1, 10.0, "EXT_A");
  point(1, 20.0, "EXT_A");  // the external node is taken
  point(2, 10.0, "EXT_B");  // node 1 is linked already: refused, not relinked
  point(3, 30.0, "EXT_C");  // linked to 2D
  const std::string text = ends([&] { link(); });
  for (const char* line :
       {"ERROR 1391 - Cannot link Node ND2 with a X1DH link as the node is already linked to an external 1D domain "
        "via a X1DH link.",
        "ERROR 1391 - Cannot link Node ND1 with a X1DH link as the node is already linked to an external 1D domain "
        "via a X1DH link.",
        "To link two or more nodes to the same external 1D node, connect the nodes and have one link to the external "
        "node.",
        "ERROR 1392 - Node ND3 is linked to a 2D domain via a HX link.  Cannot link to an external 1D Scheme.",
        "ERROR 1394 - No external 1D scheme node linked or snapped to Node ND4 or invalid attribute value.",
        "Conn Attribute = X1DQ", "ERRORs were found."})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[1], 0);
}

TEST_F(X1dLinks, NoPointsNoLinks) {
  nodes({"SX"});
  no::x1d_link_state().links_present = true;
  link();
  EXPECT_FALSE(no::x1d_link_state().links_present);
  EXPECT_EQ(slots, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_NE(out().find("...found 0 X1DQ external 1D scheme links to 1D network."), std::string::npos) << out();
}

}  // namespace
}  // namespace kivran::testing
