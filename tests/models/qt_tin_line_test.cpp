// A TIN line without a spacing on the quadtree mesh, XF files on (their default): its
// points are spaced by half the finest cell, with the warning that says so, where the
// classic scheme spaces them by half its cell.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The line runs 40 m from (20, 30) to (60, 30). By hand: on the classic 10 m grid the
// spacing is 5 m, int((40 - 0.001) / 5) = 7 points between its two vertices, 9 in all; on
// the quadtree, whose finest cells are 5 m, 2.5 m and 15 between them, 17 in all, on each of
// the mesh's two levels.
TEST(QtTinLine, TheDefaultSpacingIsHalfTheFinestQuadtreeCell) {
  const std::string warning =
      "XY: WARNING 2843 - The smallest ORTIS mesh size is used to estimate the maximum distance between "
      "intermediate points.";
  const struct {
    const char* switches;
    int levels;
    const char* added;
  } cases[] = {{"-b -nmb", 0, "Added 9 elevation points from TIN Lines."},
               {"-b -nmb -s1 QT", 2, "Added 17 elevation points from TIN Lines."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    const ModelRun r = run_model("qt_tin_line", "model.kcf", c.switches);
    EXPECT_TRUE(finished_clean(r));
    const std::vector<std::string> lines = r.console_lines();
    int added = 0, warned = 0;
    for (const std::string& l : lines) {
      added += l == c.added;
      warned += l == warning;
    }
    EXPECT_EQ(added, c.levels == 0 ? 1 : c.levels) << r.console;
    EXPECT_EQ(warned, c.levels) << r.console;
  }
}

// A Create TIN region over the whole basin, a closed rectangle whose four corner points
// stand on the plane z = 5 + x / 90: the log names the command's objects as a TIN's and
// counts no coincident vertex on the ring (the ring's closing copy of its first vertex is
// not one), on the classic grid, the grid solver's grid and each quadtree level. The bed is
// the plane at every corner of the ring and inside it, on its sides as well (the bottom side
// is a grid row), on both levels of the mesh: the ring's sides are cut into points 5 m apart
// on the 10 m level and 2.5 m apart on the 5 m level, so the triangles fan out in long thin
// slivers whose sides pass exactly through corners, such as (60, 30) on the side from
// (32.5, 0) to (87.5, 60), which both triangles beside it must set. By hand (40, 20) is
// 5 + 40 / 90 = 5.4444 m and (60, 30) is 5.6667 m.
TEST(QtTinLine, ARegionTinIsLoggedAsOneWithNoCoincidentVertex) {
  const struct {
    const char* switches;
    const char* run;  // the run's name
    int levels;       // quadtree levels, 0 on a grid
  } cases[] = {{"-b -nmb -t", "region", 0}, {"-b -nmb -t -s1 GS", "region_GS", 0}, {"-b -nmb -t -s1 QT", "region_QT", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    const ModelRun r = run_model("qt_tin_line", "region.kcf", c.switches);
    ASSERT_EQ(r.status, 0) << r.console;
    int tin = 0, shape = 0, none = 0, removed = 0;
    for (const std::string& l : r.lines(std::string(c.run) + ".klf")) {
      tin += l == "Processing Create TIN objects...";
      shape += l == "Processing Read GIS Shape objects...";
      none += l == "Removed 0 coincident vertices around TIN perimeter.";
      removed += l.rfind("Removed ", 0) == 0 && l.find(" coincident vertices around TIN perimeter.") != std::string::npos;
    }
    EXPECT_EQ(tin, c.levels == 0 ? 1 : c.levels);
    EXPECT_EQ(shape, 0);
    EXPECT_EQ(none, tin);
    EXPECT_EQ(removed, none);
    // The mesh's nodes on and inside the ring (to the file's three decimals): every one on
    // the plane; the 5 m corners are those of the refined level.
    int nodes = 0, fine = 0, at_hand_points = 0;
    for (const std::string& l : r.lines(std::string(c.run) + ".2dm")) {
      if (l.rfind("ND ", 0) != 0) continue;
      std::istringstream in(l.substr(3));
      long id = 0;
      double x = 0, y = 0, z = 0;
      in >> id >> x >> y >> z;
      if (x < -1e-6 || x > 90 + 1e-6 || y < -1e-6 || y > 60 + 1e-6) continue;
      EXPECT_NEAR(z, 5.0 + x / 90.0, 6e-4) << l;
      ++nodes;
      fine += std::abs(std::remainder(x, 10.0)) > 1e-6 || std::abs(std::remainder(y, 10.0)) > 1e-6;
      const auto at = [&](double px, double py) { return std::abs(x - px) < 1e-6 && std::abs(y - py) < 1e-6; };
      if (at(40, 20)) {
        EXPECT_NEAR(z, 5.4444, 6e-4) << l;
        ++at_hand_points;
      }
      if (at(60, 30)) {
        EXPECT_NEAR(z, 5.6667, 6e-4) << l;
        ++at_hand_points;
      }
    }
    EXPECT_GE(nodes, 10 * 7);
    if (c.levels > 0) EXPECT_GT(fine, 0);
    EXPECT_EQ(at_hand_points, 2);
  }
}

}  // namespace
}  // namespace kivran::testing
