// The eddy viscosity's normal stresses across a change of cell size, through the element
// functions every stepping path calls: the cell velocities and gradients, the centre-line
// fluxes and the face momentum balance. A strip of 10 m cells with a 2 x 2 block of 5 m
// cells in its middle, still water 0.5 m deep on a flat bed and a constant viscosity, so
// the viscous stresses are the only terms of the face rates. A face velocity field of
// u0 + g1 x + g2 x^2 along the strip has the exact cell gradient g1 + 2 g2 x at every
// centre, on coarse cells beside two fine faces as on the fine cells, and the face rate of
// the stresses is nu u'' = 2 g2 nu on both sides of the level change: 0 for a linear field.
// The strip runs along x (u-faces) and, transposed, along y (v-faces).

#include <gtest/gtest.h>

#include <vector>

#include "ortis_fluxes_k.h"
#include "ortis_momentum_k.h"

namespace {

namespace o = kivran::ortis;
namespace r = kivran::ortis::rules;
using T = r::T;
using i32 = std::int32_t;

// Cells 0 and 1 and 6 and 7 are 10 m wide; 2 (lower) and 3 (upper) fill 20 to 25 m, 4 and 5
// fill 25 to 30 m. Along-faces 0 to 7 lie at 10, 20, 20, 25, 25, 30, 30 and 40 m.
struct Strip {
  std::vector<T> centre{5, 15, 22.5, 22.5, 27.5, 27.5, 35, 45}, dx{10, 10, 5, 5, 5, 5, 10, 10};
  std::vector<T> facePos{10, 20, 20, 25, 25, 30, 30, 40};
  std::vector<i32> c1{0, 1, 1, 2, 3, 4, 5, 6}, c2{1, 2, 3, 4, 5, 6, 6, 7};
  // Along slots: low side lower, upper; high side lower, upper.
  std::vector<i32> lo1{-1, 0, 1, 2, 3, 4, 5, 7}, lo2{-1, 0, 1, 2, 3, 4, 6, 7};
  std::vector<i32> hi1{0, 1, 3, 4, 5, 6, 7, -1}, hi2{0, 2, 3, 4, 5, 6, 7, -1};
  // Across faces: 0 between cells 2 and 3, 1 between 4 and 5.
  std::vector<i32> c3{2, 4}, c4{3, 5};
  std::vector<i32> xlo1{-1, -1, -1, 0, -1, 1, -1, -1}, xhi1{-1, -1, 0, -1, 1, -1, -1, -1};
  std::vector<i32> xlo2 = xlo1, xhi2 = xhi1;
};

struct Run {
  std::size_t nc = 8, na = 8, nx = 2;
  std::vector<i32> bc = std::vector<i32>(nc, -1), mat = std::vector<i32>(nc, 0);
  std::vector<i32> aWet = std::vector<i32>(na, 1), xWet = std::vector<i32>(nx, 1);
  std::vector<T> hy = std::vector<T>(nc, T(0.5)), z = std::vector<T>(nc, T(0)), n = std::vector<T>(nc, T(0));
  std::vector<T> cell[11];  // uc, vc, dzdx, dzdy, dhdx, dhdy, dudx, dudy, dvdx, dvdy, nut
  std::vector<T> internal[12];
  std::vector<T> aVel, xVel = std::vector<T>(nx, T(0)), aZ = std::vector<T>(na, T(-10)),
                       aA = std::vector<T>(na, T(1)), aN = std::vector<T>(na, T(0)),
                       aRate = std::vector<T>(na, T(0)), xZ = std::vector<T>(nx, T(-10)),
                       xA = std::vector<T>(nx, T(1)), xN = std::vector<T>(nx, T(0)),
                       xRate = std::vector<T>(nx, T(0)), aFlux = std::vector<T>(na, T(0)),
                       xFlux = std::vector<T>(nx, T(0)), aFluxT = std::vector<T>(na, T(0)),
                       xFluxT = std::vector<T>(nx, T(0));
  Run() {
    for (auto& v : cell) v.assign(nc, T(0));
    for (auto& v : internal) v.assign(nc, T(0));
  }
};

template <class V>
void bind(o::StateArray& s, V& v) {
  s.p = v.data();
}

// The face rates of the strip under the face velocity field, along x or along y.
std::vector<double> viscous_rates(bool alongX, bool approachB, double u0, double g1, double g2, double nu) {
  Strip m;
  Run q;
  q.aVel.resize(q.na);
  for (std::size_t f = 0; f < q.na; ++f)
    q.aVel[f] = static_cast<T>(u0 + g1 * m.facePos[f] + g2 * m.facePos[f] * m.facePos[f]);
  o::Arrays a{};
  bind(a.cc_bc, q.bc), bind(a.cc_mat, q.mat), bind(a.cc_hy, q.hy), bind(a.cc_h, q.hy), bind(a.cc_z, q.z);
  bind(a.cc_dx, m.dx), bind(a.cc_n, q.n);
  bind(a.cc_uc, q.cell[0]), bind(a.cc_vc, q.cell[1]), bind(a.cc_dzdx, q.cell[2]), bind(a.cc_dzdy, q.cell[3]);
  bind(a.cc_dhdx, q.cell[4]), bind(a.cc_dhdy, q.cell[5]), bind(a.cc_dudx, q.cell[6]), bind(a.cc_dudy, q.cell[7]);
  bind(a.cc_dvdx, q.cell[8]), bind(a.cc_dvdy, q.cell[9]), bind(a.cc_nut, q.cell[10]);
  o::StateArray* in[12] = {&a.cc_phu1, &a.cc_phu2, &a.cc_phuu1, &a.cc_phuu2, &a.cc_phuv1, &a.cc_phuv2,
                           &a.cc_phv1, &a.cc_phv2, &a.cc_phvu1, &a.cc_phvu2, &a.cc_phvv1, &a.cc_phvv2};
  for (int k = 0; k < 12; ++k) bind(*in[k], q.internal[k]);
  // The along direction's arrays are the u-faces' (or, transposed, the v-faces'); the west
  // lower slot of a cell becomes its south left one.
  o::StateArray *uLo1 = &a.cc_uf1, *uLo2 = &a.cc_uf2, *uHi1 = &a.cc_uf3, *uHi2 = &a.cc_uf4;
  o::StateArray *vLo1 = &a.cc_vf1, *vLo2 = &a.cc_vf2, *vHi1 = &a.cc_vf3, *vHi2 = &a.cc_vf4;
  if (!alongX) std::swap(uLo1, vLo1), std::swap(uLo2, vLo2), std::swap(uHi1, vHi1), std::swap(uHi2, vHi2);
  bind(*uLo1, m.lo1), bind(*uLo2, m.lo2), bind(*uHi1, m.hi1), bind(*uHi2, m.hi2);
  bind(*vLo1, m.xlo1), bind(*vLo2, m.xlo2), bind(*vHi1, m.xhi1), bind(*vHi2, m.xhi2);
  auto faces = [&](bool along, o::StateArray& c1, o::StateArray& c2, o::StateArray& vel, o::StateArray& wet,
                   o::StateArray& zf, o::StateArray& area, o::StateArray& rough, o::StateArray& rate,
                   o::StateArray& flux, o::StateArray& fluxT) {
    if (along) {
      bind(c1, m.c1), bind(c2, m.c2), bind(vel, q.aVel), bind(wet, q.aWet), bind(zf, q.aZ), bind(area, q.aA);
      bind(rough, q.aN), bind(rate, q.aRate), bind(flux, q.aFlux), bind(fluxT, q.aFluxT);
    } else {
      bind(c1, m.c3), bind(c2, m.c4), bind(vel, q.xVel), bind(wet, q.xWet), bind(zf, q.xZ), bind(area, q.xA);
      bind(rough, q.xN), bind(rate, q.xRate), bind(flux, q.xFlux), bind(fluxT, q.xFluxT);
    }
  };
  faces(alongX, a.uf_c1, a.uf_c2, a.uf_u, a.uf_wet, a.uf_z, a.uf_a, a.uf_n, a.uf_uDot, a.uf_phu, a.uf_phuv);
  faces(!alongX, a.vf_c3, a.vf_c4, a.vf_v, a.vf_wet, a.vf_z, a.vf_a, a.vf_n, a.vf_vDot, a.vf_phv, a.vf_phvu);

  r::Scalars s{};
  s.wet = T(0.001), s.dry = T(0.0002), s.g = T(9.81), s.sqrtg = T(3.1320919526731650), s.nUnits = T(1);
  s.nutM = T(0), s.nutC = static_cast<T>(nu), s.turbulence = 0;
  s.sw = o::sw::kManningsLayer | (approachB ? o::sw::kViscosityB : 0u);
  const r::CellUVPass uv = r::cell_uv_pass(a, s);
  for (std::size_t i = 0; i < q.nc; ++i) r::cell_uv(uv, i);
  const r::GradientsPass gp = r::gradients_pass(a, s);
  for (std::size_t i = 0; i < q.nc; ++i) r::gradients_and_nut(gp, i);
  const r::InternalFluxPass ip = r::internal_flux_pass(a, s);
  for (std::size_t i = 0; i < q.nc; ++i) r::internal_flux(ip, i);

  // The gradient along the strip at every centre with both sides open.
  const std::vector<T>& grad = alongX ? q.cell[6] : q.cell[9];
  for (std::size_t i = 1; i + 1 < q.nc; ++i)
    EXPECT_NEAR(static_cast<double>(grad[i]), g1 + 2 * g2 * m.centre[i], sizeof(T) == 8 ? 1e-13 : 2e-6)
        << "cell " << i;

  r::MomentumScalars ms{};
  ms.wet = s.wet, ms.dry = s.dry, ms.g = s.g, ms.weirC1 = ms.weirC2 = T(1), ms.shearStressH0 = T(1e9);
  ms.shearStressH1 = T(2e9), ms.rho = T(1000), ms.nUnitsFactor = T(1), ms.sw = s.sw;
  const r::FaceDerivPass fp = r::face_deriv_pass(a, ms, alongX, q.na, T(1), T(0), T(0));
  std::vector<double> rates;
  for (std::size_t f = 1; f + 1 < q.na; ++f) {
    r::FaceDrive d{};
    EXPECT_TRUE(r::face_drive<false>(fp, f, d));
    rates.push_back(static_cast<double>(d.acc));
  }
  return rates;
}

TEST(OrtisViscosity, NormalStressesAcrossALevelChangeGiveTheExactSecondDerivative) {
  struct Case {
    const char* name;
    double u0, g1, g2;
  };
  const Case fields[] = {{"uniform", 1.8, 0, 0}, {"linear", 0.4, 0.03, 0}, {"quadratic", 0.2, 0.01, 4e-4}};
  const double nu = 0.73;
  for (const bool alongX : {true, false})
    for (const bool approachB : {false, true})
      for (const Case& c : fields) {
        SCOPED_TRACE(std::string(c.name) + (alongX ? ", along x" : ", along y") +
                     (approachB ? ", approach B" : ", approach A"));
        const std::vector<double> rates = viscous_rates(alongX, approachB, c.u0, c.g1, c.g2, nu);
        // Faces at 20 m (coarse to fine, two), 25 m (fine to fine, two) and 30 m (fine to
        // coarse, two).
        ASSERT_EQ(rates.size(), 6u);
        for (std::size_t k = 0; k < rates.size(); ++k)
          EXPECT_NEAR(rates[k], 2 * c.g2 * nu, sizeof(T) == 8 ? 1e-13 : 2e-7) << "face " << k + 1;
      }
}

}  // namespace
