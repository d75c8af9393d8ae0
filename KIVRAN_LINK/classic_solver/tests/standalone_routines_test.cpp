// The solver library's routines of one face or cell, on a flat basin of 6 by 9 cells of 10 m
// under 1 m of water, at faces off the diagonal: the terms of the sweep direction's momentum
// and of the cross-momentum solve, worked by hand from the velocities set around the face,
// and the levels a cell sees either side; the source reset and the cells' Chezy values.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "classic_solver/standalone_routines.h"
#include "classic_solver/tests/sweep_basin.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;
using T = real;

constexpr int kI = 5, kJ = 7;  // the face or cell looked at (padded)
constexpr double kTol = KIVRAN_DOUBLE ? 1e-12 : 2e-6;

struct Flat : Basin<T> {
  Flat() : Basin<T>(6, 9, T(10), [](int, int) { return T(0); }) {
    fill([](int, int) { return T(1); });
    s.visc_c1 = T(1);
    s.visc_c0 = T(0.5);
    nuu.assign(g.cells(), T(2));
    nuv.assign(g.cells(), T(2));
  }
  std::size_t p(int i, int j) const { return g.at(i, j); }
};

// The sweep direction's terms of U face (5, 7): along j its neighbours hold 1.8 and 3.0 about
// its 2.0; across i the faces two and one rows away hold 0, 1, 4 and 8; the new V around it is
// 0.6. The V face (5, 7) of the V sweep sees the same numbers with the axes exchanged.
struct AdvectionCase {
  const char* what;
  std::function<void(Flat&, bool u_face)> change;
  double self, cross, visc, nu;
};

void set_along(Flat& b, bool u_face) {
  auto& vel = u_face ? b.u2 : b.v1;
  auto& cross = u_face ? b.v1 : b.u2;
  auto at = [&](int along, int across) { return u_face ? b.p(kI + across, kJ + along) : b.p(kI + along, kJ + across); };
  vel[at(0, 0)] = T(2);
  vel[at(-1, 0)] = T(1.8);
  vel[at(1, 0)] = T(3);
  const T across[] = {T(0), T(1), T(2), T(4), T(8)};
  for (int k = -2; k <= 2; ++k)
    if (k != 0) vel[at(0, k)] = across[k + 2];
  cross.assign(cross.size(), T(0.6));
}

cs::Flag& face_flag(Flat& b, bool u_face, int along, int across) {
  return u_face ? b.uwet[b.p(kI + across, kJ + along)] : b.vwet[b.p(kI + along, kJ + across)];
}

class FaceAdvection : public ::testing::TestWithParam<AdvectionCase> {};

