// Nesting layers through the quadtree control file: the base grid on the level-1 region,
// the checks of the layer, the levels made from its polygons, and on random nested
// rectangles the rule that no cell meets one two levels coarser.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "control_passes/first_pass_settings.h"
#include "core/run_options.h"
#include "quadtree_setup/qt_setup.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;
namespace qs = kivran::quadtree_setup;

struct Region {
  int level;
  std::vector<std::pair<double, double>> ring;  // closed
  std::vector<std::pair<double, double>> hole = {};
};

Region box(int level, double x1, double y1, double x2, double y2) {
  return {level, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}};
}

// A rectangle of a by b turned by `deg` about (x, y).
Region turned(int level, double x, double y, double a, double b, double deg) {
  const double t = deg * 3.14159265358979323846 / 180, c = std::cos(t), s = std::sin(t);
  Region r{level, {}};
  for (auto [u, v] : std::vector<std::pair<double, double>>{{0, 0}, {a, 0}, {a, b}, {0, b}, {0, 0}})
    r.ring.emplace_back(x + u * c - v * s, y + u * s + v * c);
  return r;
}

class QtNesting : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    cs::qt_model().reset();
    control_passes::control_file_stack().reset();
    control_passes::first_pass_settings().check_file_prefix.clear();
    commands::control_settings().files.verbose_on = false;
    core::run_options().quadtree_preprocess_only = false;
    std::ofstream(path("m.kgc")) << "Cell Size == 5\n";
  }
  void TearDown() override {
    cs::qt_model().reset();
    GisTest::TearDown();
  }
  void layer(const std::vector<Region>& regions) {
    std::ofstream mif(path("nest_R.mif")), mid(path("nest_R.mid"));
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Level Integer\nData\n\n";
    for (const Region& r : regions) {
      mif << "Region " << (r.hole.empty() ? 1 : 2) << "\n";
      for (const auto* ring : {&r.ring, &r.hole}) {
        if (ring->empty()) continue;
        mif << "  " << ring->size() << "\n";
        for (auto [x, y] : *ring) mif << std::setprecision(12) << x << " " << y << "\n";
      }
      mid << r.level << "\n";
    }
  }
  void read(const std::string& settings, const std::vector<Region>& regions) {
    layer(regions);
    std::ofstream(path("m.qcf")) << settings << "Read GIS Nesting == nest_R.mif\n";
    qs::read_quadtree_control_file(0, path("m.qcf"), path("m.kgc"));
  }

 public:
  void read_levels(const std::string& settings, const std::vector<Region>& regions) {
    read(settings, regions);
  }

 protected:
  std::string ends(const std::string& settings, const std::vector<Region>& regions) {
    return fatal([&] { read(settings, regions); });
  }
};

const std::string kBase = "Base Cell Size == 5\nOrientation Angle == 0\n";
void expect_graded(double finest, const std::string& what);

TEST_F(QtNesting, BaseOriginHoldsTheLevel1RegionBelowZero) {
  // The region's lower-left corner at (-12.7, 3): whole cells below it, -15 and 0.
  read(kBase, {box(1, -12.7, 3, 87.3, 53)});
  const cs::QtLevel& l = cs::qt_model().level(1);
  EXPECT_EQ(l.x0, -15);
  EXPECT_EQ(l.y0, 0);
  EXPECT_EQ(l.m, 22);  // trunc(100 / 5) + 2
  EXPECT_EQ(l.n, 12);
}

