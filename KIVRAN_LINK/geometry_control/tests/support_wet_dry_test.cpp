// Wetting and drying of the classic half step and the sweeps' row utilities.

#include <gtest/gtest.h>

#include <vector>

#include "core/numbers.h"
#include "geometry_control/classic_wet_dry.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

// A 6 x 5 padded grid whose active cells are n 2..5 by m 2..4; bed at datum, all dry.
class WetDryTest : public ::testing::Test {
 protected:
  static constexpr int kNx = 6, kNy = 5;
  std::vector<real> reals = std::vector<real>(4 * kNx * kNy, real(0));
  std::vector<std::int32_t> ints = std::vector<std::int32_t>(7 * kNx * kNy, 0);
  std::vector<std::int8_t> bytes = std::vector<std::int8_t>(6 * kNx * kNy, 0);
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(kNy, 0);
  gc::WetDryGrids<real> g;
  gc::WetDrySettings<real> set;

  void SetUp() override {
    auto rg = [&](int k) { return gc::GridView<real>{reals.data() + k * kNx * kNy, kNx, kNy}; };
    auto ig = [&](int k) { return gc::GridView<std::int32_t>{ints.data() + k * kNx * kNy, kNx, kNy}; };
    auto bg = [&](int k) { return gc::FlagGrid{bytes.data() + k * kNx * kNy, kNx, kNy}; };
    g = {rg(0), rg(1), rg(2), rg(3), bg(0), bg(1), bg(2), bg(3), ig(4), bg(5), counts, ig(6)};
    for (int m = 2; m <= 4; ++m) {
      counts[m - 1] = 4;
      for (int k = 1; k <= 4; ++k) g.row_cells(k, m) = k + 1;
      for (int n = 2; n <= 5; ++n) g.cell_dry(n, m) = gc::kTrue;
    }
    set.wet_dry_depth = real(0.01);
    set.side_wet_dry_depth = real(0.01);
    set.j_first = 2;
    set.j_last = 4;
  }
  void wet(int n, int m, real level) {
    g.cell_dry(n, m) = 0;
    g.cell_wet(n, m) = gc::kTrue;
    g.cell_level(n, m) = level;
  }
  bool is_wet(int n, int m) const {
    return gc::is_set(g.cell_wet(n, m)) || gc::is_set(g.cell_wet_marked(n, m));
  }
};

TEST_F(WetDryTest, DryingThenSnapshotThenOneCellOfWetting) {
  wet(3, 2, real(0.01));  // depth exactly the wet/dry depth: dries
  g.cell_just_wetted(3, 2) = gc::kTrue;
  g.cell_bed_depth(3, 3) = real(0.5);  // threshold level -0.49
  g.cell_level(3, 3) = real(-0.49);    // exactly at the threshold: stays dry
  wet(2, 4, real(0.5));
  g.cell_marked(3, 4) = gc::kTrue;  // wets from (2, 4) into the second wet state
  g.wet_at_pass_start(1, 1) = 7;    // outside the active cells
  gc::half_step_part_b(g, set);

  EXPECT_TRUE(gc::is_set(g.cell_dry(3, 2)));
  EXPECT_FALSE(is_wet(3, 2));
  EXPECT_FALSE(gc::is_set(g.cell_just_wetted(3, 2)));
  // (3, 3) sees (3, 2) above its threshold, but (3, 2) dried before the snapshot.
  EXPECT_TRUE(gc::is_set(g.cell_dry(3, 3)));
  EXPECT_TRUE(gc::is_set(g.cell_wet_marked(3, 4)));
  EXPECT_FALSE(gc::is_set(g.cell_wet(3, 4)));
  EXPECT_TRUE(gc::is_set(g.cell_just_wetted(3, 4)));
  EXPECT_FALSE(gc::is_set(g.cell_dry(3, 4)));
  // (4, 4) borders (3, 4), which wetted in this call: no further spread.
  EXPECT_TRUE(gc::is_set(g.cell_dry(4, 4)));
  EXPECT_EQ(g.wet_at_pass_start(2, 4), 1);
  EXPECT_EQ(g.wet_at_pass_start(3, 2), 0);
  EXPECT_EQ(g.wet_at_pass_start(1, 1), 7);
}

