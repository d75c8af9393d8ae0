// Z shape regions through the geometry control reader onto an 8 by 12 grid of 10 m cells
// turned 30 degrees: a merge region takes the ground around it, a region with its own level
// and a point inside makes the pyramid a hand calculation gives, the .tin file and the TIN
// cache it writes, and the cache used only while the layers, the ring and the TIN settings
// are those it was made from.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/messages.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/region_surfaces.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/tests/kgc_test_support.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace el = kivran::elevation;

constexpr double kX0 = 1000, kY0 = 2000;
// Elements straight across from a triangle's third corner lose a few digits in the triangle
// interpolation, which works along the line from that corner.
constexpr double kTol = sizeof(real) == 8 ? 1e-4 : 5e-3;

std::string at(double u, double v) {
  const double t = 30.0 * gc::kDomainPi / 180.0;
  char s[96];
  std::snprintf(s, sizeof s, "%.9f %.9f", kX0 + u * std::cos(t) - v * std::sin(t), kY0 + u * std::sin(t) + v * std::cos(t));
  return s;
}
// A region of the grid frame's rectangle u1..u2, v1..v2, closed.
std::string rectangle(double u1, double v1, double u2, double v2) {
  return "Region 1\n  5\n" + at(u1, v1) + "\n" + at(u2, v1) + "\n" + at(u2, v2) + "\n" + at(u1, v2) + "\n" + at(u1, v1);
}

const std::vector<std::string> kShapeColumns = {"Z Float", "dZ Float", "Shape_Width_or_dMax Float",
                                                "Shape_Options Char(100)"};

double plane_a(double x, double y) { return 0.02 * (x - kX0) + 0.01 * (y - kY0) + 4.0; }
double plane_b(double x, double y) { return -0.01 * (x - kX0) + 0.03 * (y - kY0) + 6.0; }

