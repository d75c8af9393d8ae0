// Turning regions into grid cells: scan-line fill and cell-by-cell marking.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geom_test_support.h"

namespace kivran::gis {
namespace {

using testing::Region;
using testing::run_fatal;

// Byte grids of NR x NC with guard bytes on both sides, so that a write outside the grid
// shows up.
struct Grid {
  static constexpr int kGuard = 64;
  static constexpr std::uint8_t kGuardByte = 0xAB;
  int nr, nc;
  std::vector<std::uint8_t> flags, work;
  explicit Grid(int r, int c) : nr(r), nc(c), flags(r * c + 2 * kGuard, 0), work(r * c + 2 * kGuard, 0) {
    for (auto* v : {&flags, &work})
      for (int g = 0; g < kGuard; ++g) (*v)[g] = (*v)[v->size() - 1 - g] = kGuardByte;
  }
  std::uint8_t* f() { return flags.data() + kGuard; }
  std::uint8_t* w() { return work.data() + kGuard; }
  std::uint8_t at(int i, int j) const { return flags[kGuard + (i - 1) + (j - 1) * nr]; }
  bool guards_intact() const {
    for (const auto* v : {&flags, &work})
      for (int g = 0; g < kGuard; ++g)
        if ((*v)[g] != kGuardByte || (*v)[v->size() - 1 - g] != kGuardByte) return false;
    return true;
  }
  int selected() const {
    int n = 0;
    for (int j = 1; j <= nc; ++j)
      for (int i = 1; i <= nr; ++i) n += at(i, j) == 1;
    return n;
  }
};

Region rect(double x0, double y0, double x1, double y1) {
  Region r;
  r.ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  return r;
}

GridWindow fill(Grid& g, const Region& r, int m1 = 0, int m2 = 0, bool clear = true, FillValue fv = {},
                std::int32_t* ig = nullptr, real* rg = nullptr, const real* z = nullptr, real dx = 1,
                real dy = 1) {
  return fill_grid_inside_polygon_op(g.f(), g.w(), g.nr, g.nc, dx, dy, m1, m2, clear, fv, r.x.data(),
                                     r.y.data(), r.n(), r.ends.data(), r.parts(), ig, rg, z);
}

TEST(GeomFill, RectangleSelectsTheCellsWhoseCentresLieInside) {
  Grid g(5, 5);
  const GridWindow w = fill(g, rect(0.5, 0.5, 3.5, 2.5));
  EXPECT_EQ(w.count, 6);
  EXPECT_EQ(g.selected(), 6);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(g.at(i, j), 1) << i << "," << j;
  EXPECT_EQ(w.i_low, 1);
  EXPECT_EQ(w.j_low, 1);
  EXPECT_EQ(w.i_high, 3);
  EXPECT_EQ(w.j_high, 4);
}

TEST(GeomFill, BoundaryThroughACentreSelectsThatCell) {
  Grid g(5, 6);
  // The slanted left side x = 3 - y runs through the centres (2, 1) and (1, 2), where the
  // parity alone would leave those cells outside.
  Region r;
  r.ring({{3, 0}, {4.5, 0}, {4.5, 2.5}, {0.5, 2.5}});
  const GridWindow w = fill(g, r);
  EXPECT_EQ(w.count, 7);
  EXPECT_EQ(g.at(1, 1), 0);
  for (int j = 2; j <= 4; ++j) EXPECT_EQ(g.at(1, j), 1) << j;
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(g.at(2, j), 1) << j;
}

TEST(GeomFill, CrossingsLeftOfTheWindowStillCount) {
  Grid g(6, 8);
  const GridWindow w = fill(g, rect(-5, 0.5, 4.5, 1.5), 0, 2);
  EXPECT_EQ(w.j_low, 2);
  EXPECT_EQ(w.count, 3);  // columns 2..4 of row 1
  for (int j = 2; j <= 4; ++j) EXPECT_EQ(g.at(1, j), 1) << j;
  EXPECT_EQ(g.at(1, 1), 0);
}

TEST(GeomFill, WithoutClearingEarlierCellsStay) {
  Grid g(5, 5);
  fill(g, rect(0.5, 0.5, 1.5, 1.5));
  const GridWindow w = fill(g, rect(0.5, 1.5, 1.5, 2.5), 0, 0, false);
  EXPECT_EQ(w.count, 1);
  EXPECT_EQ(g.at(1, 1), 1);
  EXPECT_EQ(g.at(2, 1), 1);
}

TEST(GeomFill, ValuesWrittenIntoSelectedCells) {
  Grid g(4, 4);
  std::vector<std::int32_t> ig(16, 0);
  std::vector<real> rg(16, 1);
  FillValue fv{true, true, false, real(2.5), true};
  fill(g, rect(0.5, 0.5, 1.5, 1.5), 0, 0, true, fv, ig.data(), rg.data());
  fill(g, rect(0.5, 0.5, 1.5, 1.5), 0, 0, true, fv, ig.data(), rg.data());
  EXPECT_EQ(ig[0], 6);  // 3 + 3: halves round away from zero
  EXPECT_EQ(ig[1], 0);
  EXPECT_EQ(rg[0], 1);  // integer mode takes precedence

  FillValue fr{true, false, true, real(-1.25), false};
  fill(g, rect(0.5, 0.5, 2.5, 1.5), 0, 0, true, fr, nullptr, rg.data());
  EXPECT_EQ(rg[0], real(-1.25));
  EXPECT_EQ(rg[4], real(-1.25));  // cell (1, 2)
  EXPECT_EQ(rg[1], 1);
}

TEST(GeomFill, TriangleModeInterpolatesCornerValues) {
  Grid g(6, 6);
  Region t;
  t.ring({{0.5, 0.5}, {5.5, 0.5}, {0.5, 5.5}});
  ASSERT_EQ(t.n(), 5);
  const real z[3] = {0, 0, 3};
  std::vector<real> rg(36, -1);
  FillValue fv{true, false, false, 0, false};
  const GridWindow w = fill(g, t, 0, 0, true, fv, nullptr, rg.data(), z);
  EXPECT_EQ(w.count, 15);  // centres with i + j <= 6
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) {
      const real v = rg[(i - 1) + (j - 1) * 6];
      if (i + j <= 6) {
        real expect;
        interpolate_in_triangle(real(j), real(i), t.x.data(), t.y.data(), z, expect);
        EXPECT_NEAR(v, expect, 1e-5);
        EXPECT_NEAR(v, 3 * (i - 0.5) / 5, 1e-5);  // z rises linearly with y
      } else {
        EXPECT_EQ(v, -1);
      }
    }
}

TEST(GeomFill, WritingIntoAMissingGridEndsTheRun) {
  const Region r = rect(0.5, 0.5, 1.5, 1.5);
  Region t;
  t.ring({{0.5, 0.5}, {2.5, 0.5}, {0.5, 2.5}});
  std::vector<real> rg(16, 0);
  struct {
    std::function<void(Grid&)> call;
    const char* array;
  } cases[] = {
      {[&](Grid& g) {
         fill(g, r, 0, 0, true, {true, true, false, 1, false});
       },
       "ig"},
      {[&](Grid& g) {
         fill(g, r, 0, 0, true, {true, false, true, 1, false});
       },
       "rg"},
      {[&](Grid& g) {
         fill(g, t, 0, 0, true, {true, false, false, 1, false}, nullptr, rg.data());
       },
       "z"},
  };
  for (const auto& c : cases) {
    Grid g(4, 4);
    const auto res = run_fatal([&] { c.call(g); });
    EXPECT_TRUE(res.ended);
    EXPECT_NE(res.console.find(std::string("Should not be here!! Trying to modify an undifined "
                                           "array '") +
                               c.array + "' in subroutine fill_grid_inside_polygon_op."),
              std::string::npos)
        << res.console;
  }
  // Too few declared parts.
  Region two = rect(0.5, 0.5, 1.5, 1.5);
  two.ring({{2.5, 2.5}, {3.5, 2.5}, {3.5, 3.5}});
  two.ends.pop_back();
  Grid g(4, 4);
  const auto res = run_fatal([&] { fill(g, two); });
  EXPECT_TRUE(res.ended);
  EXPECT_NE(res.console.find("Invalid number of polygons in region sent to grid_inside_polygon routine [1]"),
            std::string::npos);
}

TEST(GeomFill, NoMarginStaysInsideTheGrid) {
  Grid g(4, 5);
  const GridWindow w = fill(g, rect(-3, -3, 9, 9));
  EXPECT_EQ(w.count, 20);
  EXPECT_TRUE(g.guards_intact());
}

// Brute force: a cell is selected exactly when its centre lies inside the region by the
// even-odd rule (centres within a hair of the boundary are left out of the comparison).
bool centre_inside(const std::vector<std::vector<std::pair<double, double>>>& rings, double px, double py,
                   double& nearest) {
  bool in = false;
  for (const auto& ring : rings) {
    const std::size_t n = ring.size();
    for (std::size_t a = 0; a < n; ++a) {
      const auto [xa, ya] = ring[a];
      const auto [xb, yb] = ring[(a + 1) % n];
      const double dx = xb - xa, dy = yb - ya, len2 = dx * dx + dy * dy;
      const double t = std::clamp(((px - xa) * dx + (py - ya) * dy) / len2, 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(px - xa - t * dx, py - ya - t * dy));
      if ((ya > py) != (yb > py) && px < xa + (py - ya) * dx / dy) in = !in;
    }
  }
  return in;
}

TEST(GeomFillProperty, ScanLineFillMatchesPerCellCentreTest) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> pos(-6, 46), rad(0.5, 18), unit(0, 1);
  std::uniform_int_distribution<int> nv(3, 14), nparts(1, 3);
  const double hair = sizeof(real) == 8 ? 1e-9 : 1e-3;
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int nr = 30, nc = 40;
    const real dx = trial % 2 ? real(1) : real(1.25), dy = trial % 3 ? real(1) : real(0.75);
    std::vector<std::vector<std::pair<double, double>>> rings;
    Region r;
    for (int p = nparts(rng); p > 0; --p) {
      const double cx = pos(rng), cy = pos(rng);
      const int k = nv(rng);
      std::vector<std::pair<double, double>> ring;
      for (int v = 0; v < k; ++v) {
        const double a = 2 * 3.14159265358979 * (v + 0.9 * unit(rng)) / k;
        const double rr = rad(rng);
        // Round through the build's real so the reference sees the same corners.
        ring.emplace_back(double(real(cx + rr * std::cos(a))), double(real(cy + rr * std::sin(a))));
      }
      r.ring(ring);
      rings.push_back(ring);
    }
    Grid g(nr, nc);
    const GridWindow w = fill(g, r, 0, 0, true, {}, nullptr, nullptr, nullptr, dx, dy);
    ASSERT_TRUE(g.guards_intact());
    int expected_count = 0, got_count = 0;
    for (int j = 1; j <= nc; ++j)
      for (int i = 1; i <= nr; ++i) {
        double nearest = 1e300;
        const bool in = centre_inside(rings, double(j * dx), double(i * dy), nearest);
        const bool got = g.at(i, j) == 1;
        got_count += got;
        if (nearest < hair) continue;
        expected_count += in;
        ++compared;
        ASSERT_EQ(got, in) << "trial " << trial << " cell " << i << "," << j;
      }
    EXPECT_EQ(w.count, got_count);
    EXPECT_GE(got_count, expected_count);
  }
  EXPECT_GT(compared, 300 * 1000);
}

