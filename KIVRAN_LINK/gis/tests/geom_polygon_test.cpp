// Point-in-region tests over the stored ring layout.

#include "geom_test_support.h"

namespace kivran::gis {
namespace {

using testing::Region;
using testing::run_fatal;

Region unit_square() {
  Region r;
  r.ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  return r;
}

bool inside(const Region& r, double px, double py) {
  return inside_polygon(real(px), real(py), r.x.data(), r.y.data(), r.n(), r.xmin(), r.ends.data(),
                        r.parts());
}
bool inside_2(const Region& r, double px, double py) {
  return inside_polygon_2(real(px), real(py), r.x.data(), r.y.data(), r.n(), r.xmin(), r.ends.data(),
                          r.parts());
}
bool on_edge(const Region& r, double px, double py) {
  return inside_polygon_on_edge(real(px), real(py), r.x.data(), r.y.data(), r.n(), r.xmin(), r.ends.data(),
                                r.parts());
}
bool yl(const Region& r, double px, double py) {
  return inside_polygon_yl(real(px), real(py), r.x.data(), r.y.data(), r.n(), r.xmin(), r.ends.data(),
                           r.parts());
}

struct PointCase {
  const char* name;
  double px, py;
  bool ray, edge, yl;  // expected by the crossing test and the two on-edge variants
};

class GeomUnitSquare : public ::testing::TestWithParam<PointCase> {};

TEST_P(GeomUnitSquare, CrossingAndOnEdgeVariants) {
  const Region sq = unit_square();
  ASSERT_EQ(sq.n(), 6);
  ASSERT_EQ(sq.ends[0], 5);
  const auto& c = GetParam();
  EXPECT_EQ(inside(sq, c.px, c.py), c.ray);
  EXPECT_EQ(inside_2(sq, c.px, c.py), c.ray);
  EXPECT_EQ(on_edge(sq, c.px, c.py), c.edge);
  EXPECT_EQ(yl(sq, c.px, c.py), c.yl);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeomUnitSquare,
                         ::testing::Values(PointCase{"centre", 0.5, 0.5, true, true, true},
                                           PointCase{"right_of", 1.5, 0.5, false, false, false},
                                           PointCase{"left_of", -0.5, 0.5, false, false, false},
                                           PointCase{"above", 0.5, 1.5, false, false, false},
                                           PointCase{"on_left_side", 0.0, 0.5, true, true, true},
                                           // The stricter variant takes a point on the boundary at once only
                                           // where it lies on two consecutive sides' lines: at a vertex.
                                           PointCase{"on_right_side", 1.0, 0.5, false, true, false},
                                           PointCase{"top_right_vertex", 1.0, 1.0, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeomInside, RayThroughVertices) {
  // A diamond: the ray through its left and right vertices passes through the boundary.
  Region d;
  d.ring({{0, 1}, {1, 0}, {2, 1}, {1, 2}});
  EXPECT_TRUE(inside(d, 1, 1));
  EXPECT_FALSE(inside(d, 3, 1));
  // A "V" notch whose bottom vertex touches the ray from above and turns back.
  Region v;
  v.ring({{0, 0}, {4, 0}, {4, 2}, {3, 2}, {2, 1}, {1, 2}, {0, 2}});
  EXPECT_TRUE(inside(v, 3, 1));
  EXPECT_TRUE(inside(v, 3.5, 1.5));
  EXPECT_FALSE(inside(v, 2, 1.5));
  EXPECT_FALSE(inside(v, 5, 1));
}

TEST(GeomInside, HoleIsOutside) {
  Region r;
  r.ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).ring({{3, 3}, {7, 3}, {7, 7}, {3, 7}});
  EXPECT_FALSE(inside(r, 5, 5));
  EXPECT_TRUE(inside(r, 1, 5));
  EXPECT_TRUE(inside(r, 8.5, 5));
  EXPECT_FALSE(inside(r, 11, 5));
  EXPECT_FALSE(yl(r, 5, 5));
  EXPECT_TRUE(yl(r, 1, 5));
}

// A ring whose second stored point lies on the ray: the vertex is judged by the side that
// arrives at it in its own ring, whatever an earlier ring (or nothing) left behind.
TEST(GeomInside, VertexOnTheRayAtTheStartOfARing) {
  Region single;
  single.ring({{0, 2}, {1, 1}, {0, 0}});
  EXPECT_FALSE(inside(single, 2, 1));
  EXPECT_TRUE(inside(single, 0.5, 1));

  // The first ring's top side lies on the ray's line and leaves a low y behind.
  Region two;
  two.ring({{-5, 0}, {-4, 0}, {-4, 1}, {-5, 1}}).ring({{0, 2}, {1, 1}, {0, 0}});
  EXPECT_FALSE(inside(two, 2, 1));
  EXPECT_FALSE(on_edge(two, 2, 1));
  EXPECT_FALSE(yl(two, 2, 1));
  EXPECT_TRUE(inside(two, 0.5, 1));
}

TEST(GeomInside, FindPreviousYAndSameParts) {
  Region r;
  r.ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}}).ring({{5, 1}, {6, 1}, {7, 1}});  // flat second part
  // The first ring is elements 1..6, the second elements 7..11.
  EXPECT_TRUE(in_same_part(2, 6, r.ends.data(), r.parts()));
  EXPECT_FALSE(in_same_part(2, 7, r.ends.data(), r.parts()));
  EXPECT_TRUE(in_same_part(8, 11, r.ends.data(), r.parts()));
  EXPECT_FALSE(in_same_part(-1, 3, r.ends.data(), r.parts()));
  EXPECT_TRUE(in_same_part(4, 4, r.ends.data(), r.parts()));
  EXPECT_EQ(find_yl_8(8, r.ends.data(), r.parts(), 1, r.y.data(), r.n()), kNoValue);
  EXPECT_EQ(find_yl_8(3, r.ends.data(), r.parts(), 0, r.y.data(), r.n()), 2);
  // The flat part on the ray is skipped.
  EXPECT_FALSE(yl(r, 10, 1));
  EXPECT_TRUE(yl(r, 1, 1));
}

