// Soil infiltration of the classic half step, cell by cell against hand-computed losses.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core_services_test.h"
#include "geometry_control/classic_infiltration.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

// One infiltration case on a single active cell; half step 10 s, wet/dry depth 0.01.
struct InfilCase {
  const char* name;
  gc::SoilInfiltration<double> soil;
  double impervious = 0.0;
  bool dry = false;
  double depth = 0.2;  // water depth of a wet cell (level above the bed)
  double source = 0.0;
  double capacity = 99999.0;
  double cumulative = 0.0;
  double horton_count = 0.0;
  int loss_mode = 1;
  bool iterate = false;
  int max_iterations = 20;
  double expected_loss = 0.0;  // depth taken in the half step
  bool untouched = false;      // the cell is left exactly as it was
};

gc::SoilInfiltration<double> ilcl(double il, double cl) {
  gc::SoilInfiltration<double> s;
  s.method = gc::kInfilIlcl;
  s.initial_loss = il;
  s.continuing_loss = cl;
  return s;
}
gc::SoilInfiltration<double> horton(double il) {
  gc::SoilInfiltration<double> s;
  s.method = gc::kInfilHorton;
  s.initial_loss = il;
  s.horton_f0 = 0.036;
  s.horton_fc = 0.0036;
  s.horton_k = 3.6;
  return s;
}
gc::SoilInfiltration<double> green_ampt(double suction, double ponding) {
  gc::SoilInfiltration<double> s;
  s.method = gc::kInfilGreenAmpt;
  s.suction_head = suction;
  s.conductivity = 1e-5;
  s.moisture_deficit = 0.3;
  s.max_ponding_head = ponding;
  return s;
}

// Green-Ampt cumulative depth by bisection of G - S ln(1 + G/S) = I - S ln(1 + I/S) + K dt.
double green_ampt_bisect(double i, double s, double k, double dt) {
  const auto f = [&](long double g) {
    return g - s * std::log1p(g / s) - (i - s * std::log1p(i / s) + k * dt);
  };
  long double lo = i, hi = i + 1.0L;
  for (int it = 0; it < 200; ++it) {
    const long double mid = (lo + hi) / 2;
    (f(mid) > 0 ? hi : lo) = mid;
  }
  return static_cast<double>(lo);
}

const double kHortonM = (0.0036 + 0.0324 * std::exp(-0.05)) / 3600.0 * 10.0;  // 5th half step

