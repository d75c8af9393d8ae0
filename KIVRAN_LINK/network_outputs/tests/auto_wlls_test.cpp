// Automatic WLLs along a channel (placed near each end and at each segment's start and
// middle, turned at bends) and WLLs read from layers tied to a channel at its ends or where
// they cross it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_outputs/auto_wlls.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
using gis_objects::WllSet;

class AutoWlls : public NetworkReaderTest {
 protected:
  WllSet w;
  std::int32_t count = 0, max_points = 3;
  bool error = false;

  void create(const std::vector<double>& x, const std::vector<double>& y, double length, no::WllMode mode,
              double width = 4.0, double depth = 1.5) {
    no::WllChannel ch{7, length, x, y, 11, 12};
    no::CreateWllsCall call;
    call.mode = mode;
    call.width = width;
    call.depth = depth;
    no::create_wlls(ch, call, w, count, max_points, error);
  }
  void snap(const std::vector<double>& x, const std::vector<double>& y, int channel, int us, int ds) {
    double length = 0.0;
    for (std::size_t k = 1; k < x.size(); ++k) length += std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
    no::WllChannel ch{channel, length, x, y, us, ds};
    no::create_wlls(ch, no::CreateWllsCall{}, w, count, max_points, error);
  }
  void add_wll(const std::vector<std::pair<double, double>>& pts) {
    w.grow(count + 1, static_cast<int>(pts.size()));
    ++count;
    w.n_points[static_cast<std::size_t>(count - 1)] = static_cast<int>(pts.size());
    for (std::size_t k = 0; k < pts.size(); ++k) {
      w.x(count, static_cast<int>(k) + 1) = pts[k].first;
      w.y(count, static_cast<int>(k) + 1) = pts[k].second;
    }
  }
};

TEST_F(AutoWlls, StraightChannelsGetThreeWllsNearTheEndsAndInTheMiddle) {
  struct Case {
    double length;
    double offsets[3];
  } cases[] = {{10.0, {1.0, 5.0, 9.0}}, {100.0, {2.0, 50.0, 98.0}}};
  for (const Case& c : cases) {
    w = WllSet{};
    count = 0;
    // The channel runs east from (100, 200): the WLLs point north-south.
    create({100.0, 100.0 + c.length}, {200.0, 200.0}, c.length, no::WllMode::create);
    ASSERT_EQ(count, 3);
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(::testing::Message() << "length " << c.length << " WLL " << i);
      const std::size_t k = static_cast<std::size_t>(i - 1);
      EXPECT_NEAR(w.x(i, 3), 100.0 + c.offsets[k], 1e-9);
      EXPECT_NEAR(w.y(i, 3), 200.0, 1e-9);
      EXPECT_NEAR(w.position[k], c.offsets[k] / c.length, 1e-12);
      EXPECT_EQ(w.us_node[k], 11);
      EXPECT_EQ(w.ds_node[k], 12);
      EXPECT_EQ(w.us_channel[k], 7);
      EXPECT_EQ(w.ds_channel[k], 7);
      EXPECT_EQ(w.n_points[k], 5);
      EXPECT_EQ(w.mid_point[k], 3);
      // 1.1 W between the outer points, W between points 2 and 4; outer points below.
      EXPECT_NEAR(w.y(i, 1) - w.y(i, 5), 4.4, 1e-9);
      EXPECT_NEAR(w.y(i, 2) - w.y(i, 4), 4.0, 1e-9);
      EXPECT_NEAR(w.x(i, 1), w.x(i, 3), 1e-9);
      EXPECT_EQ(w.point_value(i, 1), -1.5);
      EXPECT_EQ(w.point_value(i, 3), 0.0);
      EXPECT_EQ(w.point_value(i, 5), -1.5);
    }
  }
  EXPECT_EQ(max_points, 5);
  EXPECT_NE(out().find("...automatically created 3 WLLs"), std::string::npos) << out();
}

