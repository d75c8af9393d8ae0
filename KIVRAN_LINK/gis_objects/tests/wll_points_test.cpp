// Water level lines: channel shares, middle points, points added at each line's spacing or
// laid out in the fixed pattern, the WLL check layer and the reset of the point values.

#include "gis_objects/wll_points.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

using gis_objects::WllSet;

class Wll : public GisObjTest {
 protected:
  void SetUp() override {
    GisObjTest::SetUp();
    in_.node_ids = {"Node_A", "Node_B"};
    in_.channel_ids = {"Chan_1", "Chan_2"};
    in_.prefix = prefix("run");
    w_.resize(4, 8);
    // 1: crosses channel 1/2 between A and B: 2 m to the crossing, 8 m beyond; spacing 3.
    line(1, {{0, 0}, {2, 0}, {10, 0}}, 3.0);
    tie(1, 1, 2, 1, 2, 0.25);
    // 2: tied to nothing.
    line(2, {{50, 60}, {55, 60}}, 1.0);
    // 3: two points at node B with only a second channel; its crossing waits in position 3.
    line(3, {{100, 0}, {110, 0}}, 0.0);
    w_.x(3, 3) = 105.0;
    tie(3, 2, 2, 0, 2, 0.0);
    // 4: crosses between A and B with no second channel; negative spacing.
    line(4, {{0, 10}, {1, 10}, {2, 10}}, -2.0);
    tie(4, 1, 2, 1, 0, 0.6);
    w_.point_value(4, 2) = -5.0;
    w_.channel_share[3] = 0.7;
  }
  void line(int i, std::vector<std::pair<double, double>> pts, double spacing) {
    int k = 0;
    for (auto [x, y] : pts) {
      ++k;
      w_.x(i, k) = x;
      w_.y(i, k) = y;
    }
    w_.n_points[static_cast<std::size_t>(i - 1)] = k;
    w_.mid_point[static_cast<std::size_t>(i - 1)] = 2;
    w_.point_value(i, 1) = spacing;
  }
  void tie(int i, int us, int ds, int ec1, int ec2, double position) {
    const auto k = static_cast<std::size_t>(i - 1);
    w_.us_node[k] = us;
    w_.ds_node[k] = ds;
    w_.us_channel[k] = ec1;
    w_.ds_channel[k] = ec2;
    w_.position[k] = position;
  }
  std::vector<double> xs(int i) {
    std::vector<double> v;
    for (int k = 1; k <= w_.n_points[static_cast<std::size_t>(i - 1)]; ++k) v.push_back(w_.x(i, k));
    return v;
  }

  gis_objects::WllCheckInput in_;
  WllSet w_;
};

