// A TIN line without a spacing on the quadtree mesh, XF files on (their default): its
// points are spaced by half the finest cell, with the warning that says so, where the
// classic scheme spaces them by half its cell.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kivran::testing
