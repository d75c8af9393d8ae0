/*
 * Feeds the cells from outside the plain mesh flow: boundary graphs, hydrographs, material and
 * soil losses, interflow, moving z shapes, and the exchange with SX, HX and pipe points.
 * prepare_sources has to run first, as it lists the cells concerned and makes the buffers. A stage
 * then either launches a kernel or runs a rule per element on the host, where the buffers named
 * Dev are read directly. Sums over a boundary or a flooded region are kept as scaled integers with
 * float sums beside them, and their scales in m.reductionScales carry over from call to call.
 * hydrograph_rates has to precede stage_apply_hydrograph, which uses its rates.
 */
#include "ortis_sources.h"
#include "ortis_order.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "ortis_flux_rules.h"
#include "ortis_inputs.h"
#include "ortis_kernels_k.h"
#include "ortis_solver_log.h"
#include "ortis_soil_k.h"
#include "ortis_sources_k.h"

namespace kivran::ortis {

namespace {

using namespace rules;

std::size_t n_cells() { return static_cast<std::size_t>(solver().m.o.nCells); }

// The hydrograph tables as the CPU versions read them: the host lists.
HydroTables hydro_tables(const Model& m) {
  // The result points into the vectors of m.t and goes stale when one of them is resized, so the
  // stages build it afresh on each call.
  const Tables& t = m.t;
  return {t.hydroGraphs.size(), t.hydroGraphTypes.data(), t.hydroGraphSeedCells.data(), t.hydroData1.data(),
          t.hydroData2.data(), t.hydroTracerData.data()};
}

// The materials and soils, and the scalars of the soil stages.
SoilTables soil_tables(const Model& m) {
  const Tables& t = m.t;
  return {t.materials.data(), t.materials.size(), t.soilTypes.data(), t.soilTypes.size()};
}
SoilScalars soil_scalars(const Model& m) {
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.dryDepthThreshold, o.SGS_rMin, o.SGSInfilApproach, m.switches};
}

// A cell stage whose one argument is the step: on GPU hardware its kernel is launched;
// true when the CPU version is to run.
bool cpu_stage_of_step(Kernel kernel, double dtD) {
  // The step is narrowed because the kernel takes a real. args holds the address of this local,
  // which therefore has to live until launch returns. With neither hardware active nothing is
  // launched and the result is false.
  if (on_gpu()) {
    real dt = static_cast<real>(dtD);
    void* args[] = {&dt};
    launch(kernel, solver().m.cells, args);
  }
  return on_cpu();
}

template <class V>
V group_sum(const std::vector<V>& b, std::size_t g) {
  // Group g owns slots 64 * g to 64 * g + 63, so group 2 adds 128 to 191. Integer sums run in
  // unsigned arithmetic, where a wrap is defined; float sums depend on the order, which is fixed
  // here.
  V s = b[64 * g];
  for (std::size_t k = 1; k < 64; ++k) s += b[64 * g + k];
  return s;
}

// Clears the first groups x 64 slots of both block buffers, on the host and the hardware.
void clear_blocks(Tables& t, std::size_t groups) {
  // The host buffers are zeroed first because they are the source of the copies. Both have to hold
  // 64 slots for each group: the callers ask for 3 per boundary graph or 2 per hydrograph.
  const std::size_t n = 64 * groups;
  std::fill(t.blockInts.begin(), t.blockInts.begin() + static_cast<std::ptrdiff_t>(n), 0u);
  std::fill(t.blockFloats.begin(), t.blockFloats.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  copy_array(t.blockIntsDev.p, t.blockInts.data(), n, sizeof(std::uint32_t), kToDevice);
  copy_array(t.blockFloatsDev.p, t.blockFloats.data(), n, sizeof(float), kToDevice);
}

// Brings the first groups back and sums each, slots in rising order: the integer sums as
// signed 32-bit totals, the float sums in float.
void sum_blocks(Tables& t, std::size_t groups, std::vector<std::int32_t>& I, std::vector<float>& F) {
  const std::size_t n = 64 * groups;
  copy_array(t.blockInts.data(), t.blockIntsDev.p, n, sizeof(std::uint32_t), kToHost);
  copy_array(t.blockFloats.data(), t.blockFloatsDev.p, n, sizeof(float), kToHost);
  I.resize(groups), F.resize(groups);
  // The cast turns a wrapped unsigned total back into a signed one: slots holding 5 and
  // 4294967293, which is -3, add up to 2.
  for (std::size_t g = 0; g < groups; ++g)
    I[g] = static_cast<std::int32_t>(group_sum(t.blockInts, g)), F[g] = group_sum(t.blockFloats, g);
}

// Adapts an integer scale so that integer sums stay between 2^low and 2^30 while they agree
// with the float sums; true when it changed.
bool adapt_scale(double I, double F, double& s, double low) {
  // low is the bound itself, not an exponent: the callers pass 67108864 (2^26) and 268435456
  // (2^28), and the upper bound is 2^30.
  constexpr double kHigh = 1073741824.0;
  const double before = s;
  // Within 10 % of the float sum the integer sum is believed, and one doubling or halving moves it
  // towards the range. Otherwise it may have wrapped or been rounded away, and the scale comes
  // from F alone: F = 1000 with low = 2^28 halves 1 down to 2^-19, where the integer sum would be
  // 524288000. F has to be positive for the halving to stop early, which adapt_scales ensures.
  if (0.9 * F < I * s && I * s < 1.1 * F) {
    if (I > kHigh)
      s *= 2;
    else if (I < low)
      s /= 2;
  } else {
    while (F > kHigh * s) s *= 2;
    while (low * s > F) s /= 2;
  }
  // The scale moves by factors of 2 alone, which a double holds exactly, so the plain comparison
  // is reliable.
  return s != before;
}

// Adapts the integer scale s[q] of each of the q quantities that every one of the groups
// sums (quantity after quantity within a group) to the largest of its sums, the first
// quantity's by magnitude where it is signed; a quantity whose float sums are all near 0 has
// its integer sums cleared and its scale kept. True when a scale changed.
bool adapt_scales(std::vector<std::int32_t>& I, const std::vector<float>& F, std::size_t groups, std::size_t q,
                  double* s, double low, bool firstSigned) {
  bool changed = false;
  for (std::size_t j = 0; j < q; ++j) {
    const bool magnitude = firstSigned && j == 0;
    double Ii = 0, Ff = 0;
    for (std::size_t k = 0; k < groups; ++k) {
      // Group k keeps its q sums side by side: with q = 3, quantity 1 of group 2 is entry 7.
      const double iv = static_cast<double>(I[q * k + j]), fv = static_cast<double>(F[q * k + j]);
      Ii = std::max(Ii, magnitude ? std::fabs(iv) : iv);
      Ff = std::max(Ff, magnitude ? std::fabs(fv) : fv);
    }
    // adapt_scale stands to the left of || so that it runs even when an earlier quantity has
    // already changed. Below the limit there is nothing to fit a scale to, and the leftover
    // integers would only be rounding noise.
    if (Ff > 1e-12)
      changed = adapt_scale(Ii, Ff, s[j], low) || changed;
    else
      for (std::size_t k = 0; k < groups; ++k) I[q * k + j] = 0;
  }
  return changed;
}

// The three flow sums of every boundary graph: signed net inflow, inflow depth and inflow
// depth times speed squared, with their integer scales adapted until they hold.
void boundary_sums() {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t B = t.boundaryGraphs.size();
  if (B == 0) return;
  const Arrays& a = m.a;
  // The boundary sums own scales 2 to 4; 0 and 1 belong to flood_area_volume. As they persist, a
  // call starts from the scales the last one settled on.
  double* s = &m.reductionScales[2];
  // A pass whose scales changed is thrown away and summed again with the new ones. Should 64
  // passes not settle them, the loop ends and the boundary tables keep their earlier values.
  for (int pass = 0; pass < 64; ++pass) {
    clear_blocks(t, 3 * B);
    if (on_gpu()) {
      real s0 = static_cast<real>(s[0]), s1 = static_cast<real>(s[1]), s2 = static_cast<real>(s[2]);
      void *ints = t.blockIntsDev.p, *floats = t.blockFloatsDev.p;
      void* args[] = {&s0, &s1, &s2, &ints, &floats};
      launch(k_calcBoundaryRMSVelocities, m.cells, args);
    } else if (on_cpu()) {
      const BoundaryPass p = boundary_pass(a, m.o.wetDepthThreshold);
      auto* ints = t.blockIntsDev.as<std::uint32_t>();
      auto* floats = t.blockFloatsDev.as<float>();
      const ElementOrder& order = element_order();
      for (std::int32_t c : t.boundaryCells) {
        // The slot follows the cell's number in the mesh, not its place in the state, so
        // reordering the state does not regroup the float sums. Mesh cell 130 uses slot 2, and for
        // boundary 1 its net inflow goes to 64 * 3 + 2 = 194, its inflow depth to 258 and the
        // third sum to 322.
        const std::size_t i = static_cast<std::size_t>(c), k = static_cast<std::size_t>(p.bc[i]),
                          slot = static_cast<std::size_t>(order.element(Elements::kCells, c)) % 64;
        const BoundaryTerms b = boundary_terms(p, i, s[0], s[1], s[2]);
        ints[64 * 3 * k + slot] += b.q;
        floats[64 * 3 * k + slot] += b.Q;
        // The net inflow above counts each listed cell, but the depth and speed sums take only
        // cells where water enters, so outflow does not affect the mean formed from them.
        if (b.entering) {
          ints[64 * (3 * k + 1) + slot] += b.h;
          ints[64 * (3 * k + 2) + slot] += b.r;
          floats[64 * (3 * k + 1) + slot] += b.H;
          floats[64 * (3 * k + 2) + slot] += b.R;
        }
      }
    }
    std::vector<std::int32_t> I;
    std::vector<float> F;
    sum_blocks(t, 3 * B, I, F);
    if (adapt_scales(I, F, B, 3, s, 67108864.0, true)) continue;
    t.boundaryQ.resize(B), t.boundaryW.resize(B), t.boundaryR.resize(B);
    for (std::size_t k = 0; k < B; ++k) {
      // An integer sum counts units of its scale, so the product is the quantity itself.
      t.boundaryQ[k] = static_cast<double>(I[3 * k]) * s[0];
      t.boundaryW[k] = static_cast<double>(I[3 * k + 1]) * s[1];
      t.boundaryR[k] = static_cast<double>(I[3 * k + 2]) * s[2];
    }
    return;
  }
}

// The CPU path reads the graph values from the Dev buffers, so update_boundaries has to copy them
// before this runs. Boundary cells are listed once each, so the threads do not meet on a cell.
void stage_apply_bcs() {
  Model& m = solver().m;
  if (!cpu_stage(k_applyBCs, m.cells)) return;
  const Tables& t = m.t;
  const Options& o = m.o;
  const BcPass p = bc_pass(m.a, m.switches, o.wetDepthThreshold, o.dryDepthThreshold, o.g, o.SGS_rMin,
                           t.boundaryGraphTypes.data(), t.boundaryData1Dev.as<T>(), t.boundaryData2Dev.as<T>());
  const std::vector<std::int32_t>& cells = t.boundaryCells;
  for_elements(cells.size(), [&](std::size_t j) { apply_bc(p, static_cast<std::size_t>(cells[j])); });
}

// Flooded area and volume of every hydrograph's region, their integer scales adapted.
void flood_area_volume() {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t H = t.hydroGraphs.size();
  if (H == 0) return;
  const Arrays& a = m.a;
  double* s = &m.reductionScales[0];
  for (int pass = 0; pass < 64; ++pass) {
    clear_blocks(t, 2 * H);
    if (on_gpu()) {
      real minDepth = m.o.saMinimumDepth, sA = static_cast<real>(s[0]), sV = static_cast<real>(s[1]);
      void *refs = a.cc_hydroGraphRefs.p, *seeds = t.hydroSeedsDev.p, *ints = t.blockIntsDev.p,
           *floats = t.blockFloatsDev.p;
      void* args[] = {&minDepth, &refs, &seeds, &sA, &sV, &ints, &floats};
      launch(k_calcFloodAreaVol, m.cells, args);
    } else if (on_cpu()) {
      auto* ints = t.blockIntsDev.as<std::uint32_t>();
      auto* floats = t.blockFloatsDev.as<float>();
      const HydroTables ht = hydro_tables(m);
      const ElementOrder& order = element_order();
      for (std::int32_t c : t.hydroCells) {
        const std::size_t i = static_cast<std::size_t>(c),
                          slot = static_cast<std::size_t>(order.element(Elements::kCells, c)) % 64;
        // flood_terms reports by hydrograph number k, and area and volume are neighbouring groups.
        // For k = 1 and mesh cell 70, slot 6, the area goes to 64 * 2 + 6 = 134 and the volume to
        // 64 * 3 + 6 = 198.
        flood_terms(a, ht, m.o.saMinimumDepth, s[0], s[1], i,
                    [&](std::size_t k, std::int32_t nA, std::int32_t nV, float area, float vol) {
                      ints[64 * 2 * k + slot] += static_cast<std::uint32_t>(nA);
                      ints[64 * (2 * k + 1) + slot] += static_cast<std::uint32_t>(nV);
                      floats[64 * 2 * k + slot] += area;
                      floats[64 * (2 * k + 1) + slot] += vol;
                    });
      }
    }
    std::vector<std::int32_t> I;
    std::vector<float> F;
    sum_blocks(t, 2 * H, I, F);
    if (adapt_scales(I, F, H, 2, s, 268435456.0, false)) continue;
    t.floodArea.resize(H), t.floodVolume.resize(H);
    for (std::size_t k = 0; k < H; ++k) {
      t.floodArea[k] = static_cast<double>(I[2 * k]) * s[0];
      t.floodVolume[k] = static_cast<double>(I[2 * k + 1]) * s[1];
    }
    return;
  }
}

}  // namespace

// Builds the cell lists, the per-graph tables and the exchange buffers from the host tables, and
// returns false when an allocation fails. The lists are emptied first, so a second call does not
// add the cells twice.
bool prepare_sources() {
  Model& m = solver().m;
  Tables& t = m.t;
  t.boundaryCells.clear(), t.hydroCells.clear();
  const std::size_t n = n_cells();
  // In the mesh's numbering, each cell by its place in the state: the sums of the
  // reductions go by the mesh's numbers.
  const ElementOrder& order = element_order();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t c = order.place(Elements::kCells, static_cast<std::int32_t>(i));
    if (t.host_cc_bc[i] >= 0) t.boundaryCells.push_back(c);
    // The size test comes first because the reference list may be shorter than the mesh, or empty
    // without a hydrograph layer. A cell joins when the low 16 bits of its word are not zero and
    // its host_cc_so is 0.
    if (i < t.host_hydroGraphRefs.size() && (t.host_hydroGraphRefs[i] & 0xFFFFu) && t.host_cc_so[i] == 0)
      t.hydroCells.push_back(c);
  }
  // Without a hydrograph layer the words stay as made, zero. On the host only the words that
  // differ are written: those of the cells outside every layer stay zero and take no pages.
  for (auto [to, from] : {std::pair{&m.a.cc_hydroGraphRefs, &t.host_hydroGraphRefs},
                          std::pair{&m.a.cc_hydroGraphWeights, &t.host_hydroGraphWeights}}) {
    // A list shorter than the mesh means no layer was read, and a null target means there is
    // nothing to fill; both leave the words alone.
    if (from->size() < n || !to->p) continue;
    if (to->device) {
      put_elements(*to, from->data(), n, sizeof(std::uint64_t), Elements::kCells);
      continue;
    }
    auto* words = to->as<std::uint64_t>();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = static_cast<std::size_t>(order.place(Elements::kCells, static_cast<std::int32_t>(i)));
      if (words[p] != (*from)[i]) words[p] = (*from)[i];
    }
  }
  const std::size_t H = t.hydroGraphs.size();
  // Every hydrograph reads its stream area and seed cell by its number; one without a
  // layer has neither.
  t.hydroGraphStreamAreas.resize(H, 0.0);
  // resize keeps what a layer has already filled in and adds defaults only for the rest, whereas
  // assign below wipes the step values to 0.
  t.hydroGraphSeedCells.resize(H, -1);
  t.hydroGraphLineAreas.resize(H, 0.0);
  t.hydroData1.assign(H, 0), t.hydroData2.assign(H, 0), t.hydroTracerData.assign(H, 0);
  t.floodArea.assign(H, 0), t.floodVolume.assign(H, 0);
  const std::size_t B = t.boundaryGraphs.size();
  t.boundaryQ.assign(B, 0), t.boundaryW.assign(B, 0), t.boundaryR.assign(B, 0);
  bool ok = alloc_array(t.hydroTypesDev, H, sizeof(std::int32_t));
  // The call stands before && ok, so the remaining arrays are still attempted after a failure
  // while the failure stays recorded.
  ok = alloc_array(t.hydroSeedsDev, H, sizeof(std::int32_t)) && ok;
  ok = alloc_array(t.hydroData1Dev, H, sizeof(double)) && ok;
  ok = alloc_array(t.hydroData2Dev, H, sizeof(double)) && ok;
  ok = alloc_array(t.hydroTracerDataDev, H, sizeof(double)) && ok;
  const std::size_t nSx = static_cast<std::size_t>(t.nSx);
  ok = alloc_array(t.sxCellsDev, nSx, sizeof(std::int32_t)) && ok;
  ok = alloc_array(t.sxFlowsDev, nSx, sizeof(double)) && ok;
  ok = alloc_array(t.sxTracerFlowsDev, nSx, sizeof(double)) && ok;
  if (!ok) return false;
  // ok is known to be true after the return above, so overwriting it loses no earlier failure.
  ok = alloc_array(t.sxDepthsDev, nSx, sizeof(double)) && ok;
  // Four entries per SX point, in the order side_sums writes them: west, east, south, north.
  ok = alloc_array(t.sxFaceFlowsDev, 4 * nSx, sizeof(double)) && ok;
  ok = alloc_array(t.sxConcDev, nSx, sizeof(double)) && ok;
  const std::size_t nHx = static_cast<std::size_t>(t.nHx);
  ok = alloc_array(t.hxCellsDev, nHx, sizeof(std::int32_t)) && ok;
  ok = alloc_array(t.hxTypesDev, nHx, sizeof(std::int32_t)) && ok;
  ok = alloc_array(t.hxLevelsDev, nHx, sizeof(double)) && ok;
  ok = alloc_array(t.hxFlowsDev, nHx, sizeof(double)) && ok;
  if (!ok) return false;
  t.hxStepFlows.assign(nHx, 0.0), t.hxStageFlows.assign(nHx, 0.0), t.hxVolumes.assign(nHx, 0.0);
  t.hxElapsed = 0;
  // The copies wait until both allocation checks have passed, as they write into the buffers made
  // above.
  copy_array(t.hxCellsDev.p, t.hxCells.data(), nHx, sizeof(std::int32_t), kToDevice);
  copy_array(t.hxTypesDev.p, t.hxTypes.data(), nHx, sizeof(std::int32_t), kToDevice);
  copy_array(t.sxCellsDev.p, t.sxCells.data(), nSx, sizeof(std::int32_t), kToDevice);
  copy_array(t.hydroTypesDev.p, t.hydroGraphTypes.data(), H, sizeof(std::int32_t), kToDevice);
  copy_array(t.hydroSeedsDev.p, t.hydroGraphSeedCells.data(), H, sizeof(std::int32_t), kToDevice);
  return true;
}