TEST_F(QtNesting, OptimisedAngleFitsATurnedRegion) {
  // 1000 by 100 m turned 20 degrees: the fewest cells at 20, and the grid holds the region.
  read("Base Cell Size == 5\nOrientation Angle == OPTIMISE\n", {turned(1, 1003.3, -207.1, 1000, 100, 20)});
  const cs::QtModel& q = cs::qt_model();
  EXPECT_NEAR(q.angle_degrees, 20, 1e-6);
  EXPECT_NE(out().find("Processing model rotation angle: 45., total cells: "), std::string::npos) << out();
  EXPECT_NE(out().find("Optimal Angle: 20."), std::string::npos);
  const cs::QtLevel& l = q.level(1);
  for (const auto& [x, y] : turned(1, 1003.3, -207.1, 1000, 100, 20).ring) {
    const double u = q.cos_angle * (x - l.x0) + q.sin_angle * (y - l.y0);
    const double v = q.cos_angle * (y - l.y0) - q.sin_angle * (x - l.x0);
    EXPECT_GE(u, -1e-6);
    EXPECT_GE(v, -1e-6);
    EXPECT_LE(u, l.m * 5.0);
    EXPECT_LE(v, l.n * 5.0);
  }
}

struct LayerFault {
  const char* name;
  std::string settings;
  std::vector<Region> regions;
  const char* message;
};

class QtNestingFaults : public QtNesting, public ::testing::WithParamInterface<LayerFault> {};

