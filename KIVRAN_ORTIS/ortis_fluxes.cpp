/*
 * Runs the flux evaluation stage by stage, choosing for each stage how its element functions are
 * applied. Most stages first offer the work to the device's block kernels, then to a kernel
 * launched over single elements, then to the CPU's block sweeps, and last to a plain CPU loop over
 * elements. The stages hand results to each other through the model's arrays: face depths give
 * flow areas, cell velocities feed the gradients and viscosity, and those feed the face fluxes
 * that the cell rates sum, so order matters. CPU mass-balance values wait in the model's scratch
 * vectors until fold_balance adds them up.
 */
#include "ortis_fluxes.h"

#include <cmath>
#include <cstdint>

#include <vector>

#include "ortis_block_sweeps.h"
#include "ortis_flux_rules.h"
#include "ortis_fluxes_k.h"
#include "ortis_momentum.h"

namespace kivran::ortis {

namespace {

using namespace rules;

// The CPU versions take each stage's pass once and run its element function over the
// elements (ortis_fluxes_k.h), as the kernels do one element a thread.
std::size_t face_count(const Model& m, bool u) { return static_cast<std::size_t>(u ? m.o.nUFaces : m.o.nVFaces); }

// The mass-balance contributions of the cells into the float sums buffer, summed by slot
// in the mesh's numbering whatever order the state keeps.
void fold_balance(void* sums) {
  Model& m = solver().m;
  const std::size_t nCells = static_cast<std::size_t>(m.o.nCells);
  const std::vector<float>& mbValue = m.scratch.f1;
  const std::vector<std::int8_t>& mbGroup = m.scratch.group;
  float* slots = static_cast<float*>(sums);
  const ElementOrder& order = element_order();
  for (std::size_t e = 0; e < nCells; ++e) {
    // e is the cell's number in the mesh and i its place in the state. Walking by e keeps both the
    // slot and the order of the float additions the same under any element order, and float sums
    // depend on that order.
    const std::size_t i = static_cast<std::size_t>(order.place(Elements::kCells, static_cast<std::int32_t>(e)));
    // Each group owns 64 consecutive slots: cell 130 in group 1 adds to slot 64 + 130 % 64 = 66.
    // Groups run to 7 (cell_rate), so the buffer needs 512 floats. Cells of group -1 are skipped,
    // and the slots are added to, not cleared.
    if (mbGroup[i] >= 0) slots[64 * static_cast<std::size_t>(mbGroup[i]) + e % 64] += mbValue[i];
  }
}

}  // namespace

namespace {

// The face depths of both directions by blocks, and with withUV the cells' velocities in
// the same sweep.
void block_face_depths(const BlockLayout& L, bool withUV) {
  Model& m = solver().m;
  const FaceDepthPass p[2] = {face_depth_pass(m.a, scalars(), true, face_count(m, true)),
                              face_depth_pass(m.a, scalars(), false, face_count(m, false))};
  const CellUVPass uv = cell_uv_pass(m.a, scalars());
  // One sweep handles both directions with a single template choice, so the plain form is taken
  // only when the u and the v pass both allow it.
  const bool plain = plain_depth_pass(p[0]) && plain_depth_pass(p[1]);
  const tiles::ConstantN cn = constant_n();
  for_each_block([&](auto tile, const tiles::BlockView& v, const tiles::Scratch& s) {
    if (plain)
      decltype(tile)::template depths_and_uv<true>(p, uv, withUV, cn, v, s);
    else
      decltype(tile)::template depths_and_uv<false>(p, uv, withUV, cn, v, s);
  });
  // The sweeps do not reach faces that no block holds; without this loop their wet flag, area and
  // n would stay as they were before the call.
  for (int d = 0; d < 2; ++d)
    for (std::int32_t f : d == 0 ? L.orphanU : L.orphanV)
      plain ? face_depth<true>(p[d], static_cast<std::size_t>(f)) : face_depth(p[d], static_cast<std::size_t>(f));
}

}  // namespace

void stage_face_depths() {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    int plain = plain_depth_pass(face_depth_pass(m.a, scalars(), true, face_count(m, true))) &&
                plain_depth_pass(face_depth_pass(m.a, scalars(), false, face_count(m, false)));
    void* args[] = {&D, &plain};
    launch_blocks(k_blockFaceDepths, args);
    return;
  }
  if (on_cpu())
    if (const BlockLayout* L = cpu_blocks()) {
      block_face_depths(*L, false);
      return;
    }
  for (bool u : {true, false}) {
    // cpu_stage also launches the kernel on GPU hardware, so it must be called once for each
    // direction; the continue then moves on to the v-faces.
    if (!cpu_stage(u ? k_calcUFaceDepth : k_calcVFaceDepth, u ? m.uFaces : m.vFaces)) continue;
    const FaceDepthPass p = face_depth_pass(m.a, scalars(), u, face_count(m, u));
    // Here each direction is judged alone, unlike the block sweep: u-faces may take the plain form
    // while v-faces do not.
    if (plain_depth_pass(p))
      for_elements(p.f.n, [&](std::size_t i) { face_depth<true>(p, i); });
    else
      for_elements(p.f.n, [&](std::size_t i) { face_depth(p, i); });
  }
}