void stage_cells_adjoining(std::int32_t code) {
  Model& m = solver().m;
  if (on_gpu()) {
    void* args[] = {&code};
    launch(k_calcCellsAdjoiningHTHQHX, m.cells, args);
    return;
  }
  if (!on_cpu()) return;
  const Arrays& a = m.a;
  const CellSides sides(a);
  i32* bc = a.cc_bc.as<i32>();
  const std::uint32_t limit = static_cast<std::uint32_t>(code);
  // A set-up pass: its marks go with it.
  std::vector<std::uint8_t> mark(n_cells(), 0);
  // The marks are gathered from cc_bc as it stands and written back only afterwards. Writing at
  // once would let a newly coded cell act as a border for its neighbours, and the result would
  // depend on the order of the threads. One byte per cell keeps their writes apart.
  for_elements(n_cells(), [&](std::size_t i) { mark[i] = borders_below(a, sides, i, limit) ? 1 : 0; });
  for (std::size_t i = 0; i < mark.size(); ++i)
    if (mark[i]) bc[i] = code;
}

// The order is fixed: boundary_sums reads the present flow, the graphs are evaluated with it, the
// values are copied, and stage_apply_bcs uses them last. Without boundary graphs nothing is
// touched.
void update_boundaries(double time) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t B = t.boundaryGraphs.size();
  if (B == 0) return;
  boundary_sums();
  const bool advection = (m.switches & sw::kAdvection) != 0;
  for (std::size_t k = 0; k < B; ++k) {
    // Graphs of type 2 are looked up by the boundary's net inflow in place of the time, so a net
    // inflow of 12.5 reads the graph at 12.5.
    const double x = t.boundaryGraphTypes[k] == 2 ? t.boundaryQ[k] : time;
    t.boundaryData1[k] = static_cast<real>(hydrograph_value(t.boundaryGraphs[k], x, m.run.groupValues));
    // The mean squared speed of the entering water, weighted by depth. Depths 1 and 3 with squared
    // speeds 4 and 8 give (4 + 24) / 4 = 7. Where nothing enters the weight is 0, and the test
    // avoids the division.
    t.boundaryData2[k] = static_cast<real>(t.boundaryW[k] > 0 ? t.boundaryR[k] / t.boundaryW[k] : 0.0);
    if (advection && k < t.boundaryTracerGraphs.size())
      t.boundaryTracerData[k] =
          static_cast<real>(hydrograph_value(t.boundaryTracerGraphs[k], time, m.run.groupValues));
  }
  copy_array(t.boundaryData1Dev.p, t.boundaryData1.data(), B, sizeof(real), kToDevice);
  // The means are worked out either way, but are sent on only for the boundary approach that this
  // switch selects.
  if (m.switches & sw::kBoundaryB) copy_array(t.boundaryData2Dev.p, t.boundaryData2.data(), B, sizeof(real), kToDevice);
  if (advection) copy_array(t.boundaryTracerDataDev.p, t.boundaryTracerData.data(), B, sizeof(real), kToDevice);
  stage_apply_bcs();
}