// ---------------------------------------------------------------------------------------

struct CellGrids {
  Grid cells, corners;
  CellGrids(int r, int c) : cells(r, c), corners(r, c) {}
  GridWindow mark(const Region& reg, int m1, int m2) {
    return mark_cells_inside_polygon(cells.f(), corners.f(), cells.nr, cells.nc, 1, 1, m1, m2, true,
                                     reg.x.data(), reg.y.data(), reg.n(), reg.ends.data(), reg.parts());
  }
};

// The lattice points of a triangle, its sides included: every point of a rectangle cut into
// a fan of thin triangles, as a TIN of a densified ring is, is marked by each triangle whose
// sides or inside hold it, whatever the rounding of its sides' slopes; nothing outside is
// marked. The fan is the 5 m lattice of a 90 by 60 m rectangle whose ring is cut every
// 2.5 m, shifted by two cells, with its apex at a bottom point and its far ends on the top
// and right sides: the side from (32.5, 10) to (87.5, 70) passes through (60, 40).
TEST(GeomMarkLattice, AFanOfThinTrianglesMarksEveryPointOfItsSides) {
  const double d = 5, x0 = 10, y0 = 10, w = 90, h = 60;
  const int nr = 18, nc = 24;
  std::vector<std::pair<double, double>> ring;  // the right side upwards, then the top leftwards
  for (double y = 0; y <= h; y += 2.5) ring.emplace_back(x0 + w, y0 + y);
  for (double x = w - 2.5; x >= 0; x -= 2.5) ring.emplace_back(x0 + x, y0 + h);
  const struct {
    double ax, ay;
  } apexes[] = {{x0 + 22.5, y0}, {x0, y0}, {x0 + 37.5, y0}};
  for (const auto& a : apexes) {
    SCOPED_TRACE(a.ax);
    std::vector<int> hits(static_cast<std::size_t>(nr * nc), 0);
    Grid g(nr, nc);
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      const double x[3] = {a.ax, ring[k].first, ring[k + 1].first};
      const double y[3] = {a.ay, ring[k].second, ring[k + 1].second};
      const GridWindow win = mark_lattice_in_triangle(g.f(), nr, nc, d, d, 2, 2, x, y);
      for (int j = win.j_low; j <= win.j_high; ++j)
        for (int i = win.i_low; i <= win.i_high; ++i) {
          // Exact in whole and half metres: twice the signed area of each sub-triangle.
          const double px = j * d, py = i * d;
          auto side = [&](int s) {
            const int e = (s + 1) % 3;
            return (x[e] - x[s]) * (py - y[s]) - (y[e] - y[s]) * (px - x[s]);
          };
          const double c0 = side(0), c1 = side(1), c2 = side(2);
          const bool closed = (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
          EXPECT_EQ(g.at(i, j) == 1, closed) << "triangle " << k << " point (" << px << ", " << py << ")";
          hits[static_cast<std::size_t>((i - 1) + (j - 1) * nr)] += g.at(i, j) == 1;
        }
    }
    // The fan covers the rectangle but for the corner left of the line from its apex to
    // the top left corner.
    for (int j = 1; j <= nc; ++j)
      for (int i = 1; i <= nr; ++i) {
        const double px = j * d, py = i * d;
        const bool in_rect = px >= x0 && px <= x0 + w && py >= y0 && py <= y0 + h;
        const bool covered = in_rect && (x0 - a.ax) * (py - a.ay) - h * (px - a.ax) <= 0;
        if (covered) EXPECT_GE(hits[static_cast<std::size_t>((i - 1) + (j - 1) * nr)], 1) << px << ", " << py;
        if (!in_rect) EXPECT_EQ(hits[static_cast<std::size_t>((i - 1) + (j - 1) * nr)], 0) << px << ", " << py;
      }
    EXPECT_TRUE(g.guards_intact());
  }
}