void stage_cell_uv() {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    void* args[] = {&D};
    launch_blocks(k_blockCellUV, args);
    return;
  }
  if (!cpu_stage(k_calcCellUV, m.cells)) return;
  const CellUVPass p = cell_uv_pass(m.a, scalars());
  // No loop over leftovers follows, since the layout lists only faces as held by no block, never
  // cells.
  if (cpu_blocks()) {
    for_each_block([&](auto tile, const tiles::BlockView& v, const tiles::Scratch& s) {
      decltype(tile)::cell_uv(p, v, s);
    });
    return;
  }
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { cell_uv(p, i); });
}

void stage_cell_gradients_and_nut() {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    void* args[] = {&D};
    launch_blocks(k_blockGradientsAndNut, args);
    return;
  }
  if (!cpu_stage(k_calcCellGradientsAndNut, m.cells)) return;
  const GradientsPass p = gradients_pass(m.a, scalars());
  if (cpu_blocks()) {
    const tiles::ConstantN cn = constant_n();
    for_each_block([&](auto tile, const tiles::BlockView& v, const tiles::Scratch& s) {
      decltype(tile)::gradients(p, cn, v, s);
    });
    return;
  }
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { gradients_and_nut(p, i); });
}

void stage_non_newtonian_tau_bed() {
  Model& m = solver().m;
  // The array test comes first so that no kernel is launched when the model holds no stress ratio.
  if (!m.a.cc_taup.p || !cpu_stage(k_calcNonNewtTauBed, m.cells)) return;
  // The cell numbers only label tau_bed's printed messages; null means the state is already in
  // mesh order and the index itself is printed.
  const TauBedPass p = tau_bed_pass(m.a, scalars(), m.o.tau0, m.order.mesh() ? nullptr : m.order.of[0].data());
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { tau_bed(p, i); });
}

void stage_update_lm() {
  Model& m = solver().m;
  Arrays& a = m.a;
  if (!a.cc_Lm.p || !a.cc_Lm0.p) return;
  // The copy must precede the update on either hardware: each cell reads its neighbours from Lm0
  // and writes Lm, so the result does not depend on the visiting order. With cells of side 10 and
  // ample depth, a cell at a mesh edge gets 5, and its inner neighbour gets 10 + 5 = 15 one call
  // later.
  copy_array(a.cc_Lm0.p, a.cc_Lm.p, static_cast<std::size_t>(m.o.nCells), sizeof(real), kOnDevice);
  if (!cpu_stage(k_updateLm, m.cells)) return;
  const MixingLengthPass p = mixing_length_pass(a, scalars());
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { mixing_length(p, i); });
}

void stage_face_fluxes(double dt) {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    void* args[] = {&D};
    launch_blocks(k_blockFaceFluxes, args);
    return;
  }
  if (on_cpu())
    if (const BlockLayout* L = cpu_blocks()) {
      const FaceFluxPass p[2] = {face_flux_pass(m.a, scalars(), true, face_count(m, true)),
                                 face_flux_pass(m.a, scalars(), false, face_count(m, false))};
      // Turbulence model 2 needs the anisotropic form. It is chosen once for the sweeps, while
      // face_flux makes the same choice itself for the faces outside the blocks.
      const bool aniso = p[0].s.turbulence == 2;
      for_each_block([&](auto tile, const tiles::BlockView& v, const tiles::Scratch& s) {
        if (aniso)
          decltype(tile)::template fluxes<true>(p, v, s);
        else
          decltype(tile)::template fluxes<false>(p, v, s);
      });
      for (int d = 0; d < 2; ++d)
        for (std::int32_t f : d == 0 ? L->orphanU : L->orphanV) face_flux(p[d], static_cast<std::size_t>(f));
      return;
    }
  for (bool u : {true, false}) {
    if (on_gpu()) {
      // Only this launch passes the step on; the block and CPU paths compute the fluxes without
      // dt.
      real step = static_cast<real>(dt);
      void* args[] = {&step};
      launch(u ? k_calcUFaceFluxes : k_calcVFaceFluxes, u ? m.uFaces : m.vFaces, args);
      continue;
    }
    if (!on_cpu()) return;
    const FaceFluxPass p = face_flux_pass(m.a, scalars(), u, face_count(m, u));
    for_elements(p.f.n, [&](std::size_t i) { face_flux(p, i); });
  }
}

