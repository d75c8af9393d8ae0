// TIN creation over a region: the perimeter and point clean-up, the front triangulation
// (checked by the .tin file it writes: the triangles must tile the region exactly), the
// elevations it sets, the files it writes and its failures. The grid is 8 rows by 12 columns
// of 10 m cells at the origin, unturned, so world and grid coordinates agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elevation/tin_creation.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kTol = sizeof(real) == 8 ? 1e-6 : 2e-3;

double plane(double x, double y) { return 0.05 * x - 0.02 * y + 3.0; }

struct Xy {
  double x, y;
};

struct Tri {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> triangles;
  double area(int t) const {
    const auto& r = triangles[static_cast<std::size_t>(t)];
    const auto& a = points[static_cast<std::size_t>(r[0] - 1)];
    const auto& b = points[static_cast<std::size_t>(r[1] - 1)];
    const auto& c = points[static_cast<std::size_t>(r[2] - 1)];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
  }
};

double polygon_area(const std::vector<Xy>& ring) {
  double s = 0;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const Xy &a = ring[k], &b = ring[(k + 1) % ring.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return 0.5 * s;
}

class TinCreationTest : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    gc::domain_2d().set_grid(0, 0, 0, 10, 8, 12);
    store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
    gc::kgc_layer_state().reset();
    el::tin_xf_state().reset();
    for (int k = 0; k < 4; ++k) fill(grid(k), 1.0);
  }
  gc::RealGrid& grid(int k) { return k == 0 ? g().zh : k == 1 ? g().zc : k == 2 ? g().zu : g().zv; }
  static void fill(gc::RealGrid& z, double elevation) {
    for (int i = 1; i <= z.nx; ++i)
      for (int j = 1; j <= z.ny; ++j) z(i, j) = static_cast<real>(-elevation);
  }

  // Args for a region given as its ring (not closed) with elevations from the plane, and
  // candidate points with theirs.
  el::TinReadArgs args(const std::vector<Xy>& ring, const std::vector<Xy>& pts = {}) {
    el::TinReadArgs a;
    a.create_tin = true;
    a.tin_file = path("region.shp");
    a.on_grids(g());
    auto vertex = [&](const Xy& p) {
      a.region_x.push_back(p.x);
      a.region_y.push_back(p.y);
      a.region_value.push_back(-plane(p.x, p.y));
    };
    for (const Xy& p : ring) vertex(p);
    vertex(ring[0]);
    if (ring.size() > 1) vertex(ring[1]);
    for (const Xy& p : pts) {
      a.pt_x.push_back(p.x);
      a.pt_y.push_back(p.y);
      a.pt_value.push_back(-plane(p.x, p.y));
      a.pt_excluded.push_back(0);
    }
    a.tin_out_folder = path("");
    a.tin_out_name = "region_T0001";
    a.write_tin = true;
    a.input_files = {"region.shp"};
    return a;
  }

  Tri read_tin_file(const std::string& name) {
    Tri t;
    std::ifstream f(path(name));
    std::string line;
    while (std::getline(f, line)) {
      std::istringstream s(line.substr(std::min<std::size_t>(line.size(), 4)));
      if (line.rfind("VERT", 0) == 0) {
        int n = 0;
        s >> n;
        for (int k = 0; k < n && std::getline(f, line); ++k) {
          std::istringstream p(line);
          std::array<double, 3> v{};
          p >> v[0] >> v[1] >> v[2];
          t.points.push_back(v);
        }
      } else if (line.rfind("TRI", 0) == 0) {
        int n = 0;
        s >> n;
        for (int k = 0; k < n && std::getline(f, line); ++k) {
          std::istringstream p(line);
          std::array<int, 3> r{};
          p >> r[0] >> r[1] >> r[2];
          t.triangles.push_back(r);
        }
      }
    }
    return t;
  }

  std::string text(const std::string& name) {
    std::ifstream f(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  // Each kind's element points strictly inside the ring take the plane; returns how many.
  int check_plane_inside(const std::vector<Xy>& ring) {
    const gc::Domain2D& d = gc::domain_2d();
    int inside = 0;
    for (int k = 0; k < 4; ++k)
      for (int i = 1; i <= d.nx; ++i)
        for (int j = 1; j <= d.ny; ++j) {
          const double u = (j - (k == 1 || k == 3 ? 2.5 : 2.0)) * 10, v = (i - (k == 1 || k == 2 ? 2.5 : 2.0)) * 10;
          bool in = false;
          for (std::size_t a = 0, b = ring.size() - 1; a < ring.size(); b = a++)
            if ((ring[a].y > v) != (ring[b].y > v) &&
                u < (ring[b].x - ring[a].x) * (v - ring[a].y) / (ring[b].y - ring[a].y) + ring[a].x)
              in = !in;
          if (!in) continue;
          ++inside;
          EXPECT_NEAR(elev(grid(k), i, j), plane(u, v), kTol) << "kind " << k << " at " << i << "," << j;
        }
    return inside;
  }
};

TEST_F(TinCreationTest, TriangleAndSquareWithoutPointsMakeOneAndTwoTriangles) {
  el::TinReadArgs tri = args({{5, 5}, {55, 5}, {5, 45}});
  el::read_tin_surface(tri);
  EXPECT_EQ(read_tin_file("region_T0001.tin").triangles.size(), 1u);

  // A square: one ear (at vertex 2, the first of four equal angles), then the last triangle.
  const std::vector<Xy> square = {{3, 4}, {57, 4}, {57, 46}, {3, 46}};
  el::TinReadArgs sq = args(square);
  el::read_tin_surface(sq);
  // The .tin file of a counter-clockwise square, byte for byte.
  EXPECT_EQ(text("region_T0001.tin"),
            "TIN\nBEGT\nVERT 4\n"
            "          3.0000          4.0000      3.0700\n"
            "         57.0000          4.0000      5.7700\n"
            "         57.0000         46.0000      4.9300\n"
            "          3.0000         46.0000      2.2300\n"
            "TRI 2\n      1      2      3\n      1      3      4\nENDT\n");
  // Inside: ZC 6 by 5, ZH 5 by 4, ZU 5 by 5, ZV 6 by 4.
  EXPECT_EQ(check_plane_inside(square), 30 + 20 + 25 + 24);
}

TEST_F(TinCreationTest, ClockwiseSquareStoresItsTrianglesCounterClockwiseInTheCache) {
  el::tin_xf_state().file_name = path("xf/sq.xf" + std::to_string(sizeof(real)));
  el::TinReadArgs a = args({{5, 5}, {5, 45}, {55, 45}, {55, 5}});
  a.write_xf = true;
  el::read_tin_surface(a);
  const std::string b = text("xf/sq.xf" + std::to_string(sizeof(real)));
  auto i32 = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  ASSERT_EQ(b.size(), 16 + 1000 + 4 + 12 * sizeof(real) + 4 + 2 * 16);
  EXPECT_EQ(i32(0), 102);
  EXPECT_EQ(i32(4), 3);
  EXPECT_EQ(i32(8), static_cast<std::int32_t>(sizeof(real)));
  EXPECT_EQ(i32(12), 1);
  EXPECT_EQ(b.substr(16, 10), "region.shp");
  EXPECT_EQ(i32(1016), 4);
  const std::size_t tris = 1020 + 12 * sizeof(real);
  EXPECT_EQ(i32(tris), 2);
  // Column 4 marks the clockwise region; columns 2 and 3 are swapped so the stored triangle
  // runs counter-clockwise.
  const Tri t = read_tin_file("region_T0001.tin");
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(i32(tris + 4 + 16 * k + 12), 1);
    EXPECT_EQ(i32(tris + 4 + 16 * k + 4), t.triangles[static_cast<std::size_t>(k)][1]);
    EXPECT_GT(t.area(k), 0) << k;
  }
}