TEST_F(Wll, MethodBAddsPointsAndWritesTheCheckLayer) {
  gis_objects::write_wll_check_layer(in_, w_);
  // Line 1: no point on the 2 m stretch, two on the 8 m stretch.
  const std::vector<double> x1 = xs(1);
  ASSERT_EQ(x1.size(), 5u);
  EXPECT_DOUBLE_EQ(x1[2], 2.0 + 8.0 / 3.0);
  EXPECT_DOUBLE_EQ(x1[3], 2.0 + 16.0 / 3.0);
  EXPECT_EQ(x1[4], 10.0);
  EXPECT_EQ(w_.mid_point[0], 2);
  const double lengths[5] = {1.0, 1.0 + 4.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0};
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(w_.point_length(1, k), lengths[k - 1], 1e-12) << k;
  EXPECT_DOUBLE_EQ(w_.channel_share[0], 0.5);
  // Line 2 keeps its points.
  EXPECT_EQ(xs(2), (std::vector<double>{50, 55}));
  // Line 3: the crossing moved into the middle; the second channel serves as both.
  EXPECT_EQ(xs(3), (std::vector<double>{100, 105, 110}));
  EXPECT_EQ(w_.us_channel[2], 2);
  EXPECT_DOUBLE_EQ(w_.channel_share[2], 0.5);
  // Line 4: no spacing, no points; its share stays as it was.
  EXPECT_EQ(xs(4), (std::vector<double>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(w_.channel_share[3], 0.7);
  EXPECT_NE(out().find("Something's wrong 2 - ec1.le.0 and ec2.le.0"), std::string::npos);
  // Values reset: -99999 for a zero or positive spacing, absolute values for a negative one.
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(w_.point_value(1, k), -99999.0);
    EXPECT_EQ(w_.point_value(2, k), -99999.0);
    EXPECT_EQ(w_.point_value(3, k), -99999.0);
    EXPECT_EQ(w_.point_factor(2, k), 1.0);
  }
  EXPECT_EQ(w_.point_value(4, 1), 2.0);
  EXPECT_EQ(w_.point_value(4, 2), 5.0);
  EXPECT_EQ(w_.point_value(4, 3), 0.0);

  EXPECT_NE(out().find("WARNING 1317 - WLL does not cross (2 point WLL only) or snap to 1D channel"),
            std::string::npos);
  EXPECT_NE(out().find("Writing 1D WLL check file..."), std::string::npos);
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
  EXPECT_EQ(read_text(path("run_WLLo_check.mid")), read_text(data_dir() / "wll" / "run_WLLo_check.mid"));
  EXPECT_EQ(left_trimmed_lines(path("run_WLLo_check.mif")),
            left_trimmed_lines(data_dir() / "wll" / "run_WLLo_check.mif"));
}

struct LayoutCase {
  int r;
  int max_points;
  std::vector<double> x1;  // points of line 1 afterwards
};

class FixedLayout : public Wll, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FixedLayout, EndsAndCrossingTakeTheirPositions) {
  const LayoutCase& c = GetParam();
  w_.resize(2, c.max_points);
  line(1, {{0, 0}, {2, 0}, {10, 0}}, 3.0);
  tie(1, 1, 2, 1, 2, 0.5);
  line(2, {{50, 60}, {55, 60}, {57, 60}}, 1.0);
  in_.method_a = true;
  in_.additional_points = c.r;
  gis_objects::set_check_file_filter([](std::string_view, int) { return false; });
  gis_objects::write_wll_check_layer(in_, w_);
  EXPECT_EQ(xs(1), c.x1);
  EXPECT_EQ(w_.mid_point[0], c.r + 2);
  // An untied line gets the layout's counts but keeps its points where they are.
  EXPECT_EQ(w_.n_points[1], c.max_points);
  EXPECT_EQ(w_.mid_point[1], c.r + 2);
  EXPECT_EQ(w_.x(2, 3), 57.0);
}

INSTANTIATE_TEST_SUITE_P(Additional, FixedLayout,
                         ::testing::Values(LayoutCase{0, 3, {0, 2, 10}},
                                           LayoutCase{1, 5, {0, 2, 2, 0, 10}},
                                           LayoutCase{2, 7, {0, 2, 10, 2, 0, 0, 10}}));

TEST_F(Wll, ChecksOnlyWarnsAndChangesNothing) {
  in_.external = true;
  in_.checks_only = true;
  gis_objects::write_wll_check_layer(in_, w_);
  EXPECT_EQ(xs(1), (std::vector<double>{0, 2, 10}));
  EXPECT_EQ(w_.point_value(1, 1), 3.0);
  EXPECT_NE(out().find("Writing external 1D WLL check file..."), std::string::npos);
  EXPECT_NE(out().find("WARNING 1317"), std::string::npos);
  // The external layer was made with its header and no object, and is not left open.
  EXPECT_EQ(mif_columns(path("run_xWLLo_check.mif")).announced, 6);
  EXPECT_EQ(read_text(path("run_xWLLo_check.mid")), "");
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
}

TEST_F(Wll, TooManyPointsEndTheRun) {
  w_.point_value(1, 1) = 1.0;  // 1 + 7 added points would need 11 points, 8 are available
  const std::string text = fatal([&] { gis_objects::write_wll_check_layer(in_, w_); });
  EXPECT_NE(text.find("Should not be here [jj.gt.m_p]"), std::string::npos) << text;
  EXPECT_EQ(w_.x(1, 8), 0.0);  // the run ended before any point was stored
}

}  // namespace
}  // namespace kivran::testing