void stage_cell_derivs(double dt, void* sums) {
  Model& m = solver().m;
  slots::DeviceBlocks D;
  if (device_blocks(D)) {
    // With the mass balance each cell's one contribution is kept by its place and folded
    // into its group's slot in cell order, as the CPU stages fold them.
    const bool balance = (m.switches & sw::kMassBalance) && sums;
    // Null pointers tell the kernel that no balance is kept.
    void* group = balance ? m.deviceBlocks.group.p : nullptr;
    void* value = balance ? m.deviceBlocks.value.p : nullptr;
    void* args[] = {&D, &group, &value};
    launch_blocks(k_blockCellRates, args);
    if (balance) {
      void* fold[] = {&group, &value, &sums};
      launch(k_foldCellBalance, m.cells, fold);
    }
    return;
  }
  if (on_gpu()) {
    real step = static_cast<real>(dt);
    void* args[] = {&step, &sums};
    launch(k_calcCellDerivs, m.cells, args);
    return;
  }
  if (!on_cpu()) return;
  const CellDerivPass p = cell_deriv_pass(m.a, scalars());
  // With the mass balance each cell hands one contribution to one group; the groups are
  // summed by slot in rising cell order afterwards, whatever the threads.
  const bool balance = (p.s.sw & sw::kMassBalance) != 0 && sums;
  const std::size_t nCells = static_cast<std::size_t>(m.o.nCells);
  std::vector<float>& mbValue = m.scratch.f1;
  std::vector<std::int8_t>& mbGroup = m.scratch.group;
  // The reset to -1 and the resizing clear what an earlier use of the shared scratch left behind.
  if (balance) mbValue.assign(nCells, 0.0f), mbGroup.assign(nCells, -1);
  for_elements(nCells, [&](std::size_t i) {
    int group;
    float value;
    cell_deriv(p, i, &group, &value);
    // Each cell writes only its own entry, so the loop shares no running sum. Groups lie between
    // -1 and 7 and fit the narrow type.
    if (balance) mbGroup[i] = static_cast<std::int8_t>(group), mbValue[i] = value;
  });
  if (balance) fold_balance(sums);
}

void stage_rates(double dt, void* sums, double w, double tx, double ty) {
  Model& m = solver().m;
  const BlockLayout* L = on_cpu() ? cpu_blocks() : nullptr;
  if (!L) {
    // This path folds the balance inside stage_cell_derivs, hence the return before the fold
    // below; folding again would count every contribution twice.
    stage_cell_derivs(dt, sums);
    stage_face_derivs(dt, w, tx, ty);
    return;
  }
  const CellDerivPass cp = cell_deriv_pass(m.a, scalars());
  const bool balance = (cp.s.sw & sw::kMassBalance) != 0 && sums;
  const std::size_t nCells = static_cast<std::size_t>(m.o.nCells);
  std::vector<float>& mbValue = m.scratch.f1;
  std::vector<std::int8_t>& mbGroup = m.scratch.group;
  if (balance) mbValue.assign(nCells, 0.0f), mbGroup.assign(nCells, -1);
  const MomentumScalars ms = momentum_scalars(m);
  // Entry 0 is the u direction with the x stress, entry 1 the v direction with the y stress; the
  // orphan loop below relies on this order.
  const FaceDerivPass fp[2] = {
      face_deriv_pass(m.a, ms, true, face_count(m, true), static_cast<T>(dt), static_cast<T>(w), static_cast<T>(tx)),
      face_deriv_pass(m.a, ms, false, face_count(m, false), static_cast<T>(dt), static_cast<T>(w), static_cast<T>(ty))};
  // Face rates join the cell sweep only if both directions are plain; otherwise stage_face_derivs
  // computes them after it.
  const bool faces = plain_face_pass(fp[0]) && plain_face_pass(fp[1]);
  for_each_block([&](auto tile, const tiles::BlockView& v, const tiles::Scratch& s) {
    decltype(tile)::rates(cp, fp, faces, v, s, balance ? mbGroup.data() : nullptr,
                          balance ? mbValue.data() : nullptr);
  });
  if (faces) {
    for (int d = 0; d < 2; ++d)
      for (std::int32_t f : d == 0 ? L->orphanU : L->orphanV) face_deriv<true>(fp[d], static_cast<std::size_t>(f));
  } else {
    stage_face_derivs(dt, w, tx, ty);
  }
  if (balance) fold_balance(sums);
}

void stage_evaluate_fluxes(double dt) {
  Model& m = solver().m;
  stage_calc_h2hy();
  if (m.switches & sw::kAdvection) stage_concentration(m.a.cc_b.p, m.a.cc_c.p);
  // By blocks the cells' velocities come with the face depths, which do not change the
  // faces' velocities they read (the second viscosity approach reads the faces' wet flags
  // the depths set, so takes them after).
  const BlockLayout* L = on_cpu() ? cpu_blocks() : nullptr;
  if (L && !(m.switches & sw::kViscosityB)) {
    block_face_depths(*L, true);
  } else {
    stage_face_depths();
    stage_cell_uv();
  }
  // A cell's gradients read its neighbours' velocities, so those must be complete for all cells
  // first. The face depths above have already read the depth and bed gradients as they stood
  // before this stage.
  stage_cell_gradients_and_nut();
  if (m.o.turbulenceModel == 3) stage_non_newtonian_tau_bed();
  // Needs the areas from the depth stage and the velocities, gradients and viscosity just
  // computed; moved earlier, it would mix in values of the previous evaluation.
  stage_face_fluxes(dt);
  stage_cell_internal_fluxes();
}

}  // namespace kivran::ortis
