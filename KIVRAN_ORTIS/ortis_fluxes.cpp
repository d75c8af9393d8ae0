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

}  // namespace

void stage_face_depths() {
  Model& m = solver().m;
  for (bool u : {true, false}) {
    if (!cpu_stage(u ? k_calcUFaceDepth : k_calcVFaceDepth, u ? m.uFaces : m.vFaces)) continue;
    const FaceDepthPass p = face_depth_pass(m.a, scalars(), u, face_count(m, u));
    if (const BlockLayout* L = cpu_blocks()) {
      const bool plain = plain_depth_pass(p);
      for_each_block([&](const tiles::BlockView& v, const tiles::Scratch& s) {
        if (plain)
          tiles::face_depth_block<true>(p, u, v, s);
        else
          tiles::face_depth_block<false>(p, u, v, s);
      });
      for (std::int32_t f : u ? L->orphanU : L->orphanV)
        plain ? face_depth<true>(p, static_cast<std::size_t>(f)) : face_depth(p, static_cast<std::size_t>(f));
      continue;
    }
    if (plain_depth_pass(p))
      for_elements(p.f.n, [&](std::size_t i) { face_depth<true>(p, i); });
    else
      for_elements(p.f.n, [&](std::size_t i) { face_depth(p, i); });
  }
}

void stage_cell_uv() {
  Model& m = solver().m;
  if (!cpu_stage(k_calcCellUV, m.cells)) return;
  const CellUVPass p = cell_uv_pass(m.a, scalars());
  if (cpu_blocks()) {
    for_each_block([&](const tiles::BlockView& v, const tiles::Scratch& s) { tiles::cell_uv_block(p, v, s); });
    return;
  }
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { cell_uv(p, i); });
}

void stage_cell_gradients_and_nut() {
  Model& m = solver().m;
  if (!cpu_stage(k_calcCellGradientsAndNut, m.cells)) return;
  const GradientsPass p = gradients_pass(m.a, scalars());
  if (cpu_blocks()) {
    for_each_block([&](const tiles::BlockView& v, const tiles::Scratch& s) { tiles::gradients_block(p, v, s); });
    return;
  }
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { gradients_and_nut(p, i); });
}

void stage_non_newtonian_tau_bed() {
  Model& m = solver().m;
  if (!m.a.cc_taup.p || !cpu_stage(k_calcNonNewtTauBed, m.cells)) return;
  const TauBedPass p = tau_bed_pass(m.a, scalars(), m.o.tau0, m.order.mesh() ? nullptr : m.order.of[0].data());
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { tau_bed(p, i); });
}

void stage_update_lm() {
  Model& m = solver().m;
  Arrays& a = m.a;
  if (!a.cc_Lm.p || !a.cc_Lm0.p) return;
  copy_array(a.cc_Lm0.p, a.cc_Lm.p, static_cast<std::size_t>(m.o.nCells), sizeof(real), kOnDevice);
  if (!cpu_stage(k_updateLm, m.cells)) return;
  const MixingLengthPass p = mixing_length_pass(a, scalars());
  for_elements(static_cast<std::size_t>(m.o.nCells), [&](std::size_t i) { mixing_length(p, i); });
}

void stage_face_fluxes(double dt) {
  Model& m = solver().m;
  for (bool u : {true, false}) {
    if (on_gpu()) {
      real step = static_cast<real>(dt);
      void* args[] = {&step};
      launch(u ? k_calcUFaceFluxes : k_calcVFaceFluxes, u ? m.uFaces : m.vFaces, args);
      continue;
    }
    if (!on_cpu()) return;
    const FaceFluxPass p = face_flux_pass(m.a, scalars(), u, face_count(m, u));
    if (const BlockLayout* L = cpu_blocks()) {
      const bool aniso = p.s.turbulence == 2;
      for_each_block([&](const tiles::BlockView& v, const tiles::Scratch& s) {
        if (aniso)
          tiles::face_flux_block<true>(p, u, v, s);
        else
          tiles::face_flux_block<false>(p, u, v, s);
      });
      for (std::int32_t f : u ? L->orphanU : L->orphanV) face_flux(p, static_cast<std::size_t>(f));
      continue;
    }
    for_elements(p.f.n, [&](std::size_t i) { face_flux(p, i); });
  }
}

void stage_cell_derivs(double dt, void* sums) {
  Model& m = solver().m;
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
  if (balance) mbValue.assign(nCells, 0.0f), mbGroup.assign(nCells, -1);
  if (cpu_blocks())
    for_each_block([&](const tiles::BlockView& v, const tiles::Scratch& s) {
      tiles::cell_deriv_block(p, v, s, balance ? mbGroup.data() : nullptr, balance ? mbValue.data() : nullptr);
    });
  else
    for_elements(nCells, [&](std::size_t i) {
    int group;
    float value;
    cell_deriv(p, i, &group, &value);
    if (balance) mbGroup[i] = static_cast<std::int8_t>(group), mbValue[i] = value;
  });
  if (balance) {
    // Summed by slot in the mesh's numbering, whatever order the state keeps.
    float* slots = static_cast<float*>(sums);
    const ElementOrder& order = element_order();
    for (std::size_t e = 0; e < nCells; ++e) {
      const std::size_t i = static_cast<std::size_t>(order.place(Elements::kCells, static_cast<std::int32_t>(e)));
      if (mbGroup[i] >= 0) slots[64 * static_cast<std::size_t>(mbGroup[i]) + e % 64] += mbValue[i];
    }
  }
}

void stage_evaluate_fluxes(double dt) {
  Model& m = solver().m;
  stage_calc_h2hy();
  if (m.switches & sw::kAdvection) stage_concentration(m.a.cc_b.p, m.a.cc_c.p);
  stage_face_depths();
  stage_cell_uv();
  stage_cell_gradients_and_nut();
  if (m.o.turbulenceModel == 3) stage_non_newtonian_tau_bed();
  stage_face_fluxes(dt);
  stage_cell_internal_fluxes();
}

}  // namespace kivran::ortis