// A side along a lattice row is part of the triangle, at the bottom as at the top; a
// triangle of no area marks the points of its line between its ends; the window keeps to
// the margins.
TEST(GeomMarkLattice, SidesAlongRowsLinesAndMargins) {
  {
    Grid g(8, 8);
    const double x[3] = {1, 5, 1}, y[3] = {2, 2, 6};  // bottom side on row 2
    const GridWindow w = mark_lattice_in_triangle(g.f(), 8, 8, 1, 1, 0, 0, x, y);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(g.at(2, j), 1) << j;
    EXPECT_EQ(g.at(6, 1), 1);
    EXPECT_EQ(g.at(4, 3), 1);  // on the slanted side
    EXPECT_EQ(g.at(4, 4), 0);
    EXPECT_EQ(w.count, 15);  // 5 + 4 + 3 + 2 + 1
  }
  {
    Grid g(8, 8);
    const double x[3] = {1, 3, 5}, y[3] = {1, 3, 5};
    const GridWindow w = mark_lattice_in_triangle(g.f(), 8, 8, 1, 1, 0, 0, x, y);
    EXPECT_EQ(w.count, 5);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(g.at(k, k), 1) << k;
    EXPECT_EQ(g.at(6, 6), 0);
  }
  {
    Grid g(6, 6);
    const double x[3] = {-4, 12, -4}, y[3] = {-4, -4, 12};
    const GridWindow w = mark_lattice_in_triangle(g.f(), 6, 6, 1, 1, 2, 2, x, y);
    EXPECT_EQ(w.i_low, 2);
    EXPECT_EQ(w.i_high, 4);
    EXPECT_EQ(w.j_low, 2);
    EXPECT_EQ(w.j_high, 4);
    EXPECT_EQ(w.count, 9);
    EXPECT_EQ(g.selected(), 9);
    EXPECT_TRUE(g.guards_intact());
  }
}

