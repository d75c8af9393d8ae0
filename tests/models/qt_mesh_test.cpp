// The quadtree mesh built by a check run of the console program: the counts in the log with
// their memory reports, every element once at its hand position in the stage-1 check layer,
// and the mesh outline in the domains check layer. Stage two sizes the mesh's arrays, and the
// run then stops at the next step of a quadtree model that this build does not have.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "kivran/real.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// Element kinds in the order of the log's count lines: cells, u-faces, v-faces, corners.
using Counts = std::array<int, 4>;

struct Level {
  double x0, y0, d;  // world origin and cell size
  Counts counts;     // counted by hand
  std::array<int, 4> cell_box;  // first and last row, first and last column of its cells
};

struct MeshModel {
  const char* model;
  const char* kcf;
  double angle;  // radians
  std::vector<Level> levels;
  double area;  // of the outline
};

std::vector<double> numbers(const std::string& wkt) {
  std::vector<double> v;
  std::string s = wkt;
  for (char& c : s)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  std::istringstream in(s.substr(s.find(' ')));
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Area inside the rings of a polygon's text, holes taken off.
double polygon_area(const std::string& wkt) {
  double total = 0;
  std::size_t at = 0;
  while ((at = wkt.find('(', at)) != std::string::npos) {
    while (wkt[at] == '(') ++at;
    const std::size_t end = wkt.find(')', at);
    const std::vector<double> p = numbers("X " + wkt.substr(at, end - at));
    double a = 0;
    for (std::size_t k = 0; k + 3 < p.size(); k += 2) a += p[k] * p[k + 3] - p[k + 2] * p[k + 1];
    total += std::abs(a) / 2 * (total == 0 ? 1 : -1);
    at = end;
  }
  return total;
}

TEST(QtMesh, TheCheckRunBuildsEachModelsMesh) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  // Counting rules of the mesh: a face between two cells of one level belongs to that level;
  // a face or corner where a coarser and a finer level meet belongs to the finer one (the
  // corner's smallest cell), where it sits at the fine cell's own place; the mesh's outer
  // sides carry corners but no faces.
  const std::vector<MeshModel> models = {
      // 20 m base cells (5 x 22, 440 by 100 m) with a 10 m level along the channel and a 5 m
      // level over its middle, as the nesting layer and its buffers select them:
      // - level 3 (5 m, origin 120 m east): rows 5-8, columns 5-28 (x 140-260, y 20-40):
      //   4 x 24 = 96 cells; u-faces 23 inside a row plus its two ends = 25 a row, 100;
      //   v-faces 3 inside a column plus its two ends = 5 a column, 120; corners 5 x 25 = 125.
      // - level 2 (10 m): rows 3-4 at columns 1-14 and 27-40 (2 x 28 = 56), and rows 1-2 and
      //   5-6 at columns 15-26 round level 3 (4 x 12 = 48): 104 cells. U-faces: rows 3-4 each
      //   13 + 13 inside the two runs plus the end at column 40 against the base cells beyond
      //   (the mesh's west side has none, the faces at level 3 are level 3's), 27 a row, 54;
      //   rows 1-2 and 5-6 each 11 inside plus both ends against base cells, 13 a row, 52:
      //   106. V-faces: columns 1-14 and 27-40 each 1 inside plus both ends against base
      //   cells, 3 x 28 = 84; columns 15-26 each 1 inside rows 1-2, 1 inside rows 5-6 and the
      //   top end, 3 x 12 = 36: 120. Corners: those of level 2's cells (3 x 41 over rows 3-4,
      //   2 x 13 more above and below) less level 3's 3 x 13 inside: 123 + 26 + 26 - 39 = 136.
      // - level 1 (20 m): 110 cells less row 2 at columns 1-20 and rows 1 and 3 at columns
      //   8-13, 110 - 20 - 12 = 78; u-faces 21 + 21 in rows 4-5, 6 + 8 in each of rows 1 and
      //   3, 1 in row 2: 71; v-faces 2 in each of columns 1-7 and 14-20, 1 in columns 8-13,
      //   4 in columns 21-22: 14 + 14 + 6 + 8 = 42; corners 6 x 23 less those on or inside
      //   level 2's cells (2 x 21 + 7 + 7): 138 - 56 = 82.
      // Together 278 cells, 277 u-faces, 282 v-faces, 343 corners.
      {"qt_channel",
       "channel",
       0,
       {{0, 0, 20, {78, 71, 42, 82}, {1, 5, 1, 22}},
        {0, 0, 10, {104, 106, 120, 136}, {1, 6, 1, 40}},
        {120, 0, 5, {96, 100, 120, 125}, {5, 8, 5, 28}}},
       440 * 100},
      // Three levels of 5, 2.5 and 1.25 m on the nesting layer's base region (42 x 22 cells
      // from the origin), placed as the domain file gives them:
      // - level 3 (1.25 m from (45, 35)): the cells whose centres lie in the 16 m square
      //   52-68 by 42-58, rows and columns 7-18: 12 x 12 = 144 cells, 12 x 13 = 156 u-faces
      //   and 156 v-faces, 13 x 13 = 169 corners.
      // - level 2 (2.5 m from (40, 30)): the ring of rows and columns 5-12 round level 3
      //   (rows and columns 6-11), 64 - 36 = 28 cells; u-faces 7 inside each of rows 5 and 12
      //   and both ends of all 8 rows against base cells, 14 + 16 = 30; v-faces likewise 30;
      //   corners 9 x 9 less level 3's 7 x 7, 32.
      // - level 1 (5 m): 924 cells less the 4 x 4 under level 2, 908; u-faces 41 x 22 less
      //   5 in each of the 4 rows across the block, 882; v-faces 42 x 21 less 5 in each of its
      //   4 columns, 862; corners 23 x 43 less the block's 5 x 5, 964.
      // Together 1080 cells, 1068 u-faces, 1048 v-faces, 1165 corners.
      {"qt_levels",
       "mesh",
       0,
       {{0, 0, 5, {908, 882, 862, 964}, {1, 22, 1, 42}},
        {40, 30, 2.5, {28, 30, 30, 32}, {5, 12, 5, 12}},
        {45, 35, 1.25, {144, 156, 156, 169}, {7, 18, 7, 18}}},
       210 * 110},
      // One level of 83 x 200 cells turned to point north: 83 x 199 u-faces, 82 x 200
      // v-faces, 84 x 201 corners.
      {"qt_levels", "mesh_north", M_PI / 2, {{100, 200, 5, {16600, 16517, 16400, 16884}, {}}}, 1000 * 415},
  };
  for (const MeshModel& mm : models) {
    const std::string name = mm.kcf;
    const ModelRun r = run_model(mm.model, name + ".kcf", "-b -nmb -t");
    const bool channel = std::string(mm.model) == "qt_channel";
    EXPECT_EQ(r.status != 0, channel) << name;
    const std::size_t built = r.console.find("Quadtree Mesh built successfully.");
    ASSERT_NE(built, std::string::npos) << name << "\n" << r.console;
    // After the mesh the check run ends after the library's pre-run, or, for the channel
    // whose QC inflow the quadtree solver does not take, when its boundaries are counted.
    const std::string end = channel ? "ERROR 2815 - Boundary type QC in 2d_bc is not supported"
                                    : "... Finished Quadtree Pre Run Stage.";
    EXPECT_NE(r.console.find(end, built), std::string::npos) << r.console;
    // The counts from the log, the levels' hand counts together.
    const std::string log = r.text(name + ".klf");
    Counts counts{}, hand{};
    for (const Level& l : mm.levels)
      for (std::size_t k = 0; k < 4; ++k) hand[k] += l.counts[k];
    const char* heads[4] = {"Quadtree Mesh number of cells (ZC):      ", "Quadtree Mesh number of u-faces (ZU):    ",
                            "Quadtree Mesh number of v-faces (ZV):    ", "Quadtree Mesh number of corners (ZH):    "};
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t at = log.find(heads[k]);
      ASSERT_NE(at, std::string::npos) << name << " " << heads[k];
      counts[k] = std::stoi(log.substr(at + std::string(heads[k]).size(), 10));
    }
    EXPECT_EQ(counts, hand) << name;
    const long long R = sizeof(real);
    EXPECT_NE(log.find("Allocating memory for Quadtree mesh data, memory required " +
                       std::to_string((R + 84) * counts[0] / 1000) + "kB."),
              std::string::npos)
        << name;
    EXPECT_NE(log.find("Allocating memory for Quadtree cell corner data, memory required " +
                       std::to_string((6 * R + 48) * counts[3] / 1000) + "kB."),
              std::string::npos)
        << name;
    // Stage two sizes the per-element friction arrays from the same counts.
    EXPECT_NE(log.find("Allocating memory for Quadtree CnM data, memory required " +
                       std::to_string((counts[0] + counts[1] + counts[2]) * R / 1000) + "kB."),
              std::string::npos)
        << name;
    // Every element once, at its place on its level; per level the hand counts, and its
    // cells in the rows and columns counted.
    const std::vector<Record> points = ogr_features(r.file("check/" + name + "_stage1_ortis_zpt_check.mif"));
    const std::string letters = "CUVH";
    std::vector<Counts> per_level(mm.levels.size());
    std::vector<std::array<int, 4>> boxes(mm.levels.size(), {1 << 30, -1, 1 << 30, -1});
    std::set<std::tuple<std::string, int, int, int>> seen;
    const double c = std::cos(mm.angle), s = std::sin(mm.angle);
    int misplaced = 0;
    for (const Record& p : points) {
      const std::string kind = p.at("Type");
      const int level = std::stoi(p.at("Domain_Index")), n = std::stoi(p.at("n")), m = std::stoi(p.at("m"));
      ASSERT_GE(level, 1) << name;
      ASSERT_LE(level, static_cast<int>(mm.levels.size())) << name;
      const auto L = static_cast<std::size_t>(level - 1);
      ++per_level[L].at(letters.find(kind));
      EXPECT_TRUE(seen.insert({kind, level, n, m}).second) << name << " " << kind << level << "," << n << "," << m;
      if (kind == "C") boxes[L] = {std::min(boxes[L][0], n), std::max(boxes[L][1], n), std::min(boxes[L][2], m),
                                   std::max(boxes[L][3], m)};
      const Level& l = mm.levels[L];
      const double lx = (kind == "C" || kind == "V" ? m - 0.5 : m) * l.d;
      const double ly = (kind == "C" || kind == "U" ? n - 0.5 : n) * l.d;
      const std::vector<double> xy = numbers(p.at("geometry"));
      misplaced += std::abs(xy.at(0) - (l.x0 + lx * c - ly * s)) > 1e-3 ||
                   std::abs(xy.at(1) - (l.y0 + lx * s + ly * c)) > 1e-3;
      if (kind == "H") {
        EXPECT_EQ(p.at("Mat_ID"), "-1");
      }
    }
    EXPECT_EQ(misplaced, 0) << name;
    for (std::size_t L = 0; L < mm.levels.size(); ++L) {
      EXPECT_EQ(per_level[L], mm.levels[L].counts) << name << " level " << L + 1;
      if (mm.levels[L].cell_box[1] > 0) {
        EXPECT_EQ(boxes[L], mm.levels[L].cell_box) << name << " level " << L + 1;
      }
    }
    // The outline: one polygon round the whole base grid, the level's cells all active.
    int bounds = 0;
    for (const Record& f : ogr_features(r.file("check/" + name + "_dom_check.mif"))) {
      if (f.at("Domain_Name") != "Parent bound") continue;
      ++bounds;
      EXPECT_NEAR(polygon_area(f.at("geometry")), mm.area, 1e-3 * mm.area) << name << " " << f.at("geometry");
    }
    EXPECT_EQ(bounds, 1) << name;
    fs::remove_all(r.dir);
  }
}

}  // namespace
}  // namespace kivran::testing
