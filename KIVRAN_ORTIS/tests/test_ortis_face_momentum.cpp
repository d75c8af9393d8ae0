// The transverse momentum a face's control volume takes from the faces across it, through
// the face-rate element functions of both stepping paths: the general one (every face under
// the default approaches, Manning's depth and dry-face inertia B) and the plain one. Two equal
// cells of 2 m, still and 0.1 m deep on a flat bed, with a frictionless face between them;
// its momentum volume holds M = 2 x 2 x 2 x 0.1 / 2 = 0.4 m3 and the levels give it no slope.
// One transverse face carries a volume flux q and a momentum flux p that is not u q (each
// halved: the face fills its cell's side, so both slots of that side hold it).
//
// Flow leaving the volume (q < 0) carries momentum F u q + (1 - F) p, F the Froude weight
// (|u| / sqrt(g d) - 1) / 2 in [0, 1]; flow entering carries p. The face's rate is
// (P - Q u) / M:
// - u = 3 m/s at 0.1 m (Froude 3.03, F = 1): leaving, P = u Q and the rate is 0; entering
//   with q = 0.1, p = 0.05, (0.05 - 0.1 x 3) / 0.4 = -0.625;
// - u = 0.5 m/s (Froude 0.5, F = 0): leaving with q = -0.1, p = -0.15, the rate is
//   (-0.15 + 0.1 x 0.5) / 0.4 = -0.25, what entering flow of the same fluxes gives.
// The transverse face lies below the left cell or above the right one (a face above counts
// its flux the other way), for u-faces and, mirrored, for v-faces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortis_momentum_k.h"