void hydrograph_rates(double time, double dt) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t H = t.hydroGraphs.size();
  if (H == 0) return;
  flood_area_volume();
  for (std::size_t i = 0; i < H; ++i) {
    // The flow is read at the middle of the step: for time 100 and dt 4 at 102. The tracer graphs
    // below are read at the start of the step.
    const double q = hydrograph_value(t.hydroGraphs[i], time + dt / 2, m.run.groupValues);
    const double S = t.hydroGraphStreamAreas[i], A = t.floodArea[i], V = t.floodVolume[i];
    const i32 type = t.hydroGraphTypes[i];
    // The seed cell always counts, so only a hydrograph without a layer (it feeds no
    // cell) has no area to spread over.
    const double spread = S + A > 0 ? S + A : 1.0;
    t.hydroData2[i] = 0;
    // For these two types the flow is spread over stream area plus flooded area and becomes a rate
    // per area; the other types hand on the flow as read.
    if (type == 31 || type == 34) {
      t.hydroData1[i] = q / spread;
      // The flooded part of the flow, q * A / spread, is restated per unit of flooded volume. With
      // q = 6, S = 1, A = 2 and V = 4 the spread is 3, hydroData1 is 2 and hydroData2 is 6 * 2 / 3
      // / 4 = 1. Without area or volume it stays 0, which also avoids dividing by zero.
      if (type == 34 && A > 0 && V > 0) t.hydroData2[i] = q * A / spread / V;
    } else {
      t.hydroData1[i] = q;
    }
  }
  if (m.switches & sw::kAdvection)
    for (std::size_t i = 0; i < H && i < t.hydroTracerGraphs.size(); ++i)
      t.hydroTracerData[i] = hydrograph_value(t.hydroTracerGraphs[i], time, m.run.groupValues);
  // The kernel reads these copies, while the CPU version takes the host lists through
  // hydro_tables.
  copy_array(t.hydroData1Dev.p, t.hydroData1.data(), H, sizeof(double), kToDevice);
  copy_array(t.hydroData2Dev.p, t.hydroData2.data(), H, sizeof(double), kToDevice);
  if (m.switches & sw::kAdvection)
    copy_array(t.hydroTracerDataDev.p, t.hydroTracerData.data(), H, sizeof(double), kToDevice);
}