TEST(GeomInside, PointListsAgainstARegion) {
  const Region sq = unit_square();
  const real u[3] = {real(0.5), real(0.2), real(1.5)}, v[3] = {real(0.5), real(0.9), real(0.5)};
  EXPECT_TRUE(polygon_inside_polygon(sq.n(), sq.x.data(), sq.y.data(), sq.ends.data(), 1, 2, u, v));
  EXPECT_FALSE(polygon_inside_polygon(sq.n(), sq.x.data(), sq.y.data(), sq.ends.data(), 1, 3, u, v));
  EXPECT_TRUE(polygon_inside_polygon_2(sq.n(), sq.x.data(), sq.y.data(), sq.ends.data(), 1, 0, u, v));
  // A boundary vertex counts as inside for the boundary-tolerant variant.
  const real ue[1] = {1}, ve[1] = {1};
  EXPECT_FALSE(polygon_inside_polygon(sq.n(), sq.x.data(), sq.y.data(), sq.ends.data(), 1, 1, ue, ve));
  EXPECT_TRUE(polygon_inside_polygon_yl(sq.n(), sq.x.data(), sq.y.data(), sq.ends.data(), 1, 1, ue, ve));
}

TEST(GeomInside, FlagsForPointLists) {
  Region r;
  r.ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).ring({{3, 3}, {7, 3}, {7, 7}, {3, 7}});
  const real u[5] = {1, 5, -1, 5, 12}, v[5] = {1, 5, 5, -1, 5};
  int flag[5] = {9, 9, 9, 9, 9};
  int count = -1;
  points_inside_polygon(flag, u, v, 5, count, r.x.data(), r.y.data(), r.n(), r.ends.data(), r.parts());
  EXPECT_EQ(count, 1);
  const int expected[5] = {1, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(flag[i], expected[i]) << i;
  points_inside_polygon_b(flag, u, v, 0, count, r.x.data(), r.y.data(), r.n(), r.ends.data(), r.parts());
  EXPECT_EQ(count, 0);
}

TEST(GeomInside, ConvexRings) {
  const real tx[4] = {0, 4, 0, 0}, ty[4] = {0, 0, 4, 0};
  EXPECT_TRUE(inside_convex_polygon(1, 1, 3, tx, ty));
  EXPECT_TRUE(inside_convex_polygon(2, 0, 3, tx, ty));     // on a side
  EXPECT_TRUE(inside_convex_polygon_l1(2, 2, 3, tx, ty));  // on the hypotenuse
  EXPECT_FALSE(inside_convex_polygon(3, 3, 3, tx, ty));
  EXPECT_FALSE(inside_convex_polygon(1, 1, 0, tx, ty));
  EXPECT_FALSE(inside_convex_polygon(1, 1, 1, tx, ty));
}

TEST(GeomInside, CellRingCountsAllFourSides) {
  const real rx[6] = {1, 1, 0, 0, 1, 1}, ry[6] = {1, 0, 0, 1, 1, 0};
  EXPECT_TRUE(inside_cell_ring(real(0.5), real(0.5), rx, ry, 0));
  EXPECT_FALSE(inside_cell_ring(real(1.5), real(0.5), rx, ry, 0));
  EXPECT_FALSE(inside_cell_ring(real(-0.5), real(0.5), rx, ry, 0));
}

TEST(GeomInside, MorePartsThanDeclaredEndsTheRun) {
  Region r;
  r.ring({{0, 0}, {1, 0}, {1, 1}}).ring({{5, 5}, {6, 5}, {6, 6}});
  struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] {
         inside(Region{r.x, r.y, {r.ends[0]}}, 0.5, 0.2);
       },
       "Invalid number of polygons in region sent to inside_polygon routine [1] - contact "},
      {[&] { inside_polygon_2(real(0.5), real(0.2), r.x.data(), r.y.data(), r.n(), 0, r.ends.data(), 1); },
       "Invalid number of polygons in region sent to inside_polygon routine [2] - contact "},
      {[&] {
         int f[1];
         int c;
         const real u[1] = {real(0.5)}, v[1] = {real(0.2)};
         points_inside_polygon(f, u, v, 1, c, r.x.data(), r.y.data(), r.n(), r.ends.data(), 1);
       },
       "Invalid number of polygons in region sent to grid_inside_polygon routine [5] - contact "},
      {[&] { find_yl_8(1, r.ends.data(), 1, 0, r.y.data(), 1); },
       "Should not be here [find_yl_8 - ei >= si]. Please contact "},
      {[&] { find_yl_8(20, r.ends.data(), 2, 0, r.y.data(), r.n()); },
       "Should not be here [find_yl_8 - ip = -1]. Please contact "},
  };
  for (const auto& c : cases) {
    const auto res = run_fatal(c.call);
    EXPECT_TRUE(res.ended) << c.text;
    EXPECT_NE(res.console.find(std::string(c.text) + std::string(core::kSupportContact)), std::string::npos)
        << res.console;
  }
}

}  // namespace
}  // namespace kivran::gis
