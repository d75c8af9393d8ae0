#include "ortis_momentum.h"

#include <cmath>
#include <cstdint>

#include "ortis_flux_rules.h"
#include "ortis_momentum_k.h"

namespace kivran::ortis {

namespace {

using namespace rules;

MomentumScalars momentum_scalars(const Model& m) {
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.dryDepthThreshold, o.g, o.weirC1, o.weirC2, o.shearStressH0, o.shearStressH1,
          o.rho, o.nUnitsFactor, o.tau0, o.turbulenceModel, m.switches};
}

}  // namespace

void stage_cell_internal_fluxes() {
  Model& m = solver().m;
  if (!cpu_stage(k_calcCellInternalFluxes, m.cells)) return;
  const InternalFluxPass p = internal_flux_pass(m.a, scalars());
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { internal_flux(p, i); });
}

void stage_face_derivs(double dt, double w, double tx, double ty) {
  Model& m = solver().m;
  for (bool u : {true, false}) {
    if (on_gpu()) {
      real step = static_cast<real>(dt), weight = static_cast<real>(w), stress = static_cast<real>(u ? tx : ty);
      void* args[] = {&step, &weight, &stress};
      launch(u ? k_calcUFaceDerivs : k_calcVFaceDerivs, u ? m.uFaces : m.vFaces, args);
      continue;
    }
    if (!on_cpu()) return;
    const std::size_t n = static_cast<std::size_t>(u ? m.o.nUFaces : m.o.nVFaces);
    const FaceDerivPass p = face_deriv_pass(m.a, momentum_scalars(m), u, n, static_cast<T>(dt), static_cast<T>(w),
                                            static_cast<T>(u ? tx : ty));
    for_elements(n, [&](std::size_t i) { face_deriv(p, i); });
  }
}

void stage_calc_var_fc() {
  Model& m = solver().m;
  const std::size_t n = static_cast<std::size_t>(m.t.nVarFC);
  if (n == 0) return;
  Arrays& a = m.a;
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void *faces = a.varFCFaces.p, *types = a.varFCTypes.p, *levels = a.varFCLevels.p, *widths = a.varFCWidths.p,
         *losses = a.varFCFormLosses.p;
    void* args[] = {&count, &faces, &types, &levels, &widths, &losses};
    launch(k_calcVarFC, Grid{}, args);
    return;
  }
  if (!on_cpu()) return;
  const Options& o = m.o;
  const i32 *faces = a.varFCFaces.as<i32>(), *types = a.varFCTypes.as<i32>();
  const T *Ls = a.varFCLevels.as<T>(), *Ws = a.varFCWidths.as<T>(), *Fs = a.varFCFormLosses.as<T>();
  const T *hy = a.cc_hy.as<T>(), *z = a.cc_z.as<T>();
  const bool byLevel = (m.switches & (sw::kViscosityB | sw::kManningsDepthB)) != 0;
  for (std::size_t k = 0; k < n; ++k) {
    const i32 type = types[k];
    const bool u = type == 3 || type == 13 || type == 23 || type == 33 || type == 103;
    const std::size_t f = static_cast<std::size_t>(faces[k]) - 1, j = 3 * k;
    const i32 lo = (u ? a.uf_c1 : a.vf_c3).as<i32>()[f], hi = (u ? a.uf_c2 : a.vf_c4).as<i32>()[f];
    const T vel = (u ? a.uf_u : a.vf_v).as<T>()[f], zf = (u ? a.uf_z : a.vf_z).as<T>()[f];
    T d;
    if (byLevel) {
      const std::size_t into = static_cast<std::size_t>(vel > T(0) ? hi : lo);
      d = z[into] + hy[into] - zf;
    } else {
      d = hy[static_cast<std::size_t>(lo)];
    }
    T W = 1, F = 0;
    if (d > o.wetDepthThreshold) {
      const T L0 = Ls[j], L1 = Ls[j + 1], L2 = Ls[j + 2];
      if (type >= 40) {
        if (d < L0) {
          F = Fs[j];
        } else {
          const T x = d - L0 < L1 - L0 ? (d - L0) / d : (L1 - L0) / d;
          F = Fs[j + 1] * x * std::sqrt(x) + L0 * Fs[j] / d;
        }
      } else {
        const T t2 = L1 - L0 > T(0.001) ? L1 - L0 : T(0.001), t3 = L2 - L1 > T(0.001) ? L2 - L1 : T(0.001);
        T v = d, w = 0, c = 0, b = 0;
        if (d >= L2)
          v = L0, w = t2, c = t3, b = d - L2;
        else if (d >= L1)
          v = L0, w = t2, c = d - L1;
        else if (d >= L0)
          v = L0, w = d - L0;
        W = (Ws[j] * v + Ws[j + 1] * w + Ws[j + 2] * c + b) / d;
        W = W < T(0.1) ? T(0.1) : (W > T(1) ? T(1) : W);
        T A;
        if (type <= 9) {
          A = Fs[j] + Fs[j + 2] * c / t3 + Fs[j + 1] * w / t2;
        } else if (type <= 19) {
          A = (Fs[j] * v + Fs[j + 2] * c + Fs[j + 1] * w) / d;
        } else if (type <= 29) {
          A = (Fs[j] + Fs[j + 2] * c / t3 + Fs[j + 1] * w / t2) * (v + c + w) / d;
        } else {
          const T B = Fs[j + 2] * (t3 * (T(1) - Ws[j + 2]) + t2 * (T(1) - Ws[j + 1]));
          const T x = d < L0 ? T(0) : (d >= L0 + B ? B : d - L0);
          A = (Fs[j] + (B != T(0) ? Fs[j + 1] * x / B : T(0))) * (v + x) / d;
        }
        F = A > T(0) ? A : T(0);
      }
    }
    T* width = (u ? a.uf_flowWidth : a.vf_flowWidth).as<T>();
    T* loss = (u ? a.uf_formLoss : a.vf_formLoss).as<T>();
    if (width) width[f] = W;
    if (loss) loss[f] = F;
  }
}

}  // namespace kivran::ortis
