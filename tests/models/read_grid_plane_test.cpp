// Read Grid Zpts from a raster whose cell centres sit on the model's corners: 7 by 4 cells of
// 10 m over 8 by 5 raster cells on the plane z = 10 + 0.1 x + 0.03 y, read by the classic
// scheme and as the quadtree's base cells. Every point of the Zpt check layer lies on or
// between the raster's centres, its last row and column as well as its first, so each one
// reads back the plane's figure at its place; none keeps the default of 99 m.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

double plane(double x, double y) { return 10 + 0.1 * x + 0.03 * y; }

struct PlaneCase {
  const char* kcf;
  std::map<std::string, int> counts;  // points per type: the classic's faces include the outer ones
};

class ReadGridPlane : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(ReadGridPlane, EveryPointOfTheCheckLayerTakesTheRastersPlane) {
  const PlaneCase& c = GetParam();
  const std::string name = std::string(c.kcf).substr(0, std::string(c.kcf).size() - 4);
  const ModelRun r = run_model("read_grid_plane", c.kcf);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<Record> zpt = ogr_records(r.file("check/" + name + "_zpt_check.mif"), true);
  std::map<std::string, int> counts;
  std::vector<std::string> off;
  double top = 0, east = 0;  // the highest y and x read: the raster's last row and column
  for (const Record& p : zpt) {
    double x = 0, y = 0;
    std::istringstream(p.at("geometry").substr(p.at("geometry").find('(') + 1)) >> x >> y;
    ++counts[p.at("Type")];
    top = std::max(top, y);
    east = std::max(east, x);
    if (std::abs(std::stod(p.at("Elevation")) - plane(x, y)) > 0.001)
      off.push_back(p.at("Type") + " " + p.at("geometry") + " " + p.at("Elevation"));
  }
  EXPECT_EQ(counts, c.counts);
  EXPECT_EQ(top, 40);
  EXPECT_EQ(east, 70);
  EXPECT_TRUE(off.empty()) << ::testing::PrintToString(off);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ReadGridPlane,
                         ::testing::Values(PlaneCase{"classic.kcf", {{"C", 28}, {"U", 32}, {"V", 35}, {"H", 40}}},
                                           PlaneCase{"quadtree.kcf", {{"C", 28}, {"U", 24}, {"V", 21}, {"H", 40}}}),
                         [](const auto& info) {
                           const std::string k = info.param.kcf;
                           return k.substr(0, k.size() - 4);
                         });

}  // namespace
}  // namespace kivran::testing