// Uses the rates hydrograph_rates left in the tables, and the volume scale flood_area_volume last
// settled on, the same one behind floodVolume. Cells are visited over the whole mesh, not by the
// hydroCells list.
void stage_apply_hydrograph() {
  Model& m = solver().m;
  Tables& t = m.t;
  if (t.hydroGraphs.empty()) return;
  if (on_gpu()) {
    real minDepth = m.o.saMinimumDepth, sV = static_cast<real>(m.reductionScales[1]);
    void *refs = m.a.cc_hydroGraphRefs.p, *weights = m.a.cc_hydroGraphWeights.p, *types = t.hydroTypesDev.p,
         *seeds = t.hydroSeedsDev.p, *d1 = t.hydroData1Dev.p, *d2 = t.hydroData2Dev.p, *tr = t.hydroTracerDataDev.p;
    void* args[] = {&minDepth, &sV, &refs, &weights, &types, &seeds, &d1, &d2, &tr};
    launch(k_applyHydrograph, m.cells, args);
    return;
  }
  if (!on_cpu()) return;
  const HydroTables ht = hydro_tables(m);
  const Options& o = m.o;
  const HydroScalars hs{o.wetDepthThreshold, o.saMinimumDepth, o.SGS_rMin, o.evapoTranspirationFactor,
                        static_cast<T>(m.reductionScales[1]), o.SGSNegRFApproach, m.switches};
  for_elements(n_cells(), [&](std::size_t i) { apply_hydrograph(m.a, ht, hs, i); });
}

