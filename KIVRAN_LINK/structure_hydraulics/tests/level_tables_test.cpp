// Level tables prepared as lines or natural splines, and segment integrals.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/exit_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "kivran/real.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 2e-4;

struct Table {
  std::vector<real> x, y, s, c1, c2, w;
  explicit Table(std::vector<real> xs, std::vector<real> ys)
      : x(std::move(xs)), y(std::move(ys)), s(x.size(), real(-7)), c1(x.size(), real(-7)), c2(x.size(), real(-7)),
        w(x.size(), real(0)) {}
  void prepare(bool& spline) {
    sh::interp_table(x, y, s, c1, c2, w, static_cast<std::int32_t>(x.size()), spline);
  }
  // Value of segment i (0-based) at level z.
  double at(std::size_t i, double z) const {
    const double t = z - x[i];
    return y[i] + s[i] * t + c1[i] * t * t + c2[i] * t * t * t;
  }
};

class LevelTables : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
  }
};

struct PrepCase {
  const char* name;
  std::vector<real> x, y;
  bool spline_in, spline_out;
  std::vector<double> slopes;  // of segments 1 .. n-1 (and the last point in the spline form)
};

TEST_F(LevelTables, PreparesRisingFlatSingleAndShortTables) {
  const std::vector<PrepCase> cases = {
      {"rising linear", {0, 1, 3}, {0, 2, 3}, false, false, {2, 0.5}},
      {"flat values", {1, 2, 4}, {5, 5, 5}, false, false, {0, 0}},
      {"single row", {2}, {7}, true, false, {}},
      {"two rows asked as spline", {0, 2}, {1, 5}, true, false, {2}},
      {"collinear spline", {0, 1, 2}, {0, 2, 4}, true, true, {2, 2, 2}},
  };
  for (const PrepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(c.x, c.y);
    bool spline = c.spline_in;
    t.prepare(spline);
    EXPECT_EQ(spline, c.spline_out);
    for (std::size_t i = 0; i < c.slopes.size(); ++i) EXPECT_NEAR(t.s[i], c.slopes[i], kTol) << i;
    for (std::size_t i = 0; i + 1 < c.x.size(); ++i) {
      EXPECT_NEAR(t.c1[i], 0.0, kTol);
      EXPECT_NEAR(t.c2[i], 0.0, kTol);
    }
    if (c.x.size() == 1) {
      EXPECT_EQ(t.s[0], real(-7));  // nothing computed for one row
    } else if (!c.spline_out) {
      EXPECT_EQ(t.c1.back(), real(-7));  // the last point is left untouched
    }
  }
}

TEST_F(LevelTables, SplineOfParabolaKeepsNaturalEndsAndPassesThroughPoints) {
  // y = x^2 on uneven levels: the natural ends do not give the true end slopes.
  Table t({0, 1, 3, 4}, {0, 1, 9, 16});
  bool spline = true;
  t.prepare(spline);
  ASSERT_TRUE(spline);
  EXPECT_NEAR(2 * t.s[0] + t.s[1], 3 * (1 - 0) / 1.0, 1e3 * kTol);
  EXPECT_NEAR(t.s[2] + 2 * t.s[3], 3 * (16 - 9) / 1.0, 1e3 * kTol);
  EXPECT_GT(std::abs(t.s[0] - 0.0), 0.1);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(t.at(i, t.x[i + 1]), t.y[i + 1], 1e3 * kTol) << i;
  // Continuous first derivative at the inner points.
  for (std::size_t i = 0; i < 2; ++i) {
    const double h = t.x[i + 1] - t.x[i];
    EXPECT_NEAR(t.s[i] + 2 * t.c1[i] * h + 3 * t.c2[i] * h * h, t.s[i + 1], 1e3 * kTol) << i;
  }
}

TEST_F(LevelTables, UnsortedLevelsEndTheRun) {
  Table lin({0, 1, 1, 2}, {0, 1, 2, 3});
  bool spline = false;
  const std::string text = fatal_console_text(out_, [&] { lin.prepare(spline); });
  EXPECT_NE(text.find(" SPLINE N =    4  Splined F"), std::string::npos) << text;
  EXPECT_NE(text.find("Interpolation error - see OUTPUT"), std::string::npos) << text;
  EXPECT_NEAR(lin.s[0], 1.0, kTol);  // the first segment was prepared before the fault

  Table spl({0, 1, 1, 2}, {0, 1, 2, 3});
  spline = true;
  const std::string text2 = fatal_console_text(out_, [&] { spl.prepare(spline); });
  EXPECT_NE(text2.find(" SPLINE X"), std::string::npos) << text2;
  EXPECT_NE(text2.find("ERROR in SPLMAT"), std::string::npos) << text2;

  // A falling pair passes the spline's own check (only equal levels are refused there).
  std::vector<real> x{0, 2, 1}, y{0, 1, 2}, a(3), b(3), w(3), s(3);
  std::int32_t err = 5;
  sh::SPLMAT<real>(x, y, 3, a, b, w, s, err);
  EXPECT_EQ(err, 0);
  sh::SPLMAT<real>(x, y, 1, a, b, w, s, err);
  EXPECT_EQ(err, -1);
}

TEST_F(LevelTables, SegmentIntegrals) {
  // Linear: y = 1 + 2t over [10, 12].
  EXPECT_NEAR(sh::spline_integral(11, 10, 12, 1, 2, 0, 0, false), 2.0, kTol);
  EXPECT_NEAR(sh::spline_integral(50, 10, 12, 1, 2, 0, 0, false), 6.0, kTol);  // whole segment
  EXPECT_NEAR(sh::spline_integral(10, 10, 12, 1, 2, 0, 0, false), 0.0, kTol);
  EXPECT_NEAR(sh::spline_integral(9, 10, 12, 3, 2, 0, 0, false), -2.0, kTol);  // below xlow: negative
  // Cubic: 1 + t + t^2 + t^3 from 0 to 2 = 2 + 2 + 8/3 + 4.
  EXPECT_NEAR(sh::spline_integral(2, 0, 3, 1, 1, 1, 1, true), 2 + 2 + 8.0 / 3 + 4, 1e2 * kTol);
}

}  // namespace
}  // namespace kivran::testing
