// The start of a domain's full step: the shallow-depth friction divisors of each case, the
// eddy-viscosity base values, the order of its steps and of the entry points it calls, the
// external stress grids in time; the recalculated Chezy coefficients; and whole basins
// stepped by the scheduler through its driver, rain coming through the boundary entry point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "classic_solver/chezy.h"
#include "classic_solver/domain_driver.h"
#include "classic_solver/half_step.h"
#include "classic_solver/step_update.h"
#include "classic_solver/tests/classic_domain_fixture.h"
#include "commands/control_settings.h"
#include "core/run_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/gauge_records.h"

namespace kivran::testing {
namespace {

template <class T>
class StepKernels : public ::testing::Test {};
using Widths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(StepKernels, Widths);

// One computed cell (4, 4) of a 3 by 3 window, its U face towards (4, 5) and V face
// towards (5, 4); the spacings differ along j and i.
template <class T>
struct FaceCell {
  cs::SolverGrid g{7, 7, 3, 5, 3, 5};
  std::size_t n = g.cells();
  std::vector<std::int32_t> count = std::vector<std::int32_t>(7, 0), cells = std::vector<std::int32_t>(n, 0);
  std::vector<cs::Flag> uwet = std::vector<cs::Flag>(n, 0), vwet = uwet, fbc = uwet;
  std::vector<cs::Flag> nestu = std::vector<cs::Flag>(n, 0), cact = nestu;
  std::vector<T> h2 = std::vector<T>(n, T(0)), dc = h2, du = h2, dv = h2, u2 = h2, frdu = h2, frdv = h2;
  std::size_t c = g.at(4, 4), east = g.at(4, 5), north = g.at(5, 4);
  FaceCell() {
    count[3] = 1;
    cells[g.at(1, 4)] = 4;
    cact[c] = cs::kFlagTrue;
  }
  cs::ShallowFaceFields<T> fields() {
    return {count, cells, uwet, vwet, nestu, fbc, cact, h2, dc, du, dv, u2, frdu, frdv};
  }
};

// The divisors of an open U face and a closed V face (and of the reverse), per approach:
// METHOD A halves open faces' and sets closed ones to 10^p; the depth test restores 1 on a
// face over a ridge or of enough depth, eases an open shallow face and raises a closed one
// with the bed step; without the test only the negative-depth rule halves open faces.
TYPED_TEST(StepKernels, ShallowDepthDivisors) {
  using T = TypeParam;
  struct Case {
    const char* name;
    bool method_a, nd_method_b;
    T cutoff;
    bool u_open;
    T du_face, h_cell, h_east;  // U face depth; levels of the cell and its east neighbour
    T expect_u, expect_v;
  };
  // Beds 2 m (cell) and 3 m (east, north) below datum; divisors start at 4 (U) and 7 (V).
  const Case cases[] = {
      {"A open U, closed V", true, true, T(0.1), true, T(2), T(-1), T(-1), T(2), T(10)},
      {"A closed U", true, true, T(0.1), false, T(2), T(-1), T(-1), T(10), T(10)},
      {"ridge", false, true, T(0.1), true, T(1), T(-1.95), T(-2.9), T(1), T(2.5)},
      {"shallow open U", false, true, T(0.1), true, T(2), T(-1.95), T(-2.9), T(2), T(2.5)},
      {"shallow closed U", false, true, T(0.1), false, T(2), T(-1.95), T(-2.9), T(5), T(2.5)},
      {"deep enough", false, true, T(0.1), true, T(2), T(-1), T(-1), T(1), T(1)},
      {"no depth test, B", false, true, T(1e-5), true, T(2), T(-1.95), T(-2.9), T(2), T(7)},
      {"no depth test, A", false, false, T(0), true, T(2), T(-1.95), T(-2.9), T(4), T(7)},
  };
  for (const Case& k : cases) {
    FaceCell<T> f;
    f.dc[f.c] = T(2);
    f.dc[f.east] = f.dc[f.north] = T(3);
    f.du[f.c] = k.du_face;
    f.dv[f.c] = T(2);
    f.h2[f.c] = k.h_cell;
    f.h2[f.east] = f.h2[f.north] = k.h_east;
    f.uwet[f.c] = cs::flag_of(k.u_open);
    f.frdu[f.c] = T(4);
    f.frdv[f.c] = T(7);
    const cs::ShallowFaceSettings<T> s{T(1), k.cutoff, k.method_a, k.nd_method_b, T(2), T(4)};
    int wet = 0;
    cs::shallow_face_factors(f.fields(), f.g, s, wet);
    EXPECT_NEAR(f.frdu[f.c], k.expect_u, T(1e-5)) << k.name;
    EXPECT_NEAR(f.frdv[f.c], k.expect_v, T(1e-5)) << k.name;
    EXPECT_EQ(wet, 1) << k.name;
  }
}

// A closed U face loses its velocity unless the cell is a flow-boundary cell or the face is
// fed by a linked domain; V velocities are left alone.
TYPED_TEST(StepKernels, ClosedUFacesAreStilledButPrescribedOnes) {
  using T = TypeParam;
  for (int keep = 0; keep < 3; ++keep) {
    FaceCell<T> f;
    f.u2[f.c] = T(0.7);
    if (keep == 1) f.fbc[f.c] = cs::kFlagTrue;
    if (keep == 2) f.nestu[f.c] = cs::kFlagTrue;
    int wet = 0;
    cs::shallow_face_factors(f.fields(), f.g, cs::ShallowFaceSettings<T>{}, wet);
    EXPECT_EQ(f.u2[f.c], keep == 0 ? T(0) : T(0.7)) << keep;
  }
}

// A shear flow U = a i with every U face open and every V face closed: each face's base value
// under METHOD B is cell x |a| / sqrt(2); under METHOD A (Smagorinsky) each cell's is cell x |a|,
// at the window's edges too (one-sided there); with no face open METHOD B gives 0.
TYPED_TEST(StepKernels, EddyViscosityBaseValues) {
  using T = TypeParam;
  const cs::SolverGrid g{8, 9, 3, 6, 3, 7};
  const std::size_t n = g.cells();
  std::vector<std::int32_t> count(static_cast<std::size_t>(g.ny), 0), cells(n, 0);
  std::vector<cs::Flag> uwet(n, cs::kFlagTrue), vwet(n, 0), fbc(n, 0), hbc(n, 0);
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) cells[g.at(++count[static_cast<std::size_t>(j - 1)], j)] = i;
  const T a = T(0.3), cell = T(5);
  std::vector<T> u(n), v(n, T(0)), nuc(n, T(-1)), nuu(n, T(-1)), nuv(n, T(-1));
  for (int j = 1; j <= g.ny; ++j)
    for (int i = 1; i <= g.nx; ++i) u[g.at(i, j)] = a * T(i);
  const cs::ViscosityFields<T> f{count, cells, uwet, vwet, hbc, fbc, u, v, nuc, nuu, nuv};
  cs::viscosity_base_values(f, g, cs::ViscositySettings<T>{true, true, false, cell});
  const T face = cell * a / std::sqrt(T(2));
  for (int j = g.j1 - 1; j <= g.j2; ++j)
    for (int i = g.i1 - 1; i <= g.i2; ++i) {
      EXPECT_NEAR(nuu[g.at(i, j)], face, T(1e-5)) << i << "," << j;
      EXPECT_NEAR(nuv[g.at(i, j)], face, T(1e-5)) << i << "," << j;
    }
  for (const bool treatment_b : {false, true}) {
    cs::viscosity_base_values(f, g, cs::ViscositySettings<T>{true, false, treatment_b, cell});
    for (const auto& [i, j] : {std::pair{3, 3}, std::pair{4, 5}, std::pair{6, 7}})
      EXPECT_NEAR(nuc[g.at(i, j)], cell * a, T(1e-5)) << i << "," << j << " " << treatment_b;
  }
  // Without the Smagorinsky form, METHOD A takes the speed.
  cs::viscosity_base_values(f, g, cs::ViscositySettings<T>{false, false, false, cell});
  EXPECT_NEAR(nuc[g.at(5, 4)], a * T(5), T(1e-5));
  std::fill(uwet.begin(), uwet.end(), 0);
  cs::viscosity_base_values(f, g, cs::ViscositySettings<T>{true, true, false, cell});
  EXPECT_EQ(nuu[g.at(4, 4)], T(0));
  EXPECT_EQ(nuv[g.at(4, 4)], T(0));
}

// The Chezy coefficients of the logarithmic law: 1.2 m over a roughness height of 0.1 m, and
// 0.05 m, whose ratio the factor limit of 10 raises.
TYPED_TEST(StepKernels, ChezyLogLawAndItsFactorLimit) {
  using T = TypeParam;
  EXPECT_NEAR(cs::chezy_log_law(T(1.2), T(0.1), T(10)), T(38.8505), T(1e-3));
  EXPECT_NEAR(cs::chezy_log_law(T(0.05), T(0.1), T(10)), T(37.4253), T(1e-3));
}

class StepUpdate : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::run_state().reset();
    commands::reset_control_settings();
    geometry_control::domains_2d().reset();
    calls().clear();
  }
  void TearDown() override {
    gridded_inputs::stress_state().reset();
    geometry_control::domains_2d().reset();
    commands::reset_control_settings();
    CoreServicesTest::TearDown();
  }
  static std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
  }
  static BasinDomain lake() {
    BasinDomain x(4, 6, real(10), [](int, int) { return real(0); });
    x.b.fill([](int, int) { return real(1); });
    return x;
  }
};

