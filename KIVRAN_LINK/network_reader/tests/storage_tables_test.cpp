// Section and storage tables finished over a small network: the storage of two nodes joined
// by a 0.9 m circular culvert worked out by hand (chord widths below the obvert, the 5 %
// allowance and the tapered rows above), supplied, constant and missing storage, and the
// derived columns of section tables.

#include <cmath>
#include <vector>

#include "network_reader/jolda_options.h"
#include "network_reader/storage_tables.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

constexpr double kTol = sizeof(real) == 8 ? 1e-6 : 2e-4;

class StorageTables : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::Network1d& net = nr::network_1d();
    net.allocate(5, 2, 2);
    net.total_node_count = net.read_node_count = 5;
    net.channel_count = 1;
    for (std::int32_t n = 1; n <= 5; ++n) {
      net.node(n).id = "N" + std::to_string(n);
      net.node(n).x = 10.0 * n;
      net.node(n).y = 0;
    }
    // A C culvert of 0.9 m from N1 to N2, 20 m long, level bed at 10.
    nr::Channel1d& c = net.channel(1);
    c.id = "Culv";
    c.kind = 2;
    c.us_node = 1;
    c.ds_node = 2;
    c.length = 20;
    c.ucs_flag = true;
    c.section.flags = "AP";
    c.section.level = {10.0, 10.9};
    c.section.columns = {{0.9, 0.9}, {0.001, 0.81}, {0.9, 2.7}, {0.015, 0.015}, {0.9, 0.9}};
    for (std::int32_t n : {1, 2}) {
      net.node(n).channels[0] = 1;
      net.node(n).channel_count = 1;
    }
  }
  static double chord(double depth) { return 2.0 * std::sqrt(depth * (0.9 - depth)); }
};

TEST_F(StorageTables, NodeStorageFromACircularCulvert) {
  nr::jolda_options().minimum_na = 0.0;  // the raw chord storage, not the floor
  nr::Network1d& net = nr::network_1d();
  net.node(3).na_table = 1;  // supplied, levels not rising
  net.node(3).na_level = {1, 1};
  net.node(3).na_area = {5, 6};
  net.node(4).ana = 50;
  net.node(4).bed_level = 2;
  net.node(4).top_level = 1;
  bool error = false;
  nr::set_node_storage(false, "Sections", error);
  ASSERT_FALSE(error);
  nr::set_node_storage(true, "Node Tables", error);
  const nr::LevelTable1d& t = net.node(1).storage;
  ASSERT_EQ(t.rows(), 33);
  EXPECT_EQ(t.done, -1);
  EXPECT_NEAR(t.level[0], 9.999, kTol);  // the first level lowered
  for (std::size_t k = 1; k < 29; ++k) {
    const double z = 10.0 + static_cast<double>(k) * 0.9 / 29.0;
    EXPECT_NEAR(t.level[k], z, kTol) << k;
    EXPECT_NEAR(t.columns[0][k], chord(z - 10.0) * 0.5 * 20.0, 1e-3) << k;
  }
  EXPECT_NEAR(t.columns[0][14], 8.99466, 1e-3);
  // Above: half, a fifth and a twentieth of the row below the old top, never under the
  // allowance of 5 % of 0.5 x 0.9 x 20 = 0.45.
  const double s29 = chord(28 * 0.9 / 29.0) * 10.0;
  EXPECT_NEAR(t.columns[0][29], 0.5 * s29, 1e-3);
  EXPECT_NEAR(t.level[30], 2 * 10.9 - (10.0 + 28 * 0.9 / 29.0), kTol);
  EXPECT_NEAR(t.columns[0][30], 0.2 * s29, 1e-3);
  EXPECT_NEAR(t.columns[0][31], 0.45, 1e-4);
  EXPECT_NEAR(t.level[32], t.level[31] + 5.0, kTol);
  EXPECT_NEAR(t.columns[0][32], 0.45, 1e-4);
  EXPECT_EQ(net.node(2).storage.rows(), 33);
  // The two-row table of a constant plan area.
  EXPECT_EQ(net.node(4).storage.level, (std::vector<real>{2, 7}));
  EXPECT_EQ(net.node(4).storage.columns[0], (std::vector<real>{50, 50}));
  // Node 3's levels, node 5's nothing at all.
  EXPECT_TRUE(error);
  const std::string o = out();
  EXPECT_NE(o.find("ERROR 1343 - In Node N3 table above, Column 1 values not increasing.  Values: 1. then 1."),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("ERROR 1353 - No NA data for Node N5"), std::string::npos) << o;
  EXPECT_EQ(o.find("No NA data for Node N4"), std::string::npos);
}