TEST_P(QtNestingFaults, EndTheRunWithTheirMessage) {
  const std::string text = ends(GetParam().settings, GetParam().regions);
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

Region two_rings() {
  Region r = box(1, 0, 0, 100, 100);
  r.hole = box(1, 200, 0, 300, 100).ring;
  return r;
}

// One level-1 region holding n level-3 squares and no level-2 region.
std::vector<Region> skipping(int n) {
  std::vector<Region> r{box(1, 0, 0, 2000, 2000)};
  for (int k = 0; k < n; ++k) {
    const double x = 10 + 50 * (k % 36), y = 10 + 50 * (k / 36);
    r.push_back(box(3, x, y, x + 20, y + 20));
  }
  return r;
}

std::vector<Region> many(int n) {
  std::vector<Region> r{box(1, 0, 0, 1000, 100)};
  for (int k = 1; k < n; ++k) r.push_back(box(2, 10 + 50 * k, 10, 40 + 50 * k, 90));
  return r;
}

const LayerFault kLayerFaults[] = {
    {"TwoLevel1Regions",
     kBase,
     {box(1, 0, 0, 100, 100), box(1, 0, 0, 50, 50)},
     "ERROR 2825 - Can only have one polygon"},
    {"Level1WithTwoParts",
     kBase,
     {two_rings()},
     "ERROR 2808 - Unable to process regions with multiple parts"},
    {"Level2Outside",
     kBase,
     {box(1, 0, 0, 100, 100), box(2, 150, 10, 180, 40)},
     "ERROR 2830 - Nesting polygon outside level 1 polygon."},
    {"TwoParents",
     kBase,
     {box(1, 0, 0, 100, 100), box(2, 10, 10, 60, 60), box(2, 20, 20, 70, 70), box(3, 30, 30, 50, 50)},
     "ERROR 2831 - More than 1 parent polygon for polygon with nesting level 3"},
    {"FineOutsideEveryLevel",
     kBase,
     {box(1, 0, 0, 100, 100), box(2, 10, 10, 60, 60), box(3, 150, 10, 180, 40)},
     "ERROR 2828 - Nesting polygon 3 not completely within level 1 polygon"},
    {"TooManySkippingByPolygon",
     kBase + "Quadtree Mesh Processing Method == MEMORY EFFICIENT\n",
     skipping(1001),
     "ERROR 2829 - Number of automatically created domains exceeds limit of 1000"},
};

INSTANTIATE_TEST_SUITE_P(Layers, QtNestingFaults, ::testing::ValuesIn(kLayerFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtNesting, MoreThanTenPolygonsByPolygonAreWarnedOf) {
  read(kBase + "Quadtree Mesh Processing Method == MEMORY EFFICIENT\n", many(10));
  EXPECT_EQ(out().find("WARNING 2813"), std::string::npos);
  EXPECT_EQ(cs::qt_model().levels.size(), 10u);  // one level per polygon
  cs::qt_model().reset();
  read(kBase + "Quadtree Mesh Processing Method == MEMORY EFFICIENT\n", many(11));
  EXPECT_NE(out().find("WARNING 2813 - Using QUADTREE MESH PROCESSING METHOD == MEMORY EFFICIENT"),
            std::string::npos);
  EXPECT_EQ(cs::qt_model().levels.size(), 11u);
}

TEST_F(QtNesting, MemoryEfficientMakesALevelForTheSkippedLevel) {
  read(kBase + "Quadtree Mesh Processing Method == MEMORY EFFICIENT\n",
       {box(1, 0, 0, 200, 100), box(3, 52, 42, 68, 58)});
  const cs::QtModel& q = cs::qt_model();
  ASSERT_EQ(q.levels.size(), 3u);
  EXPECT_NE(out().find("Creating parent domain for polygon 2 skip level 1..."), std::string::npos) << out();
  EXPECT_EQ(q.level(2).cell_size, 2.5);
  EXPECT_EQ(q.level(2).parent, 1);
  EXPECT_EQ(q.level(3).parent, 2);
  EXPECT_EQ(q.level(3).cell_size, 1.25);
  EXPECT_EQ(q.nesting[1].own_domain, 3);
  // The made level's box is the one the fast processing gives for level 2.
  EXPECT_EQ(q.level(2).xmin, 40);
  EXPECT_EQ(q.level(2).m, 16);
  // Its parent was made for the skipped level, so the buffer test passes it over and the
  // buffering alone rings it.
  EXPECT_EQ(out().find("Sub domain 3 requires a buffer..."), std::string::npos);
  int fine = 0;
  for (std::uint8_t c : q.level(3).cell_code) fine += c;
  EXPECT_EQ(fine, 144);
  expect_graded(1.25, "memory efficient");
}

// Levels, rows and columns of each 1.25 m square of the base grid in the finished selection.
std::map<std::pair<int, int>, int> squares_by_level(double finest) {
  const cs::QtModel& q = cs::qt_model();
  std::map<std::pair<int, int>, int> out;
  for (int d = 1; d <= static_cast<int>(q.levels.size()); ++d) {
    const cs::QtLevel& l = q.level(d);
    double ox = 0, oy = 0;
    qs::level_to_level1(ox, oy, d);
    const int k = static_cast<int>(std::lround(l.cell_size / finest));
    for (int i = 1; i <= l.n; ++i)
      for (int j = 1; j <= l.m; ++j) {
        if (l.cell_code[l.cell_index(i, j)] == 0) continue;
        const int sx = static_cast<int>(std::lround(ox / finest)) + (j - 1) * k;
        const int sy = static_cast<int>(std::lround(oy / finest)) + (i - 1) * k;
        for (int a = 0; a < k; ++a)
          for (int b = 0; b < k; ++b) {
            const auto [it, fresh] = out.emplace(std::make_pair(sx + a, sy + b), d);
            EXPECT_TRUE(fresh) << "level " << d << " cell " << i << "," << j << " overlaps level "
                               << it->second;
          }
      }
  }
  return out;
}

// The selection covers level 1's grid once over, and each cell's side squares belong to
// cells of its own size, or half or twice it (levels, not domains: one nesting level may
// hold several domains).
void expect_graded(double finest, const std::string& what) {
  const std::map<std::pair<int, int>, int> sq = squares_by_level(finest);
  const cs::QtModel& q = cs::qt_model();
  const cs::QtLevel& l1 = q.level(1);
  const double per = l1.cell_size / finest;
  EXPECT_EQ(sq.size(), static_cast<std::size_t>(std::lround(l1.n * l1.m * per * per))) << what;
  auto depth = [&](int d) { return qs::depth_of(l1.cell_size, q.level(d).cell_size); };
  for (const auto& [s, d] : sq)
    for (const auto& nb : {std::make_pair(s.first - 1, s.second), std::make_pair(s.first + 1, s.second),
                           std::make_pair(s.first, s.second - 1), std::make_pair(s.first, s.second + 1)}) {
      const auto it = sq.find(nb);
      if (it != sq.end())
        EXPECT_LE(std::abs(depth(it->second) - depth(d)), 1)
            << what << " at " << s.first << "," << s.second << ": domains " << d << " and " << it->second;
    }
}

TEST_F(QtNesting, APolygonSkippingALevelWidensTheLevelBetween) {
  // A 1.25 m level inside the base region only: level 2 and 3 boxes both cover it.
  read(kBase, {box(1, 0, 0, 200, 100), box(3, 52, 42, 68, 58)});
  const cs::QtModel& q = cs::qt_model();
  EXPECT_NE(out().find("Polygon 2 is not within another polygon"), std::string::npos) << out();
  EXPECT_NE(out().find("Skipped 1 nesting levels"), std::string::npos);
  ASSERT_EQ(q.levels.size(), 3u);
  // Level 2 on 5 m parent cells: x from trunc(52 / 5) 5 - 10 = 40 to (trunc(68 / 5) + 3) 5 = 80.
  EXPECT_EQ(q.level(2).xmin, 40);
  EXPECT_EQ(q.level(2).xmax, 80);
  EXPECT_EQ(q.level(2).m, 16);
  EXPECT_EQ(q.level(2).offset_m, 8);
  EXPECT_EQ(q.level(3).cell_size, 1.25);
  // The 16 m square holds the centres of 6 x 6 cells of 2.5 m, handed on as 144 of 1.25 m,
  // and a ring of 2.5 m cells takes the place of the base cells around them.
  int fine = 0, ring = 0;
  for (std::uint8_t c : q.level(3).cell_code) fine += c;
  for (std::uint8_t c : q.level(2).cell_code) ring += c;
  EXPECT_EQ(fine, 144);
  EXPECT_GT(ring, 0);
  expect_graded(1.25, "skipped level");
}

// Random rectangles: one or two 10 m rectangles in a 400 by 300 m base region of 20 m
// cells, each holding a 5 m rectangle that reaches to within half a metre of its parent's
// sides, where the 10 m level has no cells of its own left around it. The two 10 m
// rectangles lie apart, or with `close` at most 30 m from each other, so that their levels'
// grids overlap on the base grid.
std::vector<Region> random_levels(std::mt19937& rng, int n2, bool close = false) {
  auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  std::vector<Region> r{box(1, 0, 0, 400, 300)};
  double x1 = close ? pick(30, 60) : 0;
  for (int k = 0; k < n2; ++k) {
    if (!close) x1 = pick(30 + 190 * k, 80 + 190 * k);
    const double x2 = x1 + pick(60, 110);
    const double y1 = pick(30, 90), y2 = y1 + pick(80, 170);
    r.push_back(box(2, x1, y1, x2, y2));
    const double u1 = pick(x1 + 0.5, x1 + 15), v1 = pick(y1 + 0.5, y1 + 20);
    r.push_back(box(3, u1, v1, pick(u1 + 10, x2 - 0.5), pick(v1 + 10, y2 - 0.5)));
    if (close) x1 = x2 + pick(0.5, 30);
  }
  return r;
}

void run_random(QtNesting& t, const std::string& method, int n2, int trials, unsigned seed, bool close = false) {
  std::mt19937 rng(seed);
  for (int trial = 0; trial < trials; ++trial) {
    cs::qt_model().reset();
    t.read_levels(
        "Base Cell Size == 20\nOrientation Angle == 0\nQuadtree Mesh Processing Method == " + method + "\n",
        random_levels(rng, n2, close));
    expect_graded(5, method + " trial " + std::to_string(trial));
  }
}

TEST_F(QtNesting, RandomNestedRectanglesMeetOnlyNeighbouringLevels) {
  run_random(*this, "FAST", 1, 8, 20261229);
  run_random(*this, "FAST", 2, 8, 20261230);
  run_random(*this, "MEMORY EFFICIENT", 1, 8, 20261231);
}

// By polygon, each 10 m rectangle is a level of its own; where the two lie close their
// grids overlap on the base grid, and neither may take the base cells the other gave up.
TEST_F(QtNesting, RandomNestedRectanglesByPolygonWithTwoParents) {
  run_random(*this, "MEMORY EFFICIENT", 2, 8, 20261232);
  run_random(*this, "MEMORY EFFICIENT", 2, 12, 4242, true);
  run_random(*this, "FAST", 2, 4, 4243, true);
}

// ---- boundary objects and code layers ----------------------------------------------------

// A 2d_bc object: its type, and a point, a line or a closed region.
struct BcObject {
  std::string type;
  std::vector<std::pair<double, double>> pts;
  bool region = false;
};

void write_bc_layer(const std::string& file, const std::vector<BcObject>& objects) {
  std::ofstream mif(file + ".mif"), mid(file + ".mid");
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 8\n  Type Char(2)\n  Flags Char(3)\n"
         "  Name Char(100)\n  f Float\n  d Float\n  td Float\n  a Float\n  b Float\nData\n\n";
  for (const BcObject& o : objects) {
    if (o.pts.size() == 1)
      mif << "Point " << o.pts[0].first << " " << o.pts[0].second << "\n";
    else
      mif << (o.region ? "Region 1\n  " : "Pline ") << o.pts.size() << "\n";
    if (o.pts.size() > 1)
      for (auto [x, y] : o.pts) mif << x << " " << y << "\n";
    mid << "\"" << o.type << "\",\"\",\"b\",0,0,0,0,0\n";
  }
}

// Code regions with the code in the fourth attribute.
void write_code_layer(const std::string& file, const std::vector<std::pair<Region, double>>& regions) {
  std::ofstream mif(file + ".mif"), mid(file + ".mid");
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 4\n  a Integer\n  b Float\n"
         "  c Float\n  Code Float\nData\n\n";
  for (const auto& [r, code] : regions) {
    mif << "Region 1\n  " << r.ring.size() << "\n";
    for (auto [x, y] : r.ring) mif << x << " " << y << "\n";
    mid << "0,0,0," << code << "\n";
  }
}

// 20 m base cells over 200 x 100 m with a 10 m region over 40..160 x 20..80 (level-1 rows
// 2..4 and columns 3..8 handed to level 2), then the three passes.
class QtCodeLayers : public QtNesting {
 protected:
  void run(const std::string& kbc, const std::string& kgc) {
    std::ofstream(path("m.kbc")) << kbc;
    std::ofstream(path("m.kgc")) << kgc;
    read("Base Cell Size == 20\nOrientation Angle == 0\n", {box(1, 0, 0, 200, 100), box(2, 40, 20, 160, 80)});
    qs::read_code_layers(0, path("m.kbc"), 0);
    qs::read_code_layers(0, path("m.kgc"), 1);
    qs::read_code_layers(0, path("m.kbc"), 2);
  }
  static int code(int d, int i, int j) {
    const cs::QtLevel& l = cs::qt_model().level(d);
    return l.cell_code[l.cell_index(i, j)];
  }
  static int sel(int d, int i, int j) {
    const cs::QtLevel& l = cs::qt_model().level(d);
    return l.cell_selected[l.cell_index(i, j)];
  }
};

TEST_F(QtCodeLayers, BoundaryObjectsRefineAndCodeTheirCells) {
  write_bc_layer(path("bc_L"), {
                                   // Inside 10 m cell (6, 5): its block's west neighbour is base cell (3, 2).
                                   {"HT", {{42, 52}, {48, 58}}},
                                   // Across base cells (5, 6) and (5, 7): coded, refines nothing.
                                   {"SX", {{110, 90}, {130, 90}}},
                                   // A vertical run of 10 m cells: each has its block's other cell listed.
                                   {"HQ", {{145, 25}, {145, 75}}},
                                   {"SA", {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}, true},
                               });
  write_code_layer(path("code_R"), {{box(2, 100, 40, 120, 60), 2.5}, {box(2, 60, 40, 80, 60), -2.5},
                                    {box(2, 170, 0, 190, 15), 7}});
  run("Stop\nRead GIS BC == bc_L.mif\n",
      "Set Code == 300\nSet Mat == 4\nRead GIS Code BC == code_R.mif\n");
  // The base cell west of the HT line's block gives way to a 2 x 2 block of 10 m cells.
  EXPECT_EQ(sel(1, 3, 2), 0);
  EXPECT_EQ(code(1, 3, 2), 0);
  for (int i = 5; i <= 6; ++i)
    for (int j = 3; j <= 4; ++j) {
      EXPECT_EQ(sel(2, i, j), 1) << i << "," << j;
      EXPECT_EQ(code(2, i, j), 300 % 256) << i << "," << j;  // coded by the pass after
    }
  EXPECT_EQ(code(2, 6, 5), 2);
  // The HQ line's cells are coded but pull nothing in: base cell (3, 9) east of them stays.
  for (int i = 3; i <= 8; ++i) EXPECT_EQ(code(2, i, 15), 2) << i;
  EXPECT_EQ(sel(1, 3, 9), 1);
  EXPECT_EQ(code(1, 5, 6), 2);
  EXPECT_EQ(code(1, 5, 7), 2);
  EXPECT_EQ(code(1, 5, 8), 44);
  EXPECT_EQ(code(1, 1, 1), 44);  // the SA region changes nothing
  // The fourth attribute to the nearest whole number, halves away from zero, in one byte.
  for (int i = 5; i <= 6; ++i) {
    EXPECT_EQ(code(2, i, 11), 3);
    EXPECT_EQ(code(2, i, 12), 3);
    EXPECT_EQ(code(2, i, 7), 253);
    EXPECT_EQ(code(2, i, 8), 253);
  }
  EXPECT_EQ(code(2, 4, 11), 44);
  // Base cell (3, 6) under the 2.5 region was handed to level 2 and stays uncoded; the
  // region over base cell (1, 9) codes it.
  EXPECT_EQ(code(1, 3, 6), 0);
  EXPECT_EQ(code(1, 1, 9), 7);
  EXPECT_NE(out().find("Number of Input Layers: 1"), std::string::npos);
  expect_graded(10, "after the code layers");
}

struct CodeFault {
  const char* name;
  std::string kbc, kgc;
  const char* message;
};

class QtCodeLayerFaults : public QtCodeLayers, public ::testing::WithParamInterface<CodeFault> {};

TEST_P(QtCodeLayerFaults, EndTheRunWithTheirMessage) {
  {
    std::ofstream(path("1d_bc_L.mif"))
        << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 2\n  Type Char(2)\n  Flags Char(3)\n"
           "Data\n\n";
    std::ofstream(path("1d_bc_L.mid"));
  }
  write_bc_layer(path("bad_L"), {{"HT", {{42, 52}, {48, 58}}}});
  std::ofstream(path("bad_L.mid")) << "\"HT\",\"\",\"b\",0,x,0,0,0\n";
  const std::string text = fatal([&] { run(GetParam().kbc, GetParam().kgc); });
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

const CodeFault kCodeFaults[] = {
    {"SetCodeText", "", "Set Code == high\n", "ERROR 2816 - Unable to read integer value from \"Set Code\" line."},
    {"SetCodeAndClean", "", "Set Code and Clean Zpts == 1\n", "ERROR 2815 - \"Set Code and Clean Zpts == \" is not supported"},
    {"ReadGridCode", "", "Read Grid Code == c.asc\n", "ERROR 2815 - Read Grid Code unsupported currently."},
    {"OneDLayer", "Read GIS BC == 1d_bc_L.mif\n", "", "File appears to be a 1d_bc file and not a 2d_bc."},
    {"BadRecord", "Read GIS BC == bad_L.mif\n", "", "ERROR 2817 - Reading data in 2d_bc format"},
    {"EndIfAlone", "End If\n", "", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [10]."},
    {"BlockNeverEnds", "", "If Scenario == A\n", "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == A\""},
};

INSTANTIATE_TEST_SUITE_P(Lines, QtCodeLayerFaults, ::testing::ValuesIn(kCodeFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// HT points dropped at random on the random nested rectangles: every refinement keeps the
// levels tiling the base grid once over and graded.
TEST_F(QtNesting, RefinedBoundaryCellsKeepTheLevelsGraded) {
  std::mt19937 rng(20261233);
  for (int trial = 0; trial < 6; ++trial) {
    cs::qt_model().reset();
    std::vector<BcObject> points;
    for (int k = 0; k < 40; ++k)
      points.push_back({"HT", {{std::uniform_real_distribution<double>(1, 399)(rng),
                                std::uniform_real_distribution<double>(1, 299)(rng)}}});
    write_bc_layer(path("pts_L"), points);
    std::ofstream(path("m.kbc")) << "Read GIS BC == pts_L.mif\n";
    read_levels("Base Cell Size == 20\nOrientation Angle == 0\n", random_levels(rng, 2));
    qs::read_code_layers(0, path("m.kbc"), 0);
    expect_graded(5, "trial " + std::to_string(trial));
  }
}

// One thin line along y = 42 from x = 13 to 87 in a layer with the given columns.
void write_line_layer(const std::string& file, int columns, const std::string& record) {
  std::ofstream mif(file + ".mif"), mid(file + ".mid");
  mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns << "\n";
  for (int k = 1; k <= columns; ++k) mif << "  c" << k << (k == 4 ? " Char(100)\n" : " Float\n");
  mif << "Data\n\nPline 2\n13 42\n87 42\n";
  mid << record << "\n";
}

TEST_F(QtCodeLayers, StageTwoCountsTheShapesOfEveryLevel) {
  // A thin line takes the v-faces whose midpoints it passes: x = 30, 50, 70 on the 20 m
  // level, 15 to 85 on the 10 m level, 11 in all.
  write_line_layer(path("vz"), 10, "30,2,0,\"\",\"depth diff\",\"Nowhere\",0.3,1,0,0");
  write_line_layer(path("lfc"), 13, "2,0,0,\"\",4,10,0.2,1,20,0.3,1,30,0.5");
  run("", "");
  std::ofstream(path("m.kgc")) << "Read GIS Variable Z Shape == vz.mif\nRead GIS Variable Z Shape == vz.mif\n"
                                  "Read GIS Layered FC Shape == lfc.mif\nRead GIS Z Shape == missing.mif\n"
                                  "Set Soil == 1\nRead GIS WRF == w.mif\n";
  qs::scan_kgc(2, 0, path("m.kgc"));
  const qs::KgcScanCounts& t = qs::kgc_scan_counts();
  EXPECT_EQ(t.variable_z_points, 2 * 11);  // both commands, each summed over the levels
  EXPECT_EQ(t.lfc_cell_sides, 11);
  EXPECT_EQ(t.sgs_z_shapes, 0);  // Z Shape only with sub-grid sampling: its layer is not opened
  const cs::QtOptions& o = cs::qt_model().options;
  EXPECT_TRUE(o.has_variable_z && o.has_lfc && o.has_soil && o.has_wrf);
  EXPECT_FALSE(o.has_cwf || o.has_flc);
  EXPECT_NE(out().find("...Found a maximum of 11 Variable Z Shape Z points."), std::string::npos) << out();
  EXPECT_NE(out().find("...Found a maximum of 11 Layered FC Shape Cell Sides."), std::string::npos);
}
}  // namespace
}  // namespace kivran::testing