// Wind takes the place of the stress grids; the new level's start values are in place when
// the boundary values are set, and the variable beds come after them, both on level 1.
TEST_F(StepUpdate, StepsAndEntryPointsInTheirOrder) {
  BasinDomain x = lake();
  x.b.v2[x.b.at(2, 3)] = real(0.4);
  x.b.u2[x.b.at(2, 3)] = real(0.2);
  x.b.uwet[x.b.at(2, 3)] = cs::kFlagTrue;
  cs::ClassicDomain<real>& d = x.bind();
  d.step.wind = true;
  d.step.external_stress = true;
  d.step.boundaries = true;
  d.step.variable_z_points = 1;
  std::fill(x.stu1.begin(), x.stu1.end(), real(3));
  cs::ClassicEntryPoints e;
  e.interp_wind = [](cs::ClassicDomain<real>&) { calls().push_back("wind"); };
  e.set_boundaries = [](cs::ClassicDomain<real>& d, bool u_level) {
    const std::size_t c = d.g.at(4, 5);
    const bool copied = d.f.h1[c] == d.f.h2[c] && d.f.xs[c] == d.f.v2[c] && d.f.u1[c] == d.f.u2[c];
    calls().push_back(std::string("boundaries ") + (u_level ? "1" : "2") + (copied ? " copied" : ""));
  };
  e.set_variable_z = [](cs::ClassicDomain<real>&, bool u_level) {
    calls().push_back(std::string("variable z ") + (u_level ? "1" : "2"));
  };
  ScopedEntryPoints scope(e);
  int wet = 0;
  cs::domain_step_update(0, d, wet);
  EXPECT_EQ(calls(), (std::vector<std::string>{"wind", "boundaries 1 copied", "variable z 1"}));
  EXPECT_EQ(x.b.stu[x.b.at(2, 2)], real(0)) << "the stress grids stay as they were";
  EXPECT_EQ(wet, 24);
}