TEST_F(AutoWlls, ABendTurnsItsWllToTheMeanOfTheLegs) {
  // East 10, then north 10.
  create({0.0, 10.0, 10.0}, {0.0, 0.0, 10.0}, 20.0, no::WllMode::create);
  ASSERT_EQ(count, 5);
  // WLL 3 is at the bend; its points run at 45 degrees to both legs.
  EXPECT_NEAR(w.x(3, 3), 10.0, 1e-9);
  EXPECT_NEAR(w.y(3, 3), 0.0, 1e-9);
  const double dx = w.x(3, 1) - w.x(3, 5), dy = w.y(3, 1) - w.y(3, 5);
  EXPECT_NEAR(std::atan2(dy, dx) * 180.0 / M_PI, 135.0, 1e-9);
  EXPECT_NEAR(w.position[2], 0.5, 1e-12);
  // The others are square to their own leg: the last one a tenth of its leg before the end.
  EXPECT_NEAR(w.x(5, 3), 10.0, 1e-9);
  EXPECT_NEAR(w.y(5, 3), 9.0, 1e-9);
  EXPECT_NEAR(w.y(5, 1), w.y(5, 5), 1e-9);
}

TEST_F(AutoWlls, ShortChannelsAndDuplicatedVertices) {
  create({0.0, 1.9}, {0.0, 0.0}, 1.9, no::WllMode::count);
  create({0.0, 1.9}, {0.0, 0.0}, 1.9, no::WllMode::create);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(max_points, 3);
  create({0.0, 10.0, 10.0}, {0.0, 0.0, 0.0}, 10.0, no::WllMode::count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(max_points, 5);
  // The zero-length segment gets none but its slots stay reserved, tied to nothing.
  count = 0;
  create({0.0, 10.0, 10.0}, {0.0, 0.0, 0.0}, 10.0, no::WllMode::create);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(w.us_node[1], 11);
  EXPECT_EQ(w.us_node[2], 0);
  EXPECT_EQ(w.us_node[3], 0);
  EXPECT_EQ(w.us_node[4], 0);
}

TEST_F(AutoWlls, SnapsAtNodesAndCrossings) {
  // WLL 1 crosses channel 1 at its node 2 end; WLL 2 crosses both channels, nearer to the
  // second's line; WLL 3 has its first point on channel 1's upstream vertex.
  add_wll({{10.0, -5.0}, {10.0, 0.0}, {10.0, 5.0}});
  add_wll({{4.0, -5.0}, {4.0, 1.0}, {4.0, 5.0}});
  add_wll({{0.0, 0.0}, {0.0, 3.0}, {0.0, 6.0}});
  snap({0.0, 10.0}, {0.0, 0.0}, 1, 1, 2);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1031 - End of a WLL cannot snap to 1D node"), std::string::npos) << out();
  EXPECT_EQ(w.us_node[0], 2);
  EXPECT_EQ(w.ds_node[0], 2);
  EXPECT_EQ(w.us_channel[0], 1);
  EXPECT_EQ(w.mid_point[0], 2);
  EXPECT_EQ(w.us_node[2], 0);
  // While the error flag is set no crossing is taken.
  EXPECT_EQ(w.us_node[1], 0);
  w.n_points[2] = 0;
  error = false;
  snap({0.0, 10.0}, {0.0, 0.0}, 1, 1, 2);
  EXPECT_EQ(w.us_node[1], 1);
  EXPECT_NEAR(w.position[1], 0.4, 1e-12);
  EXPECT_NEAR(w.snap_measure[1][2], 1.0, 1e-12);
  error = false;
  snap({0.0, 10.0}, {1.5, 1.5}, 2, 3, 4);
  EXPECT_EQ(w.us_node[1], 3);
  EXPECT_EQ(w.us_channel[1], 2);
  EXPECT_NEAR(w.snap_measure[1][2], 0.5, 1e-12);
}

}  // namespace
}  // namespace kivran::testing