TEST(GeomMarkCells, RegionInsideOneCellSelectsOnlyThatCell) {
  CellGrids g(6, 6);
  Region t;
  t.ring({{2.1, 2.1}, {2.3, 2.1}, {2.2, 2.3}});
  const GridWindow w = g.mark(t, 1, 1);
  EXPECT_EQ(w.count, 1);
  EXPECT_EQ(g.cells.selected(), 1);
  EXPECT_EQ(g.cells.at(3, 3), 1);
  for (auto [i, j] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}}) EXPECT_EQ(g.corners.at(i, j), 1);
  EXPECT_EQ(g.corners.selected(), 4);
}

TEST(GeomMarkCells, ThinBandSelectsEveryTouchedCellAndTheNeighbourAcross) {
  CellGrids g(6, 6);
  const GridWindow w = g.mark(rect(0.2, 2.3, 5.8, 2.4), 1, 1);
  EXPECT_EQ(w.j_high, 5);
  EXPECT_EQ(w.count, 5);                                             // row 3, columns 1..5 of the window
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(g.cells.at(3, j), 1) << j;  // column 6 as neighbour
  EXPECT_EQ(g.cells.selected(), 6);
}

TEST(GeomMarkCells, CentreInsideSelectsWithCorners) {
  CellGrids g(6, 6);
  const GridWindow w = g.mark(rect(1.2, 1.2, 2.8, 2.8), 1, 1);
  EXPECT_EQ(g.cells.at(2, 2), 1);
  EXPECT_EQ(g.cells.at(3, 3), 1);  // its right and top sides cross the region
  EXPECT_EQ(w.count, 4);
  EXPECT_EQ(g.corners.at(1, 1), 1);
}