// A model with boundaries whose entry point this build lacks ends with a numbered message.
TEST_F(StepUpdate, AMissingBoundaryStepEndsTheRun) {
  BasinDomain x = lake();
  cs::ClassicDomain<real>& d = x.bind();
  d.step.boundaries = true;
  ScopedEntryPoints scope(cs::ClassicEntryPoints{});
  int wet = 0;
  const std::string text = fatal_console_text(out_, [&] { cs::domain_step_update(0, d, wet); });
  EXPECT_NE(text.find("ERROR 0090 - Boundary values are not available in this build."), std::string::npos) << text;
}

// Stress grids at 0, 1 and 2 h, paired around a start at 0.5 h: at a grid's time the index
// holds, the first time past it loads the next grid, past the last the last grid holds.
TEST_F(StepUpdate, ExternalStressGridsInTime) {
  gridded_inputs::StressState& st = gridded_inputs::stress_state();
  st.mode = 1;
  st.global.time = {real(0), real(1), real(2)};
  st.global.tau_x = {real(1), real(2), real(3)};
  st.global.tau_y = {real(0), real(0), real(-1)};
  st.stress_times = {0.0, 1.0, 2.0};
  BasinDomain x = lake();
  cs::ClassicDomain<real>& d = x.bind();
  d.step.external_stress = true;
  std::fill(x.stu0.begin(), x.stu0.end(), real(1));
  std::fill(x.stu1.begin(), x.stu1.end(), real(2));
  d.stress = {2, 0.0, 1.0, false};
  const std::size_t c = x.b.at(3, 4);
  int wet = 0;
  const std::pair<double, real> steps[] = {{0.5, real(1.5)}, {1.0, real(2)}, {1.5, real(2.5)}, {2.0, real(3)},
                                           {3.0, real(3)}};
  const bool loads[] = {false, false, true, false, false};
  for (std::size_t k = 0; k < 5; ++k) {
    d.time_hours = steps[k].first;
    cs::domain_step_update(0, d, wet);
    EXPECT_NEAR(x.b.stu[c], steps[k].second, real(1e-6)) << steps[k].first;
    EXPECT_EQ(d.stress.new_grid, loads[k]) << steps[k].first;
  }
  EXPECT_EQ(d.stress.index, 3);
  EXPECT_NEAR(x.b.stv[c], real(-1), real(1e-6));
}