namespace {

namespace o = kivran::ortis;
namespace r = kivran::ortis::rules;
using T = r::T;
using i32 = std::int32_t;

template <class V>
void bind(o::StateArray& s, V& v) {
  s.p = v.data();
}

enum class Across { belowLeft, aboveRight };

struct Flow {
  const char* name;
  double u;          // the face's velocity
  double q, p;       // the transverse face's own fluxes, along its normal
  Across where;
  double rate;       // by hand
};

// The rate of the face between the two cells, through the general or the plain path.
double face_rate(bool alongX, bool general, const Flow& c) {
  // Cells 0 (left or lower) and 1; normal face 0 between them; transverse faces 0 and 1
  // below and above cell 0, 2 and 3 below and above cell 1.
  std::vector<i32> bc{-1, -1}, lo1{-1, 0}, lo2{-1, 0}, hi1{0, -1}, hi2{0, -1};
  std::vector<i32> below1{0, 2}, below2{0, 2}, above1{1, 3}, above2{1, 3};
  std::vector<T> h{T(0.1), T(0.1)}, z{T(0), T(0)}, dx{T(2), T(2)}, zero2{T(0), T(0)};
  std::vector<T> internal[8];
  for (auto& v : internal) v.assign(2, T(0));
  std::vector<i32> c1{0}, c2{1}, wet{1};
  std::vector<T> vel{static_cast<T>(c.u)}, fz{T(0)}, area{T(1)}, rough{T(0)}, rate{T(99)};
  std::vector<T> tq(4, T(0)), tm(4, T(0));
  const std::size_t across = c.where == Across::belowLeft ? 0 : 3;
  tq[across] = static_cast<T>(c.q), tm[across] = static_cast<T>(c.p);

  o::Arrays a{};
  bind(a.cc_bc, bc), bind(a.cc_h, h), bind(a.cc_hy, h), bind(a.cc_z, z), bind(a.cc_dx, dx);
  bind(a.cc_uc, zero2), bind(a.cc_vc, zero2);
  bind(a.cc_dhdx, zero2), bind(a.cc_dhdy, zero2), bind(a.cc_dzdx, zero2), bind(a.cc_dzdy, zero2);
  o::StateArray* n[8] = {&a.cc_phu1, &a.cc_phu2, &a.cc_phuu1, &a.cc_phuu2,
                         &a.cc_phv1, &a.cc_phv2, &a.cc_phvu1, &a.cc_phvu2};
  o::StateArray* nv[8] = {&a.cc_phv1, &a.cc_phv2, &a.cc_phvv1, &a.cc_phvv2,
                          &a.cc_phu1, &a.cc_phu2, &a.cc_phuv1, &a.cc_phuv2};
  for (int k = 0; k < 8; ++k) bind(*(alongX ? n : nv)[k], internal[k]);
  // The normal direction's slots and faces are the u-faces' (or, mirrored, the v-faces'):
  // a cell's west slots become its south ones, its south slots its west ones.
  o::StateArray *nLo1 = &a.cc_uf1, *nLo2 = &a.cc_uf2, *nHi1 = &a.cc_uf3, *nHi2 = &a.cc_uf4;
  o::StateArray *tLo1 = &a.cc_vf1, *tLo2 = &a.cc_vf2, *tHi1 = &a.cc_vf3, *tHi2 = &a.cc_vf4;
  if (!alongX) std::swap(nLo1, tLo1), std::swap(nLo2, tLo2), std::swap(nHi1, tHi1), std::swap(nHi2, tHi2);
  bind(*nLo1, lo1), bind(*nLo2, lo2), bind(*nHi1, hi1), bind(*nHi2, hi2);
  bind(*tLo1, below1), bind(*tLo2, below2), bind(*tHi1, above1), bind(*tHi2, above2);
  if (alongX) {
    bind(a.uf_c1, c1), bind(a.uf_c2, c2), bind(a.uf_u, vel), bind(a.uf_wet, wet), bind(a.uf_z, fz);
    bind(a.uf_a, area), bind(a.uf_n, rough), bind(a.uf_uDot, rate);
    bind(a.vf_phv, tq), bind(a.vf_phvu, tm);
  } else {
    bind(a.vf_c3, c1), bind(a.vf_c4, c2), bind(a.vf_v, vel), bind(a.vf_wet, wet), bind(a.vf_z, fz);
    bind(a.vf_a, area), bind(a.vf_n, rough), bind(a.vf_vDot, rate);
    bind(a.uf_phu, tq), bind(a.uf_phuv, tm);
  }

  r::MomentumScalars ms{};
  ms.wet = T(0.001), ms.dry = T(0.0002), ms.g = T(9.81), ms.weirC1 = ms.weirC2 = T(1);
  ms.shearStressH0 = T(1e9), ms.shearStressH1 = T(2e9), ms.rho = T(1000), ms.nUnitsFactor = T(1);
  ms.sw = general ? o::sw::kManningsDepthB | o::sw::kDryFaceInertiaB : 0u;
  const r::FaceDerivPass p = r::face_deriv_pass(a, ms, alongX, 1, T(1), T(0), T(0));
  EXPECT_EQ(r::plain_face_pass(p), !general);
  if (general)
    r::face_deriv<false>(p, 0);
  else
    r::face_deriv<true>(p, 0);
  return static_cast<double>(rate[0]);
}

TEST(OrtisFaceMomentum, TransverseFlowLeavingAFastFaceCarriesItsOwnVelocity) {
  const Flow flows[] = {
      {"leaving at Froude 3", 3.0, -0.2, -0.1, Across::belowLeft, 0.0},
      {"entering at Froude 3", 3.0, 0.2, 0.1, Across::belowLeft, -0.625},
      {"leaving at Froude 0.5", 0.5, -0.2, -0.3, Across::belowLeft, -0.25},
      // Above the right cell a positive flux leaves the volume.
      {"leaving above at Froude 3", 3.0, 0.2, 0.1, Across::aboveRight, 0.0},
      {"entering above at Froude 3", 3.0, -0.2, -0.1, Across::aboveRight, -0.625},
  };
  for (const bool alongX : {true, false})
    for (const bool general : {true, false})
      for (const Flow& c : flows) {
        SCOPED_TRACE(std::string(c.name) + (alongX ? ", u-face" : ", v-face") +
                     (general ? ", general path" : ", plain path"));
        EXPECT_NEAR(face_rate(alongX, general, c), c.rate, sizeof(T) == 8 ? 1e-12 : 2e-6);
      }
}

}  // namespace