void stage_apply_material_loss(double dtD) {
  Model& m = solver().m;
  if (!cpu_stage_of_step(k_applyMaterialLoss, dtD)) return;
  const Arrays& a = m.a;
  // Arrays that were not made mean there is no loss to book, so the stage ends without touching a
  // cell.
  if (!a.cc_rf.p || !a.cc_dml.p || !a.cc_cml.p) return;
  const SoilTables st = soil_tables(m);
  const T dt = static_cast<T>(dtD);
  for_elements(n_cells(), [&](std::size_t i) { material_loss(a, st, dt, i); });
}

void stage_calc_infiltration(double tD, double dtD) {
  Model& m = solver().m;
  if (on_gpu()) {
    // The kernel takes the time as well as the step; the CPU rule needs only the step.
    real t = static_cast<real>(tD), dt = static_cast<real>(dtD);
    void* args[] = {&t, &dt};
    launch(k_calcInfiltration, m.cells, args);
    return;
  }
  if (!on_cpu()) return;
  const Arrays& a = m.a;
  if (!a.cc_ir.p || !a.cc_ci.p || !a.cc_sc.p || !a.cc_soilId.p) return;
  const SoilTables st = soil_tables(m);
  const SoilScalars so = soil_scalars(m);
  const T dt = static_cast<T>(dtD);
  for_elements(n_cells(), [&](std::size_t i) { infiltration(a, st, so, dt, i); });
}

