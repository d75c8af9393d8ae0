// The check layers of the geometry's Z lines and Z shapes, through the program on every
// scheme. The sloping floodplain of velix_sloping_bed (20 m cells over 300 m by 120 m) with a
// ridge at 19.5 m on the cell faces at x = 160 m (a Z line from y = 10 to 110 m) and a mound
// over the cells from x = 40 to 80 m and y = 40 to 80 m (a Z shape), checked only: each
// scheme writes the Z line's points, the shape's points and the shape's objects, each layer
// opened by ogrinfo; the ridge's points are its 6 faces and 7 corners on x = 160 m, and on
// the quadtree those elements of the mesh that its own Zpt layer shows at the ridge. The
// levee's pond (levee.kgc) with its gully line, its thick bank and thin levee lines and its
// two regions; the basin's variable Z trench on the quadtree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kivran_testing.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct LayerSummary {
  bool opened = false;
  int features = 0;
  std::vector<double> extent;  // x1, y1, x2, y2; empty without features
  std::vector<std::string> elevations;
};

LayerSummary summary(const fs::path& layer) {
  LayerSummary s;
  const std::string info = program_output("ogrinfo -ro -so -al '" + layer.string() + "' 2>&1");
  s.opened = info.find("Layer name:") != std::string::npos;
  static const std::regex count("Feature Count: ([0-9]+)");
  static const std::regex box(R"(Extent: \(([-0-9.]+), ([-0-9.]+)\) - \(([-0-9.]+), ([-0-9.]+)\))");
  std::smatch m;
  if (std::regex_search(info, m, count)) s.features = std::stoi(m[1]);
  if (std::regex_search(info, m, box)) s.extent = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  std::istringstream in(program_output("ogrinfo -ro -q -al '" + layer.string() + "' 2>&1"));
  for (std::string l; std::getline(in, l);)
    if (l.rfind("  Elevation (Real) = ", 0) == 0) s.elevations.push_back(l.substr(21));
  return s;
}

// The mesh's own Zpt layer: how many of its elements stand on x = 160 m at the ridge's 19.5 m.
int mesh_points_at_ridge(const fs::path& layer) {
  const std::vector<std::string> mif = read_lines(layer.string() + ".mif"), mid = read_lines(layer.string() + ".mid");
  const std::vector<std::pair<double, double>> at = mif_points(mif);
  int n = 0;
  for (std::size_t k = 0; k < at.size() && k < mid.size(); ++k) {
    const std::vector<std::string> f = csv_cells(mid[k]);
    if (f.size() >= 4 && at[k].first == 160 && std::fabs(std::stod(f[3]) - 19.5) < 1e-6) ++n;
  }
  return n;
}

struct ZCheckCase {
  const char* name;
  const char* control;  // in velix_sloping_bed
  int ridge_points;     // 0: as many as the mesh's own Zpt layer holds at the ridge
};

void PrintTo(const ZCheckCase& c, std::ostream* os) { *os << c.name; }

class ZCheckLayers : public ::testing::TestWithParam<ZCheckCase> {};