TEST_F(WetDryTest, SideChecksHoldWaterBehindAHighSide) {
  for (const bool checks : {false, true}) {
    SCOPED_TRACE(checks);
    SetUp();
    set.wd_side_checks = checks;
    wet(3, 4, real(0.3));
    g.side_bed_depth_m(3, 3) = real(-0.5);  // side between (3, 3) and (3, 4) at elevation 0.5
    gc::half_step_part_b(g, set);
    EXPECT_EQ(is_wet(3, 3), !checks);
    EXPECT_TRUE(is_wet(2, 4));  // its side toward (3, 4) is low
  }
}

TEST_F(WetDryTest, MethodBClearsTheSnapshotOutsideTheActiveCells) {
  set.wetting_method_b = true;
  wet(5, 3, real(0.2));
  g.wet_at_pass_start(1, 1) = 7;
  g.wet_at_pass_start(6, 5) = 1;
  gc::half_step_part_b(g, set);
  EXPECT_EQ(g.wet_at_pass_start(1, 1), 0);
  EXPECT_EQ(g.wet_at_pass_start(6, 5), 0);
  EXPECT_EQ(g.wet_at_pass_start(5, 3), 1);
  EXPECT_TRUE(is_wet(4, 3));
  EXPECT_TRUE(is_wet(5, 2));
  EXPECT_TRUE(is_wet(5, 4));
  EXPECT_FALSE(is_wet(3, 3));
}

TEST_F(WetDryTest, RowUtilitiesWorkOverTheirWindowOnly) {
  const auto r = [&](int k) { return gc::GridView<real>{reals.data() + k * kNx * kNy, kNx, kNy}; };
  const gc::LogicalGrid mask_a{ints.data() + 3 * kNx * kNy, kNx, kNy}, mask_b = g.cell_wet;
  mask_a(3, 2) = gc::kTrue;
  mask_a(1, 1) = gc::kTrue;  // outside the window
  mask_b(4, 3) = gc::kTrue;
  r(0)(3, 2) = real(2);
  r(0)(1, 1) = real(2);
  r(1)(4, 3) = real(5);
  // Copies source 0 -> target 2 and source 1 -> target 3.
  gc::masked_copy_rows(mask_a, mask_b, r(0), r(1), r(2), r(3), {2, 5, 2, 4});
  EXPECT_EQ(r(2)(3, 2), real(2));
  EXPECT_EQ(r(2)(1, 1), real(0));
  EXPECT_EQ(r(3)(4, 3), real(5));
  EXPECT_EQ(r(3)(3, 2), real(0));
  gc::masked_copy_rows(mask_a, mask_b, r(0), r(1), r(2), r(3), {2, 1, 2, 4});  // empty window
  // Flux 2 over depth 0.5 + base 0.3 and width 4 is 0.625; flux 5 over (0.2 + 0.3) x 2 is 5.
  std::vector<real> more(6 * kNx * kNy, real(0));
  const auto q = [&](int k) { return gc::GridView<real>{more.data() + k * kNx * kNy, kNx, kNy}; };
  q(0)(3, 2) = real(2);
  q(1)(4, 3) = real(5);
  q(2)(3, 2) = q(2)(4, 3) = real(0.3);
  q(3)(3, 2) = real(0.5);
  q(4)(4, 3) = real(0.2);
  gc::flux_to_velocity_rows(mask_a, mask_b, q(0), q(1), q(2), q(3), q(4), real(4), real(2), r(2), r(3),
                            gc::GridWindow{2, 5, 2, 4});
  EXPECT_NEAR(r(2)(3, 2), real(0.625), real(1e-6));
  EXPECT_NEAR(r(3)(4, 3), real(5), real(1e-6));
  EXPECT_EQ(q(0)(3, 2), real(0));
  EXPECT_EQ(q(1)(4, 3), real(0));
}

TEST(CoefficientChange, ReportsOnlyChanges) {
  gc::reset_coefficient_change();
  ::testing::internal::CaptureStdout();
  gc::report_coefficient_change("ROW", 0);
  gc::report_coefficient_change("ROW", 3);
  gc::report_coefficient_change("COLUMN12", 3);
  gc::report_coefficient_change("COLUMN12", -1);
  const std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, " Change in COEFF at ROW     \n" + core::int_to_text(3) +
                      "\n Change in COEFF at COLUMN12\n" + core::int_to_text(-1) + "\n");
}

}  // namespace
}  // namespace kivran::testing