// Returns true when a full soil may have handed water back to a cell, which is reported only with
// groundwater advection on.
bool stage_update_infiltration(double dtD) {
  Model& m = solver().m;
  const bool groundwater = (m.switches & sw::kGroundwaterAdvection) != 0;
  // On GPU hardware a full soil may have handed water back anywhere.
  if (!cpu_stage_of_step(k_updateInfiltration, dtD)) return on_gpu() && groundwater;
  const Arrays& a = m.a;
  if (!a.cc_ir.p || !a.cc_ci.p || !a.cc_sc.p || !a.cc_cwt.p) return false;
  const SoilScalars so = soil_scalars(m);
  const CellSides sides(a);
  const T dt = static_cast<T>(dtD);
  std::vector<std::int8_t>& returned = m.scratch.group;
  // Without groundwater advection the list is empty, so the rule has to return false for each cell
  // then, or the write below would fall outside it. The scratch vector is reused, so it is cleared
  // on each call, and a byte per cell lets the threads write independently.
  returned.assign(groundwater ? n_cells() : 0, 0);
  for_elements(n_cells(), [&](std::size_t i) {
    if (update_infiltration(a, sides, so, groundwater, dt, i)) returned[i] = 1;
  });
  return std::find(returned.begin(), returned.end(), std::int8_t(1)) != returned.end();
}

void stage_calc_interflow() {
  Model& m = solver().m;
  const Arrays& a = m.a;
  const SoilTables st = soil_tables(m);
  const T g = static_cast<T>(m.o.g);
  // The U faces are done first, then the V faces. continue, not return, is needed in the loop:
  // after a kernel launch, or when one direction has no interflow array, the other direction still
  // has its turn.
  for (bool u : {true, false}) {
    if (!cpu_stage(u ? k_calcUFaceInterflow : k_calcVFaceInterflow, u ? m.uFaces : m.vFaces)) continue;
    if (!(u ? a.uf_interflow : a.vf_interflow).p || !a.cc_ci.p || !a.cc_soilId.p) continue;
    for_elements(static_cast<std::size_t>(u ? m.o.nUFaces : m.o.nVFaces),
                 [&](std::size_t f) { face_interflow(a, st, g, u, f); });
  }
}

namespace {

// One variable Z shape at time t (CPU version of the stage).
// The variable Z tables as the CPU version reads them.
VarZTables var_z_tables(const Model& m) {
  const Tables& t = m.t;
  // An empty element list is handed over as null, because data() of an empty vector need not be
  // null.
  return {t.varZTriggers.as<i32>(), t.varZKinds.as<i32>(), t.varZTriggerData.as<double>(), t.varZLevels.as<double>(),
          t.varZTimes.as<double>(), t.varZFlags.as<std::uint32_t>(), t.varZ1dLevels.as<double>(),
          t.varZElements.empty() ? nullptr : t.varZElements.data()};
}

}  // namespace