class RegionSurfaceTest : public KgcTest {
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
  void layer(const std::string& name, const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ofstream mif(path(name + ".mif")), mid(path(name + ".mid"));
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << kShapeColumns.size() << "\n";
    for (const std::string& c : kShapeColumns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const auto& [object, record] : objects) {
      mif << object << "\n";
      mid << record << "\n";
    }
  }
  gc::RealGrid& grid(int k) { return k == 0 ? g().zc : k == 1 ? g().zu : k == 2 ? g().zv : g().zh; }
  static void place(int k, int i, int j, double& x, double& y, double& u, double& v) {
    const gc::Domain2D& d = gc::domain_2d();
    if (k == 0) d.cell_centre(i, j, x, y);
    if (k == 1) d.u_face_point(i, j, x, y);
    if (k == 2) d.v_face_point(i, j, x, y);
    if (k == 3) d.corner_point(i, j, x, y);
    d.to_local(x, y, u, v);
  }
  // A .tin of two triangles over the grid-frame box, its corners on f plus `bump`.
  template <class F> void box_tin(const std::string& name, F f, double bump, double u1, double v1, double u2, double v2) {
    const gc::Domain2D& d = gc::domain_2d();
    std::ofstream t(path(name));
    t.precision(12);
    t << "TIN\nBEGT\nVERT 4\n";
    for (auto [u, v] : {std::pair{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}}) {
      const double x = d.x0 + u * std::cos(d.angle) - v * std::sin(d.angle);
      const double y = d.y0 + u * std::sin(d.angle) + v * std::cos(d.angle);
      t << x << " " << y << " " << f(x, y) + bump << "\n";
    }
    t << "TRI 2\n1 2 3\n1 3 4\nENDT\n";
  }
  // The .kgc lines that lay ground f everywhere, raised by `bump` inside the box.
  template <class F> std::string ground(F f, double bump = 0, double u1 = 0, double v1 = 0, double u2 = 0, double v2 = 0) {
    box_tin("ground.tin", f, 0.0, -40, -40, 160, 120);
    std::string k = "Read TIN Zpt == ground.tin\n";
    if (bump != 0) {
      box_tin("bump.tin", [](double, double) { return 0.0; }, bump, u1, v1, u2, v2);
      k += "Read TIN Zpt ADD == bump.tin\n";
    }
    return k;
  }
  // Largest departure from f over every element of the model's cells.
  template <class F> double departure(F f) {
    double worst = 0;
    for (int k = 0; k < 4; ++k)
      for (int i = 3; i <= grid(k).nx - 2; ++i)
        for (int j = 3; j <= grid(k).ny - 2; ++j) {
          double x, y, u, v;
          place(k, i, j, x, y, u, v);
          worst = std::max(worst, std::fabs(elev(grid(k), i, j) - f(x, y)));
        }
    return worst;
  }
  std::string text(const std::string& name) {
    std::ifstream f(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  std::string since(std::size_t from) { return out().substr(from); }
  const std::string cache = "xf/zsh.mif.d1.10.00m_T0001.xf" + std::to_string(sizeof(real));
};

// The ring takes the ground around it, the TIN of the ring restores the plane inside, where
// the ground had been raised by 3.
TEST_F(RegionSurfaceTest, MergeRegionOnAPlaneKeepsThePlane) {
  layer("zsh", {{rectangle(12, 13, 78, 57), "0,0,0,\"\""}});
  const std::string lay = ground(plane_a, 3.0, 22, 23, 68, 47);
  run_kgc(lay);
  ASSERT_GT(departure(plane_a), 2.9);
  run_kgc(lay + "Read GIS Z Shape == zsh.mif\n");
  EXPECT_LT(departure(plane_a), kTol);
}

// MERGE ALL takes the ground even where a point snapped (here 50 at a corner), so the plane
// stays; ADD neither merges nor replaces: its own level is added to the ground; a merge
// region wholly off the grid has no ground for any vertex and stops the run.
TEST_F(RegionSurfaceTest, MergeAllAddAndARegionOffTheGrid) {
  const std::string corner = "Point " + at(12, 13);
  layer("zsh", {{corner, "50,0,0,\"\""}, {rectangle(12, 13, 78, 57), "0,0,0,\"MERGE ALL\""}});
  const std::string lay = ground(plane_a, 3.0, 22, 23, 68, 47);
  run_kgc(lay + "Read GIS Z Shape == zsh.mif\n");
  EXPECT_LT(departure(plane_a), kTol);

  layer("zsh", {{rectangle(12, 13, 78, 57), "2,0,0,\"ADD\""}});
  run_kgc(ground(plane_a) + "Read GIS Z Shape == zsh.mif\n");
  double x, y, u, v;
  place(0, 5, 6, x, y, u, v);  // (35, 25): inside
  EXPECT_NEAR(elev(g().zc, 5, 6), plane_a(x, y) + 2, kTol);
  place(0, 3, 3, x, y, u, v);  // (5, 5): outside
  EXPECT_NEAR(elev(g().zc, 3, 3), plane_a(x, y), kTol);

  layer("zsh", {{rectangle(-500, -500, -400, -450), "0,0,0,\"\""}});
  const std::string text = fatal([&] { run_kgc(ground(plane_a) + "Read GIS Z Shape == zsh.mif\n"); });
  EXPECT_NE(text.find("ERROR 2230 - Every vertice around merge region has been assigned a null (-99999.) elevation point."),
            std::string::npos)
      << text;
}

// Ground only where u < 45: the ring's vertices over null ground take no null into a level;
// they are filled in around the ring from those over ground, so every element inside lies
// within the levels of the ground.
TEST_F(RegionSurfaceTest, MergeRegionPartlyOverNullGround) {
  layer("zsh", {{rectangle(12, 13, 78, 57), "0,0,0,\"\""}});
  box_tin("ground.tin", plane_a, 0.0, -40, -40, 45, 120);
  run_kgc("Read TIN Zpt == ground.tin\nRead GIS Z Shape == zsh.mif\n");
  int inside = 0;
  for (int k = 0; k < 4; ++k)
    for (int i = 3; i <= grid(k).nx - 2; ++i)
      for (int j = 3; j <= grid(k).ny - 2; ++j) {
        double x, y, u, v;
        place(k, i, j, x, y, u, v);
        if (!(u > 13 && u < 77 && v > 14 && v < 56)) continue;
        ++inside;
        const double z = elev(grid(k), i, j);
        EXPECT_TRUE(z > 3 && z < 6) << k << " " << i << "," << j << ": " << z;
      }
  EXPECT_GT(inside, 100);
}

// A square at level 10 with a point of level 20 in its middle: the only TIN is the fan of four
// triangles about the point. ZC(4, 6) stands at (35, 15) in the lower triangle, which rises
// from 10 on the lower side (v = 4) to 20 at the point (v = 30): 10 + 10 * 11 / 26.
TEST_F(RegionSurfaceTest, RegionWithAPointMakesThePyramidAndWritesItsTin) {
  layer("zsh", {{"Point " + at(45, 30), "20,0,0,\"\""}, {rectangle(4, 4, 86, 56), "10,0,0,\"NO MERGE\""}});
  run_kgc("Set Zpt == 1\nRead GIS Z Shape WRITE TIN XF OFF == zsh.mif\n");
  EXPECT_NEAR(elev(g().zc, 4, 6), 10 + 10.0 * 11 / 26, kTol);
  EXPECT_NEAR(elev(g().zh, 6, 4), 10 + 10.0 * (20 - 4) / 41, kTol);  // (20, 40) in the left triangle
  EXPECT_NEAR(elev(g().zc, 1, 1), 1.0, 1e-9);                          // outside
  const std::string tin = text("zsh.mif.d1.10.00m_T0001.tin");
  EXPECT_EQ(tin.rfind("TIN\nBEGT\nVERT 5\n", 0), 0u) << tin;
  EXPECT_NE(tin.find("\nTRI 4\n"), std::string::npos) << tin;
  EXPECT_FALSE(std::filesystem::exists(path(cache))) << "no cache with XF OFF";
}

// The .tin file written for a region, read back as a TIN, sets what the region set (to the
// four decimals the file keeps).
TEST_F(RegionSurfaceTest, WrittenTinReadsBackAlike) {
  layer("zsh", {{"Point " + at(45, 30), "20,0,0,\"\""},
                {"Point " + at(30, 20), "14.5,0,0,\"\""},
                {"Point " + at(62, 41), "17.25,0,0,\"\""},
                {rectangle(4, 4, 86, 56), "10,0,0,\"NO MERGE\""}});
  run_kgc("Set Zpt == 1\nRead GIS Z Shape WRITE TIN XF OFF == zsh.mif\n");
  std::vector<double> created;
  for (int k = 0; k < 4; ++k)
    for (int i = 1; i <= grid(k).nx; ++i)
      for (int j = 1; j <= grid(k).ny; ++j) created.push_back(elev(grid(k), i, j));
  run_kgc("Set Zpt == 1\nRead TIN Zpt == zsh.mif.d1.10.00m_T0001.tin\n");
  std::size_t n = 0, changed = 0;
  for (int k = 0; k < 4; ++k)
    for (int i = 1; i <= grid(k).nx; ++i)
      for (int j = 1; j <= grid(k).ny; ++j) {
        const double c = created[n++];
        changed += c != 1.0;
        EXPECT_NEAR(elev(grid(k), i, j), c, 1e-3) << k << " " << i << "," << j;
      }
  EXPECT_GT(changed, 100u);
}

TEST_F(RegionSurfaceTest, CacheIsReusedOnlyWhileItsInputsAreUnchanged) {
  layer("zsh", {{"Point " + at(45, 30), "20,0,0,\"\""}, {rectangle(4, 4, 86, 56), "10,0,0,\"NO MERGE\""}});
  const std::string command = "Set Zpt == 1\nRead GIS Z Shape XF ON == zsh.mif\n";
  auto expected = [&] { return 10 + 10.0 * 11 / 26; };
  run_kgc(command);
  ASSERT_TRUE(std::filesystem::exists(path(cache)));
  EXPECT_NEAR(elev(g().zc, 4, 6), expected(), kTol);

  // Unchanged: read from the cache.
  std::size_t from = out().size();
  run_kgc(command);
  EXPECT_NE(since(from).find("Reading XF file..."), std::string::npos) << since(from);
  EXPECT_NE(since(from).find("TIN has 5 points.  Reading points..."), std::string::npos);
  EXPECT_NEAR(elev(g().zc, 4, 6), expected(), kTol);

  // Another TIN setting: the cache no longer matches its inputs and the TIN is made again.
  from = out().size();
  run_kgc("TIN Coincident Point Distance == 0.002\n" + command);
  EXPECT_NE(since(from).find("WARNING 2236 - Input file name is different from TIN XF file."), std::string::npos)
      << since(from);
  EXPECT_NE(since(from).find("Removing coincident vertices"), std::string::npos);
  EXPECT_NEAR(elev(g().zc, 4, 6), expected(), kTol);

  // A damaged cache is refused and made again in the same call.
  {
    std::string b = text(cache);
    b.resize(b.size() - 3);
    std::ofstream(path(cache), std::ios::binary) << b;
  }
  from = out().size();
  run_kgc("TIN Coincident Point Distance == 0.002\n" + command);
  EXPECT_NE(since(from).find("WARNING 2238"), std::string::npos);
  EXPECT_NEAR(elev(g().zc, 4, 6), expected(), kTol);

  // A layer newer than the cache: not even opened.
  const auto later = std::filesystem::last_write_time(path(cache)) + std::chrono::seconds(5);
  std::filesystem::last_write_time(path("zsh.mif"), later);
  from = out().size();
  run_kgc("TIN Coincident Point Distance == 0.002\n" + command);
  EXPECT_EQ(since(from).find("Reading XF file..."), std::string::npos);
  EXPECT_NE(since(from).find("Removing coincident vertices"), std::string::npos);
}

// A merge region's cache is tied to the ground its ring took: on another ground it is refused
// and the new ground comes through.
TEST_F(RegionSurfaceTest, MergeRegionCacheFollowsTheGround) {
  layer("zsh", {{rectangle(12, 13, 78, 57), "0,0,0,\"\""}});
  run_kgc(ground(plane_a, 3.0, 22, 23, 68, 47) + "Read GIS Z Shape XF ON == zsh.mif\n");
  EXPECT_LT(departure(plane_a), kTol);
  const std::string lay = ground(plane_b, 3.0, 22, 23, 68, 47);
  const std::size_t from = out().size();
  run_kgc(lay + "Read GIS Z Shape XF ON == zsh.mif\n");
  EXPECT_NE(since(from).find("WARNING 2236"), std::string::npos) << since(from);
  EXPECT_LT(departure(plane_b), kTol);
}

// Count mode sizes tables before any grid exists: a merge region reads no ground and makes
// no TIN.
TEST_F(RegionSurfaceTest, CountModeReadsNoGroundAndMakesNoTin) {
  layer("zsh", {{rectangle(12, 13, 78, 57), "0,0,0,\"\""}});
  gc::kgc_run_settings().kgc_file_name[1] = path("test.kgc");
  std::int32_t sgs = -1;
  std::int64_t cells = -1, longest = -1;
  EXPECT_EQ(el::count_geometry_layer("Read GIS Z Shape", "zsh.mif", 0, "Z_SHAPE", sgs, cells, longest), 0);
  EXPECT_EQ(out().find("Removing coincident"), std::string::npos);
}

// Create TIN: the ring snaps to points at its corners, its sides are filled in between them
// (not from the ground), and a point and a TIN line inside complete the TIN: all on plane A,
// so the plane comes through wherever the ground (B) lay before.
TEST_F(RegionSurfaceTest, CreateTinFromPointsAndATinLineKeepsThePlane) {
  const gc::Domain2D& d = gc::domain_2d();
  auto level = [&](double u, double v) {
    return std::to_string(plane_a(d.x0 + u * std::cos(d.angle) - v * std::sin(d.angle),
                                  d.y0 + u * std::sin(d.angle) + v * std::cos(d.angle)));
  };
  std::ofstream mif(path("ctin.mif")), mid(path("ctin.mid"));
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 2\n  Z Float\n  dMax Float\nData\n\n";
  for (auto [u, v] : {std::pair{12.0, 13.0}, {78.0, 13.0}, {78.0, 57.0}, {12.0, 57.0}, {40.0, 30.0}}) {
    mif << "Point " << at(u, v) << "\n";
    mid << level(u, v) << ",0\n";
  }
  mif << rectangle(12, 13, 78, 57) << "\nPline 2\n" << at(78, 57) << "\n" << at(40, 30) << "\n";
  mid << "0,0\n0,0\n";
  mif.close();
  mid.close();
  run_kgc(ground(plane_b) + "Create TIN Zpts WRITE TIN XF OFF == ctin.mif\n");
  EXPECT_NE(out().find("Added "), std::string::npos);
  double worst = 0;
  int inside = 0;
  for (int k = 0; k < 4; ++k)
    for (int i = 3; i <= grid(k).nx - 2; ++i)
      for (int j = 3; j <= grid(k).ny - 2; ++j) {
        double x, y, u, v;
        place(k, i, j, x, y, u, v);
        if (!(u > 12.01 && u < 77.99 && v > 13.01 && v < 56.99)) continue;
        ++inside;
        worst = std::max(worst, std::fabs(elev(grid(k), i, j) - plane_a(x, y)));
      }
  EXPECT_GT(inside, 100);
  EXPECT_LT(worst, kTol);
  EXPECT_EQ(text("ctin.mif.d1.10.00m_T0001.tin").rfind("TIN\nBEGT\nVERT ", 0), 0u);
}

// Only 9999 regions of a call can have TIN files: the 10000th warns once and the regions
// after it are still applied, without files.
TEST_F(RegionSurfaceTest, TenThousandthRegionStopsTheFiles) {
  std::vector<std::pair<std::string, std::string>> objects;
  for (int k = 1; k <= 10001; ++k) {
    // Regions 1 to 9999 lie outside the grid; 10000 and 10001 cover a cell centre each.
    const double u = k <= 9999 ? -500.0 - 0.01 * k : k == 10000 ? 22 : 52;
    objects.push_back({rectangle(u, 22, u + 6, 28), k == 10000 ? "30,0,0,\"NO MERGE\"" : "40,0,0,\"NO MERGE\""});
  }
  layer("zsh", objects);
  core::message_counts().reset();
  run_kgc("Set Zpt == 1\nRead GIS Z Shape WRITE TIN XF OFF == zsh.mif\n");
  EXPECT_EQ(core::message_counts().total_warnings, 1);  // written to the log only
  EXPECT_TRUE(std::filesystem::exists(path("zsh.mif.d1.10.00m_T9999.tin")));
  EXPECT_FALSE(std::filesystem::exists(path("zsh.mif.d1.10.00m_T10000.tin")));
  EXPECT_NEAR(elev(g().zc, 5, 5), 30, kTol);  // (25, 25)
  EXPECT_NEAR(elev(g().zc, 5, 8), 40, kTol);  // (55, 25)
}

// The triangle check layer: a clockwise square of four points and no room for boundary points
// makes an ear and the last triangle, each a closed region labelled with its number, how it
// was made and the TIN's names; read back from the cache, every triangle is labelled "/L: ".
TEST_F(RegionSurfaceTest, TriangleCheckLayer) {
  gc::kgc_run_settings().check_file_prefix = path("M01");
  std::ofstream mif(path("ctin.mif")), mid(path("ctin.mid"));
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 2\n  Z Float\n  dMax Float\nData\n\n";
  for (auto [u, v, z] : {std::tuple{12.0, 13.0, 5.0}, {78.0, 13.0, 6.0}, {78.0, 57.0, 7.0}, {12.0, 57.0, 8.0}}) {
    mif << "Point " << at(u, v) << "\n";
    mid << z << ",0\n";
  }
  mif << "Region 1\n  5\n" << at(12, 13) << "\n" << at(12, 57) << "\n" << at(78, 57) << "\n" << at(78, 13) << "\n"
      << at(12, 13) << "\n";
  mid << "0,1000\n";
  mif.close();
  mid.close();
  run_kgc("Create TIN Zpts XF ON == ctin.mif\n");
  const std::string written = path("M01_sh_obj_check");
  // The corners are written as the build's reals: the double-precision build's are the golden.
  if (sizeof(real) == 8) expect_golden(written + ".mif", "tin27_triangles.mif");
  expect_golden(written + ".mid", "tin27_triangles.mid");
  if (have_program("ogrinfo")) {
    std::string info;
    if (FILE* p = popen(("ogrinfo -ro -al -so '" + written + ".mif' 2>&1").c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p) != nullptr) info += buf;
      pclose(p);
    }
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
  }
  const std::string created = text("M01_sh_obj_check.mif");
  run_kgc("Create TIN Zpts XF ON == ctin.mif\n");
  // The cache keeps the clockwise region's triangles with two corners swapped; read back,
  // they are drawn corner for corner as they were made.
  EXPECT_EQ(text("M01_sh_obj_check.mif"), created);
  EXPECT_EQ(text("M01_sh_obj_check.mid"), "\"1/L: ctin.mif.d1.10.00m_T0001\",       10.00\n"
                                           "\"2/L: ctin.mif.d1.10.00m_T0001\",       10.00\n");
}

}  // namespace
}  // namespace kivran::testing