TEST_P(ZCheckLayers, TheRidgeAndTheMoundWriteTheirCheckLayers) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ZCheckCase& c = GetParam();
  const ModelRun r = run_model("velix_sloping_bed", std::string(c.control) + ".kcf", "-b -nmb -t");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string prefix = std::string("check/") + c.control;
  const LayerSummary ridge = summary(r.file(prefix + "_zln_zpt_check.mif"));
  const LayerSummary mound = summary(r.file(prefix + "_zsh_zpt_check.mif"));
  const LayerSummary shape = summary(r.file(prefix + "_sh_obj_check.mif"));
  for (const LayerSummary* s : {&ridge, &mound, &shape}) EXPECT_TRUE(s->opened);

  const int points = c.ridge_points > 0 ? c.ridge_points : mesh_points_at_ridge(r.file(prefix + "_zpt_check"));
  EXPECT_GE(points, 11);
  EXPECT_EQ(ridge.features, points);
  EXPECT_EQ(ridge.elevations, std::vector<std::string>(static_cast<std::size_t>(points), "19.5"));
  ASSERT_EQ(ridge.extent.size(), 4u);
  EXPECT_EQ(ridge.extent[0], 160);
  EXPECT_EQ(ridge.extent[2], 160);
  if (c.ridge_points > 0) EXPECT_EQ(ridge.extent, (std::vector<double>{160, 0, 160, 120}));
  // The mound's points lie on its cells, its objects over its outline.
  EXPECT_GT(mound.features, 0);
  ASSERT_EQ(mound.extent.size(), 4u);
  EXPECT_TRUE(mound.extent[0] >= 40 && mound.extent[1] >= 40 && mound.extent[2] <= 80 && mound.extent[3] <= 80);
  EXPECT_GT(shape.features, 0);
  EXPECT_EQ(shape.extent, (std::vector<double>{40, 40, 80, 80}));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ZCheckLayers,
                         ::testing::Values(ZCheckCase{"Classic", "ridge", 13}, ZCheckCase{"GridSolver", "ridge_grid", 13},
                                           ZCheckCase{"Quadtree", "ridge_qt", 0}),
                         [](const ::testing::TestParamInfo<ZCheckCase>& i) { return std::string(i.param.name); });

// The levee's lines and regions in the Zpt check layers, checked twice (the second time the
// regions' TINs come from the caches the first wrote). The gully (a Z line with GULLY) lowers
// the 17 u-faces from x = 110 to 190 m and the 18 cell centres from 107.5 to 192.5 m along
// y = 27.5 m to its invert, falling from 8.8 m at x = 110 to 8.6 m at x = 190 and held at its
// ends (a centre between two faces takes their mean): 35 points below the 9 m ground. The
// bank's thick line sets row 1's 40 centres, 41 u-faces, 80 v-faces and 82 corners on the
// grid; the mesh has no face on its outer edge, so 40, 39, 40 and 82 of them there. The thin
// levee line sets 10 u-faces and 11 corners on x = 100 m. Each region's points name its
// layer, whether its TIN was read from the cache or made afresh, and a region sets the points
// on its sides as well as inside. The lowered region (x 100 to 205 m, y 5 to 55 m, cut to the
// grid's 200 by 50 m) holds 20 by 9 centres, 21 by 9 u-faces, 20 by 10 v-faces and 21 by 10
// corners, 779 points; its two triangles share the diagonal from (100, 5) to (205, 55), which
// passes the corner (100, 5) and the v-face (152.5, 30), each set by both: 781 records. The
// mound (15 to 35 m square, its one inner point at the middle) holds 16 centres, 20 u-faces,
// 20 v-faces and 25 corners, 81 points; its four triangles share the two diagonals: the
// middle corner is set by four, the other 8 corners and the 8 centres on them by two, 100
// records.
struct LeveeCase {
  const char* name;
  int bank, levee, all;
};

void PrintTo(const LeveeCase& c, std::ostream* os) { *os << c.name; }

class LeveeLineChecks : public ::testing::TestWithParam<LeveeCase> {};