// Returns whether an element may have moved; with no shapes, or on neither hardware, the answer is
// false. The shapes read the levels that push_var_z_1d_levels stored last.
bool update_var_z(double time, std::uint32_t iStep) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(t.nVarZ);
  if (n == 0) return false;
  // The device does not say whether an element moved: take it that one did.
  bool moved = on_gpu();
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    double tt = time;
    void *ids = t.varZIds.p, *trig = t.varZTriggers.p, *kinds = t.varZKinds.p, *data = t.varZTriggerData.p,
         *levels = t.varZLevels.p, *times = t.varZTimes.p, *flags = t.varZFlags.p, *oneD = t.varZ1dLevels.p;
    void* args[] = {&count, &tt, &ids, &trig, &kinds, &data, &levels, &times, &flags, &oneD};
    launch(k_calcVarZ, Grid{}, args);
  } else if (on_cpu()) {
    const VarZTables vt = var_z_tables(m);
    // The call comes before || so that the remaining shapes are still worked out after one has
    // moved.
    for (std::size_t i = 0; i < n; ++i) moved = var_z_shape(m.a, vt, i, time) || moved;
  } else {
    return false;
  }
  std::vector<std::uint32_t> flags(n, 0);
  copy_array(flags.data(), t.varZFlags.p, n, sizeof(std::uint32_t), kToHost);
  // Only a flag of exactly 1 is logged. varZTypeCopy holds three entries per shape, the type
  // first, so shape 2 finds its type at entry 6.
  for (std::size_t i = 0; i < n; ++i)
    if (flags[i] == 1)
      log_line("iStep %u VarZ index %u type %u: variable z-shape adjustment triggered", iStep,
               static_cast<unsigned>(i), static_cast<unsigned>(t.varZTypeCopy[3 * i]));
  return moved;
}

namespace {

// The four face-flow sums of a cell: its west, east, south and north faces, each once.
void side_sums(const Arrays& a, std::size_t c, double out[4]) {
  const CellSides sides(a);
  const T *phu = a.uf_phu.as<T>(), *phv = a.vf_phv.as<T>();
  auto sum = [](Side sd, const T* ph) { return k::side_flow(sd.s1, sd.s2, ph); };
  // U faces carry the west and east flow, V faces the south and north. A side has two face
  // entries, s1 and s2, which side_flow combines into one sum.
  out[0] = sum(sides.west(c), phu), out[1] = sum(sides.east(c), phu);
  out[2] = sum(sides.south(c), phv), out[3] = sum(sides.north(c), phv);
}

}  // namespace

// faceFlows and concentrations may be null when not wanted. depths needs room for nSx values and
// faceFlows for four times as many; concentrations are given only with advection on.
void pull_sx_depths(double* depths, double* faceFlows, double* concentrations) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(t.nSx);
  if (n == 0 || !t.sxDepthsDev.p) return;
  const bool advection = (m.switches & sw::kAdvection) != 0;
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    // An output that was not asked for goes to the kernel as a null pointer, so the argument list
    // keeps its length.
    void *cells = t.sxCellsDev.p, *d = t.sxDepthsDev.p, *f = faceFlows ? t.sxFaceFlowsDev.p : nullptr,
         *c = advection && concentrations ? t.sxConcDev.p : nullptr;
    void* args[] = {&count, &cells, &d, &f, &c};
    launch(k_extractSxDepths, Grid{}, args);
  } else if (on_cpu()) {
    const Arrays& a = m.a;
    for (std::size_t k = 0; k < n; ++k) {
      const i32 c = t.sxCells[k];
      // A point without a cell is passed over, and its entries in the buffers keep what they held.
      if (c < 0) continue;
      const std::size_t i = static_cast<std::size_t>(c);
      t.sxDepthsDev.as<double>()[k] = static_cast<double>(a.cc_hy.as<T>()[i]);
      // Point k fills entries 4 * k to 4 * k + 3, so point 2 fills 8 to 11.
      if (faceFlows) side_sums(a, i, t.sxFaceFlowsDev.as<double>() + 4 * k);
      if (advection && concentrations && a.cc_c.p) t.sxConcDev.as<double>()[k] = static_cast<double>(a.cc_c.as<T>()[i]);
    }
  } else {
    return;
  }
  copy_array(depths, t.sxDepthsDev.p, n, sizeof(double), kToHost);
  if (faceFlows) copy_array(faceFlows, t.sxFaceFlowsDev.p, 4 * n, sizeof(double), kToHost);
  if (advection && concentrations) copy_array(concentrations, t.sxConcDev.p, n, sizeof(double), kToHost);
}

namespace {

// The net inflow of every HX cell from the face flows as they stand, into the host's `flows`.
bool hx_flows_now(double* flows) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(t.nHx);
  // Returns false without writing to flows when there are no HX cells or no buffer; book_hx_stage
  // then books nothing.
  if (n == 0 || !t.hxFlowsDev.p) return false;
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void *cells = t.hxCellsDev.p, *out = t.hxFlowsDev.p;
    void* args[] = {&count, &cells, &out};
    launch(k_extractHxSources, Grid{}, args);
  } else if (on_cpu()) {
    const CellSides sides(m.a);
    for (std::size_t k = 0; k < n; ++k)
      t.hxFlowsDev.as<double>()[k] = hx_net_flow(m.a, sides, static_cast<std::size_t>(t.hxCells[k]));
  } else {
    return false;
  }
  copy_array(flows, t.hxFlowsDev.p, n, sizeof(double), kToHost);
  return true;
}

}  // namespace

