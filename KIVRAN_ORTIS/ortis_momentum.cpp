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
    if (plain_face_pass(p))
      for_elements(n, [&](std::size_t i) { face_deriv<true>(p, i); });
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
