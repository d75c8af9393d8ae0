// TIN lines of a Z shape layer: the points they add to a region's TIN, read back from the
// region's .tin file (turned back into the grid frame), with snapped ends, dangling ends,
// unsnapped lines and the spacing of the inserted points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/region_surfaces.h"
#include "elevation/tin_lines.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kX0 = 1000, kY0 = 2000;

std::string at(double u, double v) {
  const double t = 30.0 * gc::kDomainPi / 180.0;
  char s[96];
  std::snprintf(s, sizeof s, "%.9f %.9f", kX0 + u * std::cos(t) - v * std::sin(t), kY0 + u * std::sin(t) + v * std::cos(t));
  return s;
}
std::string line(double u1, double v1, double u2, double v2) { return "Pline 2\n" + at(u1, v1) + "\n" + at(u2, v2); }
std::string point(double u, double v) { return "Point " + at(u, v); }
const std::string kSquare =
    "Region 1\n  5\n" + at(4, 4) + "\n" + at(86, 4) + "\n" + at(86, 56) + "\n" + at(4, 56) + "\n" + at(4, 4);

struct InsertCase {
  double length, spacing;
  int inserted;
};

class TinLineInsertTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(TinLineInsertTest, NoGapExceedsTheSpacing) {
  EXPECT_EQ(el::tin_line_inserts(GetParam().length, GetParam().spacing), GetParam().inserted);
}

INSTANTIATE_TEST_SUITE_P(Cases, TinLineInsertTest,
                         ::testing::Values(InsertCase{2.5, 1, 2}, InsertCase{1.0005, 1, 0}, InsertCase{1.5, 1, 1},
                                           InsertCase{10, 2.5, 3}, InsertCase{10, -0.001, 0}, InsertCase{10, -5, 0}));

class TinLinesTest : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    commands::reset_control_settings();
    commands::control_settings().interface.line_cell_selection_c = true;
    commands::control_settings().interface.line_cell_selection_d = true;
    gc::kgc_layer_state().reset();
    gc::kgc_layer_services().reset();
    el::geometry_layer_extensions().reset();
    gc::kgc_layer_services().read_geometry_gis_layer = &el::read_geometry_gis_layer;
    gc::kgc_layer_services().read_tin_surface = &el::read_tin_surface;
    el::tin_xf_state().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(kX0, kY0, 30.0, 10, 8, 12);
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
  }
  void layer(const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ofstream mif(path("zsh.mif")), mid(path("zsh.mid"));
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 4\n  Z Float\n  dZ Float\n"
           "  Shape_Width_or_dMax Float\n  Shape_Options Char(100)\nData\n\n";
    for (const auto& [object, record] : objects) {
      mif << object << "\n";
      mid << record << "\n";
    }
  }
  // The inner points of the region's .tin, in the grid frame, rounded to 0.01: (u, v) -> z.
  std::map<std::pair<long, long>, double> inner_points() {
    std::ifstream f(path("zsh.mif.d1.10.00m_T0001.tin"));
    std::string l;
    std::map<std::pair<long, long>, double> pts;
    while (std::getline(f, l) && l.rfind("VERT", 0) != 0) {
    }
    const int n = std::stoi(l.substr(5));
    for (int k = 0; k < n - 4 && std::getline(f, l); ++k) {  // the last four are the square
      std::istringstream s(l);
      double x, y, z, u, v;
      s >> x >> y >> z;
      gc::domain_2d().to_local(x, y, u, v);
      pts[{std::lround(u * 100), std::lround(v * 100)}] = z;
    }
    return pts;
  }
  static std::pair<long, long> key(double u, double v) { return {std::lround(u * 100), std::lround(v * 100)}; }
  void run(const std::vector<std::pair<std::string, std::string>>& objects) {
    layer(objects);
    run_kgc("Set Zpt == 1\nRead GIS Z Shape WRITE TIN XF OFF == zsh.mif\n");
  }
};

// Ends snapped to points of 20 and 30, dZ 1: the ends take 21 and 31, and a spacing of 10
// along 50 m inserts 4 points on the line between them.
TEST_F(TinLinesTest, SnappedEndsAreInterpolatedThroughTheInsertedPoints) {
  run({{point(20, 30), "20,0,0,\"\""},
       {point(70, 30), "30,0,0,\"\""},
       {kSquare, "10,0,0,\"NO MERGE\""},
       {line(20, 30, 70, 30), "5,1,10,\"TIN\""}});
  EXPECT_NE(out().find("Added 6 elevation points from TIN Lines."), std::string::npos) << out();
  const auto pts = inner_points();
  for (int k = 0; k <= 5; ++k) {
    const auto it = pts.find(key(20 + 10 * k, 30));
    ASSERT_NE(it, pts.end()) << k;
    EXPECT_NEAR(it->second, 21 + 2 * k, 1e-3) << k;  // listed after the layer points under the line's ends
  }
}

// No spacing on 10 m cells: 5 m. The line's start dangles (CHECK 2077) and takes the level of
// its snapped end; a second TIN line starting on a point the first one added does not snap
// to it, so it lies at its own Z + dZ (listed after the first line's point at (45, 20)).
TEST_F(TinLinesTest, DanglingAndUnsnappedLines) {
  run({{point(60, 20), "30,0,0,\"\""},
       {kSquare, "10,0,0,\"NO MERGE\""},
       {line(40, 20, 60, 20), "5,2,0,\"TIN\""},
       {line(45, 20, 45, 40), "7,0.5,0,\"tin\""}});
  EXPECT_NE(out().find("CHECK 2077 - Beginning of 3D TIN breakline is dangling."), std::string::npos);
  EXPECT_NE(out().find("Dangling Elevation = 32"), std::string::npos);
  EXPECT_EQ(out().find("CHECK 2078"), std::string::npos);
  const auto pts = inner_points();
  for (double u : {40.0, 50.0, 55.0}) EXPECT_NEAR(pts.at(key(u, 20)), 32, 1e-3) << u;
  for (double v : {20.0, 25.0, 30.0, 35.0, 40.0}) EXPECT_NEAR(pts.at(key(45, v)), 7.5, 1e-3) << v;
}

TEST_F(TinLinesTest, EmptyLevelIsAnErrorNamingTheObject) {
  layer({{kSquare, "10,0,0,\"NO MERGE\""}, {line(20, 30, 70, 30), ",1,10,\"TIN\""}});
  const std::string text = fatal([&] { run_kgc("Read GIS Z Shape == zsh.mif\n"); });
  EXPECT_NE(text.find("ERROR 2172 - Reading .mid file, kdrdmifblf.  Erroneous line below."), std::string::npos) << text;
  EXPECT_NE(text.find("Object 2 of "), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