TEST_P(LeveeLineChecks, EveryLineAndRegionShowsTheElementsItChanged) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const LeveeCase& c = GetParam();
  const ModelRun first = run_model("levee", std::string(c.name) + ".kcf", "-b -nmb -t");
  ASSERT_EQ(first.status, 0) << first.console;
  const std::string prefix = std::string("check/") + c.name;

  const LayerSummary gully = summary(first.file(prefix + "_zln_zpt_check.mif"));
  EXPECT_EQ(gully.features, 35);
  EXPECT_EQ(gully.extent, (std::vector<double>{107.5, 27.5, 192.5, 27.5}));
  const std::vector<std::pair<double, double>> at = mif_points(first.lines(prefix + "_zln_zpt_check.mif"));
  const std::vector<std::string> mid = first.lines(prefix + "_zln_zpt_check.mid");
  ASSERT_EQ(at.size(), mid.size());
  int faces = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    const std::vector<std::string> f = csv_cells(mid[k]);
    ASSERT_EQ(f.size(), 3u) << mid[k];
    const double x = at[k].first;
    const bool face = std::fmod(x, 5.0) == 0;
    faces += face;
    const auto invert = [](double u) { return 8.8 - 0.0025 * (std::clamp(u, 110.0, 190.0) - 110); };
    const double hand = face ? invert(x) : 0.5 * (invert(x - 2.5) + invert(x + 2.5));
    const double at_ends = x < 110 ? invert(110) : x > 190 ? invert(190) : hand;
    EXPECT_NEAR(std::stod(f[1]), at_ends, 0.0011) << x;
    EXPECT_NEAR(std::stod(f[0]), at_ends - 9.0, 0.0011) << x;
  }
  EXPECT_EQ(faces, 17);

  const std::vector<std::string> shapes = first.lines(prefix + "_zsh_zpt_check.mid");
  EXPECT_EQ(static_cast<int>(shapes.size()), c.all);
  std::map<std::string, int> by_source;
  for (const std::string& l : shapes) {
    const std::vector<std::string> f = csv_cells(l);
    ASSERT_EQ(f.size(), 3u) << l;
    ++by_source[fs::path(f[2]).filename().string()];
  }
  EXPECT_EQ(by_source["2d_zsh_bank_L.mif"], c.bank);
  EXPECT_EQ(by_source["2d_zsh_levee_L.mif"], c.levee);
  EXPECT_EQ(by_source["2d_zsh_lower_R.mif"], 781);
  EXPECT_EQ(by_source["2d_zsh_mound_R.mif"], 100);
  EXPECT_EQ(by_source.size(), 4u);

  const ModelRun again = run_model_in(first.dir, std::string(c.name) + ".kcf", "-b -nmb -t");
  ASSERT_EQ(again.status, 0) << again.console;
  EXPECT_EQ(again.lines(prefix + "_zsh_zpt_check.mid"), shapes);
}

INSTANTIATE_TEST_SUITE_P(Schemes, LeveeLineChecks,
                         ::testing::Values(LeveeCase{"levee", 243, 21, 1145}, LeveeCase{"levee_grid", 243, 21, 1145},
                                           LeveeCase{"levee_qt", 201, 21, 1103}),
                         [](const ::testing::TestParamInfo<LeveeCase>& i) { return std::string(i.param.name); });

// The trench of the basin (a thick variable Z line 10 m wide along y = 35 m from x = 15 to
// 75 m) on the quadtree: its 7 cells, the two u-faces of each (14, the faces between them
// twice) and their 14 v-faces fall by 5 m to 0 m over a quarter of an hour from 0.4 h. The
// layer is written once the mesh holds them.
TEST(VariableZCheckLayer, TheQuadtreesTrenchShowsEveryElementItLowers) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const ModelRun r = run_model("velix_vz_width", "qt.kcf", "-b -nmb -t");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.text("qt.klf").find("Found 35 Variable Z Shape Points in Quadtree Mesh."), std::string::npos);
  const LayerSummary layer = summary(r.file("check/qt_vzsh_zpt_check.mif"));
  EXPECT_EQ(layer.features, 35);
  EXPECT_EQ(layer.extent, (std::vector<double>{10, 30, 80, 40}));
  std::map<std::string, int> types;
  for (const std::string& l : r.lines("check/qt_vzsh_zpt_check.mid")) {
    const std::vector<std::string> f = csv_cells(l);
    ASSERT_EQ(f.size(), 7u) << l;
    EXPECT_EQ(std::stod(f[0]), -5.0) << l;
    EXPECT_EQ(std::stod(f[1]), 0.0) << l;
    EXPECT_EQ(std::stod(f[3]), 0.25) << l;
    EXPECT_EQ(f[4], "At time 0.4h") << l;
    EXPECT_EQ(f[5], "Not set") << l;
    EXPECT_EQ(f[6], "Linear") << l;
    ++types[f[2]];
  }
  EXPECT_EQ(types, (std::map<std::string, int>{{"C", 7}, {"U", 14}, {"V", 14}}));
}

}  // namespace
}  // namespace kivran::testing
