// The check layers of the geometry's Z lines and Z shapes, through the program on every
// scheme: the sloping floodplain of velix_sloping_bed (20 m cells over 300 m by 120 m) with a
// ridge at 19.5 m on the cell faces at x = 160 m (a Z line from y = 10 to 110 m) and a mound
// over the cells from x = 40 to 80 m and y = 40 to 80 m (a Z shape), checked only. Each
// scheme writes the Z line's points, the shape's points and the shape's objects, each layer
// opened by ogrinfo; the ridge's points are its 6 faces and 7 corners on x = 160 m (the
// quadtree draws the line's elements of its mesh in its Zpt check layer instead).

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kivran_testing.h"
#include "model_run.h"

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

struct ZCheckCase {
  const char* name;
  const char* control;  // in velix_sloping_bed
  int ridge_points;     // the quadtree shows the line's mesh elements in its own Zpt check layer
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

  EXPECT_EQ(ridge.features, c.ridge_points);
  EXPECT_EQ(ridge.elevations, std::vector<std::string>(static_cast<std::size_t>(c.ridge_points), "19.5"));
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

}  // namespace
}  // namespace kivran::testing