std::vector<InfilCase> cases() {
  std::vector<InfilCase> v;
  auto add = [&](InfilCase c) { v.push_back(c); };
  // Initial and continuing loss. Available water on a wet cell is depth - 0.01 = 0.19.
  add({.name = "ilcl_remaining_initial",
       .soil = ilcl(0.05, 0.001),
       .cumulative = 0.02,
       .expected_loss = 0.03});
  add({.name = "ilcl_continuing", .soil = ilcl(0.05, 0.001), .cumulative = 0.05, .expected_loss = 0.01});
  add({.name = "ilcl_dry_cell_source",
       .soil = ilcl(0.05, 0.001),
       .dry = true,
       .source = 0.0005,
       .expected_loss = 0.005});
  add({.name = "dry_without_source",
       .soil = ilcl(0.05, 0.001),
       .dry = true,
       .source = 1e-10,
       .cumulative = 0.01,
       .expected_loss = 0.0});
  add({.name = "capacity_limits",
       .soil = ilcl(0.05, 0.001),
       .capacity = 0.03,
       .cumulative = 0.025,
       .expected_loss = 0.005});
  add({.name = "capacity_used_up",
       .soil = ilcl(0.05, 0.001),
       .capacity = 0.03,
       .cumulative = 0.03,
       .expected_loss = 0.0});
  add({.name = "shallow_water_limits", .soil = ilcl(0.05, 0.001), .depth = 0.014, .expected_loss = 0.004});
  add({.name = "fully_impervious", .soil = ilcl(0.05, 0.001), .impervious = 1.0, .expected_loss = 0.0});
  add({.name = "no_method", .soil = gc::SoilInfiltration<double>{}, .expected_loss = 0.0});
  // Half impervious: mode 2 halves the losses themselves (initial loss 0.025 already met,
  // continuing 0.005); otherwise the computed loss (0.02 remaining initial) is halved.
  add({.name = "impervious_mode2",
       .soil = ilcl(0.05, 0.001),
       .impervious = 0.5,
       .cumulative = 0.03,
       .loss_mode = 2,
       .expected_loss = 0.005});
  add({.name = "impervious_mode1",
       .soil = ilcl(0.05, 0.001),
       .impervious = 0.5,
       .cumulative = 0.03,
       .expected_loss = 0.01});
  // Horton: fifth counted half step, f = fc + (f0 - fc) exp(-5 * 10 * 3.6 / 3600).
  add({.name = "horton_decay",
       .soil = horton(0.0),
       .cumulative = 0.01,
       .horton_count = 4.0,
       .expected_loss = kHortonM});
  add({.name = "horton_initial_first", .soil = horton(0.05), .horton_count = 4.0, .expected_loss = 0.05});
  // Green-Ampt. S = (min(0.19, ponding) + suction) * 0.3.
  add({.name = "ga_start_rate_2k", .soil = green_ampt(0.1, 0.1), .expected_loss = 2e-4});
  add({.name = "ga_explicit",
       .soil = green_ampt(0.1, 0.1),
       .cumulative = 0.01,
       .expected_loss = 10 * 1e-5 * 7.0});
  add({.name = "ga_newton",
       .soil = green_ampt(0.1, 0.1),
       .cumulative = 0.01,
       .iterate = true,
       .expected_loss = green_ampt_bisect(0.01, 0.06, 1e-5, 10.0) - 0.01});
  add({.name = "ga_newton_from_dry_soil",
       .soil = green_ampt(0.1, 0.1),
       .iterate = true,
       .expected_loss = green_ampt_bisect(0.0, 0.06, 1e-5, 10.0)});
  add({.name = "ga_zero_suction_newton",
       .soil = green_ampt(0.0, 0.0),
       .cumulative = 0.01,
       .iterate = true,
       .expected_loss = 1e-4});
  add({.name = "ga_zero_suction_dry_soil",
       .soil = green_ampt(0.0, 0.0),
       .iterate = true,
       .expected_loss = 1e-4});
  add({.name = "ga_zero_suction_explicit",
       .soil = green_ampt(0.0, 0.0),
       .cumulative = 0.01,
       .expected_loss = 1e-4});
  // No iteration allowed: the start value I is kept, so nothing is taken.
  add({.name = "ga_no_iterations",
       .soil = green_ampt(0.1, 0.1),
       .cumulative = 0.01,
       .iterate = true,
       .max_iterations = 0,
       .expected_loss = 0.0});
  return v;
}

template <class T>
class InfiltrationTest : public CoreServicesTest {
 protected:
  // A 5 x 4 padded grid whose one active cell is (3, 2) (off the diagonal).
  static constexpr int kNx = 5, kNy = 4, kN = 3, kM = 2;
  std::vector<std::int32_t> ints = std::vector<std::int32_t>(5 * kNx * kNy, 0);
  std::vector<std::int8_t> flags = std::vector<std::int8_t>(2 * kNx * kNy, 0);
  std::vector<T> reals = std::vector<T>(7 * kNx * kNy, T(0));
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(kNy, 0);

  gc::InfiltrationGrids<T> grids() {
    auto ig = [&](int k) { return gc::GridView<std::int32_t>{ints.data() + k * kNx * kNy, kNx, kNy}; };
    auto rg = [&](int k) { return gc::GridView<T>{reals.data() + k * kNx * kNy, kNx, kNy}; };
    auto fg = [&](int k) { return gc::GridView<std::int8_t>{flags.data() + k * kNx * kNy, kNx, kNy}; };
    return {fg(0), fg(1), ig(2), ig(3), rg(0), rg(1), {rg(2), rg(3), rg(4), rg(5)}, rg(6), counts, ig(4)};
  }

