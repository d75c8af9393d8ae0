// The grid helpers shared by the 2D set-up and the step stages, on a non-square padded grid
// (7 along i, 8 along j, window 3..5 by 3..6): the Courant limit of the adaptive step, Zpts
// completed from corners, the start values of a domain's state fields and the level
// triggers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classic_solver/courant.h"
#include "classic_solver/grid_helpers.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

class GridHelpers : public ::testing::Test {
 protected:
  cs::SolverGrid g{7, 8, 3, 5, 3, 6};
  std::size_t n = g.cells();
  std::vector<real> field(real v) const { return std::vector<real>(n, v); }
};

// One open face at a time on cell (4, 5): U at (4, 5) with levels 10 and 10.5 around it, or
// V at (4, 5). The limit is C dx / (1.42 |u| + sqrt(2 g max(d, 1e-4))) with d the higher
// level over the face's bed; with no open face the step is left as it was.
TEST_F(GridHelpers, CourantLimitOfTheAdaptiveStep) {
  struct Case {
    const char* what;
    bool u_open, v_open;
    real bed_depth;  // depth below datum of the open face
    real velocity;
    real step, growth, expected;
  };
  const real dx = 10, dy = 5, gravity = real(9.81), courant = real(0.8);
  auto limit = [&](real spacing, real d, real u) {
    return courant * spacing / (real(1.42) * std::fabs(u) + std::sqrt(real(2) * gravity * std::max(d, real(0.0001))));
  };
  const Case cases[] = {
      {"no wet face", false, false, -9, 0, 7, 1, 7},
      {"still water: C dx / sqrt(2 g d)", true, false, -9.5, 0, 100, 1, limit(dx, real(1), 0)},
      {"depth 0 takes 1e-4", true, false, -10.5, 0, 1000, 1, limit(dx, 0, 0)},
      {"flowing water, V face across dy", false, true, -9.5, -2, 100, 1, limit(dy, real(1), -2)},
      {"factor 1: the old step when smaller", true, false, -9.5, 0, real(0.5), 1, real(0.5)},
      {"grown by at most the factor", true, false, -9.5, 0, real(0.5), real(1.5), real(0.75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<real> h = field(0), du = field(0), dv = field(0), u = field(0), v = field(0);
    std::vector<cs::Flag> uwet(n, 0), vwet(n, 0);
    std::vector<std::int32_t> row_count(static_cast<std::size_t>(g.ny), 0), row_cells(n, 0);
    // Lines 3..6 list cells 3..5.
    for (int j = g.j1; j <= g.j2; ++j) {
      row_count[static_cast<std::size_t>(j - 1)] = 3;
      for (int k = 1; k <= 3; ++k) row_cells[g.at(k, j)] = 2 + k;
    }
    h[g.at(4, 5)] = 10, h[g.at(4, 6)] = real(10.5), h[g.at(5, 5)] = real(10.5);
    if (c.u_open) uwet[g.at(4, 5)] = -1, du[g.at(4, 5)] = c.bed_depth, u[g.at(4, 5)] = c.velocity;
    if (c.v_open) vwet[g.at(4, 5)] = -1, dv[g.at(4, 5)] = c.bed_depth, v[g.at(4, 5)] = c.velocity;
    const cs::CourantFields<real> f{h, du, dv, u, v, uwet, vwet, row_count, row_cells};
    real step = c.step;
    cs::courant_dt_limit(f, g, dx, dy, gravity, courant, c.growth, step);
    EXPECT_NEAR(step, c.expected, 1e-5 * c.expected);
  }
}

// Corners (i, j) at depth 10 i + j except one unset corner, (5, 6); cell (4, 4)'s centre and
// face (3, 5) unset. Blend off, overwrite off fills only the unset elements (face (3, 5)
// from its two corners, the centre from its four) and keeps the rest; overwrite on recomputes
// every element whose corners are set; blend on moves each set face half way to its corners'
// mean and leaves centres. No element takes in the unset corner. The ghost row and column
// before the window take the first active ZH.
TEST_F(GridHelpers, ZptsCompletedFromCorners) {
  auto corners = [&] {
    std::vector<real> zh = field(real(-99999));
    for (int j = 2; j <= 6; ++j)
      for (int i = 2; i <= 5; ++i) zh[g.at(i, j)] = real(10 * i + j);
    zh[g.at(5, 6)] = real(-99999);
    return zh;
  };
  auto mean = [](std::initializer_list<real> v) {
    real s = 0;
    for (real x : v) s += x;
    return s / static_cast<real>(v.size());
  };
  struct Case {
    const char* what;
    bool blend, overwrite;
  };
  for (const Case& c : {Case{"fill unset", false, false}, Case{"overwrite", false, true}, Case{"blend", true, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<real> zh = corners(), zc = field(1), zu = field(2), zv = field(3);
    zc[g.at(4, 4)] = real(-99999);
    zu[g.at(3, 5)] = real(-99999);
    cs::zpts_from_corners(c.blend, zh, zc, zu, zv, c.overwrite, g);
    EXPECT_EQ(zh[g.at(2, 4)], zh[g.at(3, 4)]);
    EXPECT_EQ(zh[g.at(4, 2)], zh[g.at(4, 3)]);
    EXPECT_EQ(zh[g.at(2, 2)], zh[g.at(3, 3)]);
    // Row 2 and column 2 hold row 3's and column 3's corners after the padding.
    const real h44 = 44, h34 = 34, h43 = 43, h33 = 33, h35 = 35, h25 = 35;
    if (c.blend) {
      EXPECT_EQ(zc[g.at(4, 4)], real(-99999));
      EXPECT_EQ(zc[g.at(3, 3)], real(1));
      EXPECT_EQ(zu[g.at(3, 5)], real(-99999));  // an unset face is not blended
      EXPECT_NEAR(zu[g.at(4, 4)], real(0.5) * 2 + real(0.5) * mean({h44, h34}), 1e-5);
      EXPECT_NEAR(zv[g.at(4, 4)], real(0.5) * 3 + real(0.5) * mean({h44, h43}), 1e-5);
    } else {
      EXPECT_NEAR(zc[g.at(4, 4)], mean({h44, h34, h43, h33}), 1e-5);
      EXPECT_NEAR(zu[g.at(3, 5)], mean({h35, h25}), 1e-5);
      EXPECT_NEAR(zc[g.at(3, 3)], c.overwrite ? h33 : real(1), 1e-5);
      EXPECT_NEAR(zv[g.at(3, 5)], c.overwrite ? mean({h35, h34}) : real(3), 1e-5);
    }
    // Cell (5, 6) has the unset corner: it keeps its centre and its U face in every case.
    EXPECT_EQ(zc[g.at(5, 6)], real(1));
    EXPECT_EQ(zu[g.at(5, 6)], real(2));
    EXPECT_EQ(zv[g.at(5, 6)], real(3));
  }
}

// Fields 6 and 7 always start at 0; 10 and 11 at -1 with the marker; the rest take their
// start values unless the run goes on from a state that gives them. An empty field is
// passed over.
TEST_F(GridHelpers, StartValuesOfADomainsStateFields) {
  for (const bool marker : {false, true})
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "marker " << marker << ", keep " << keep);
      std::vector<std::vector<real>> a(11, field(7));
      a[4].clear();
      cs::DomainStartFields f;
      for (std::size_t k = 0; k < 11; ++k) f.field[k] = a[k];
      cs::init_domain_result_arrays(f, marker, keep);
      const real fresh[11] = {1, 1, 99999, 99999, 0, 0, 0, 0, 0, -1, -1};
      for (std::size_t k = 0; k < 11; ++k) {
        if (k == 4) continue;
        real want = 7;
        if (k == 5 || k == 6) want = 0;
        else if (k >= 9) want = marker ? real(-1) : real(7);
        else if (!keep) want = fresh[k];
        EXPECT_EQ(a[k].front(), want) << "field " << k + 1;
        EXPECT_EQ(a[k].back(), want) << "field " << k + 1;
      }
    }
}

// Three triggers in domain 1 (one on a dry cell, one on a wet cell below its level, one on a
// wet cell above it) and one in domain 2. The one that fires stores the time, the mean level
// along the gauge-level line and, its domain being the last, the reporting values; it never
// fires again. The dry and the low one stay armed.
TEST_F(GridHelpers, LevelTriggersFireOnceWhenTheirCellIsWetAndAbove) {
  std::vector<real> level = field(real(10)), bed = field(real(-9));
  std::vector<std::int32_t> wet(n, -1);
  wet[g.at(3, 3)] = 0;
  level[g.at(3, 3)] = 20;  // dry, though above its level
  level[g.at(4, 4)] = real(10.2);
  level[g.at(5, 5)] = real(10.8);
  cs::TriggerRecords r;
  r.triggers = {{1, 3, 3, true, true, real(10.5), 0}, {1, 4, 4, true, true, real(10.5), 0},
                {1, 5, 5, true, true, real(10.5), 0}, {2, 5, 5, true, true, real(10.5), 0}};
  r.values_per_row = 4;
  r.rows.assign(16, real(-1));
  // A gauge-level line along i at j = 5 (levels 10, 10, 10.8: mean 10.2667) and a line of
  // another kind, which takes no place in the row.
  const std::vector<cs::TriggerLineItem> lines = {{3, 5, 5, 5, 11}, {3, 3, 3, 6, 10}};
  const std::vector<real> reporting = {real(1.5), real(2.5)};
  cs::record_trigger_snapshot(1, level, bed, wet, g, real(0.25), r, lines, reporting, 1);
  EXPECT_TRUE(r.triggers[0].armed);
  EXPECT_TRUE(r.triggers[1].armed);
  EXPECT_FALSE(r.triggers[2].armed);
  EXPECT_TRUE(r.triggers[3].armed);
  EXPECT_EQ(r.triggers[2].time, real(0.25));
  EXPECT_NEAR(r.rows[8], (10 + 10 + 10.8) / 3, 1e-5);
  EXPECT_EQ(r.rows[9], real(1.5));
  EXPECT_EQ(r.rows[10], real(2.5));
  EXPECT_EQ(r.rows[11], real(-1));
  EXPECT_EQ(r.rows[0], real(-1));
  level[g.at(5, 5)] = 12;
  cs::record_trigger_snapshot(1, level, bed, wet, g, real(0.5), r, lines, reporting, 1);
  EXPECT_EQ(r.triggers[2].time, real(0.25));
  EXPECT_NEAR(r.rows[8], (10 + 10 + 10.8) / 3, 1e-5);
  // Not the last domain: the row holds the line only.
  r.triggers[1].level = 10;
  cs::record_trigger_snapshot(1, level, bed, wet, g, real(0.75), r, lines, reporting, 2);
  EXPECT_FALSE(r.triggers[1].armed);
  EXPECT_NEAR(r.rows[4], (10 + 10 + 12) / 3.0, 1e-5);
  EXPECT_EQ(r.rows[5], real(-1));
}

}  // namespace
}  // namespace kivran::testing
