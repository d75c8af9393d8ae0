// Initial water levels from a point layer: each point sets the first node it snaps to (a
// later point at the same node wins), lines are skipped silently, a point on no node is
// warned of, and a level that cannot be read stops the layer with its error; the layer is
// closed either way.

#include <gtest/gtest.h>

#include <sstream>

#include "../../network_reader/tests/network_reader_test.h"
#include "gis/gis_layer_table.h"
#include "network_outputs/iwl_points.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

class IwlPoints : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::Network1d& net = nr::network_1d();
    net.allocate(3, 1, 2);
    net.total_node_count = 3;
    const double xy[3][2] = {{10, 20}, {10.0005, 20.0005}, {50, 60}};  // nodes 1 and 2 both near (10, 20)
    for (int n = 1; n <= 3; ++n) {
      net.node(n).id = std::string(1, 'N').append(std::to_string(n));
      net.node(n).x = xy[n - 1][0];
      net.node(n).y = xy[n - 1][1];
    }
  }
  // A MapInfo layer of points (and lines) whose one attribute is the text given, unquoted.
  std::string layer(const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  IWL Char(20)\nData\n\n";
    for (const auto& [geometry, value] : objects) {
      mif << geometry << "\n";
      mid << value << "\n";
    }
    const fs::path p = dir_ / "1d_iwl.mif";
    write(p, mif.str());
    write(dir_ / "1d_iwl.mid", mid.str());
    return p.string();
  }
  double head(int n) { return nr::network_1d().node(n).head; }
  int open_layers() {
    int open = 0;
    for (const auto& l : gis::gis_layer_table().slots) open += l.open ? 1 : 0;
    return open;
  }
};

TEST_F(IwlPoints, LevelsGoToTheFirstSnappedNode) {
  bool error = false;
  no::read_iwl_points(0, layer({{"Point 10 20", "5.5"},
                                {"Line 0 0 50 60", "9"},
                                {"Point 50 60", "7.25"},
                                {"Point 50 60", "8"},
                                {"Point 99 99", "1"}}),
                      error);
  EXPECT_FALSE(error);
  EXPECT_EQ(head(1), 5.5);
  EXPECT_EQ(head(2), nr::kUnset);
  EXPECT_EQ(head(3), 8.0);
  EXPECT_NE(out().find("\nLooking for JOLDA IWL points..."), std::string::npos) << out();
  EXPECT_NE(out().find("WARNING 1191 - Initial Water Level point is not snapped to a node."), std::string::npos);
  EXPECT_EQ(out().find("WARNING 1191", out().find("WARNING 1191") + 1), std::string::npos);
  EXPECT_EQ(open_layers(), 0);
}

TEST_F(IwlPoints, AnUnreadableLevelStopsTheLayer) {
  struct Case {
    const char* value;
    const char* message;
  } cases[] = {{"", "ERROR 1194 - End of File encountered reading GIS initial water level data."},
               {"high", "ERROR 1193 - Reading GIS initial water level data."}};
  for (const Case& c : cases) {
    nr::network_1d().node(3).head = nr::kUnset;
    bool error = false;
    const std::size_t before = out().size();
    no::read_iwl_points(0, layer({{"Point 10 20", "4"}, {"Point 50 60", c.value}, {"Point 50 60", "3"}}),
                        error);
    EXPECT_TRUE(error) << c.value;
    EXPECT_NE(out().find(c.message, before), std::string::npos) << out();
    EXPECT_EQ(head(1), 4.0);             // set before the fault, kept
    EXPECT_EQ(head(3), nr::kUnset);      // after it, not read
    EXPECT_EQ(open_layers(), 0) << c.value;
  }
}

}  // namespace
}  // namespace kivran::testing
