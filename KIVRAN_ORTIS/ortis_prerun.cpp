#include "ortis_prerun.h"

#include <algorithm>
#include <vector>

#include "ortis_fluxes.h"
#include "ortis_globals.h"
#include "ortis_groups.h"
#include "ortis_maxima.h"
#include "ortis_momentum.h"
#include "ortis_run.h"
#include "ortis_solver_log.h"
#include "ortis_sources.h"
#include "ortis_block_sweeps.h"
#include "ortis_stages.h"
#include "solver_devices.h"

namespace kivran::ortis {

namespace {

constexpr const char* kSource = "ortisSolver";
enum Site : int { kSiteGlobal = 31, kSiteVersion };

// Allocates a table and fills it from the host list; false when the memory is not given.
template <class V>
bool upload(StateArray& slot, const std::vector<V>& host) {
  if (!alloc_array(slot, host.size(), sizeof(V))) return false;
  copy_array(slot.p, host.data(), host.size(), sizeof(V), kToDevice);
  return true;
}

// An element array in the mesh's numbering.
template <class V>
std::vector<V> download(const StateArray& slot, std::size_t n, Elements kind) {
  std::vector<V> host(n);
  take_elements(host.data(), slot, n, sizeof(V), kind);
  return host;
}

// A cell whose code is neither one of the graph-free codes nor a boundary graph's number
// would read a graph that does not exist.
int check_boundary_codes(const Tables& t, SolverFrame& frame) {
  const std::int32_t nGraphs = static_cast<std::int32_t>(t.boundaryGraphs.size());
  std::vector<unsigned> counts(t.boundaryGraphs.size(), 0);
  for (std::int32_t code : t.host_cc_bc) {
    if (code >= -16 && code <= -1) continue;
    if (code < -16 || code >= nGraphs)
      return frame.fail(kSolverOther, "ERROR %i: cell with bc code = %i, but only %i boundaryGraphs", kSolverOther,
                        code, nGraphs);
    ++counts[static_cast<std::size_t>(code)];
  }
  for (std::size_t k = 0; k < counts.size(); ++k)
    log_line("Boundary level graph %3u referenced by %10u cells", static_cast<unsigned>(k), counts[k]);
  return 0;
}

// Material ids index the material table from 1; 0 is an element without roughness.
int check_materials(const StateArray& ids, std::size_t n, Elements kind, std::size_t nMaterials, const char* what,
                    SolverFrame& frame) {
  const auto host = download<std::int32_t>(ids, n, kind);
  for (std::size_t i = 0; i < n; ++i)
    if (host[i] < 0 || static_cast<std::size_t>(host[i]) > nMaterials)
      return frame.fail(kSolverOther, "ERROR %i: %s %u has material id %i, but only %u materials", kSolverOther,
                        what, static_cast<unsigned>(i), host[i], static_cast<unsigned>(nMaterials));
  return 0;
}

// Every face joins two cells of the mesh.
int check_face_links(const StateArray& first, const StateArray& second, std::size_t n, Elements kind,
                     std::size_t nCells, const char* what, SolverFrame& frame) {
  const auto a = download<std::int32_t>(first, n, kind), b = download<std::int32_t>(second, n, kind);
  for (std::size_t i = 0; i < n; ++i)
    for (std::int32_t c : {a[i], b[i]})
      if (c < 0 || static_cast<std::size_t>(c) >= nCells)
        return frame.fail(kSolverOther, "ERROR %i: %s %u links cell %i, but the mesh has %u cells", kSolverOther,
                          what, static_cast<unsigned>(i), c, static_cast<unsigned>(nCells));
  return 0;
}

// A graph started by an evaluation group watches a group that exists.
int check_triggers(const Tables& t, SolverFrame& frame) {
  const std::size_t nGroups = t.groupSizes.size();
  for (const auto* list : {&t.hydroGraphs, &t.boundaryGraphs, &t.boundaryTracerGraphs, &t.hydroTracerGraphs})
    for (const solvers::GraphRecord& g : *list)
      if (g.triggerIndex >= 0 && static_cast<std::size_t>(g.triggerIndex) >= nGroups)
        return frame.fail(kSolverOther, "ERROR %i: graph trigger index %i, but only %u evaluation groups",
                          kSolverOther, g.triggerIndex + 1, static_cast<unsigned>(nGroups));
  return 0;
}

// The kernels of the module must be those this library was built for.
int check_module_version(const Model& m, SolverFrame& frame) {
  if (!on_gpu()) return 0;
  cuda::Driver& d = cuda::Driver::instance();
  cuda::DevicePtr p = 0;
  std::size_t bytes = 0;
  std::int32_t version = 0;
  if (solvers::checked(d.module_global(&p, &bytes, m.module, "dc_ptxVersion"), kSource, kSiteGlobal) ==
      cuda::kSuccess)
    solvers::checked(d.copy_to_host(&version, p, sizeof version), kSource, kSiteVersion);
  if (version != kModuleVersion)
    return frame.fail(kSolverOther, "ERROR %i: ptx file version mismatch", kSolverOther);
  return 0;
}

// The start values of the maxima, cut-off times and source array.
void start_maxima(Model& m) {
  const std::size_t n = static_cast<std::size_t>(m.o.nCells);
  const real start = static_cast<real>(m.o.startTime);
  Arrays& a = m.a;
  Tables& t = m.t;
  stage_vector_add(m.cells, n, a.cc_z.p, a.cc_hy.p, a.cc_eMax.p);
  for (StateArray* s : {&a.cc_uMax, &a.cc_vMax, &a.cc_sx})
    if (s->p) stage_vector_set_real(m.cells, n, 0, s->p);
  for (StateArray* s : {&a.cc_eTimeMax, &a.cc_uTimeMax})
    if (s->p) stage_vector_set_real(m.cells, n, start, s->p);
  for (StateArray& s : t.cc_cutoffTime) stage_vector_set_real(m.cells, n, real(-1e37), s.p);
  for (StateArray& s : t.cc_cutoffDuration) stage_vector_set_real(m.cells, n, 0, s.p);
  copy_array(t.scalarMaxTermIdsDev.p, t.scalarMaxTermIds.data(), t.scalarMaxTermIds.size(), sizeof(std::int32_t),
             kToDevice);
  copy_array(t.scalarMaxTermCoeffsDev.p, t.scalarMaxTermCoeffs.data(), t.scalarMaxTermCoeffs.size(), sizeof(real),
             kToDevice);
  copy_array(t.vectorMaxTermIdsDev.p, t.vectorMaxTermIds.data(), t.vectorMaxTermIds.size(), sizeof(std::int32_t),
             kToDevice);
  copy_array(t.vectorMaxTermCoeffsDev.p, t.vectorMaxTermCoeffs.data(), t.vectorMaxTermCoeffs.size(), sizeof(real),
             kToDevice);
  for (StateArray& s : t.cc_scalarMax) stage_vector_set_real(m.cells, n, real(-1e37), s.p);
  for (auto* list : {&t.cc_scalarMaxTime, &t.cc_vectorMaxTime})
    for (StateArray& s : *list)
      if (s.p) stage_vector_set_real(m.cells, n, start, s.p);
  for (auto* list : {&t.cc_vectorMaxU, &t.cc_vectorMaxV})
    for (StateArray& s : *list) stage_vector_set_real(m.cells, n, 0, s.p);
}

}  // namespace

void pre_run(real* cellElevations, std::int32_t* error) {
  SolverFrame frame(error);
  log_line("Performing prerun");
  // A model is pre-run once: the host copies it reads are released at its end.
  if (solver().preRun) {
    frame.fail(kSolverOther, "ERROR %i: Model already pre-run", kSolverOther);
    return;
  }
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t B = t.boundaryGraphs.size(), H = t.hydroGraphs.size();
  const std::size_t nCells = static_cast<std::size_t>(m.o.nCells);

  // The reduction buffers: 64 slots per group.
  bool ok = true;
  t.smallInts.assign(256, 0);
  t.blockInts.assign(std::max<std::size_t>({1, 3 * B, 2 * H}) * 64, 0);
  t.blockFloats.assign(std::max<std::size_t>({8, 3 * B, 2 * H}) * 64, 0.0f);
  ok &= upload(t.smallIntsDev, t.smallInts);
  ok &= upload(t.blockIntsDev, t.blockInts);
  ok &= upload(t.blockFloatsDev, t.blockFloats);
  ok &= upload(t.materialsDev, t.materials);
  ok &= upload(t.soilTypesDev, t.soilTypes);
  ok &= upload(t.boundaryTypesDev, t.boundaryGraphTypes);
  t.boundaryData1.assign(B, 0);
  t.boundaryData2.assign(B, 0);
  t.boundaryTracerData.assign(B, 0);
  ok &= alloc_array(t.boundaryData1Dev, B, sizeof(real));
  ok &= alloc_array(t.boundaryData2Dev, B, sizeof(real));
  ok &= alloc_array(t.boundaryTracerDataDev, B, sizeof(real));
  if (check_boundary_codes(t, frame)) return;
  ok &= prepare_sources();
  ok &= prepare_evaluation_groups();
  ok &= upload(t.plotOutputIndDev, t.plotOutputInd);
  ok &= upload(t.plotOutputTypeDev, t.plotOutputType);
  ok &= upload(t.plotOutputDataDev, t.plotOutputData);
  ok &= upload_device_blocks(m);
  if (!ok) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  // What the kernels index must exist: materials of cells and faces, and both cells of
  // every face.
  const std::size_t nU = static_cast<std::size_t>(m.o.nUFaces), nV = static_cast<std::size_t>(m.o.nVFaces);
  const Arrays& a = m.a;
  if (check_materials(a.cc_mat, nCells, Elements::kCells, t.materials.size(), "cell", frame) ||
      check_materials(a.uf_mat, nU, Elements::kUFaces, t.materials.size(), "u face", frame) ||
      check_materials(a.vf_mat, nV, Elements::kVFaces, t.materials.size(), "v face", frame) ||
      check_face_links(a.uf_c1, a.uf_c2, nU, Elements::kUFaces, nCells, "u face", frame) ||
      check_face_links(a.vf_c3, a.vf_c4, nV, Elements::kVFaces, nCells, "v face", frame))
    return;
  if (check_triggers(t, frame)) return;
  publish_globals();
  if (check_module_version(m, frame)) return;

  // The initial stages: stored water from the depths, the first flux evaluation on the
  // start state, and the start values of the tracked maxima.
  if (m.o.turbulenceModel == 1 || m.o.turbulenceModel == 2) {
    stage_vector_set_real(m.cells, nCells, 0, m.a.cc_Lm.p);
    stage_update_lm();
  }
  stage_calc_hy2h();
  if (m.switches & sw::kAdvection) stage_areal_density(m.a.cc_c.p, m.a.cc_b.p);
  stage_evaluate_fluxes(m.dtStar);
  stage_extract_evaluation_group_data();
  update_boundaries(m.time);
  if (m.switches & sw::kVarFormLoss) stage_calc_var_fc();
  start_maxima(m);
  stage_cells_adjoining(-14);
  stage_cells_adjoining(-13);
  stage_process_maximums(m.time);
  integrate_model();

  take_elements(cellElevations, m.a.cc_z, nCells, sizeof(real), Elements::kCells);
  solver().preRun = true;
  // The host copies of the cells' codes, sizes, beds and hydrograph words served the inputs
  // and the checks above; the step reads the state arrays alone.
  for (std::vector<std::int32_t>* v : {&t.host_cc_bc, &t.host_cc_so}) std::vector<std::int32_t>().swap(*v);
  for (std::vector<real>* v : {&t.host_cc_dx, &t.host_cc_z}) std::vector<real>().swap(*v);
  for (std::vector<std::uint64_t>* v : {&t.host_hydroGraphRefs, &t.host_hydroGraphWeights})
    std::vector<std::uint64_t>().swap(*v);
}

}  // namespace kivran::ortis
