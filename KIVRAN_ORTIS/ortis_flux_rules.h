#pragma once
// What the CPU versions of the flux and momentum stages take from the model: the scalars
// their element functions read, and the hardware choice of a stage.

#include <cmath>
#include <cstdint>

#include "ortis_flux_k.h"
#include "ortis_momentum_k.h"
#include "ortis_solver_state.h"
#include "ortis_stages.h"

namespace kivran::ortis::rules {

inline Scalars scalars() {
  const Model& m = solver().m;
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.dryDepthThreshold, o.g, std::sqrt(o.g),
          o.unitsOption == 1 ? T(1.184029e-6) : T(1.1e-7), o.nUnitsFactor, o.nutM, o.nutC, o.rho, o.muLow,
          o.muHigh, o.WuManningsLimit, o.HTViscMult, o.turbulenceModel, m.switches,
          m.t.materials.empty() ? nullptr : m.t.materials.data(), m.holdRoughness};
}

// The scalars of the face rates besides those of every flux stage.
inline MomentumScalars momentum_scalars(const Model& m) {
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.dryDepthThreshold, o.g, o.weirC1, o.weirC2, o.shearStressH0, o.shearStressH1,
          o.rho, o.nUnitsFactor, o.tau0, o.turbulenceModel, m.switches};
}

// A stage without arguments: on GPU hardware its kernel is launched; true when the CPU
// version is to run.
inline bool cpu_stage(Kernel kernel, Grid grid) {
  if (on_gpu()) launch(kernel, grid, nullptr);
  return on_cpu();
}

}  // namespace kivran::ortis::rules
