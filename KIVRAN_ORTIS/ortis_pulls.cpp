/*
 * Hands results of the solver's shared state to the caller, with cell and face arrays leaving in
 * the mesh's numbering. Most pulls go through one helper that skips a null destination or an array
 * without storage, so a caller may ask for part of a set. Some results are gated by the model's
 * switches or options, and indexed ones by a range check; when a gate fails the caller's buffer is
 * left unwritten. Two pulls compute their result first, in a borrowed state array, and the pipe
 * network pull converts doubles to the build's real type.
 */
#include "ortis_pulls.h"

#include <vector>

#include "ortis_model.h"
#include "ortis_solver_log.h"
#include "ortis_stages.h"

namespace kivran::ortis {

namespace {

// A negative count becomes 0; cast directly to size_t it would turn into a huge length.
std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
std::size_t cells() { return count(solver().m.o.nCells); }

// Copies a cell array (or one of faces) out in the mesh's numbering when it exists and the
// caller gave room for it.
template <class V>
void out(V* dst, const StateArray& src, std::size_t n, Elements kind = Elements::kCells) {
  // The element width comes from the caller's type V, so V must match the type the state array
  // holds.
  take_elements(dst, src, n, sizeof(V), kind);
}

// One entry of a per-field or per-threshold list, by its 1-based index; none outside.
const StateArray* entry(const std::vector<StateArray>& list, const i32* index, int limit) {
  // The index arrives by pointer, and null counts as no entry. Both the option's limit and the
  // list's real size are checked, since the list may be shorter than the limit. Index 1 gives slot
  // 0; index 0 gives null.
  if (!index) return nullptr;
  const i32 k = *index;
  if (k < 1 || k > limit || static_cast<std::size_t>(k) > list.size()) return nullptr;
  return &list[static_cast<std::size_t>(k) - 1];
}

}  // namespace

void pull_cell_zhuv(real* z, real* hy, real* u, real* v) {
  const Arrays& a = solver().m.a;
  out(z, a.cc_z, cells()), out(hy, a.cc_hy, cells()), out(u, a.cc_uc, cells()), out(v, a.cc_vc, cells());
}

void pull_cell_h(real* h) { out(h, solver().m.a.cc_h, cells()); }

void pull_face_zv(bool uFaces, real* z, real* velocity) {
  const Model& m = solver().m;
  const std::size_t n = count(uFaces ? m.o.nUFaces : m.o.nVFaces);
  // The kind must name the same faces as n, because it picks the order table that is read up to n.
  const Elements kind = uFaces ? Elements::kUFaces : Elements::kVFaces;
  out(z, uFaces ? m.a.uf_z : m.a.vf_z, n, kind);
  out(velocity, uFaces ? m.a.uf_u : m.a.vf_v, n, kind);
}

void pull_cell_nut(real* nut) { out(nut, solver().m.a.cc_nut, cells()); }

void pull_cell_lm(real* lm) {
  const Model& m = solver().m;
  // The same two models for which pre_run fills this array; under others the caller's buffer keeps
  // its contents.
  if (m.o.turbulenceModel == 1 || m.o.turbulenceModel == 2) out(lm, m.a.cc_Lm, cells());
}

void pull_b(real* b) {
  SolverFrame frame(nullptr);
  const Model& m = solver().m;
  if (m.switches & sw::kAdvection) out(b, m.a.cc_c, cells());
}

void pull_mannings(real* cellN, real* uN, real* vN) {
  SolverFrame frame(nullptr);
  const Model& m = solver().m;
  out(cellN, m.a.cc_n, cells()), out(uN, m.a.uf_n, count(m.o.nUFaces), Elements::kUFaces),
      out(vN, m.a.vf_n, count(m.o.nVFaces), Elements::kVFaces);
}

void pull_rf(real* rf) { out(rf, solver().m.a.cc_rf, cells()); }
void pull_cr(real* cr) { out(cr, solver().m.a.cc_cr, cells()); }
void pull_cml(real* cml) { out(cml, solver().m.a.cc_cml, cells()); }

void pull_ss(real* ss) {
  Model& m = solver().m;
  Arrays& a = m.a;
  const std::size_t n = cells();
  // All three terms and the work array must exist before anything is added; otherwise the pull
  // returns with the caller's buffer untouched.
  if (!a.cc_h0.p || !a.cc_rf.p || !a.cc_sa.p || !a.cc_sx.p) return;
  // The step-start copy of the water is rewritten at the start of every step, so it serves
  // as the sum's work area between runs.
  stage_vector_add(m.cells, n, a.cc_rf.p, a.cc_sa.p, a.cc_h0.p);
  // The running sum stays in cc_h0, which is both input and result here. With terms 2, 3 and 1 it
  // holds 5 after the first addition and 6 after this one; an infiltration rate of 0.5 would then
  // make it 6.5.
  stage_vector_add(m.cells, n, a.cc_h0.p, a.cc_sx.p, a.cc_h0.p);
  if ((m.switches & sw::kInfiltration) && a.cc_ir.p) stage_vector_add(m.cells, n, a.cc_h0.p, a.cc_ir.p, a.cc_h0.p);
  out(ss, a.cc_h0, n);
}

void pull_ci_sc_ir(real* ci, real* residual, real* ir) {
  Model& m = solver().m;
  Arrays& a = m.a;
  // Without infiltration none of the three buffers is written.
  if (!(m.switches & sw::kInfiltration)) return;
  out(ci, a.cc_ci, cells());
  out(ir, a.cc_ir, cells());
  // The capacity left is worked in the step-start copy of the water, not in the rate, so
  // that a later pull of the rate (the source sum) still sees the rate.
  if (!a.cc_h0.p) return;
  // This overwrites whatever cc_h0 held, including a sum left by pull_ss. Each of the two pulls
  // copies its result out before returning, so they can be called in either order.
  stage_residual_soil_capacity(a.cc_h0.p);
  out(residual, a.cc_h0, cells());
}

void pull_nan_count(i32* counts) {
  SolverFrame frame(nullptr);
  const Model& m = solver().m;
  if (m.switches & sw::kNanCount) out(counts, m.a.cc_nanCounter, cells());
}

void pull_dt_min(real* dtMin) {
  SolverFrame frame(nullptr);
  const Model& m = solver().m;
  if (m.switches & sw::kMinimumDt) out(dtMin, m.a.cc_dtMin, cells());
}

void pull_maximums(real* eMax, real* uMax, real* vMax, real* eTime, real* uTime) {
  const Arrays& a = solver().m.a;
  out(eMax, a.cc_eMax, cells()), out(uMax, a.cc_uMax, cells()), out(vMax, a.cc_vMax, cells());
  out(eTime, a.cc_eTimeMax, cells()), out(uTime, a.cc_uTimeMax, cells());
}

void pull_scalar_maximum(const i32* index, real* maximum, real* time) {
  const Model& m = solver().m;
  const StateArray* mx = entry(m.t.cc_scalarMax, index, m.o.nScalarMaximums);
  if (!mx) return;
  out(maximum, *mx, cells());
  // The time is optional twice over: the switch must be on and the time list must have an entry at
  // this index. The maximum has already been copied by then.
  if (m.switches & sw::kTimeOfMaximum)
    if (const StateArray* tm = entry(m.t.cc_scalarMaxTime, index, m.o.nScalarMaximums)) out(time, *tm, cells());
}

void pull_vector_maximum(const i32* index, real* u, real* v, real* time) {
  const Model& m = solver().m;
  const StateArray* mu = entry(m.t.cc_vectorMaxU, index, m.o.nVectorMaximums);
  const StateArray* mv = entry(m.t.cc_vectorMaxV, index, m.o.nVectorMaximums);
  // Both components are required, so the caller never gets one without the other's array being
  // present.
  if (!mu || !mv) return;
  out(u, *mu, cells()), out(v, *mv, cells());
  // No switch is tested here; a time list without this entry simply yields no times.
  if (const StateArray* tm = entry(m.t.cc_vectorMaxTime, index, m.o.nVectorMaximums)) out(time, *tm, cells());
}

void pull_hazard_exceedance(const i32* index, real* first, real* duration) {
  SolverFrame frame(nullptr);
  const Model& m = solver().m;
  const StateArray* t = entry(m.t.cc_cutoffTime, index, m.o.nTimeOutputCutoffs);
  const StateArray* d = entry(m.t.cc_cutoffDuration, index, m.o.nTimeOutputCutoffs);
  // An index outside either list leaves both outputs unwritten.
  if (!t || !d) return;
  out(first, *t, cells()), out(duration, *d, cells());
}

// Only logs the warning; no values are handed out.
void pull_kl() {
  SolverFrame frame(nullptr);
  log_line("WARNING: two parameter turbulence models not yet implemented");
}

void pipe_network1_flow_data_size(i32* nNodes, i32* nTimes) {
  SolverFrame frame(nullptr);
  solvers::pipe_network1_flow_data_size(solver().m.t.pipeNetworks1, nNodes, nTimes);
}

void pull_pipe_network1_flow_data(i32* netId, i32* nodeId, real* minFlow, real* minFlowTime, real* maxFlow,
                                  real* maxFlowTime, real* levelSeries, real* flowSeries) {
  SolverFrame frame(nullptr);
  const solvers::PipeNetworks1& nets = solver().m.t.pipeNetworks1;
  if (nets.empty()) return;
  // The tables are doubles; the caller's reals take them at the build's width.
  std::int32_t rows = 0, columns = 0;
  // The sizes come from the same function the caller can use through the wrapper above, so buffers
  // sized by that call match what is written here.
  solvers::pipe_network1_flow_data_size(nets, &rows, &columns);
  // The four extremes have one value per row, the two series one per row and column: 3 rows and 4
  // columns give 3 and 12 values.
  const std::size_t R = static_cast<std::size_t>(rows), S = R * static_cast<std::size_t>(columns);
  // Full tables are allocated whichever outputs the caller wants, so a null among the real outputs
  // is met only when copying below.
  std::vector<double> mn(R), mnT(R), mx(R), mxT(R), lv(S), fl(S);
  solvers::pipe_network1_flow_data(nets, netId, nodeId, mn.data(), mnT.data(), mx.data(), mxT.data(), lv.data(),
                                   fl.data());
  // Casts value by value, because a block copy would be wrong wherever real is narrower than
  // double. A null destination is skipped.
  auto put = [](real* dst, const std::vector<double>& src) {
    if (dst)
      for (std::size_t k = 0; k < src.size(); ++k) dst[k] = static_cast<real>(src[k]);
  };
  put(minFlow, mn), put(minFlowTime, mnT), put(maxFlow, mx), put(maxFlowTime, mxT), put(levelSeries, lv),
      put(flowSeries, fl);
}

}  // namespace kivran::ortis