// Builds the step's mean flow from its stages. first drops the sum of the step before, so it has
// to be true for the first stage alone: weights of 0.5 and 0.5 with flows 2 and 4 give 1 and then
// 3.
void book_hx_stage(double weight, bool first) {
  Tables& t = solver().m.t;
  if (t.hxStepFlows.empty() || !hx_flows_now(t.hxStageFlows.data())) return;
  for (std::size_t k = 0; k < t.hxStepFlows.size(); ++k)
    t.hxStepFlows[k] = (first ? 0.0 : t.hxStepFlows[k]) + weight * t.hxStageFlows[k];
}

// Called after the stages of a step are booked, it turns their weighted flow into a volume.
// Volumes and elapsed time grow together until pull_hx_sources empties both.
void book_hx_step(double dt) {
  Tables& t = solver().m.t;
  if (t.hxStepFlows.empty()) return;
  for (std::size_t k = 0; k < t.hxVolumes.size(); ++k) t.hxVolumes[k] += t.hxStepFlows[k] * dt;
  t.hxElapsed += dt;
}

void pull_hx_sources(double* flows) {
  Tables& t = solver().m.t;
  // The flows the cells passed over the steps since the last pull, on the clock of the
  // volume account, so that the network takes what the mesh gave; before any step, the
  // flows as they stand.
  if (t.hxElapsed > 0 && t.hxVolumes.size() == static_cast<std::size_t>(t.nHx)) {
    // A mean over time, not over steps: flow 3 for 2 s and flow 6 for 1 s make a volume of 12 over
    // 3 s, so 4. Volumes and clock are cleared together, so a volume is handed over once.
    for (std::size_t k = 0; k < t.hxVolumes.size(); ++k) {
      flows[k] = t.hxVolumes[k] / t.hxElapsed;
      t.hxVolumes[k] = 0;
    }
    t.hxElapsed = 0;
    return;
  }
  hx_flows_now(flows);
}

void push_hx_levels(const double* levels) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(t.nHx);
  if (n == 0 || !t.hxLevelsDev.p) return;
  // Copied before the hardware is told apart, because the CPU loop below reads the levels from
  // this buffer too.
  copy_array(t.hxLevelsDev.p, levels, n, sizeof(double), kToDevice);
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void *cells = t.hxCellsDev.p, *types = t.hxTypesDev.p, *lv = t.hxLevelsDev.p;
    void* args[] = {&count, &cells, &types, &lv};
    launch(k_updateHxLevels, Grid{}, args);
    return;
  }
  if (!on_cpu()) return;
  const Options& o = m.o;
  for (std::size_t k = 0; k < n; ++k)
    hx_level(m.a, m.switches, o.wetDepthThreshold, o.dryDepthThreshold, o.g, o.SGS_rMin,
             static_cast<std::size_t>(t.hxCells[k]), t.hxTypes[k], static_cast<T>(t.hxLevelsDev.as<double>()[k]));
}

// levels has to hold one value per variable z shape. They take effect at the next update_var_z.
void push_var_z_1d_levels(const double* levels) {
  Tables& t = solver().m.t;
  copy_array(t.varZ1dLevels.p, levels, static_cast<std::size_t>(t.nVarZ), sizeof(double), kToDevice);
}

void pull_pipe_network1_outflows(double* outflows) {
  Model& m = solver().m;
  Tables& t = m.t;
  if (!(m.switches & sw::kPipes1) || t.pipe1Count <= 0 || !outflows) return;
  const std::size_t n = static_cast<std::size_t>(t.pipe1Count);
  // The depths are taken from the present state first, because the networks work out their flows
  // from them.
  stage_extract_depths(Grid{}, n, t.pipe1CellsDev.p, t.pipe1DepthsDev.p);
  copy_array(t.pipe1Depths.data(), t.pipe1DepthsDev.p, n, sizeof(double), kToHost);
  const solvers::PipeNetworkType1::Context c{m.time, static_cast<double>(m.o.wetDepthThreshold),
                                             static_cast<double>(m.o.g), &t.pitCurves};
  // The position runs on from network to network, so outflows is one packed list in network order,
  // then point order. The caller has to provide room for the matching points of all the networks.
  std::size_t next = 0;
  for (const auto& net : t.pipeNetworks1) {
    net->accumulateFlows(c, t.pipe1Depths.data(), nullptr);
    const auto& kinds = net->getPointIndices();
    const auto& flows = net->getOutflows();
    // The points after the connections are searched, and those of kind -2 reported: with 3
    // connections and 5 points, points 3 and 4 are looked at.
    for (int p = net->getConnectionCount(); p < net->getPointCount(); ++p)
      if (kinds[static_cast<std::size_t>(p)] == -2) outflows[next++] = flows[static_cast<std::size_t>(p)];
  }
}

}  // namespace kivran::ortis