TEST(GeomMarkCells, NoMarginStaysInsideTheGrid) {
  for (const Region& r : {rect(-1, -1, 6, 3.5), rect(-1, -1, 4.5, 5), rect(-1, -1, 9, 9)}) {
    CellGrids g(4, 5);
    const GridWindow w = g.mark(r, 0, 0);
    EXPECT_GT(w.count, 0);
    EXPECT_TRUE(g.cells.guards_intact());
    EXPECT_TRUE(g.corners.guards_intact());
  }
}

TEST(GeomApplyToPoints, ModesWriteOnlyFlaggedPoints) {
  const int flag[3] = {1, 0, 1};
  const real u[3] = {1, 2, 1}, v[3] = {1, 2, 2};
  std::int32_t ig[3] = {1, 1, 1};
  real rg[3] = {5, 5, 5};
  apply_value_to_points(flag, u, v, ig, rg, 3, {true, true, false, real(-1.5), true}, nullptr, nullptr,
                        nullptr, 0);
  EXPECT_EQ(ig[0], -1);  // 1 + (-2)
  EXPECT_EQ(ig[1], 1);
  const real cx[3] = {0, 4, 0}, cy[3] = {0, 0, 4}, cz[3] = {0, 4, 8};  // z = x + 2y
  apply_value_to_points(flag, u, v, ig, rg, 3, {true, false, false, 0, false}, cx, cy, cz, 5);
  EXPECT_NEAR(rg[0], 3, 1e-5);
  EXPECT_EQ(rg[1], 5);
  EXPECT_NEAR(rg[2], 5, 1e-5);
}

}  // namespace
}  // namespace kivran::gis
