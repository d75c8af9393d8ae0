#include "ortis_momentum.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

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

// Faces a plain pass takes at a time in face_deriv_block.
constexpr int kFaceBlock = 64;

// The rates of faces [b, b + n) of a plain pass (n at most kFaceBlock): the explicit terms
// face by face, then the friction of the faces that need it as one lane each, pass by pass
// across the block. Each lane takes the passes its face takes alone, with the same
// weights, so every rate is face_deriv's to the bit.
void face_deriv_block(const FaceDerivPass& p, std::size_t b, int n) {
  using Count = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
  const T dt = p.dt, g = p.o.g;
  T* rate = p.f.rate;
  T u[kFaceBlock], S[kFaceBlock], G[kFaceBlock], dN[kFaceBlock], vb[kFaceBlock], x[kFaceBlock], on[kFaceBlock];
  i32 at[kFaceBlock];
  int m = 0;
  for (int q = 0; q < n; ++q) {
    FaceDrive d;
    if (!face_drive<true>(p, b + static_cast<std::size_t>(q), d)) {
      rate[b + static_cast<std::size_t>(q)] = d.rate;
      continue;
    }
    at[m] = q, u[m] = d.u, S[m] = d.acc * dt + d.u, G[m] = g * dt * d.nn * d.nn, dN[m] = d.dN, vb[m] = d.vbar;
    ++m;
  }
#pragma omp simd
  for (int q = 0; q < m; ++q) G[q] = G[q] * inv_depth_4_3(dN[q]), x[q] = u[q], on[q] = T(1);
  // Relaxed fixed point: the weight falls by 0.05 a pass; a lane stops for good once its
  // velocity has settled.
  T W = 1;
  for (Count left = m; left != 0; W -= T(0.05)) {
    left = 0;
#pragma omp simd reduction(+ : left)
    for (int q = 0; q < m; ++q) {
      const T U = x[q], un = W * S[q] / (std::sqrt(U * U + vb[q] * vb[q]) * G[q] + T(1)) + (T(1) - W) * U;
      const bool active = on[q] != T(0), moved = active && std::fabs(U - un) > T(1e-5);
      x[q] = active ? un : U;
      on[q] = moved ? T(1) : T(0);
      left += moved ? Count(1) : Count(0);
    }
  }
  for (int q = 0; q < m; ++q) rate[b + static_cast<std::size_t>(at[q])] = (x[q] - u[q]) / dt;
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
    if (plain_face_pass(p))
      for_blocks(n, kFaceBlock, [&](std::size_t b, int count) { face_deriv_block(p, b, count); });
    else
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
  const VarFCPass p = var_fc_pass(a, m.switches, m.o.wetDepthThreshold);
  for (std::size_t k = 0; k < n; ++k) var_fc(p, k);
}

}  // namespace kivran::ortis
