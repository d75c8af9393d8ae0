// The WLL layers: counted (points per WLL at its dMin, regions, the Method A vertex limit, the
// extent), then stored across two layers (vertices, dMin, regions of at most four corners),
// and the attribute faults of Method B.

#include <string>
#include <vector>

#include "mif_layer.h"
#include "network_reader/wll_layer.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

const std::vector<std::string> kWllColumns = {"Dist_for_Add_Points Float"};

class WllLayer : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    nr::wll_tables().reset();
  }
  std::string layer(const std::string& name, const std::vector<MifObject>& objects) {
    write_mif_layer(dir_ / "gis" / (name + ".mif"), kWllColumns, objects);
    return path("gis/" + name + ".mif");
  }
  void count(const std::string& file, bool method_a, nr::WllCounts& c, bool& error) {
    nr::WllLayerCall call;
    call.file = file;
    call.method_a = method_a;
    call.counting = true;
    call.counts = &c;
    nr::read_wll_layer(call, error);
  }
  void read(const std::string& file, bool method_a, bool& error) {
    nr::WllLayerCall call;
    call.file = file;
    call.method_a = method_a;
    nr::read_wll_layer(call, error);
  }
};

struct SplitCase {
  std::vector<std::pair<double, double>> v;
  std::string d_min;
  std::int32_t points;
};
class WllSplit : public WllLayer, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(WllSplit, CountsThePointsOfTheLongestWll) {
  const SplitCase& p = GetParam();
  nr::WllCounts c;
  c.max_points = 0;
  bool error = false;
  count(layer("1d_wll", {{p.v.size() == 2 ? MifObject::line : MifObject::pline, p.v, p.d_min}}), false, c, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(c.max_points, p.points);
  EXPECT_EQ(c.wlls, 1);
}
INSTANTIATE_TEST_SUITE_P(
    MethodB, WllSplit,
    ::testing::Values(SplitCase{{{0, 0}, {10, 0}}, "3", 6},           // 3 + 9.999 / 3
                      SplitCase{{{0, 0}, {10, 0}}, "0", 3},           // no dMin: nothing added
                      SplitCase{{{0, 0}, {10, 0}}, "0.001", 3},       // a millimetre counts as none
                      SplitCase{{{0, 0}, {10, 0}}, "10", 3},          // one step less a millimetre
                      SplitCase{{{0, 0}, {0, 5}, {5, 5}}, "2", 7}));  // 3 + 2 + 2

TEST_F(WllLayer, CountingAddsLayersRegionsAndTheExtent) {
  nr::WllCounts c;
  bool error = false;
  count(layer("1d_wll_a", {{MifObject::line, {{0, 0}, {10, 0}}, "3"},
                           {MifObject::region, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, "0"},
                           {MifObject::point, {{50, 50}}, "1"}}),
        false, c, error);
  count(layer("1d_wll_b", {{MifObject::point, {{1, 1}}, "1"}}), false, c, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(c.wlls, 1);
  EXPECT_EQ(c.regions, 1);
  EXPECT_EQ(c.max_points, 6);
  const std::string o = out();
  EXPECT_NE(o.find("Looking for 1D WLL lines and polylines..."), std::string::npos);
  EXPECT_NE(o.find("Found     1 new WLLs.  Total WLLs found:     1"), std::string::npos) << o;
  EXPECT_NE(o.find("Found     1 new WLL regions.  Total regions found:     1"), std::string::npos);
  // A layer of points only counts nothing.
  EXPECT_NE(o.find("Found     0 new WLLs.  Total WLLs found:     1"), std::string::npos);
  const nr::WllExtent& e = nr::wll_tables().extent;
  EXPECT_EQ(e.x_min, 0.0);
  EXPECT_EQ(e.x_max, 10.0);
  EXPECT_EQ(e.y_max, 0.0);  // regions and points leave it
}

TEST_F(WllLayer, MethodAWllOfFourVerticesIsAnErrorAtTheObject) {
  nr::WllCounts c;
  bool error = false;
  count(layer("1d_wll_a", {{MifObject::pline, {{0, 0}, {1, 0}, {2, 0}}, ""},
                           {MifObject::pline, {{7, 1}, {8, 1}, {9, 1}, {9, 2}}, ""}}),
        true, c, error);
  EXPECT_TRUE(error);
  EXPECT_EQ(c.wlls, 2);
  EXPECT_EQ(c.max_points, 3);  // Method A splits nothing
  EXPECT_TRUE(nr::wll_tables().extent.empty());
  EXPECT_NE(out().find("ERROR 1211 - WLL using Method A has more than three vertices (nodes)."), std::string::npos);
  const std::string m = messages_layer();
  if (!m.empty()) {
    EXPECT_NE(m.find("Message (String) = ERROR 1211"), std::string::npos) << m;
  }
}

TEST_F(WllLayer, ReadingStoresAcrossLayers) {
  nr::wll_tables().size(4, 6, 3, 2);
  bool error = false;
  read(layer("1d_wll_a", {{MifObject::line, {{0, 0}, {10, 0}}, "3"},
                          {MifObject::region, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, "0"}}),
       false, error);
  EXPECT_EQ(out().find(" Read WLLs"), std::string::npos);  // all so far from this layer
  read(layer("1d_wll_b", {{MifObject::pline, {{20, 0}, {25, 5}, {30, 0}}, "0"},
                          {MifObject::region, {{0, 0}, {2, -1}, {4, 0}, {4, 4}, {0, 4}}, "0"},
                          {MifObject::line, {{40, 0}, {40, 8}}, "2.5"}}),
       false, error);
  EXPECT_TRUE(error);  // the five-corner region
  const std::string o = out();
  EXPECT_NE(o.find(" Read WLLs     2 to     3 of     3."), std::string::npos) << o;
  EXPECT_NE(o.find("ERROR 1212 - WLL region has more than four vertices (nodes)."), std::string::npos);
  const nr::WllTables& w = nr::wll_tables();
  EXPECT_EQ(w.running, 3);
  EXPECT_EQ(w.lines.n_points, (std::vector<int>{2, 3, 2, 0}));
  EXPECT_EQ(w.lines.x(2, 3), 30.0);
  EXPECT_EQ(w.lines.y(3, 2), 8.0);
  EXPECT_EQ(w.lines.point_value(1, 1), 3.0);
  EXPECT_EQ(w.lines.point_value(2, 1), 99999.0);
  EXPECT_EQ(w.lines.point_value(3, 1), 2.5);
  ASSERT_EQ(w.regions.size(), 1u);
  EXPECT_EQ(w.regions[0].corners, 4);
  EXPECT_EQ(w.regions[0].x, (std::vector<double>{0, 4, 4, 0}));
}

struct BadDMin {
  std::string record;
  std::string message;
};
class WllDMin : public WllLayer, public ::testing::WithParamInterface<BadDMin> {};

TEST_P(WllDMin, StopsTheLayerWithItsMessage) {
  nr::WllCounts c;
  bool error = false;
  count(layer("1d_wll", {{MifObject::line, {{0, 0}, {10, 0}}, GetParam().record},
                         {MifObject::line, {{0, 5}, {10, 5}}, "3"}}),
        false, c, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find(GetParam().message), std::string::npos) << out();
  EXPECT_EQ(out().find("Found"), std::string::npos);  // the layer is left at once
  for (int id = 1; id <= 5; ++id)
    if (id != layer_) EXPECT_FALSE(gis::gis_layer_table()[id].open) << id;
}
INSTANTIATE_TEST_SUITE_P(
    MethodB, WllDMin,
    ::testing::Values(BadDMin{"abc", "ERROR 1218 - Reading WLL layer.  If using WLL Approach == Method B, the dMin "
                                     "attribute is required."},
                      BadDMin{"", "ERROR 1219 - End of File encountered reading WLL layer."}));

}  // namespace
}  // namespace kivran::testing