// Points scattered inside an L-shaped region: the triangles tile the region exactly (their
// areas add up to the region's, every one counter-clockwise) and the plane comes through.
TEST_F(TinCreationTest, ScatteredPointsTileTheRegionAndKeepThePlane) {
  const std::vector<Xy> ring = {{3, 4}, {97, 4}, {97, 33}, {48, 33}, {48, 66}, {3, 66}};
  std::vector<Xy> pts;
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 10000) / 10000.0;
  };
  while (pts.size() < 40) {
    const Xy p{3 + 94 * next(), 4 + 62 * next()};
    if (p.x > 48 && p.y > 33) continue;
    pts.push_back(p);
  }
  pts.push_back({200, 200});  // outside: not used
  el::TinReadArgs a = args(ring, pts);
  el::read_tin_surface(a);
  const Tri t = read_tin_file("region_T0001.tin");
  EXPECT_EQ(t.points.size(), 46u);  // 40 inside, 6 perimeter
  double sum = 0;
  for (int k = 0; k < static_cast<int>(t.triangles.size()); ++k) {
    EXPECT_GT(t.area(k), 0) << k;
    sum += t.area(k);
  }
  EXPECT_NEAR(sum, polygon_area(ring), 1e-6 * polygon_area(ring));
  EXPECT_EQ(t.triangles.size(), 2u * 40 + 6 - 2);
  EXPECT_GT(check_plane_inside(ring), 40);
}

