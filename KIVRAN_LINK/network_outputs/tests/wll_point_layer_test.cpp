// WLL elevation points: each point sets the first WLL vertex within 0.01 on every WLL it lies
// on, its material's Manning's n looked up; a short record, an unknown material and Method A
// are reported.

#include <gtest/gtest.h>

#include <sstream>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_outputs/wll_point_layer.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
namespace sh = kivran::structure_hydraulics;

// Two small WLLs with known vertices, on which a test reads a point layer written by layer() and
// then looks at the values left in w.
class WllPointLayer : public NetworkReaderTest {
 protected:
  gis_objects::WllSet w;
  void SetUp() override {
    NetworkReaderTest::SetUp();
    // The two lists run in parallel: material 1 has n 0.03 and material 3 has n 0.06.
    sh::structure_settings().material_ids = {1, 3};
    sh::structure_settings().material_n = {real(0.03), real(0.06)};
    // WLLs 1 and 2 share their first vertex (0, 0); WLL 1 has (10, 0) twice.
    w.resize(2, 3);
    // WLL 2 has two vertices in use, so its third, which repeats (0, 0), lies beyond its count.
    w.n_points = {3, 2};
    const double xy[2][3][2] = {{{0, 0}, {10, 0}, {10, 0}}, {{0, 0}, {0, 10}, {0, 0}}};
    for (int i = 1; i <= 2; ++i)
      for (int k = 1; k <= 3; ++k) {
        w.x(i, k) = xy[i - 1][k - 1][0];
        w.y(i, k) = xy[i - 1][k - 1][1];
        // This marks a vertex as unset, so a test can tell which ones a point has reached.
        w.point_value(i, k) = -99999.0;
      }
  }
  void TearDown() override {
    sh::structure_settings() = {};
    NetworkReaderTest::TearDown();
  }
  // Each pair is an object's geometry and its attribute record, kept in step across the two files.
  std::string layer(const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 2\n  Z Float\n  Mat Float\nData\n\n";
    for (const auto& [geometry, value] : objects) {
      mif << geometry << "\n";
      mid << value << "\n";
    }
    write(dir_ / "1d_wllp.mif", mif.str());
    write(dir_ / "1d_wllp.mid", mid.str());
    return "1d_wllp.mif";
  }
  // Returns the error flag, which starts as false so that only this read can set it.
  bool read(const std::string& name, bool method_a = false) {
    std::string file = name;
    bool error = false;
    no::read_wll_points(0, file, dir_.string(), w, method_a, error);
    return error;
  }
};

TEST_F(WllPointLayer, PointsSetTheFirstVertexOfEachWll) {
  // The first point is 0.0127 from the vertex in a straight line but still snaps, so the tolerance
  // applies to x and y separately. Its material of 2.5 is taken as 3. The line object also starts
  // at (0, 0), yet 5.5 stays there, so lines set nothing.
  EXPECT_FALSE(read(layer({{"Point 0.009 -0.009", "5.5,2.5"},
                           {"Line 0 0 10 0", "1,1"},
                           {"Point 10 0", "7,1"},
                           {"Point 0.01 10", "9,1"}})));
  EXPECT_EQ(w.point_value(1, 1), 5.5);
  EXPECT_EQ(w.point_value(2, 1), 5.5);
  EXPECT_EQ(w.point_material_id(1, 1), 3);
  EXPECT_NEAR(w.point_factor(2, 1), 0.06, 1e-6);
  EXPECT_EQ(w.point_value(1, 2), 7.0);
  EXPECT_EQ(w.point_value(1, 3), -99999.0);  // only the first of two coinciding vertices
  EXPECT_EQ(w.point_value(2, 2), -99999.0);  // 0.01 away does not snap
  // The total agrees with two vertices set by the first point and one by the point at (10, 0).
  EXPECT_NE(out().find("\nFound 3 points snapped to WLLs."), std::string::npos) << out();
}

TEST_F(WllPointLayer, FaultsAreReported) {
  struct Case {
    std::string record;
    bool method_a;
    const char* message;
  } cases[] = {
      {"5", false, "ERROR 1229 - End of File encountered reading WLLp point layer."},
      {"5,x", false, "ERROR 1228 - Reading WLLp point layer."},
      {"5,-2.5", false, "ERROR 1221 - No Manning's n value found for Material -3 at WLLp point."},
      {"5,1", true, "WARNING 1220 - Cannot use Read MI or Read GIS WLL Points command for WLL Approach == Method A."},
  };
  for (const Case& c : cases) {
    // Clears the text of the case before, so that a message cannot satisfy the wrong case.
    out_.str("");
    // Method A gives only a warning, so it is the one case where the error flag stays false.
    EXPECT_EQ(read(layer({{"Point 0 0", c.record}}), c.method_a), !c.method_a) << c.record;
    EXPECT_NE(out().find(c.message), std::string::npos) << out();
    EXPECT_EQ(out().find("Found "), std::string::npos) << out();
  }
}

}  // namespace
}  // namespace kivran::testing
