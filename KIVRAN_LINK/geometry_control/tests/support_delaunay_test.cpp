// Triangulation of scattered cells and the interpolation weights it gives every cell.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/terminator.h"
#include "core_services_test.h"
#include "geometry_control/delaunay.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

class TrilistTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
  }
  // Triangulates the points over an nx by ny grid.
  int run(const std::vector<std::pair<int, int>>& points, int nx, int ny, int capacity = -1) {
    nx_ = nx;
    ny_ = ny;
    k_ = static_cast<int>(points.size());
    const std::size_t slots = points.size() + 4;
    n_.assign(slots, 0);
    m_.assign(slots, 0);
    for (std::size_t p = 0; p < points.size(); ++p) {
      n_[p] = points[p].first;
      m_[p] = points[p].second;
    }
    nb_.assign(slots * slots, 0);
    count_.assign(slots, 0);
    perm_.assign(slots, 0);
    capacity_ = capacity >= 0 ? capacity : static_cast<int>(2 * slots);
    tri_.assign(static_cast<std::size_t>(3 * capacity_), 0);
    cv_.assign(static_cast<std::size_t>(3 * nx * ny), 0);
    cw_.assign(static_cast<std::size_t>(3 * nx * ny), 0.0);
    return gc::Trilist({n_, m_, nb_, count_, perm_, tri_, capacity_, cv_, cw_}, k_, nx, ny);
  }
  std::size_t cell(int n, int m) const {
    return 3 * (static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(m - 1) * nx_);
  }
  // The interpolated value at cell (n, m) of values given per input point.
  double interpolate(int n, int m, const std::vector<double>& at_points) const {
    double v = 0.0;
    for (int i = 0; i < 3; ++i) {
      const int p = cv_[cell(n, m) + i];
      if (cw_[cell(n, m) + i] != 0.0) v += cw_[cell(n, m) + i] * at_points[static_cast<std::size_t>(p - 1)];
    }
    return v;
  }
  // Every cell names input points only, with weights in [0, 1] that sum to 1.
  void expect_sound_weights() const {
    for (int n = 1; n <= nx_; ++n)
      for (int m = 1; m <= ny_; ++m) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
          const double w = cw_[cell(n, m) + i];
          ASSERT_TRUE(std::isfinite(w)) << "cell (" << n << ", " << m << ")";
          EXPECT_GE(w, -1e-12) << "cell (" << n << ", " << m << ")";
          if (w != 0.0) {
            EXPECT_GE(cv_[cell(n, m) + i], 1);
            EXPECT_LE(cv_[cell(n, m) + i], k_);
          }
          sum += w;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << "cell (" << n << ", " << m << ")";
      }
  }
  // No point lies strictly inside the circumcircle of a listed triangle.
  void expect_delaunay(int n_points) const {
    for (std::size_t t = 0; t + 2 < tri_.size() && tri_[t] != 0; t += 3) {
      const int a = tri_[t] - 1, b = tri_[t + 1] - 1, c = tri_[t + 2] - 1;
      const double ax = n_[a], ay = m_[a], bx = n_[b], by = m_[b], cx = n_[c], cy = m_[c];
      const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
      ASSERT_NE(d, 0.0);
      const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                         (cx * cx + cy * cy) * (ay - by)) /
                        d;
      const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                         (cx * cx + cy * cy) * (bx - ax)) /
                        d;
      const double r2 = (ax - ux) * (ax - ux) + (ay - uy) * (ay - uy);
      for (int p = 0; p < n_points; ++p)
        EXPECT_GE((n_[p] - ux) * (n_[p] - ux) + (m_[p] - uy) * (m_[p] - uy), r2 - 1e-9)
            << "point " << p + 1 << " inside triangle " << a + 1 << "," << b + 1 << "," << c + 1;
    }
  }
  std::string fatal(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    EXPECT_THROW(fn(), core::ProcessExit);
    return out_.str().substr(before);
  }

  int nx_ = 0, ny_ = 0, k_ = 0, capacity_ = 0;
  std::vector<std::int32_t> n_, m_, nb_, count_, perm_, tri_, cv_;
  std::vector<double> cw_;
};

TEST_F(TrilistTest, TwoPointsGetFourCornersAndNearestCornerSubstitution) {
  // 9 by 7 grid (n along the first index); points off the diagonal.
  EXPECT_EQ(run({{3, 5}, {7, 2}}, 9, 7), 6);
  expect_sound_weights();
  expect_delaunay(6);
  // Each point's own cell takes it with weight 1.
  EXPECT_NEAR(interpolate(3, 5, {1.0, 0.0}), 1.0, 1e-15);
  EXPECT_NEAR(interpolate(7, 2, {0.0, 1.0}), 1.0, 1e-15);
  // Corner (1, 7) is nearest point 1 and (9, 1) point 2: the corner cells take them whole.
  EXPECT_NEAR(interpolate(1, 7, {10.0, 20.0}), 10.0, 1e-12);
  EXPECT_NEAR(interpolate(9, 1, {10.0, 20.0}), 20.0, 1e-12);
  // Added corners follow the input points in the order (1,1), (nx,1), (1,ny), (nx,ny).
  EXPECT_EQ(std::vector<std::int32_t>(n_.begin() + 2, n_.end()), (std::vector<std::int32_t>{1, 9, 1, 9}));
  EXPECT_EQ(std::vector<std::int32_t>(m_.begin() + 2, m_.end()), (std::vector<std::int32_t>{1, 1, 7, 7}));
}