TEST_F(StorageTables, TaperOffAddsOneRowAndTheFloorApplies) {
  nr::jolda_options().taper_closed_na = false;
  nr::jolda_options().minimum_na = 1.0;
  nr::Network1d& net = nr::network_1d();
  net.node(2).ana = -2;  // a factor on the table from the channel
  bool error = false;
  nr::set_node_storage(false, "Sections", error);
  nr::set_node_storage(true, "Node Tables", error);
  const nr::LevelTable1d& a = net.node(1).storage;
  ASSERT_EQ(a.rows(), 31);
  EXPECT_NEAR(a.columns[0][29], 1.0, kTol);  // the allowance 0.45, raised to the minimum
  EXPECT_NEAR(a.level[30], a.level[29] + 5.0, kTol);
  EXPECT_NEAR(a.columns[0][0], 1.0, kTol);
  EXPECT_NEAR(net.node(2).storage.columns[0][14], 2 * 8.99466, 2e-3);
}

TEST_F(StorageTables, SectionColumnsDerived) {
  nr::Network1d& net = nr::network_1d();
  net.allocate(2, 4, 2);
  net.channel_count = 4;
  struct Case {
    std::int32_t kind;
    std::string flags;
    real width_top;
  } cases[] = {{-1, "S", 3}, {7, "F", 3}, {1, "F", 3}, {-1, "", 6}};
  for (std::int32_t c = 1; c <= 4; ++c) {
    nr::Channel1d& ch = net.channel(c);
    ch.id = "C" + std::to_string(c);
    ch.kind = cases[c - 1].kind;
    ch.manning_n = real(0.03);
    ch.section.flags = cases[c - 1].flags;
    ch.section.level = {0, 1};
    const real w0 = c == 4 ? real(2) : real(3);
    ch.section.columns = {{w0, cases[c - 1].width_top}, {0, 0}, {0, 0}, {1, 0}, {0, 0}};
  }
  bool error = false;
  nr::set_node_storage(false, "Sections", error);
  const nr::LevelTable1d& s = net.channel(1).section;
  EXPECT_FALSE(s.spline);  // two rows are fitted linearly
  EXPECT_NEAR(s.columns[1][1], 0.001 + 3.0, kTol);
  EXPECT_NEAR(s.columns[2][1], 3.0 + 2.0, kTol);  // w + 2 (z - z1)
  EXPECT_NEAR(s.columns[3][1], 0.03, kTol);
  EXPECT_NEAR(s.columns[4][1], 3.0, kTol);  // storage width = flow width
  EXPECT_NEAR(net.channel(1).bed_flow_area, 0.001, kTol);
  // A zero n factor: an error for an R channel, 0.001 for a bridge.
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1344 - Invalid n value of 0. at elev 1.m for channel C2"), std::string::npos) << out();
  EXPECT_NEAR(net.channel(3).section.columns[3][1], 0.001, kTol);
  // A section widening from 2 to 6 m over 1 m: each bank rises 1 m over 2 m, so the wetted
  // perimeter grows by 2 sqrt(5) to 6.472 and the area by the mean width to 4.001.
  const nr::LevelTable1d& wide = net.channel(4).section;
  EXPECT_NEAR(wide.columns[2][1], 2.0 + 2.0 * std::sqrt(5.0), kTol);
  EXPECT_NEAR(wide.columns[1][1], 0.001 + 4.0, kTol);
}

TEST_F(StorageTables, SizingOnlyReportsTheSize) {
  bool error = true;
  nr::set_node_storage_sizing(true, 33, error);
  EXPECT_FALSE(error);
  EXPECT_NE(out().find("Allocating space for maximum number points in NA tables of   33"), std::string::npos);
  EXPECT_TRUE(nr::network_1d().node(1).storage.level.empty());
}

}  // namespace
}  // namespace kivran::testing
