// Sub-domain regions: the enclosing rectangle of whole cells, and the mask of covered cells.

#include "commands/pass3_subdomain.h"

#include <cmath>

#include "pass2_test_support.h"

namespace kivran::testing {
namespace {

class Subdomain : public Pass2Test {
 protected:
  // The grid of the sub-domain regions: origin (500, 300), turned 30 degrees, 10 m cells.
  static kc::SubdomainGrid grid() {
    kc::SubdomainGrid g;
    g.x0 = 500;
    g.y0 = 300;
    g.angle = 30.0 * 3.14159265358979323846 / 180.0;
    g.dx = g.dy = 10;
    return g;
  }
  // Writes a layer of objects given in the sub-domain grid's own frame.
  void sub_layer(const std::vector<LayerObject>& objects) {
    std::vector<LayerObject> world;
    const kc::SubdomainGrid g = grid();
    for (LayerObject o : objects) {
      for (auto& [u, v] : o.points) {
        const double x = g.x0 + u * std::cos(g.angle) - v * std::sin(g.angle);
        const double y = g.y0 + u * std::sin(g.angle) + v * std::cos(g.angle);
        // layer() adds domain 1's origin
        u = x - kX1;
        v = y - kY1;
      }
      world.push_back(o);
    }
    layer("sub", {"Name Char(20)"}, world);
  }
};

TEST_F(Subdomain, ExtentSnapsOutwardsToWholeCells) {
  sub_layer({{"Region", {{23, -4}, {57, -4}, {57, 18}, {23, 18}, {23, -4}}, "\"a\""},
             {"Point", {{100, 100}}, "\"p\""}});
  const kc::SubdomainExtent e = kc::subdomain_extent(path("sub.mif"), grid(), 2.0);
  // x from 23 to 57 -> 20 to 60; y from -4 to 18 -> -10 to 20 (the part below the origin
  // is kept), so the first row is -1 (row numbers skip 0).
  EXPECT_NEAR(e.width, 40.0, 1e-3);
  EXPECT_NEAR(e.height, 30.0, 1e-3);
  EXPECT_EQ(e.first_col, 3);
  EXPECT_EQ(e.first_row, -1);
  EXPECT_EQ(e.col_offset, 4);
  EXPECT_EQ(e.row_offset, -4);
  const kc::SubdomainGrid g = grid();
  EXPECT_NEAR(e.x, g.x0 + 20 * std::cos(g.angle) + 10 * std::sin(g.angle), 1e-3);
  EXPECT_NEAR(e.y, g.y0 - 10 * std::cos(g.angle) + 20 * std::sin(g.angle), 1e-3);
  // The point is reported and passed over.
  EXPECT_NE(out().find("WARNING 2088 - Object ignored.  Only regions used for setting sub-domains."),
            std::string::npos);

  sub_layer({{"Point", {{5, 5}}, "\"p\""}});
  EXPECT_NE(fatal([&] { kc::subdomain_extent(path("sub.mif"), grid(), 1.0); })
                .find("ERROR 0591 - No region found in the sub-domain layer."),
            std::string::npos);
}

TEST_F(Subdomain, MaskClearsTheCellsWhoseCentresAreCovered) {
  // Covers the centres of rows 5-6, columns 5-7 (centres at 45..55 along y, 45..65 along x).
  sub_layer({{"Region", {{41, 41}, {69, 41}, {69, 59}, {41, 59}, {41, 41}}, "\"a\""}});
  const int rows = 8, cols = 9, ld = rows + 4;
  std::vector<std::int32_t> cells(static_cast<std::size_t>(ld * (cols + 4)), 1);
  kc::subdomain_mask(path("sub.mif"), grid(), rows, cols, ld, 2, 2, cells);
  std::vector<std::pair<int, int>> cleared;
  for (int c = 1; c <= cols + 4; ++c)
    for (int r = 1; r <= ld; ++r)
      if (cells[static_cast<std::size_t>(r - 1 + (c - 1) * ld)] == 0) cleared.emplace_back(r, c);
  EXPECT_EQ(cleared, (std::vector<std::pair<int, int>>{{7, 7}, {8, 7}, {7, 8}, {8, 8}, {7, 9}, {8, 9}}));
}

}  // namespace
}  // namespace kivran::testing
