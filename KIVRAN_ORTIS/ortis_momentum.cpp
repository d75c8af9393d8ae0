/*
 * Drives the momentum stages of a step, choosing for each between device kernels and CPU loops
 * over the element functions of ortis_momentum_k.h. The centre-line fluxes written by
 * stage_cell_internal_fluxes are inputs of stage_face_derivs, so they must be current before the
 * face rates are taken. stage_calc_var_fc fills the form losses that the rates read when width
 * losses are switched on.
 */
#include "ortis_momentum.h"

#include <cmath>
#include <cstdint>

#include "ortis_block_sweeps.h"
#include "ortis_flux_rules.h"
#include "ortis_momentum_k.h"

namespace kivran::ortis {

namespace {

using namespace rules;


// Faces a plain pass takes at a time in face_deriv_block.
constexpr int kFaceBlock = 64;

// The rates of faces [b, b + n) of a plain pass (n at most kFaceBlock): the explicit terms
// face by face, then the friction of the faces that need it as one lane each, pass by pass
// across the block.
void face_deriv_block(const FaceDerivPass& p, std::size_t b, int n) {
  const T dt = p.dt, g = p.o.g;
  T* rate = p.f.rate;
  T u[kFaceBlock], S[kFaceBlock], G[kFaceBlock], dN[kFaceBlock], vb[kFaceBlock], x[kFaceBlock], on[kFaceBlock];
  i32 at[kFaceBlock];
  // Faces needing friction are packed to the front of the lane arrays, and at[] keeps each one's
  // offset in the block: with n = 4 and face 1 dry, at = {0, 2, 3} and m = 3.
  int m = 0;
  for (int q = 0; q < n; ++q) {
    FaceDrive d;
    if (!face_drive<true>(p, b + static_cast<std::size_t>(q), d)) {
      rate[b + static_cast<std::size_t>(q)] = d.rate;
      continue;
    }
    // S is the velocity the explicit terms alone would give. G still lacks its depth factor, which
    // friction_lanes multiplies in.
    at[m] = q, u[m] = d.u, S[m] = d.acc * dt + d.u, G[m] = g * dt * d.nn * d.nn, dN[m] = d.dN, vb[m] = d.vbar;
    ++m;
  }
  friction_lanes(m, S, G, dN, vb, u, x, on);
  // The solve yields a velocity, so the rate is its change over dt: u = 1, x = 0.9 and dt = 0.5
  // give -0.2.
  for (int q = 0; q < m; ++q) rate[b + static_cast<std::size_t>(at[q])] = (x[q] - u[q]) / dt;
}
}  // namespace

void stage_cell_internal_fluxes() {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    void* args[] = {&D};
    launch_blocks(k_blockInternalFluxes, args);
    return;
  }
  if (!cpu_stage(k_calcCellInternalFluxes, m.cells)) return;
  const InternalFluxPass p = internal_flux_pass(m.a, scalars());
  if (cpu_blocks()) {
    // Chosen once, outside the block loop, because anisotropy is a template argument.
    const bool aniso = p.s.turbulence == 2;
    for_each_block([&](auto tile, const tiles::BlockView& v, const tiles::Scratch& s) {
      if (aniso)
        decltype(tile)::template internal_fluxes<true>(p, v, s);
      else
        decltype(tile)::template internal_fluxes<false>(p, v, s);
    });
    return;
  }
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { internal_flux(p, i); });
}

void stage_face_derivs(double dt, double w, double tx, double ty) {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    real step = static_cast<real>(dt), weight = static_cast<real>(w), sx = static_cast<real>(tx),
         sy = static_cast<real>(ty);
    const MomentumScalars ms = momentum_scalars(m);
    // One launch covers both directions, so a single flag must hold for both; the CPU path below
    // decides per direction.
    int plain = plain_face_pass(face_deriv_pass(m.a, ms, true, static_cast<std::size_t>(m.o.nUFaces), step, weight, sx)) &&
                plain_face_pass(face_deriv_pass(m.a, ms, false, static_cast<std::size_t>(m.o.nVFaces), step, weight, sy));
    void* args[] = {&D, &step, &weight, &sx, &sy, &plain};
    launch_blocks(k_blockFaceRates, args);
    return;
  }
  // Neither direction reads the other's rates.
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
  // Entries run in order, so if two name the same face the later one's width and loss stand. At or
  // below the wet threshold an entry writes width 1 and loss 0.
  for (std::size_t k = 0; k < n; ++k) var_fc(p, k);
}

}  // namespace kivran::ortis