TEST_F(TrilistTest, PointInACornerCellStandsForThatCorner) {
  EXPECT_EQ(run({{9, 1}, {4, 5}}, 9, 7), 5);
  expect_sound_weights();
  EXPECT_EQ(n_[2], 1);
  EXPECT_EQ(m_[2], 1);
  EXPECT_EQ(n_[3], 1);
  EXPECT_EQ(m_[3], 7);
}

// Values linear in n and m given at every corner are reproduced exactly in every cell, on
// point sets in general position and on degenerate ones.
struct PointSet {
  const char* name;
  int nx, ny;
  std::vector<std::pair<int, int>> inner;
};

class TrilistLinearTest : public TrilistTest, public ::testing::WithParamInterface<PointSet> {};

TEST_P(TrilistLinearTest, ReproducesLinearValuesWithSoundWeights) {
  const PointSet& s = GetParam();
  std::vector<std::pair<int, int>> pts{{1, 1}, {s.nx, 1}, {1, s.ny}, {s.nx, s.ny}};
  pts.insert(pts.end(), s.inner.begin(), s.inner.end());
  const auto f = [](int n, int m) { return 2.0 + 0.5 * n - 1.25 * m; };
  std::vector<double> values;
  for (auto [n, m] : pts) values.push_back(f(n, m));
  EXPECT_EQ(run(pts, s.nx, s.ny), static_cast<int>(pts.size()));
  expect_sound_weights();
  expect_delaunay(static_cast<int>(pts.size()));
  for (int n = 1; n <= s.nx; ++n)
    for (int m = 1; m <= s.ny; ++m) EXPECT_NEAR(interpolate(n, m, values), f(n, m), 1e-9) << n << "," << m;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, TrilistLinearTest,
    ::testing::Values(PointSet{"general", 11, 8, {{3, 2}, {8, 6}, {5, 4}, {2, 7}, {10, 3}}},
                      // A square lattice: every cell of four points is cocircular.
                      PointSet{"cocircular_lattice",
                               9,
                               9,
                               {{5, 1}, {9, 5}, {5, 9}, {1, 5}, {5, 5}, {3, 3}, {7, 7}, {3, 7}, {7, 3}}},
                      // Four points on one circle across any split, inside the grid.
                      PointSet{"cocircular_ring", 13, 11, {{4, 6}, {10, 6}, {7, 3}, {7, 9}, {5, 4}, {9, 8}}},
                      // Points in line, inside and along the grid's edges.
                      PointSet{"collinear_inside", 10, 7, {{3, 4}, {5, 4}, {7, 4}, {9, 4}}},
                      PointSet{"collinear_edges", 10, 7, {{1, 3}, {1, 5}, {4, 1}, {7, 1}, {10, 4}, {6, 7}}},
                      PointSet{"collinear_diagonal", 8, 8, {{2, 2}, {4, 4}, {6, 6}, {7, 7}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrilistTest, OnlyCollinearInputPointsStillCoverTheGrid) {
  EXPECT_EQ(run({{2, 3}, {4, 3}, {6, 3}}, 7, 5), 7);
  expect_sound_weights();
}

TEST_F(TrilistTest, DuplicatePointIsReportedAndLeftOut) {
  EXPECT_EQ(run({{3, 4}, {6, 2}, {3, 4}}, 8, 6), 7);
  EXPECT_NE(
      out().find(
          "WARNING 2375 - Point 3 lies in the same cell as point 1 and is left out of the interpolation."),
      std::string::npos);
  expect_sound_weights();
  for (std::size_t i = 0; i < cv_.size(); ++i)
    if (cw_[i] != 0.0) {
      EXPECT_NE(cv_[i], 3);
    }
  EXPECT_NEAR(interpolate(3, 4, {1.0, 0.0, 0.0}), 1.0, 1e-15);
}

TEST_F(TrilistTest, CapacityFailuresEndTheRunWithNumberedMessages) {
  // 97 points, none in a corner cell: 101 points with the corners.
  std::vector<std::pair<int, int>> many;
  for (int i = 0; i < 97; ++i) many.push_back({2 + i % 10, 2 + i / 10});
  EXPECT_NE(fatal([&] { run(many, 13, 13); }).find("ERROR 2309 - Trilist: Inadequate array sizes (a, p)."),
            std::string::npos);
  EXPECT_NE(fatal([&] {
              run({{3, 5}, {7, 2}}, 9, 7, 3);
            }).find("ERROR 2310 - Out of triangle space."),
            std::string::npos);
  EXPECT_NE(fatal([&] {
              run({{3, 5}, {10, 2}}, 9, 7);
            }).find("ERROR 2316 - Triangulation point 2 lies outside the grid."),
            std::string::npos);
  EXPECT_NE(fatal([&] { run({{3, 5}}, 9, 7); }).find("ERROR 2316"), std::string::npos);
}

TEST(PseudoAngle, GrowsCounterClockwise) {
  const double angles[] = {gc::pseudo_angle(1, 0),  gc::pseudo_angle(1, 1),  gc::pseudo_angle(0, 1),
                           gc::pseudo_angle(-1, 1), gc::pseudo_angle(-1, 0), gc::pseudo_angle(-1, -1),
                           gc::pseudo_angle(0, -1), gc::pseudo_angle(1, -1)};
  const double expected[] = {0, 45, 90, 135, 180, 225, 270, 315};
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(angles[i], expected[i]);
  EXPECT_EQ(gc::pseudo_angle(0, 0), 0.0);
}

}  // namespace
}  // namespace kivran::testing
