// The cyclone track reader on small MapInfo layers: points before the line, two points on
// one vertex, values along the track by distance, counting mode, times that do not rise,
// unreadable attributes and a track without any snapped point.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_layer_table.h"
#include "output_formats/cyclone_track.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

struct TrackPoint {
  double x, y;
  std::string attributes;  // the .mid record
};

class CycloneTrack : public CoreServicesTest {
 protected:
  void TearDown() override {
    for (gis::GisLayer& layer : gis::gis_layer_table().slots) layer = gis::GisLayer{};
    CoreServicesTest::TearDown();
  }
  // A layer of points (written first) and a track line after them.
  std::string layer(const std::vector<TrackPoint>& points, const std::vector<std::pair<double, double>>& line) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
        << "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)\nColumns 11\n";
    for (int k = 1; k <= 11; ++k) mif << "  A" << k << " Float\n";
    mif << "Data\n\n";
    for (const TrackPoint& p : points) {
      mif << "Point " << p.x << " " << p.y << "\n";
      mid << p.attributes << "\n";
    }
    mif << "Pline " << line.size() << "\n";
    for (const auto& [x, y] : line) mif << x << " " << y << "\n";
    mid << "0,0,0,0,0,0,0,0,0,0,0\n";
    std::ofstream(path("track.mif")) << mif.str();
    std::ofstream(path("track.mid")) << mid.str();
    return path("track.mif");
  }
  std::vector<of::CycloneTrackRow> table_;
  std::int32_t counted_ = 0;
  bool error_ = false;
};

const std::vector<std::pair<double, double>> kLine = {{0, 0}, {10, 0}, {40, 0}, {50, 0}, {60, 0}};

TEST_F(CycloneTrack, PointsBeforeTheLineAndTwoOnOneVertex) {
  const std::string file = layer({{0.0005, 0, "0,1.0,1.1,30,0.5,6,7,8,9,10,11"},
                                  {40, 0, "4,2.0,1.3,40,0,6,7,8,9,10,31"},
                                  {60, 0.0009, "8,3.0,1.5,50,-2,6,7,8,9,10,51"},
                                  {60, 0, "99,9,9,9,9,9,9,9,9,9,99"}},  // a second point on the last vertex
                                 kLine);
  of::read_cyclone_track(0, file, 0.001, true, table_, counted_, error_);
  EXPECT_EQ(counted_, 5);
  EXPECT_TRUE(table_.empty());
  EXPECT_NE(out().find("Looking for cyclone track line or polyline...\n"), std::string::npos) << out();
  EXPECT_NE(out().find(" Found a cyclone tracking line with 5 vertices.\n"), std::string::npos) << out();

  of::read_cyclone_track(0, file, 0.001, false, table_, counted_, error_);
  EXPECT_FALSE(error_);
  ASSERT_EQ(table_.size(), 5u);
  // time, a2 x 100, a3 x 100, a4, a5 (at least 0.0001), a6 .. a11, spare, x, y.
  const double expected[5][14] = {
      {0, 100, 110, 30, 0.5, 6, 7, 8, 9, 10, 11, 0, 0, 0},
      {1, 125, 115, 32.5, 0.375025, 6, 7, 8, 9, 10, 16, 0, 10, 0},  // a quarter of the way to (40, 0)
      {4, 200, 130, 40, 0.0001, 6, 7, 8, 9, 10, 31, 0, 40, 0},
      {6, 250, 140, 45, 0.0001, 6, 7, 8, 9, 10, 41, 0, 50, 0},  // half way to (60, 0)
      {8, 300, 150, 50, 0.0001, 6, 7, 8, 9, 10, 51, 0, 60, 0},
  };
  for (std::size_t r = 0; r < 5; ++r)
    for (std::size_t c = 0; c < 14; ++c) EXPECT_NEAR(table_[r][c], expected[r][c], 1e-9) << r << " " << c;
  EXPECT_NE(out().find(" Read and interpolated 5 cyclone tracking points.\n"), std::string::npos) << out();
}

// Equal times on two vertices and a falling time: each offending row is reported at its
// vertex and the reading goes on; rows before the first point repeat its time.
TEST_F(CycloneTrack, TimesThatDoNotRiseAreErrors) {
  const std::string file = layer({{10, 0, "2,1,1,1,1,1,1,1,1,1,1"},
                                  {40, 0, "3,1,1,1,1,1,1,1,1,1,1"},
                                  {50, 0, "1,1,1,1,1,1,1,1,1,1,1"},
                                  {60, 0, "5,1,1,1,1,1,1,1,1,1,1"}},
                                 kLine);
  of::read_cyclone_track(0, file, 0.001, false, table_, counted_, error_);
  EXPECT_TRUE(error_);
  const std::string o = out();
  std::size_t n = 0;
  for (std::size_t at = o.find("ERROR 2152 - Cyclone track time is not ascending."); at != std::string::npos;
       at = o.find("ERROR 2152", at + 1))
    ++n;
  EXPECT_EQ(n, 2u) << o;  // (10, 0) repeats the first row's time, (50, 0) falls
  EXPECT_EQ(core::message_counts().total_errors, 2);
  EXPECT_NE(o.find(" Read and interpolated 5 cyclone tracking points."), std::string::npos);
}

TEST_F(CycloneTrack, UnreadableAttributesAndNoSnappedPoint) {
  struct Bad {
    const char* attributes;
    const char* message;
  };
  for (const Bad& b : {Bad{"0,1,x,1,1,1,1,1,1,1,1", "ERROR 2153 - Reading cyclone track data."},
                       Bad{"0,1,1,1", "ERROR 2154 - End of File encountered reading cyclone track data."}}) {
    error_ = false;
    const std::string file = layer({{0, 0, b.attributes}}, kLine);
    const std::size_t before = out().size();
    of::read_cyclone_track(0, file, 0.001, false, table_, counted_, error_);
    EXPECT_TRUE(error_) << b.attributes;
    EXPECT_NE(out().find(b.message, before), std::string::npos) << out();
  }
  const std::string file = layer({{5, 5, "0,1,1,1,1,1,1,1,1,1,1"}}, kLine);
  const std::string text = fatal_console_text(out_, [&] {
    of::read_cyclone_track(0, file, 0.001, false, table_, counted_, error_);
  });
  EXPECT_NE(text.find("ERROR 2151 - No cyclone track points with attributes snapped to tracking line."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