  void run(const InfilCase& c) {
    const auto g = grids();
    counts[kM - 1] = 1;
    g.row_cells(1, kM) = kN;
    g.cell_material_index(kN, kM) = 2;
    g.soil(kN, kM) = 1;
    g.cell_dry(kN, kM) = c.dry ? gc::kTrue : 0;
    g.cell_bed_depth(kN, kM) = T(3);  // bed 3 m below datum
    g.cell_level(kN, kM) = T(c.depth) - T(3);
    g.cell_source_rate(kN, kM) = T(c.source);
    g.infiltration_state[0](kN, kM) = T(c.capacity);
    g.infiltration_state[1](kN, kM) = T(c.cumulative);
    g.infiltration_state[2](kN, kM) = T(7);
    g.infiltration_state[3](kN, kM) = T(c.horton_count);
    std::vector<T> impervious{T(0), T(c.impervious)};
    gc::SoilInfiltration<T> s;
    s.method = c.soil.method;
    s.initial_loss = T(c.soil.initial_loss);
    s.continuing_loss = T(c.soil.continuing_loss);
    s.horton_f0 = T(c.soil.horton_f0);
    s.horton_fc = T(c.soil.horton_fc);
    s.horton_k = T(c.soil.horton_k);
    s.suction_head = T(c.soil.suction_head);
    s.conductivity = T(c.soil.conductivity);
    s.moisture_deficit = T(c.soil.moisture_deficit);
    s.max_ponding_head = T(c.soil.max_ponding_head);
    std::vector<gc::SoilInfiltration<T>> soils{s};
    gc::InfiltrationSettings<T> set;
    set.soil_loss_mode = c.loss_mode;
    set.ga_iterate = c.iterate;
    set.ga_convergence = T(1e-9);
    set.ga_max_iterations = c.max_iterations;
    set.half_step = T(10);
    set.wet_dry_depth = T(0.01);
    set.j_first = 1;
    set.j_last = kNy;
    gc::half_step_part_a<T>(g, {impervious, soils}, set);
  }
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(InfiltrationTest, Precisions);

TYPED_TEST(InfiltrationTest, HandComputedCases) {
  using T = TypeParam;
  const T tol = std::is_same_v<T, float> ? T(2e-6) : T(1e-12);
  for (const InfilCase& c : cases()) {
    SCOPED_TRACE(c.name);
    this->run(c);
    const auto g = this->grids();
    const int n = this->kN, m = this->kM;
    const T loss = g.infiltration_state[1](n, m) - T(c.cumulative);
    ASSERT_TRUE(std::isfinite(g.infiltration_state[1](n, m)));
    EXPECT_NEAR(loss, T(c.expected_loss), tol);
    if (c.expected_loss == 0.0 && !c.iterate) {
      // Nothing taken: the rate is 0 and the source keeps its value.
      EXPECT_EQ(g.infiltration_state[2](n, m), T(0));
      EXPECT_EQ(g.cell_source_rate(n, m), T(c.source));
    } else {
      EXPECT_NEAR(g.infiltration_state[2](n, m), T(c.expected_loss / 10.0), tol);
      EXPECT_NEAR(g.cell_source_rate(n, m), T(c.source - c.expected_loss / 10.0), tol);
    }
  }
}

TYPED_TEST(InfiltrationTest, HortonCountsOnlyHalfStepsWithWater) {
  using T = TypeParam;
  InfilCase c{.name = "horton", .soil = horton(0.0), .dry = true, .source = 0.0, .horton_count = 4.0};
  this->run(c);
  EXPECT_EQ(this->grids().infiltration_state[3](this->kN, this->kM), T(4));
  c.source = 0.001;
  this->run(c);
  EXPECT_EQ(this->grids().infiltration_state[3](this->kN, this->kM), T(5));
}

TYPED_TEST(InfiltrationTest, MarkedCellsAndCellsOutsideTheRowListsAreLeftAlone) {
  using T = TypeParam;
  const auto g = this->grids();
  g.cell_wet_marked(this->kN, this->kM) = gc::kTrue;
  g.infiltration_state[1](2, 2) = T(0.5);  // not in the row list
  this->run({.name = "marked", .soil = ilcl(0.05, 0.001)});
  EXPECT_EQ(g.infiltration_state[1](this->kN, this->kM), T(0));
  EXPECT_EQ(g.infiltration_state[2](this->kN, this->kM), T(7));
  EXPECT_EQ(g.infiltration_state[1](2, 2), T(0.5));
}

TYPED_TEST(InfiltrationTest, NewtonThatRunsOutOfIterationsWarnsOnTheConsole) {
  this->run({.name = "limit",
             .soil = green_ampt(0.1, 0.1),
             .cumulative = 0.01,
             .iterate = true,
             .max_iterations = 0});
  EXPECT_EQ(this->out(), "WARNING 2302 - Green Ampt solution may not have converged [      1.00000000].\n");
}

}  // namespace
}  // namespace kivran::testing