TEST_P(FaceAdvection, TermsOfBothDirectionsFromTheVelocitiesAround) {
  for (bool u_face : {true, false}) {
    SCOPED_TRACE(u_face ? "U face" : "V face");
    Flat b;
    set_along(b, u_face);
    GetParam().change(b, u_face);
    const cs::SweepFields<T> f = b.fields();
    const cs::FaceAdvectionTerms<T> r = u_face ? cs::u_face_advection_terms(f, b.g, b.s, kI, kJ)
                                               : cs::v_face_advection_terms(f, b.g, b.s, kI, kJ);
    EXPECT_NEAR(r.left, 1.0, kTol);
    EXPECT_NEAR(r.right, 1.0, kTol);
    EXPECT_NEAR(r.cross_mean, 0.6, kTol);
    EXPECT_NEAR(r.self_advection, GetParam().self, kTol);
    EXPECT_NEAR(r.cross_advection, GetParam().cross, kTol);
    EXPECT_NEAR(r.viscosity, GetParam().visc, kTol);
    EXPECT_NEAR(r.nu, GetParam().nu, kTol);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaceAdvection,
    ::testing::Values(
        // Central along the line (1.2 / 20), fourth order across (0.6 x 20 / 120), viscosity 2.5 x 1 / 100.
        AdvectionCase{"all open", [](Flat&, bool) {}, 0.06, 0.1, 0.025, 2.5},
        // The face ahead blends: 0.6 x upwind (0.2 / 10) + 0.4 x central.
        AdvectionCase{"blended ahead",
                      [](Flat& b, bool u) { (u ? b.upu[b.p(kI, kJ + 1)] : b.upv[b.p(kI + 1, kJ)]) = T(0.4); }, 0.036,
                      0.1, 0.025, 2.5},
        // Without the far face across, second order: 0.6 x 3 / 20.
        AdvectionCase{"far face closed", [](Flat& b, bool u) { face_flag(b, u, 0, 2) = 0; }, 0.06, 0.09, 0.025, 2.5},
        // A level boundary behind along the line: upwind.
        AdvectionCase{"boundary behind",
                      [](Flat& b, bool u) { b.hbc[u ? b.p(kI, kJ - 1) : b.p(kI - 1, kJ)] = cs::kFlagTrue; }, 0.02,
                      0.1, 0.025, 2.5},
        // Only the face behind open along the line: upwind, and no viscosity without the
        // boundary viscosity option.
        AdvectionCase{"face ahead closed", [](Flat& b, bool u) { face_flag(b, u, 1, 0) = 0; }, 0.02, 0.1, 0.0, 0.0},
        // One face across: no cross advection, viscosity towards it only: 2.5 x (1 - 2) / 100.
        AdvectionCase{"near face across closed", [](Flat& b, bool u) { face_flag(b, u, 0, 1) = 0; }, 0.06, 0.0,
                      -0.025, 2.5}),
    [](const ::testing::TestParamInfo<AdvectionCase>& i) {
      std::string n = i.param.what;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

// The levels either side of cell (5, 7): along i of H2 for the U sweep's V faces, along j of
// H1 for the V sweep's U faces. A wet neighbour gives its level; a level-boundary neighbour
// of 1.2 with boundary factor 0.5 is blended with the cell's 1.0 (2 x 1.2 - 1.0); a dry one
// gives the cell's own.
TEST(NeighbourLevels, WetBoundaryAndDryNeighbours) {
  for (bool along_i : {true, false}) {
    SCOPED_TRACE(along_i ? "along i" : "along j");
    Flat b;
    auto& h = along_i ? b.h2 : b.h1;
    const std::size_t below = along_i ? b.p(kI - 1, kJ) : b.p(kI, kJ - 1);
    const std::size_t above = along_i ? b.p(kI + 1, kJ) : b.p(kI, kJ + 1);
    h[below] = T(1.1);
    h[above] = T(0.9);
    auto levels = [&] {
      const cs::SweepFields<T> f = b.fields();
      return along_i ? cs::v_face_neighbour_levels(f, b.g, b.s, kI, kJ) : cs::u_face_neighbour_levels(f, b.g, b.s, kI, kJ);
    };
    cs::NeighbourLevels<T> r = levels();
    EXPECT_NEAR(r.below, 1.1, kTol);
    EXPECT_NEAR(r.above, 0.9, kTol);
    b.cwet[below] = 0;
    b.hbc[below] = cs::kFlagTrue;
    h[below] = T(1.2);
    (along_i ? b.bf2 : b.bf1)[below] = T(0.5);
    b.cwet[above] = 0;
    r = levels();
    EXPECT_NEAR(r.below, 1.4, kTol);
    EXPECT_NEAR(r.above, 1.0, kTol);
  }
}

// The cross-momentum terms of V face (5, 7) in the U sweep and of U face (5, 7) in the V
// sweep, with the cross velocity 0.5 and the face's own 0.4: central self-advection
// (-+0.4 / 20); a pass towards increasing lines (k1 + k2 even) takes the faces behind from
// the new field (0.2 and 0.3) and those ahead from XS (0.7), the other pass the other way.
TEST(CrossSolveTerms, BothPassesAndTheBoundaryBlend) {
  for (bool v_face : {true, false}) {
    SCOPED_TRACE(v_face ? "V face" : "U face");
    Flat b;
    auto& t = v_face ? b.v2 : b.u1;
    auto& fresh = v_face ? b.v1 : b.u2;
    auto& cross = v_face ? b.u2 : b.v1;
    auto at = [&](int across) { return v_face ? b.p(kI, kJ + across) : b.p(kI + across, kJ); };
    t[at(0)] = T(0.4);
    cross.assign(cross.size(), T(0.5));
    fresh[at(-2)] = T(0.2), fresh[at(-1)] = T(0.3), fresh[at(1)] = T(0.9), fresh[at(2)] = T(1.1);
    b.xs[at(-2)] = T(0.1), b.xs[at(-1)] = T(0.4), b.xs[at(0)] = T(0.35), b.xs[at(1)] = T(0.7), b.xs[at(2)] = T(0.8);
    auto terms = [&](int k1, int k2) {
      const cs::SweepFields<T> f = b.fields();
      return v_face ? cs::v_face_cross_solve_terms(f, b.g, b.s, kI, kJ, k1, k2)
                    : cs::u_face_cross_solve_terms(f, b.g, b.s, kI, kJ, k1, k2);
    };
    cs::CrossSolveTerms<T> r = terms(2, 4);
    EXPECT_NEAR(r.minus, 1.0, kTol);
    EXPECT_NEAR(r.plus, 1.0, kTol);
    EXPECT_NEAR(r.cross_mean, 0.5, kTol);
    EXPECT_NEAR(r.nu, 2.5, kTol);
    EXPECT_NEAR(r.self.a, -0.02, kTol);
    EXPECT_NEAR(r.self.b, 0.0, kTol);
    EXPECT_NEAR(r.self.c, 0.02, kTol);
    EXPECT_NEAR(r.advection.imp, 0.075, kTol);                    // 1.5 x 0.5 / 10
    EXPECT_NEAR(r.advection.exp, 0.5 * (0.2 - 1.2) / 20, kTol);   // behind: the new values
    EXPECT_NEAR(r.viscosity.imp, 0.05, kTol);                     // 2 x 2.5 / 100
    EXPECT_NEAR(r.viscosity.exp, 2.5 * (0.3 + 0.7) / 100, kTol);
    r = terms(2, 3);
    EXPECT_NEAR(r.advection.imp, 0.0, kTol);
    EXPECT_NEAR(r.advection.exp, 0.5 * (0.1 - 1.6 + 1.05) / 20, kTol);  // XS behind the face
    EXPECT_NEAR(r.viscosity.exp, 2.5 * (0.4 + 0.9) / 100, kTol);
    // A level-boundary cell on the face's minus side above the other side's 0.5 by more than
    // the free-overfall margin: blended by its factor 0.5, 2 x 1.0 - 0.5.
    b.hbc[b.p(kI, kJ)] = cs::kFlagTrue;
    (v_face ? b.bf2 : b.bf1)[b.p(kI, kJ)] = T(0.5);
    (v_face ? b.h2 : b.h1)[v_face ? b.p(kI + 1, kJ) : b.p(kI, kJ + 1)] = T(0.5);
    r = terms(2, 4);
    EXPECT_NEAR(r.minus, 1.5, kTol);
    EXPECT_NEAR(r.plus, 0.5, kTol);
  }
}

TEST(StandaloneRoutines, SourceResetAndCellChezy) {
  std::vector<T> qsrc(12, T(3)), qlnk(24, T(-1));
  cs::zero_source_fields<T>(qsrc, qlnk);
  for (T v : qsrc) EXPECT_EQ(v, T(0));
  for (T v : qlnk) EXPECT_EQ(v, T(0));

  Flat b;
  std::vector<T> ks(b.g.cells(), T(0.1)), wave(b.g.cells(), T(0)), c(b.g.cells(), T(-1));
  cs::ChezyFields<T> f{b.cact, b.row_count, b.row_cells, b.h2, b.dc, b.xs, ks, wave, c};
  cs::recalculate_cell_chezy(f, b.g, cs::ChezySettings<T>{});
  EXPECT_NEAR(c[b.p(kI, kJ)], 18.0 * std::log10(120.0), 1e-4);  // 1 m over a roughness of 0.1 m
  EXPECT_EQ(c[b.p(1, 1)], T(-1)) << "a padding cell is not computed";
}

}  // namespace
}  // namespace kivran::testing
