// WLL point elevations from the channel's section: Method A spreads its added points over
// the section's widths at equal level steps, Method B puts culvert WLLs at the culvert's bed
// and maps the other points' distances to the levels where the section is that wide; the
// WLLp check layer labels each point, read back by ogrinfo.

#include <gtest/gtest.h>

#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "gis_objects/check_settings.h"
#include "network_outputs/wll_elevations.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
using gis_objects::WllSet;

class WllElevations : public NetworkReaderTest {
 protected:
  WllSet w;
  no::WllElevationCall call;

  void SetUp() override {
    NetworkReaderTest::SetUp();
    gis_objects::output_settings().reset();
    call.prefix = path("run");
    call.adjust_xs_width = false;
  }
  // A straight WLL across channel 1 from (0, -10) through (0, 0) to (0, 10).
  void one_wll(int points, int max_points, double fraction) {
    w.resize(1, max_points);
    w.n_points[0] = points;
    w.mid_point[0] = (points + 1) / 2;
    for (int j = 1; j <= points; ++j) {
      w.x(1, j) = 0.0;
      w.y(1, j) = -10.0 + 20.0 * (j - 1) / (points - 1);
      w.point_value(1, j) = -99999.0;
      w.point_factor(1, j) = 1.0;
    }
    w.us_node[0] = 1;
    w.ds_node[0] = 2;
    w.us_channel[0] = w.ds_channel[0] = 1;
    w.position[0] = fraction;
  }
  no::WllSection& channel(std::int32_t type, std::vector<double> level, std::vector<double> width, double length,
                          double slope) {
    no::WllSection s;
    s.level = std::move(level);
    s.storage_width = std::move(width);
    s.length = length;
    s.slope = slope;
    s.mannings_n = 0.03;
    s.us_node = 1;
    s.ds_node = 2;
    s.type_code = type;
    call.channels.push_back(s);
    return call.channels.back();
  }
  static int features(const std::string& text) {
    int n = 0;
    for (std::size_t p = text.find("OGRFeature("); p != std::string::npos; p = text.find("OGRFeature(", p + 1)) ++n;
    return n;
  }
  std::string layer_text(const std::string& ext) {
    if (!have_program("ogrinfo")) return {};
    return program_output("ogrinfo -ro -al -q '" + path("run_WLLp_check" + ext) + "' 2>&1");
  }
};

TEST_F(WllElevations, MethodASpreadsTwoAddedPointsOverTheSection) {
  call.method_a = true;
  call.additional_points = 2;
  one_wll(3, 7, 0.25);
  // Bed 100, top 106; 2 m wide at the bed, 14 m at the top.
  channel(0, {100.0, 106.0}, {2.0, 14.0}, 20.0, 0.01);
  no::write_wll_check_layers(call, w);
  // Slope offset 20 x 0.01 x (0.5 - 0.25) = 0.05. Levels 102 and 104 are 6 and 10 m wide,
  // so their points sit 3 and 5 m out; the ends stay at the WLL's ends, at the top.
  ASSERT_EQ(w.n_points[0], 7);
  EXPECT_EQ(w.mid_point[0], 4);
  const double y[7] = {-10.0, -5.0, -3.0, 0.0, 3.0, 5.0, 10.0};
  const double z[7] = {106.05, 104.05, 102.05, 100.05, 102.05, 104.05, 106.05};
  for (int j = 1; j <= 7; ++j) {
    EXPECT_NEAR(w.y(1, j), y[j - 1], 1e-9) << j;
    EXPECT_NEAR(w.point_value(1, j), z[j - 1], 1e-9) << j;
  }
  const std::string t = layer_text(".mif");
  if (t.empty()) GTEST_SKIP() << "ogrinfo not installed";
  EXPECT_EQ(features(t), 7) << t;
  EXPECT_NE(t.find("Z (Real) = 104.05"), std::string::npos) << t;
  EXPECT_NE(t.find("Style_Type (String) = A"), std::string::npos) << t;
}

TEST_F(WllElevations, MethodBCulvertsSitAtTheBed) {
  // A rectangular culvert, bed 50 falling 0.2 over its 10 m: 0.4 of the way down its bed
  // is 50 - 0.08.
  one_wll(5, 5, 0.9);
  channel(7, {50.0, 51.5}, {3.0, 3.0}, 10.0, 0.02);
  no::write_wll_check_layers(call, w);
  ASSERT_EQ(w.n_points[0], 3);
  EXPECT_EQ(w.mid_point[0], 2);
  EXPECT_NEAR(w.y(1, 2), 0.0, 1e-12);
  EXPECT_NEAR(w.y(1, 3), 10.0, 1e-12);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_NEAR(w.point_value(1, j), 49.92, 1e-9) << j;
    EXPECT_EQ(w.point_factor(1, j), 1.0);
  }
  // Automatic culvert WLLs keep their five points and their outer offsets.
  call.automatic_culverts = true;
  one_wll(5, 5, 0.9);
  const double stored[5] = {-1.5, 0.0, 0.0, 0.0, -1.5};
  for (int j = 1; j <= 5; ++j) w.point_value(1, j) = stored[j - 1];
  gis_objects::output_settings().gis_output_format = gis_objects::kFormatShapefile;
  gis_objects::output_settings().gis_output_extension = ".shp";
  no::write_wll_check_layers(call, w);
  ASSERT_EQ(w.n_points[0], 5);
  EXPECT_NEAR(w.point_value(1, 1), 48.42, 1e-9);
  EXPECT_NEAR(w.point_value(1, 3), 49.92, 1e-9);
  const std::string t = layer_text("_P.shp");
  if (t.empty()) GTEST_SKIP() << "ogrinfo not installed";
  EXPECT_EQ(features(t), 5) << t;
  EXPECT_NE(t.find("Style_Type (String) = C"), std::string::npos) << t;
}

TEST_F(WllElevations, MethodBMapsUnsetPointsToTheSectionWidth) {
  // A trapezoid 0 m wide at 10 and 40 m at 20: the ends map to the whole 20 m WLL, the
  // points between to half of it. Point 2 was read (level 15.5, n 0.06); the bed gets b.
  one_wll(5, 5, 0.5);
  w.point_value(1, 2) = 15.5;
  w.point_factor(1, 2) = 0.06;
  channel(0, {10.0, 20.0}, {0.0, 40.0}, 10.0, 0.0);
  no::write_wll_check_layers(call, w);
  const double z[5] = {15.0, 15.5, 10.0, 12.5, 15.0};
  for (int j = 1; j <= 5; ++j) EXPECT_NEAR(w.point_value(1, j), z[j - 1], 1e-9) << j;
  EXPECT_NEAR(w.point_factor(1, 2), 2.0, 1e-9);  // relative to the channel's n
  EXPECT_EQ(w.point_factor(1, 1), 1.0);
}

TEST_F(WllElevations, AWllAtANodeOffItsChannelStops) {
  one_wll(3, 3, 1.0);
  w.us_node[0] = w.ds_node[0] = 9;
  channel(0, {10.0, 20.0}, {0.0, 40.0}, 10.0, 0.0);
  const std::string text = ends([&] { no::write_wll_check_layers(call, w); });
  EXPECT_NE(text.find("Should not be here [no_in]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
