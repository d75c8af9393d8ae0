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
// not one), on the classic grid and on each quadtree level; the bed is the plane (the
// classic grid's corners inside the ring, and by hand the corner at (40, 20) on both,
// 5 + 40 / 90 = 5.4444 m).
TEST(QtTinLine, ARegionTinIsLoggedAsOneWithNoCoincidentVertex) {
  const struct {
    const char* switches;
    const char* run;  // the run's name
    bool every_node;  // every corner inside the ring checked against the plane
  } cases[] = {{"-b -nmb -t", "region", true}, {"-b -nmb -t -s1 QT", "region_QT", false}};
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
    EXPECT_GE(tin, 1);
    EXPECT_EQ(shape, 0);
    EXPECT_GE(none, 1);
    EXPECT_EQ(removed, none);
    // The mesh's nodes inside the ring (to the file's three decimals).
    int nodes = 0, at_hand_point = 0;
    for (const std::string& l : r.lines(std::string(c.run) + ".2dm")) {
      if (l.rfind("ND ", 0) != 0) continue;
      std::istringstream in(l.substr(3));
      long id = 0;
      double x = 0, y = 0, z = 0;
      in >> id >> x >> y >> z;
      if (x < 1e-6 || x > 90 - 1e-6 || y < 1e-6 || y > 60 - 1e-6) continue;
      if (c.every_node) EXPECT_NEAR(z, 5.0 + x / 90.0, 6e-4) << l;
      ++nodes;
      if (std::abs(x - 40.0) < 1e-6 && std::abs(y - 20.0) < 1e-6) {
        EXPECT_NEAR(z, 5.4444, 6e-4) << l;
        ++at_hand_point;
      }
    }
    EXPECT_GE(nodes, 8 * 5);
    EXPECT_EQ(at_hand_point, 1);
  }
}

}  // namespace
}  // namespace kivran::testing
