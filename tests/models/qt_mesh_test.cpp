// The quadtree mesh built by a check run of the console program: the counts in the log with
// their memory reports, every element once at its hand position in the stage-1 check layer,
// and the mesh outline in the domains check layer. Stage two sizes the mesh's arrays, and the
// run then stops at the next step of a quadtree model that this build does not have.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "kivran/real.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct Level {
  double x0, y0, d;  // world origin and cell size
};

struct MeshModel {
  const char* model;
  const char* kcf;
  double angle;  // radians
  std::vector<Level> levels;
  std::array<int, 4> counts;  // cells, u-faces, v-faces, corners; 0 where not counted by hand
  double area;                // of the outline
};

// The features of a layer as ogrinfo lists them, each with its geometry's text.
std::vector<Record> features(const fs::path& layer) {
  std::vector<Record> out;
  std::istringstream in(program_output("ogrinfo -q -al '" + layer.string() + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      out.emplace_back();
      continue;
    }
    if (out.empty()) continue;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::size_t eq = line.find(" = "), paren = line.find(" (");
    if (line.compare(start, 5, "POINT") == 0 || line.compare(start, 7, "POLYGON") == 0 ||
        line.compare(start, 12, "MULTIPOLYGON") == 0)
      out.back()["geometry"] = line.substr(start);
    else if (eq != std::string::npos && paren != std::string::npos && paren < eq)
      out.back()[line.substr(start, paren - start)] = line.substr(eq + 3);
  }
  return out;
}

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
  const std::vector<MeshModel> models = {
      // 20 m base cells with a 10 m level along the channel and a 5 m level over its middle.
      {"qt_channel", "channel", 0, {{0, 0, 20}, {0, 0, 10}, {120, 0, 5}}, {0, 0, 0, 0}, 440 * 100},
      // Three levels of 5, 2.5 and 1.25 m on the nesting layer's base region (42 x 22 cells
      // from the origin), placed as the domain file gives them.
      {"qt_levels", "mesh", 0, {{0, 0, 5}, {40, 30, 2.5}, {45, 35, 1.25}}, {0, 0, 0, 0}, 210 * 110},
      // One level of 83 x 200 cells turned to point north: 83 x 199 u-faces, 82 x 200
      // v-faces, 84 x 201 corners.
      {"qt_levels", "mesh_north", M_PI / 2, {{100, 200, 5}}, {16600, 16517, 16400, 16884}, 1000 * 415},
  };
  for (const MeshModel& mm : models) {
    const std::string name = mm.kcf;
    const ModelRun r = run_model(mm.model, name + ".kcf", "-b -nmb -t");
    EXPECT_NE(r.status, 0) << name;
    const std::size_t built = r.console.find("Quadtree Mesh built successfully.");
    ASSERT_NE(built, std::string::npos) << name << "\n" << r.console;
    // After the mesh the run ends in a set-up step not built yet, or, for the channel whose
    // QC inflow the quadtree solver does not take, when its boundaries are counted.
    const std::string end = std::string(mm.model) == "qt_channel" ? "ERROR 2815 - Boundary type QC in 2d_bc is not supported"
                                                     : "ERROR 0090 - ";
    EXPECT_NE(r.console.find(end, built), std::string::npos) << r.console;
    // The counts from the log.
    const std::string log = r.text(name + ".klf");
    std::array<int, 4> counts{};
    const char* heads[4] = {"Quadtree Mesh number of cells (ZC):      ", "Quadtree Mesh number of u-faces (ZU):    ",
                            "Quadtree Mesh number of v-faces (ZV):    ", "Quadtree Mesh number of corners (ZH):    "};
    for (int k = 0; k < 4; ++k) {
      const std::size_t at = log.find(heads[k]);
      ASSERT_NE(at, std::string::npos) << name << " " << heads[k];
      counts[static_cast<std::size_t>(k)] = std::stoi(log.substr(at + std::string(heads[k]).size(), 10));
      if (mm.counts[static_cast<std::size_t>(k)] > 0)
        EXPECT_EQ(counts[static_cast<std::size_t>(k)], mm.counts[static_cast<std::size_t>(k)]) << name << " " << k;
    }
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
    // Every element once, at its place on its level.
    const std::vector<Record> points = features(r.file("check/" + name + "_stage1_ortis_zpt_check.mif"));
    std::map<std::string, int> per_kind;
    std::set<std::tuple<std::string, int, int, int>> seen;
    const double c = std::cos(mm.angle), s = std::sin(mm.angle);
    int misplaced = 0;
    for (const Record& p : points) {
      const std::string kind = p.at("Type");
      const int level = std::stoi(p.at("Domain_Index")), n = std::stoi(p.at("n")), m = std::stoi(p.at("m"));
      ++per_kind[kind];
      EXPECT_TRUE(seen.insert({kind, level, n, m}).second) << name << " " << kind << level << "," << n << "," << m;
      const Level& l = mm.levels.at(static_cast<std::size_t>(level - 1));
      const double lx = (kind == "C" || kind == "V" ? m - 0.5 : m) * l.d;
      const double ly = (kind == "C" || kind == "U" ? n - 0.5 : n) * l.d;
      const std::vector<double> xy = numbers(p.at("geometry"));
      misplaced += std::abs(xy.at(0) - (l.x0 + lx * c - ly * s)) > 1e-3 ||
                   std::abs(xy.at(1) - (l.y0 + lx * s + ly * c)) > 1e-3;
      if (kind == "H") EXPECT_EQ(p.at("Mat_ID"), "-1");
    }
    EXPECT_EQ(misplaced, 0) << name;
    EXPECT_EQ(per_kind, (std::map<std::string, int>{{"C", counts[0]}, {"U", counts[1]}, {"V", counts[2]},
                                                     {"H", counts[3]}}))
        << name;
    // The outline: one polygon round the whole base grid, the level's cells all active.
    int bounds = 0;
    for (const Record& f : features(r.file("check/" + name + "_dom_check.mif"))) {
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