TEST_F(TinCreationTest, PreparationDropsRepeatsAndPointsOnThePerimeter) {
  // The last vertex repeats the first; three candidates within the tolerance of one another;
  // one just inside the side from vertex 1 to 2 (dropped) and one just inside the closing
  // side (kept); one excluded.
  const std::vector<Xy> ring = {{5, 5}, {55, 5}, {55, 45}, {5, 45}, {5.0004, 5}};
  el::TinReadArgs a = args(ring, {{20, 20}, {20.0003, 20}, {20, 20.0004}, {30, 5.0005}, {5.0005, 30}, {40, 30}});
  a.pt_excluded[5] = 1;
  el::read_tin_surface(a);
  EXPECT_NE(out().find("Removed 1 coincident vertices around TIN perimeter."), std::string::npos);
  EXPECT_NE(out().find("Removed 2 coincident points within TIN region."), std::string::npos);
  EXPECT_NE(out().find("Removed 1 points coincident with TIN perimeter."), std::string::npos);
  const Tri t = read_tin_file("region_T0001.tin");
  EXPECT_EQ(t.points.size(), 5u + 4u);  // 5 inside (the excluded one never), 4 perimeter
  // Used: point 1 and the one on the closing side; the others take no triangle.
  EXPECT_EQ(t.triangles.size(), 2u * 2 + 4 - 2);
}

TEST_F(TinCreationTest, ZeroElevationPointIsAnErrorAWarningOrAcceptedUnderAdd) {
  const std::vector<Xy> ring = {{5, 5}, {55, 5}, {55, 45}, {5, 45}};
  {
    el::TinReadArgs a = args(ring, {{20, 20}, {30, 30}});
    a.pt_value = {0.0, 0.0};
    const std::string text = fatal([&] { el::read_tin_surface(a); });
    std::size_t n = 0;
    for (std::size_t at = text.find("ERROR 2049"); at != std::string::npos; at = text.find("ERROR 2049", at + 1)) ++n;
    EXPECT_GE(n, 2u) << "every zero point is reported before the run ends";
  }
  gc::kgc_run_state().zero_zpt_is_error = false;
  {
    el::TinReadArgs a = args(ring, {{20, 20}});
    a.pt_value = {0.0};
    el::read_tin_surface(a);
    EXPECT_NE(out().find("WARNING 2049 - Elevation of point inside Z Shape region is zero."), std::string::npos);
  }
  gc::kgc_run_state().zero_zpt_is_error = true;
  {
    el::TinReadArgs a = args(ring, {{20, 20}});
    a.pt_value = {0.0};
    a.opt_add = true;
    const std::size_t before = out().size();
    el::read_tin_surface(a);
    EXPECT_EQ(out().find("2049", before), std::string::npos);
  }
}

TEST_F(TinCreationTest, RegionCollapsingBelowThreeVerticesMakesNoTriangle) {
  el::tin_xf_state().file_name = path("xf/tiny.xf" + std::to_string(sizeof(real)));
  el::TinReadArgs a = args({{5, 5}, {5.0002, 5}, {40, 40}}, {{10, 10}});
  a.write_xf = true;
  el::read_tin_surface(a);
  EXPECT_NE(out().find("WARNING 2233 - TIN region has fewer than three vertices"), std::string::npos);
  EXPECT_EQ(read_tin_file("region_T0001.tin").triangles.size(), 0u);
  EXPECT_NEAR(elev(g().zc, 3, 3), 1.0, 1e-9);  // untouched
}

TEST_F(TinCreationTest, CrossingPerimeterEndsWithError2232AndAnEmptyCache) {
  const std::string xf = path("xf/bow.xf" + std::to_string(sizeof(real)));
  el::tin_xf_state().file_name = xf;
  // The ring doubles back across itself, so the front cannot be closed.
  el::TinReadArgs a = args({{5, 5}, {55, 5}, {55, 45}, {5, 45}, {30, 2}, {30, 60}}, {{20, 20}});
  a.write_xf = true;
  const std::string text = fatal([&] { el::read_tin_surface(a); });
  EXPECT_NE(text.find("ERROR 2232 - Failed to complete triangulation."), std::string::npos) << text;
  EXPECT_NE(text.find("Unused internal points = "), std::string::npos);
  EXPECT_NE(text.find("Remaining perimeter nodes = "), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(xf), 0u);
  EXPECT_NE(this->text("region_T0001.tin").find("ENDT"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