// The wave branch: a slow current under waves takes the wave-current friction (its factor
// capped at 0.05 here) and says so; a still cell or one faster than the orbital velocity
// keeps the logarithmic law of its own depth.
TEST_F(StepUpdate, ChezyWaveBranch) {
  BasinDomain x = lake();
  cs::ClassicDomain<real>& d = x.bind();
  std::fill(x.ks.begin(), x.ks.end(), real(0.1));
  std::fill(x.wave_height.begin(), x.wave_height.end(), real(0.5));
  const std::size_t slow = x.b.at(1, 1), still = x.b.at(2, 2), fast = x.b.at(3, 3);
  x.b.xs[slow] = real(0.05);
  x.b.xs[still] = real(-0.2);
  x.b.xs[fast] = real(5);
  cs::ChezySettings<real> s;
  s.wave_friction = true;
  s.wave_period = real(8);
  const cs::ChezyFields<real> f{d.f.cact, d.f.row_count, d.f.row_cells, d.f.h2, d.f.dc, d.f.xs,
                                d.x.ks,   d.x.wave_height, d.x.mc};
  cs::recalculate_chezy(f, d.g, s);
  const real log_law = cs::chezy_log_law(real(1), real(0.1), real(10));
  EXPECT_NEAR(x.mc[still], log_law, real(1e-4));
  EXPECT_NEAR(x.mc[fast], log_law, real(1e-4));
  EXPECT_NEAR(x.mc[slow], std::sqrt(real(2) * real(9.81) / real(0.05)), real(1e-3));
  EXPECT_NE(out().find(" Setting chezy c= "), std::string::npos);
  EXPECT_EQ(x.mc[x.b.g.at(1, 1)], real(0)) << "a cell of the padding keeps its value";
}

// A lake at rest and rain on a closed box, stepped through the scheduler and its driver in
// both forms of the sweeps: two half steps per outer step, the sources cleared on each and
// the rain put back by the boundary entry point on both levels.
TEST_F(StepUpdate, BasinsSteppedByTheScheduler) {
  static real rate = real(0);
  cs::ClassicEntryPoints e;
  e.set_boundaries = [](cs::ClassicDomain<real>& d, bool u_level) {
    for (real& q : d.f.qsrc) q += rate;
    calls().push_back(u_level ? "1" : "2");
  };
  ScopedEntryPoints scope(e);
  for (const bool method_b : {true, false})
    for (const real r : {real(0), real(1e-5)}) {
      rate = r;
      calls().clear();
      BasinDomain x(5, 7, real(10), [](int i, int j) { return real(0.2) * std::sin(real(i + 2 * j)); });
      x.b.fill([](int, int) { return real(1); });
      std::vector<cs::ClassicDomain<real>> domains{x.bind()};
      domains[0].s.dt = real(5);
      domains[0].step.boundaries = true;
      domains[0].s.source_reset = true;
      cs::ClassicDomainsDriver driver(domains, method_b, 0, "m");
      cs::HalfStepStart s;
      s.domains.push_back({});
      s.domains[0].time_step = 5.0;
      s.source_reset = true;
      s.clock.min_time_step = 5.0;
      s.clock.end_time = 1e6;
      cs::HalfStepRun run;
      cs::start_half_step_run(run, s);
      std::int32_t stop = 0;
      for (int step = 0; step < 400; ++step) {
        cs::start_outer_step(run);
        for (int h = 1; h <= 2; ++h) cs::classic_half_step(run, driver, h, stop);
      }
      EXPECT_EQ(stop, 0);
      EXPECT_NEAR(run.clock.model_time, 2000.0 / 3600.0, 1e-12);
      const real expected = real(1) + r * real(2000);
      const real tol =
          std::is_same_v<real, double> ? real(1e-10) : real(800) * std::numeric_limits<real>::epsilon();
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 7; ++j)
          EXPECT_NEAR(x.b.h2[x.b.at(i, j)], expected, tol) << i << "," << j << " " << r << " " << method_b;
      // Each half step set its boundaries once: the update on level 1, the V sweep on level 2.
      ASSERT_EQ(calls().size(), 800u);
      EXPECT_EQ(calls()[0], "1");
      EXPECT_EQ(calls()[1], "2");
    }
}

}  // namespace
}  // namespace kivran::testing
