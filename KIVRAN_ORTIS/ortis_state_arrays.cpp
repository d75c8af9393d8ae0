// The per-element arrays of a quadtree model: one list gives each array's element kind,
// type, the option under which it exists and its start value, in the order they are
// allocated; allocation, release and the memory a GPU run needs all follow it.

#include <cstddef>

#include "ortis_solver_log.h"
#include "ortis_block_sweeps.h"
#include "ortis_stages.h"
#include "ortis_state.h"

namespace kivran::ortis {

namespace {

// Decides both the element count and the launch grid of an array, through count_of and grid_of.
enum Kind : std::uint8_t { kCell, kUFace, kVFace };
// kReal follows the build's precision, while the other two keep their sizes of 4 and 8 bytes.
enum Type : std::uint8_t { kInt, kReal, kWord64 };
// The option an array depends on. holds() turns each value into a test on the model, so a new
// value needs a case there, or its arrays are never allocated.
enum Cond : std::uint8_t {
  kAlways,
  kTurb12,
  kTurb3,
  kSgs,
  kNan,
  kGriddedRain,
  kMatLoss,
  kCumRain,
  kInfil,
  kAdvect,
  kMinDt,
  kAdjust,
  kStress,
  kWidthLoss,
  kWeir,
  kInterflow
};
// kNone leaves the memory as alloc_array gave it: zero on the host, but undefined on a device, so
// such an array has to be written before a kernel reads it.
enum Fill : std::uint8_t { kNone, kFill };

// One row of the list. It stores an offset and not a pointer, so the same constant table serves
// whichever model is passed in.
struct Desc {
  std::size_t offset;
  Kind kind;
  Type type;
  Cond cond;
  Fill fill;
  // Kept as double and cast to the build's real when filled. The largest start value in the list,
  // 1e37, is still finite in single precision, whose limit is about 3.4e38.
  double value;
  // Printed only when the row's condition holds, so it belongs on the first row of a group whose
  // rows share one condition.
  const char* before;  // a log line before the group this array begins
};

// The rows for uf_zs and vf_zs add k * sizeof(StateArray) to this offset to reach slot k of these
// member arrays; k runs from 0 to 10 in each.
#define A(name) offsetof(Arrays, name)
// Short form for the commonest row: a real cell array that exists in every model and gets no start
// value. Arrays with an option or a start value are written out in full.
#define CELL(name) {A(name), kCell, kReal, kAlways, kNone, 0, nullptr}
#define CELL_I(name) {A(name), kCell, kInt, kAlways, kNone, 0, nullptr}

// In allocation order.
const Desc kArrays[] = {
    CELL_I(cc_uf1), CELL_I(cc_uf2), CELL_I(cc_uf3), CELL_I(cc_uf4), CELL_I(cc_vf1), CELL_I(cc_vf2),
    CELL_I(cc_vf3), CELL_I(cc_vf4), CELL_I(cc_mat), CELL_I(cc_bc), CELL_I(cc_so),
    CELL(cc_dx), CELL(cc_z),
    {A(cc_n), kCell, kReal, kAlways, kFill, 0.01, nullptr},
    CELL(cc_h), CELL(cc_h0), CELL(cc_hDot), CELL(cc_hDotSum), CELL(cc_hy), CELL(cc_uc), CELL(cc_vc),
    CELL(cc_dzdx), CELL(cc_dzdy), CELL(cc_dhdx), CELL(cc_dhdy), CELL(cc_dudx), CELL(cc_dudy), CELL(cc_dvdx),
    CELL(cc_dvdy), CELL(cc_nut),
    {A(cc_Lm0), kCell, kReal, kTurb12, kNone, 0, nullptr}, {A(cc_Lm), kCell, kReal, kTurb12, kNone, 0, nullptr},
    CELL(cc_phu1), CELL(cc_phu2), CELL(cc_phuu1), CELL(cc_phuu2), CELL(cc_phuv1), CELL(cc_phuv2), CELL(cc_phv1),
    CELL(cc_phv2), CELL(cc_phvu1), CELL(cc_phvu2), CELL(cc_phvv1), CELL(cc_phvv2),
    CELL(cc_eMax), CELL(cc_uMax), CELL(cc_vMax), CELL(cc_eTimeMax), CELL(cc_uTimeMax),
    {A(cc_areaFactor), kCell, kReal, kAlways, kFill, 1.0, nullptr},
    CELL(cc_sx), CELL(cc_rf), CELL(cc_sa),
    {A(cc_z1), kCell, kReal, kSgs, kNone, 0, nullptr}, {A(cc_z2), kCell, kReal, kSgs, kNone, 0, nullptr},
    {A(cc_z3), kCell, kReal, kSgs, kNone, 0, nullptr}, {A(cc_z4), kCell, kReal, kSgs, kNone, 0, nullptr},
    {A(cc_nanCounter), kCell, kInt, kNan, kFill, 0, nullptr},
#define UF(name) {A(name), kUFace, kReal, kAlways, kNone, 0, nullptr}
#define UF_SGS(k) {A(uf_zs) + (k) * sizeof(StateArray), kUFace, kReal, kSgs, kNone, 0, nullptr}
    {A(uf_c1), kUFace, kInt, kAlways, kNone, 0, nullptr}, {A(uf_c2), kUFace, kInt, kAlways, kNone, 0, nullptr},
    {A(uf_mat), kUFace, kInt, kAlways, kNone, 0, nullptr}, UF(uf_z), UF(uf_u),
    UF(uf_u0), UF(uf_uDot), UF(uf_uDotSum), {A(uf_wet), kUFace, kInt, kAlways, kNone, 0, nullptr}, UF(uf_a),
    {A(uf_n), kUFace, kReal, kAlways, kFill, 0.01, nullptr}, UF(uf_phu), UF(uf_phuu), UF(uf_phuv),
    UF_SGS(0), UF_SGS(1), UF_SGS(2), UF_SGS(3), UF_SGS(4), UF_SGS(5), UF_SGS(6), UF_SGS(7), UF_SGS(8), UF_SGS(9),
    UF_SGS(10),
#define VF(name) {A(name), kVFace, kReal, kAlways, kNone, 0, nullptr}
#define VF_SGS(k) {A(vf_zs) + (k) * sizeof(StateArray), kVFace, kReal, kSgs, kNone, 0, nullptr}
    {A(vf_c3), kVFace, kInt, kAlways, kNone, 0, nullptr}, {A(vf_c4), kVFace, kInt, kAlways, kNone, 0, nullptr},
    {A(vf_mat), kVFace, kInt, kAlways, kNone, 0, nullptr}, VF(vf_z), VF(vf_v),
    VF(vf_v0), VF(vf_vDot), VF(vf_vDotSum), {A(vf_wet), kVFace, kInt, kAlways, kNone, 0, nullptr}, VF(vf_a),
    {A(vf_n), kVFace, kReal, kAlways, kFill, 0.01, nullptr}, VF(vf_phv), VF(vf_phvu), VF(vf_phvv),
    VF_SGS(0), VF_SGS(1), VF_SGS(2), VF_SGS(3), VF_SGS(4), VF_SGS(5), VF_SGS(6), VF_SGS(7), VF_SGS(8), VF_SGS(9),
    VF_SGS(10),
    {A(cc_hydroGraphRefs), kCell, kWord64, kAlways, kFill, 0, nullptr},
    {A(cc_hydroGraphWeights), kCell, kWord64, kAlways, kFill, 0, nullptr},
    {A(cc_grf), kCell, kReal, kGriddedRain, kNone, 0, nullptr},
    {A(uf_tauU0), kUFace, kReal, kStress, kFill, 0, nullptr}, {A(uf_tauU1), kUFace, kReal, kStress, kFill, 0, nullptr},
    {A(vf_tauV0), kVFace, kReal, kStress, kFill, 0, nullptr}, {A(vf_tauV1), kVFace, kReal, kStress, kFill, 0, nullptr},
    {A(cc_cml), kCell, kReal, kMatLoss, kFill, 0, nullptr}, {A(cc_dml), kCell, kReal, kMatLoss, kNone, 0, nullptr},
    {A(cc_cr), kCell, kReal, kCumRain, kFill, 0, nullptr},
    {A(cc_taup), kCell, kReal, kTurb3, kFill, 1.0, nullptr},
    {A(cc_soilId), kCell, kInt, kInfil, kFill, 0, nullptr}, {A(cc_sc), kCell, kReal, kInfil, kFill, 0, nullptr},
    {A(cc_ci), kCell, kReal, kInfil, kFill, 0, nullptr}, {A(cc_ir), kCell, kReal, kInfil, kFill, 0, nullptr},
    {A(cc_cwt), kCell, kReal, kInfil, kFill, 0, nullptr},
    {A(cc_b), kCell, kReal, kAdvect, kFill, 0, nullptr}, {A(cc_b0), kCell, kReal, kAdvect, kNone, 0, nullptr},
    {A(cc_bDot), kCell, kReal, kAdvect, kNone, 0, nullptr}, {A(cc_bDotSum), kCell, kReal, kAdvect, kNone, 0, nullptr},
    {A(cc_c), kCell, kReal, kAdvect, kNone, 0, nullptr}, {A(cc_dcdx), kCell, kReal, kAdvect, kNone, 0, nullptr},
    {A(cc_dcdy), kCell, kReal, kAdvect, kNone, 0, nullptr}, {A(cc_sb), kCell, kReal, kAdvect, kNone, 0, nullptr},
    {A(uf_phub), kUFace, kReal, kAdvect, kNone, 0, nullptr}, {A(vf_phvb), kVFace, kReal, kAdvect, kNone, 0, nullptr},
    {A(uf_flowWidth), kUFace, kReal, kWidthLoss, kFill, 1.0, "    allocating width and form loss factor layers ..."},
    {A(uf_formLoss), kUFace, kReal, kWidthLoss, kFill, 0, nullptr},
    {A(vf_flowWidth), kVFace, kReal, kWidthLoss, kFill, 1.0, nullptr},
    {A(vf_formLoss), kVFace, kReal, kWidthLoss, kFill, 0, nullptr},
    {A(cc_dtMin), kCell, kReal, kMinDt, kFill, 1e37, nullptr},
    {A(uf_wrf), kUFace, kReal, kWeir, kFill, 1.0, "    allocating spatially varying weir factors ..."},
    {A(vf_wrf), kVFace, kReal, kWeir, kFill, 1.0, nullptr},
    {A(cc_z_adj), kCell, kReal, kAdjust, kFill, 0, "    allocating z_adj ..."},
    {A(uf_interflow), kUFace, kReal, kInterflow, kFill, 0, nullptr},
    {A(vf_interflow), kVFace, kReal, kInterflow, kFill, 0, nullptr},
};
#undef A
#undef CELL
#undef CELL_I
#undef UF
#undef UF_SGS
#undef VF
#undef VF_SGS

// Tests the options as they stand at the call. Allocation asks this for every row, whereas release
// does not, so switches changed in between cannot leave an array behind.
bool holds(const Model& m, Cond c) {
  const std::uint32_t s = m.switches;
  switch (c) {
    case kAlways: return true;
    case kTurb12: return m.o.turbulenceModel == 1 || m.o.turbulenceModel == 2;
    case kTurb3: return m.o.turbulenceModel == 3;
    case kSgs: return (s & sw::kSgs) != 0;
    case kNan: return (s & sw::kNanCount) != 0;
    case kGriddedRain: return (s & sw::kGriddedRain) != 0;
    case kMatLoss: return (s & sw::kMaterialLoss) != 0;
    case kCumRain: return (s & sw::kCumulativeRain) != 0;
    case kInfil: return (s & sw::kInfiltration) != 0;
    case kAdvect: return (s & sw::kAdvection) != 0;
    case kMinDt: return (s & sw::kMinimumDt) != 0;
    // This and the two turbulence conditions come from the options themselves and not from the
    // switch bits.
    case kAdjust: return m.o.sgsAdjust();
    case kStress: return (s & sw::kExternalStress) != 0;
    case kWidthLoss: return (s & sw::kWidthFormLoss) != 0;
    case kWeir: return (s & sw::kSpatialWeir) != 0;
    // The interflow faces need both switches; either one alone allocates nothing.
    case kInterflow: return (s & sw::kInfiltration) && (s & sw::kGroundwaterAdvection);
  }
  // Reached only by a value without a case; the array then counts as absent and its slot stays
  // empty.
  return false;
}

// Valid only for offsets made with offsetof on Arrays that land on a StateArray, since the cast
// checks nothing.
StateArray& slot_of(Arrays& a, const Desc& d) {
  return *reinterpret_cast<StateArray*>(reinterpret_cast<char*>(&a) + d.offset);
}

std::size_t count_of(const Model& m, Kind k) {
  return static_cast<std::size_t>(k == kCell ? m.o.nCells : k == kUFace ? m.o.nUFaces : m.o.nVFaces);
}
Grid grid_of(const Model& m, Kind k) { return k == kCell ? m.cells : k == kUFace ? m.uFaces : m.vFaces; }

// One array of n elements, started by the vector-set stage of its type when allocated. Host
// arrays come zeroed: a zero start is not written, so its pages stay unbacked until used.
bool allocate(StateArray& slot, std::size_t n, std::size_t bytes, Grid grid, bool fill, double value) {
  if (!alloc_array(slot, n, bytes)) return false;
  // A count of 0 succeeds with an empty slot, so the pointer is tested before anything is written.
  // Device memory does not come zeroed, so there even a start value of 0 has to be stored.
  if (fill && slot.p && (slot.device || value != 0)) {
    // The choice goes by size and not by type, so in a single precision build the 4-byte integer
    // arrays are filled as reals too. That works because the integer arrays filled from the list
    // start at 0, which has the same bits either way. A start of 1 would be stored as the bits of
    // 1.0f.
    if (bytes == sizeof(real))
      stage_vector_set_real(grid, n, static_cast<real>(value), slot.p);
    else
      stage_vector_set_uint(grid, n * (bytes / 4), static_cast<std::uint32_t>(value), slot.p);
  }
  return true;
}

std::size_t bytes_of(Type t) { return t == kInt ? 4 : t == kReal ? sizeof(real) : 8; }

// Per-field cell arrays of the maxima and thresholds.
bool allocate_each(std::vector<StateArray>& list, int n, bool exists, const Model& m, bool fill, double value) {
  bool ok = true;
  // The list gets its full length before the test below, so an absent group still has n empty
  // slots and can be indexed by field number. A negative n counts as 0.
  list.assign(static_cast<std::size_t>(n > 0 ? n : 0), StateArray{});
  if (!exists) return true;
  for (StateArray& s : list)
    ok = allocate(s, static_cast<std::size_t>(m.o.nCells), sizeof(real), m.cells, fill, value) && ok;
  return ok;
}

}  // namespace

// The options, switches and grids of the model must be set beforehand, as they decide which arrays
// exist and how large they are. The slots must be empty, because allocation overwrites them;
// release_state brings them to that point. After a failure the state is partly filled, which
// release_state can also handle.
bool allocate_state(Model& m) {
  bool ok = true;
  const std::uint32_t s = m.switches;
  const bool timeOfMax = (s & sw::kTimeOfMaximum) != 0;
  Tables& t = m.t;
  // Handles one row: tests the condition, prints the group's log line, then allocates and fills. A
  // row that does not apply leaves ok as it is.
  auto one = [&](const Desc& d) {
    if (!holds(m, d.cond)) return;
    if (d.before) log_line("%s", d.before);
    ok = allocate(slot_of(m.a, d), count_of(m, d.kind), bytes_of(d.type), grid_of(m, d.kind), d.fill == kFill,
                  d.value) &&
         ok;
  };
  // The element arrays up to the face arrays, then the tables, then the optional arrays.
  std::size_t i = 0;
  const std::size_t nArrays = sizeof kArrays / sizeof kArrays[0];
  // cc_hydroGraphRefs serves as the dividing row, and i keeps its place for the second loop at the
  // end. Rows before it are allocated ahead of the tables and the rest after them. If that row
  // were moved, the split would move with it; if it were removed, this loop would take the whole
  // list.
  for (; i < nArrays && kArrays[i].offset != offsetof(Arrays, cc_hydroGraphRefs); ++i) one(kArrays[i]);

  const int nCut = m.o.nTimeOutputCutoffs;
  if (nCut > 0) {
    // Host tables with one hazard index and one threshold per cutoff, set to 0 until they are
    // given.
    t.cutoffHazardIndex.assign(static_cast<std::size_t>(nCut), 0);
    t.cutoffThreshold.assign(static_cast<std::size_t>(nCut), real(0));
  }
  // Called even for nCut = 0, so that a list from an earlier model shrinks to nothing.
  ok = allocate_each(t.cc_cutoffTime, nCut, nCut > 0, m, false, 0) && ok;
  ok = allocate_each(t.cc_cutoffDuration, nCut, nCut > 0, m, false, 0) && ok;
  const int nS = m.o.nScalarMaximums, nV = m.o.nVectorMaximums;
  if (nS > 0) {
    // Each maximum has room for 64 terms, so two scalar fields take 128 ids and 128 coefficients.
    // The device tables below have the same lengths, which lets them be copied over whole.
    t.scalarMaxTermIds.assign(64 * static_cast<std::size_t>(nS), 0);
    t.scalarMaxTermCoeffs.assign(64 * static_cast<std::size_t>(nS), real(0));
    // Only memory is reserved here. On a device the content is undefined until the host tables are
    // copied over.
    ok = alloc_array(t.scalarMaxTermIdsDev, 64 * static_cast<std::size_t>(nS), 4) && ok;
    ok = alloc_array(t.scalarMaxTermCoeffsDev, 64 * static_cast<std::size_t>(nS), sizeof(real)) && ok;
  }
  ok = allocate_each(t.cc_scalarMax, nS, nS > 0, m, false, 0) && ok;
  // With maxima but without the time switch, this list holds nS empty slots and takes no memory.
  ok = allocate_each(t.cc_scalarMaxTime, nS, nS > 0 && timeOfMax, m, false, 0) && ok;
  if (nV > 0) {
    t.vectorMaxTermIds.assign(64 * static_cast<std::size_t>(nV), 0);
    t.vectorMaxTermCoeffs.assign(64 * static_cast<std::size_t>(nV), real(0));
    ok = alloc_array(t.vectorMaxTermIdsDev, 64 * static_cast<std::size_t>(nV), 4) && ok;
    ok = alloc_array(t.vectorMaxTermCoeffsDev, 64 * static_cast<std::size_t>(nV), sizeof(real)) && ok;
  }
  // A vector maximum keeps its two components in separate arrays, while its time needs only one.
  ok = allocate_each(t.cc_vectorMaxU, nV, nV > 0, m, false, 0) && ok;
  ok = allocate_each(t.cc_vectorMaxV, nV, nV > 0, m, false, 0) && ok;
  ok = allocate_each(t.cc_vectorMaxTime, nV, nV > 0 && timeOfMax, m, false, 0) && ok;
  // The host copies of the hydrograph words are made by the first hydrograph layer.
  t.host_hydroGraphRefs.clear(), t.host_hydroGraphWeights.clear();

  // Carries on from the dividing row, so each row of the list is visited exactly once.
  for (; i < nArrays; ++i) one(kArrays[i]);
  return ok;
}

// Works on a complete, partial or empty set of arrays, as free_array passes over empty slots.
void release_state(Model& m) {
  Tables& t = m.t;
  for (StateArray* s : {&t.scalarMaxTermIdsDev, &t.scalarMaxTermCoeffsDev, &t.vectorMaxTermIdsDev,
                        &t.vectorMaxTermCoeffsDev})
    free_array(*s);
  for (auto* list : {&t.cc_scalarMax, &t.cc_scalarMaxTime, &t.cc_vectorMaxU, &t.cc_vectorMaxV,
                     &t.cc_vectorMaxTime, &t.cc_cutoffTime, &t.cc_cutoffDuration})
    for (StateArray& s : *list) free_array(s);
  // Goes through all rows whatever their condition, since an array that was never allocated is
  // simply an empty slot.
  for (const Desc& d : kArrays) free_array(slot_of(m.a, d));
  // These slots are outside the list above and are named one by one. A StateArray added to the
  // tables has to be named here too, so that it is released before the tables are reset.
  for (StateArray* s : {&m.a.varFCFaces, &m.a.varFCTypes, &m.a.varFCLevels, &m.a.varFCWidths,
                        &m.a.varFCFormLosses, &t.pipe0CellsDev, &t.pipe0DepthsDev, &t.pipe0FlowsDev, &t.varZIds,
                        &t.varZTriggers, &t.varZKinds, &t.varZTriggerData, &t.varZLevels, &t.varZTimes,
                        &t.varZFlags, &t.varZ1dLevels, &t.smallIntsDev, &t.blockIntsDev, &t.blockFloatsDev,
                        &t.materialsDev, &t.soilTypesDev, &t.boundaryTypesDev, &t.boundaryData1Dev,
                        &t.boundaryData2Dev, &t.boundaryTracerDataDev, &t.plotOutputIndDev, &t.plotOutputTypeDev,
                        &t.plotOutputDataDev, &t.hydroTypesDev, &t.hydroSeedsDev, &t.hydroData1Dev,
                        &t.hydroData2Dev, &t.hydroTracerDataDev, &t.sxCellsDev, &t.sxFlowsDev,
                        &t.sxTracerFlowsDev, &t.pipe1CellsDev, &t.pipe1DepthsDev,
                        &t.pipe1FlowsDev, &t.groupElementsDev, &t.groupPointValuesDev,
                        &t.groupPointData1Dev, &t.groupPointData2Dev, &t.groupElementKindsDev, &t.groupOutDev, &t.sxDepthsDev,
                        &t.sxFaceFlowsDev, &t.sxConcDev, &t.hxCellsDev, &t.hxTypesDev, &t.hxLevelsDev, &t.hxFlowsDev})
    free_array(*s);
  release_device_blocks(m);
  // Comes last because it wipes the slots along with the host tables and counts; anything still
  // allocated would lose its only pointer here. The options and switches of the model are kept.
  m.t = Tables{};
}

// The order matters: device arrays belong to the context, so they are freed while it still exists,
// then the module is unloaded, and the context goes last.
void release_model(Model& m) {
  release_state(m);
  cuda::Driver& drv = cuda::Driver::instance();
  if (m.module) drv.module_unload(m.module);
  if (m.context) drv.context_destroy(m.context);
  // With the handles cleared, a later call skips the driver calls above. The kernel handles came
  // from the module and mean nothing once it is unloaded.
  m.module = nullptr;
  m.context = nullptr;
  m.kernels = {};
}

// Adds up bytes per cell and bytes per face, then multiplies by the element counts. The figures
// are written out by hand and not read from kArrays, so a new array there needs its bytes entered
// here as well.
std::uint64_t required_megabytes(const Model& m) {
  // Being 64 bits wide, this keeps the sums below in 64-bit arithmetic, so large grids do not
  // overflow an int.
  const std::uint64_t R = sizeof(real);
  const std::uint32_t s = m.switches;
  const Options& o = m.o;
  auto on = [s](std::uint32_t bit) { return (s & bit) != 0; };
  const std::uint64_t nS = static_cast<std::uint64_t>(o.nScalarMaximums > 0 ? o.nScalarMaximums : 0);
  const std::uint64_t nV = static_cast<std::uint64_t>(o.nVectorMaximums > 0 ? o.nVectorMaximums : 0);
  const std::uint64_t nCut = static_cast<std::uint64_t>(o.nTimeOutputCutoffs > 0 ? o.nTimeOutputCutoffs : 0);
  std::uint64_t cell = 48 + 42 * R;
  if (o.turbulenceModel == 3) cell += R;
  if (o.turbulenceModel == 1 || o.turbulenceModel == 2) cell += 2 * R;
  if (on(sw::kNanCount)) cell += 4;
  if (on(sw::kSgs)) cell += 4 * R;
  // Two components for each vector field and one array for each scalar field: nV = 1 and nS = 3
  // add 5 * R.
  cell += 2 * R * nV + R * nS;
  // One time array per field of either sort, matching the timeOfMax lists in allocate_state.
  if (on(sw::kTimeOfMaximum)) cell += R * (nS + nV);
  if (on(sw::kGriddedRain)) cell += R;
  if (on(sw::kMaterialLoss)) cell += 2 * R;
  // Each cutoff has one array of times and one of durations.
  cell += 2 * R * nCut;
  if (on(sw::kCumulativeRain)) cell += R;
  if (on(sw::kInfiltration)) cell += 4 * R;
  // The eight cell arrays under kAdvect; the flux array on each face is added to the face sum
  // further down.
  if (on(sw::kAdvection)) cell += 8 * R;
  if (on(sw::kWidthFormLoss)) cell += 5 * R;
  if (on(sw::kMinimumDt)) cell += R;
  if (o.sgsAdjust()) cell += R;
  std::uint64_t face = 12 + 13 * R;
  if (on(sw::kSgs)) face += 12 * R;
  if (on(sw::kExternalStress)) face += 2 * R;
  if (on(sw::kAdvection)) face += R;
  if (on(sw::kSpatialWeir)) face += R;
  // A negative count becomes 0; cast directly to an unsigned type it would turn into an enormous
  // number.
  const auto count = [](int n) { return static_cast<std::uint64_t>(n > 0 ? n : 0); };
  // The shift by 20 divides by 1048576 and drops the remainder. In single precision with no
  // options on, a cell counts 48 + 168 = 216 bytes and a face 12 + 52 = 64. One million cells with
  // two million faces make 344000000 bytes, reported as 328.
  return ((count(o.nUFaces) + count(o.nVFaces)) * face + count(o.nCells) * cell) >> 20;
}

}  // namespace kivran::ortis
