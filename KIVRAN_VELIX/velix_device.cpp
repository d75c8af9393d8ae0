// Device set-up of the slabs on GPU hardware: contexts, memory plan, module, constants
// and the device buffers behind the fields.

#include "velix_device.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "solver_devices.h"
#include "velix_api.h"
#include "velix_log.h"
#include "velix_step.h"
#include "velix_team.h"

namespace kivran::velix {

namespace {

// Mirrors a slab's host arrays in GPU memory and runs kernels on the copies, with an array's host
// address as the key to its device buffer. Each slab keeps its own context, module, kernel table
// and buffer list in its SlabDevice. Set-up has an order: contexts first, then the peer access
// decision and the module, then the buffers, which depend on both. After that, data moves by push
// and pull, and a launch returns once its kernel has finished. Halo rows pass between slabs
// directly or through host buffers, with team barriers ordering the threads.
constexpr const char* kSource = "velix_device.cpp";
// Two decimal digits each for minor and patch: version 2.3.4 would give 20304. The number stays
// unique only while minor and patch are below 100. load_slab_module compares it with the number
// the module carries.
constexpr int kModuleVersion = kVersionMajor * 10000 + kVersionMinor * 100 + kVersionPatch;
constexpr std::size_t kMb = 1048576;

// Hands the driver's code back as well as passing it on with the source name and line, so a caller
// can wrap a call in it and still branch on the result.
cuda::Result checked(cuda::Result code, int line) { return solvers::checked(code, kSource, line); }

// The kernels a slab takes from its module, in the order of its kernel table.
constexpr const char* kKernelNames[] = {
    "gpu_vectorSet", "gpu_vectorCombine1Coeff", "gpu_vectorCombine2Coeff", "gpu_vectorCombine1Coeff3Fields",
    "gpu_vectorCombine2Coeff3Fields", "gpu_calcResidualSoilCapacity", "gpu_extractEvaluationGroupData",
    "gpu_extractpoData", "gpu_calcRF", "gpu_calcSA", "gpu_calc_hy2h", "gpu_calc_h2hy", "gpu_calcArealDensity",
    "gpu_calcConcentration", "gpu_calcNut", "gpu_calcNonNewtTauBed", "gpu_calcPhi2Phi4",
    "gpu_calcDerivsSpatialHKB", "gpu_calcDerivsSpatialU", "gpu_calcDerivsSpatialV", "gpu_calcInfiltration",
    "gpu_extractSxDepths", "gpu_calcSxSources", "gpu_extractHxSources", "gpu_setHxLevels", "gpu_calcVarFC",
    "gpu_calcVarZ", "gpu_calcInterflow", "gpu_updateInfiltration", "gpu_evaluateModel",
    "gpu_calcBoundaryRMSVelocities", "gpu_updateMnu", "gpu_updateMnv", "gpu_updateLm", "gpu_postProcessStep",
    "gpu_processScalarMaximum", "gpu_processVectorMaximum", "gpu_postProcessHazardExceedance",
    "gpu_countFloodCells", "gpu_kernelCpyL", "gpu_kernelCpyR", "gpu_packSyncBuffers", "gpu_unpackSyncBuffers"};
// A kernel's position here is its index in SlabDevice::kernels, which load_slab_module fills in
// the same order and launch_on searches by name. The count is pinned so that an entry lost or
// added by accident stops the build.
static_assert(std::size(kKernelNames) == 43);

// The kernels of the table the module holds so far: a stage of any other ends the run
// with a numbered error on device slabs.
constexpr const char* kBuiltKernels[] = {
    "gpu_vectorSet", "gpu_vectorCombine1Coeff", "gpu_vectorCombine2Coeff", "gpu_vectorCombine1Coeff3Fields",
    "gpu_vectorCombine2Coeff3Fields", "gpu_calc_hy2h", "gpu_calc_h2hy", "gpu_calcArealDensity",
    "gpu_calcConcentration", "gpu_calcNut", "gpu_calcNonNewtTauBed", "gpu_calcPhi2Phi4", "gpu_calcBoundaryRMSVelocities", "gpu_updateLm",
    "gpu_updateMnu", "gpu_updateMnv", "gpu_packSyncBuffers", "gpu_unpackSyncBuffers", "gpu_kernelCpyL", "gpu_kernelCpyR",
    // the output stages
    "gpu_processScalarMaximum", "gpu_processVectorMaximum", "gpu_postProcessHazardExceedance", "gpu_extractpoData",
    "gpu_extractEvaluationGroupData",
    // the forcing and link stages
    "gpu_calcRF", "gpu_calcInfiltration", "gpu_calcInterflow", "gpu_updateInfiltration",
    "gpu_calcResidualSoilCapacity", "gpu_extractSxDepths", "gpu_calcSxSources", "gpu_extractHxSources",
    "gpu_setHxLevels", "gpu_calcVarFC", "gpu_calcVarZ",
    // the step
    "gpu_calcDerivsSpatialHKB", "gpu_calcDerivsSpatialU", "gpu_calcDerivsSpatialV", "gpu_evaluateModel",
    "gpu_postProcessStep", "gpu_countFloodCells", "gpu_calcSA"};


// A host field of the slab, under its name, and whether its address is published.
struct NamedField {
  // Held without the dc_ prefix, which is put in front when the address is published. For an
  // unpublished field the name serves only the allocation error message, so it need not be unique.
  std::string name;
  // Becomes the lookup key of the device buffer, so the host array must keep its storage for as
  // long as that buffer is to be found.
  void* data;
  std::size_t bytes;
  // True means that the device address is written into the module global dc_ plus the name, where
  // kernels can read it without an argument. False suits fields whose address is handed over with
  // each launch.
  bool published;
};

// An empty array gets no entry and so no buffer, and a later address lookup for it yields 0. The
// element size comes from the array itself, which lets integer and real fields share the one
// function.
template <class V>
void add_field(std::vector<NamedField>& out, const std::string& name, V& v, bool published) {
  if (!v.empty()) out.push_back({name, v.data(), v.size() * sizeof(v[0]), published});
}

// Every per-cell field the slab holds (empty ones are off), in allocation order.
std::vector<NamedField> slab_fields(Slab& sl) {
  std::vector<NamedField> f;
  add_field(f, "nanCounter", sl.nanCounter, true);
  // The first entry is spelled out as a pair because the element type of the list is deduced from
  // it; the bare braces after it are then converted to that type.
  for (auto [name, v] : {std::pair{"zc", &sl.zc}, {"zu", &sl.zu}, {"zv", &sl.zv}, {"zh", &sl.zh}})
    add_field(f, name, *v, true);
  // The state is not published: h, u and v reach the kernels as launch arguments, so the same
  // kernel can work on the current values or on a step copy.
  for (auto [name, v] : {std::pair{"h", &sl.h}, {"u", &sl.u}, {"v", &sl.v}}) add_field(f, name, *v, false);
  for (auto [name, v] : {std::pair{"hy", &sl.hy}, {"rf", &sl.rf}, {"sa", &sl.sa}, {"sx", &sl.sx}, {"nut", &sl.nut},
                         {"phi2", &sl.phi2}, {"phi4", &sl.phi4}})
    add_field(f, name, *v, true);
  add_field(f, "a", sl.a, true);
  add_field(f, "mat", sl.mat, true);
  add_field(f, "streamOrder", sl.streamOrder, false);
  for (auto [name, v] : {std::pair{"mnu", &sl.mnu}, {"mnv", &sl.mnv}, {"griddedSh", &sl.griddedSh},
                         {"tauU0", &sl.tauU0}, {"tauV0", &sl.tauV0}, {"tauU1", &sl.tauU1}, {"tauV1", &sl.tauV1}})
    add_field(f, name, *v, true);
  add_field(f, "cr", sl.cr, false);
  for (auto [name, v] : {std::pair{"taup", &sl.taup}, {"Lm0", &sl.Lm0}, {"Lm", &sl.Lm}, {"Ck", &sl.Ck},
                         {"Pk", &sl.Pk}, {"phi2k", &sl.phi2k}, {"phi4k", &sl.phi4k}, {"Cb", &sl.Cb},
                         {"Sb", &sl.Sb}, {"dcdx", &sl.dcdx}, {"dcdy", &sl.dcdy}, {"phi2b", &sl.phi2b},
                         {"phi4b", &sl.phi4b}})
    add_field(f, name, *v, true);
  for (auto [name, v] : {std::pair{"k", &sl.kt}, {"b", &sl.b}, {"eMax", &sl.eMax}, {"tMax", &sl.tMax}})
    add_field(f, name, *v, false);
  for (std::size_t n = 0; n < sl.tFirst.size(); ++n) add_field(f, "tFirst" + std::to_string(n), sl.tFirst[n], false);
  for (std::size_t n = 0; n < sl.tCumulative.size(); ++n)
    add_field(f, "tCumulative" + std::to_string(n), sl.tCumulative[n], false);
  // The five lists share the names maximum0, maximum1 and so on. That does no harm while they are
  // unpublished; publishing them would need distinct names, as a module global holds one address.
  for (auto* list : {&sl.scalarMaximum, &sl.scalarMaximumTime, &sl.vectorMaximumU, &sl.vectorMaximumV,
                     &sl.vectorMaximumTime})
    for (std::size_t n = 0; n < list->size(); ++n) add_field(f, "maximum" + std::to_string(n), (*list)[n], false);
  add_field(f, "ir", sl.ir, true);
  add_field(f, "ci", sl.ci, false);
  add_field(f, "cwt", sl.cwt, false);
  add_field(f, "sc", sl.sc, true);
  add_field(f, "phi2ci", sl.phi2ci, true);
  add_field(f, "phi4ci", sl.phi4ci, true);
  add_field(f, "cml", sl.cml, false);
  add_field(f, "dml", sl.dml, false);
  add_field(f, "hyetographIndexLayer", sl.hyetographIndexLayer, true);
  add_field(f, "hyetographWeightLayer", sl.hyetographWeightLayer, true);
  for (auto [name, v] : {std::pair{"areaFactor", &sl.areaFactor}, {"uFlowWidth", &sl.uFlowWidth},
                         {"vFlowWidth", &sl.vFlowWidth}, {"uFormLoss", &sl.uFormLoss}, {"vFormLoss", &sl.vFormLoss}})
    add_field(f, name, *v, true);
  add_field(f, "dtMin", sl.dtMin, false);
  // Numbering starts at 1 here, so zcs[0] is published as dc_zc1 beside dc_zc, while the tFirst
  // and tCumulative names start at 0.
  for (std::size_t n = 0; n < sl.zcs.size(); ++n) add_field(f, "zc" + std::to_string(n + 1), sl.zcs[n], true);
  for (std::size_t n = 0; n < sl.zus.size(); ++n) add_field(f, "zu" + std::to_string(n + 1), sl.zus[n], true);
  for (std::size_t n = 0; n < sl.zvs.size(); ++n) add_field(f, "zv" + std::to_string(n + 1), sl.zvs[n], true);
  for (auto [name, v] : {std::pair{"hDot", &sl.hDot}, {"uDot", &sl.uDot}, {"vDot", &sl.vDot}, {"h0", &sl.h0},
                         {"u0", &sl.u0}, {"v0", &sl.v0}, {"h_", &sl.h_}, {"u_", &sl.u_}, {"v_", &sl.v_},
                         {"kDot", &sl.kDot}, {"k0", &sl.kt0}, {"k_", &sl.kt_}, {"bDot", &sl.bDot},
                         {"b0", &sl.b0}, {"b_", &sl.b_}})
    add_field(f, name, *v, false);
  for (auto [name, v] : {std::pair{"wrfu", &sl.wrfu}, {"wrfv", &sl.wrfv}, {"z_adj", &sl.z_adj}})
    add_field(f, name, *v, true);
  // Goes in without the test for emptiness because its size is fixed. Its sizeof is its data size,
  // so the storage lies within the slab object, and the slab must stay in place while the buffer
  // is keyed by this address.
  f.push_back({"uniformShearStress", sl.uniformShearStress.data(), sizeof sl.uniformShearStress, true});
  return f;
}

// Writes one value into a named global of the slab's module. The slab's context must be current
// and its module loaded. The number of bytes written is that of T, which is why callers name the
// type outright: it has to match the declaration on the device. If the lookup fails, nothing is
// copied.
template <class T>
void publish(SlabDevice& d, const char* name, T value) {
  cuda::Driver& drv = cuda::Driver::instance();
  cuda::DevicePtr global = 0;
  std::size_t bytes = 0;
  if (checked(drv.module_global(&global, &bytes, d.module, name), __LINE__) != cuda::kSuccess) return;
  checked(drv.copy_to_device(global, &value, sizeof value), __LINE__);
}

// Copies plain values, not references: a later change of the model or of the slab's constants
// reaches the device only when this runs again, through publish_slab_constants. Most values come
// from the slab's own constants, a few straight from the model.
void publish_constants(const Model& m, const Slab& sl, SlabDevice& d) {
  const Constants& k = sl.k;
  publish<std::int32_t>(d, "dc_unitsOption", k.unitsOption);
  publish<real>(d, "dc_g", k.g);
  publish<real>(d, "dc_sqrtg", k.sqrtg);
  publish<real>(d, "dc_nUnitsFactor", k.nUnitsFactor);
  publish<real>(d, "dc_wetDepthThreshold", k.wet);
  publish<real>(d, "dc_dryDepthThreshold", k.dry);
  publish<std::int32_t>(d, "dc_turbulenceModel", k.turbulenceModel);
  publish<real>(d, "dc_nutM", k.nutM);
  publish<real>(d, "dc_nutC", k.nutC);
  publish<std::int32_t>(d, "dc_nyPadded", k.nyPadded);
  publish<std::int32_t>(d, "dc_ny", k.ny);
  publish<std::int32_t>(d, "dc_nx", sl.nxExternal);
  publish<real>(d, "dc_dy", k.dy);
  publish<real>(d, "dc_dx", k.dx);
  publish<std::int32_t>(d, "dc_spatialOrder", k.spatialOrder);
  publish<real>(d, "dc_HTFormLoss", k.HTFormLoss);
  publish<real>(d, "dc_HTViscMult", k.HTViscMult);
  publish<real>(d, "dc_rho", k.rho);
  publish<real>(d, "dc_shearStressH0", k.shearStressH0);
  publish<real>(d, "dc_shearStressH1", k.shearStressH1);
  publish<real>(d, "dc_AD_kl", k.AD_kl);
  publish<real>(d, "dc_AD_kt", k.AD_kt);
  publish<real>(d, "dc_AD_Dw", k.AD_Dw);
  publish<real>(d, "dc_tau0", k.tau0);
  publish<real>(d, "dc_muLow", k.muLow);
  publish<real>(d, "dc_muHigh", k.muHigh);
  publish<real>(d, "dc_NuLimit", k.NuLimit);
  publish<real>(d, "dc_NcLimit", k.NcLimit);
  publish<real>(d, "dc_NdLimit", k.NdLimit);
  publish<real>(d, "dc_SGS_rMin", k.SGS_rMin);
  publish<std::int32_t>(d, "dc_SGSInfilApproach", m.SGSInfilApproach);
  publish<std::int32_t>(d, "dc_SGSNegRFApproach", m.SGSNegRFApproach);
  publish<real>(d, "dc_maxVelCutoffDepth", k.maxVelCutoffDepth);
  publish<real>(d, "dc_weirC1", k.weirC1);
  publish<real>(d, "dc_weirC2", k.weirC2);
  publish<real>(d, "dc_evapoTranspirationFactor", static_cast<real>(m.evapoTranspirationFactor));
  publish<real>(d, "dc_WuManningsLimit", k.WuManningsLimit);
  publish<std::int32_t>(d, "dc_SGSHazardDepthApproach", m.SGSHazardDepthApproach);
  publish<std::uint32_t>(d, "dc_switches", k.switches);
}

// Matches the start address exactly, so a pointer into the middle of an array finds nothing. The
// result points into the buffer list and is void as soon as a buffer is added or dropped. Since
// the key is the storage and not the field, swapping two host vectors takes their device buffers
// along.
const DeviceBuffer* buffer_of(const Slab& sl, const void* host) {
  for (const DeviceBuffer& b : sl.device.buffers)
    if (b.host == host) return &b;
  return nullptr;
}

}  // namespace

// Gives the resources back from the inside out: buffers and tables, then the module, then the
// context they live in. The on flag makes a second call do nothing, which matters because the exit
// handler may come after an earlier release. Handles left null by a failed set-up step are
// skipped.
void SlabDevice::release() noexcept {
  if (!on) return;
  cuda::Driver& drv = cuda::Driver::instance();
  // Memory is freed and the module unloaded in the current context, and the calling thread may
  // have had another slab's context current.
  if (context) checked(drv.context_set_current(context), __LINE__);
  for (const DeviceBuffer& b : buffers)
    if (b.device) checked(drv.memory_free(b.device), __LINE__);
  buffers.clear();
  for (cuda::DevicePtr& p : sourceTables) {
    if (p) checked(drv.memory_free(p), __LINE__);
    p = 0;
  }
  for (cuda::DevicePtr* p : {&haloSend, &haloReceive}) {
    if (*p) checked(drv.memory_free(*p), __LINE__);
    *p = 0;
  }
  // Swapping with an empty vector gives the host memory back at once, where clear() would keep the
  // capacity.
  std::vector<unsigned char>().swap(haloHostSend);
  std::vector<std::int64_t>().swap(partialI);
  std::vector<float>().swap(partialF);
  std::vector<std::uint32_t>().swap(partialU);
  std::vector<std::uint64_t>().swap(partialCounts);
  std::vector<unsigned char>().swap(haloHostReceive);
  if (module) checked(drv.module_unload(module), __LINE__);
  module = nullptr;
  if (context) checked(drv.context_destroy(context), __LINE__);
  context = nullptr;
  kernels.clear();
  on = false;
}

// Estimates the device memory of one cell from the switches, before any field is allocated. It has
// to follow the fields a slab really sizes: a new per-cell field needs its term here. Example in
// single precision with scheme 2 and no options: 16 * 4 + 12 = 76, plus 3 * 4 * 2 = 24 for the
// step copies, 100 bytes in all.
std::size_t bytes_per_cell(const Model& m) {
  const std::size_t R = sizeof(real);
  const std::uint32_t s = m.switches;
  const int scheme = m.temporalScheme;
  const int steps = scheme == 4 ? 3 : scheme == 2 ? 2 : 1;  // copies a scheme keeps: 3, 6 or 9 reals
  std::size_t b = 16 * R + 12;
  if (s & sw::kNanCount) b += 4;
  if (s & sw::kGriddedRain) b += R;
  if (s & sw::kExternalStress) b += 4 * R;
  // A negative count is taken as none; without the clamp its conversion to an unsigned size would
  // give an enormous figure.
  b += 2 * R * static_cast<std::size_t>(std::max(m.nDepthThresholds, 0));
  if (s & sw::kCumulativeRain) b += R;
  if (s & sw::kMaxima) b += 2 * R;
  b += 3 * R * static_cast<std::size_t>(steps);
  const int turbulence = m.k.turbulenceModel;
  if (turbulence == 3) b += R;
  if (turbulence == 1) b += 2 * R;
  // This turbulence model carries fields with step copies of their own, so its cost grows with the
  // scheme: 2 + 5 + 1 = 8 reals with one copy, 10 with three.
  if (turbulence == 2) b += 2 * R + (5 + static_cast<std::size_t>(steps)) * R;
  if (s & sw::kInfiltration) b += 4 * R;
  if (s & sw::kGroundwater) b += 2 * R;
  if (s & sw::kTracer) b += (7 + static_cast<std::size_t>(steps)) * R;
  if (s & sw::kMaterialLosses) b += 2 * R;
  if (s & sw::kHydrographIndex) b += 8;
  if (s & sw::kHydrographWeight) b += 8;
  if (s & sw::kAreaWidthLoss) b += 5 * R;
  if (s & sw::kDtMin) b += R;
  if (s & sw::kSgs) b += 26 * R;
  const std::size_t ns = static_cast<std::size_t>(std::max(m.nScalarMaximum, 0));
  const std::size_t nv = static_cast<std::size_t>(std::max(m.nVectorMaximum, 0));
  // A scalar maximum takes one real and a vector maximum two, for its U and V parts. The time of a
  // maximum, added next, is one real for either kind.
  b += R * (ns + 2 * nv);
  if (s & sw::kTimeOfMax) b += R * (ns + nv);
  if (s & sw::kSpatialWeir) b += 2 * R;
  if ((m.SGSHazardDepthApproach & 0xFFFF) == 2) b += R;
  return b;
}

namespace {

// A fatal input error ends the program from within a call: the model, a static object,
// would give its slabs' device memory back only after the driver's own exit handlers
// had torn the driver down. Registered after the driver's first use, this handler runs
// before those and gives every slab's device resources back while the driver is there.
void release_devices_at_exit() {
  for (Slab& sl : model().slabs) sl.device.release();
}

}  // namespace

// Creates the slab's context, which the driver leaves current on this thread, and checks the
// estimated need against the device. Errors are reported through err while the function runs on,
// so the caller has to test err before it goes further.
void plan_slab_device(Model& m, Slab& sl, int s, int* err) {
  cuda::Driver& drv = cuda::Driver::instance();
  // A local static is initialised once, so the handler is registered on the first call only,
  // however many slabs follow. It must stay below the instance call above, since exit handlers run
  // in reverse order of registration.
  static const bool releasedAtExit = std::atexit(release_devices_at_exit) == 0;
  (void)releasedAtExit;
  SlabDevice& d = sl.device;
  // Set before the context exists so that release() does its work even after a set-up that stopped
  // half way.
  d.on = true;
  d.device = m.selectedDevices[static_cast<std::size_t>(s)];
  const cuda::Result r = checked(drv.context_create(&d.context, 0, d.device), __LINE__);
  if (r != cuda::kSuccess) {
    d.context = nullptr;
    log_line("ERROR %i: Non-CUDA_SUCCESS code returned (%04d)", kDriverError, r);
    log_line("ERROR %i: Check that you have the correct NVIDIA driver installed", kDriverError);
    *err = kDriverError;
  }
  std::size_t freeBytes = 0, totalBytes = 0;
  checked(drv.memory_info(&freeBytes, &totalBytes), __LINE__);
  log_line("Device %i total GPU memory = %llu Mb, free memory = %llu Mb", m.deviceIds[static_cast<std::size_t>(s)],
           static_cast<unsigned long long>(totalBytes / kMb), static_cast<unsigned long long>(freeBytes / kMb));
  // Compared in bytes; the division to Mb is for the log alone and rounds down. At 100 bytes a
  // cell, 1000000 cells need 100000000 bytes, logged as 95 Mb.
  const std::size_t required = bytes_per_cell(m) * sl.cells;
  log_line("Required memory = %llu Mb", static_cast<unsigned long long>(required / kMb));
  // The total, not the free memory: other programs' use of the device comes and goes.
  if (required > totalBytes) {
    log_line("ERROR %i: Required memory exceeds available GPU memory", kGpuMemory);
    if (kDoublePrecision) log_line("Memory requirements may be significantly reduced by changing to single precision");
    *err = kGpuMemory;
  }
}

// Decides once for the whole run whether neighbouring slabs exchange halos directly. Every slab's
// context must exist by now, and the decision must stand before attach_device_buffers, which
// allocates exchange buffers only without peer access.
void set_up_peer_access(Model& m) {
  m.peerAccessEnabled = false;
  const int n = static_cast<int>(m.slabs.size());
  if (m.hardware != 2 || n < 2 || !m.peerAccessAllowed) return;
  cuda::Driver& drv = cuda::Driver::instance();
  m.peerAccessEnabled = true;
  // Access is asked in both directions, since one does not imply the other: three slabs give 0 to
  // 1, 1 to 0, 1 to 2 and 2 to 1. A single refusal turns peer access off for all slabs, because
  // the exchange needs them all on the same path. The loop still runs to its end so that the log
  // shows each pair.
  for (int s = 0; s < n; ++s) {
    SlabDevice& d = m.slabs[static_cast<std::size_t>(s)].device;
    checked(drv.context_set_current(d.context), __LINE__);
    for (int other : {s - 1, s + 1}) {
      if (other < 0 || other >= n) continue;
      const int peer = m.slabs[static_cast<std::size_t>(other)].device.device;
      int can = 0;
      const cuda::Result r = drv.device_can_access_peer(&can, d.device, peer);
      if (r != cuda::kSuccess) {
        log_line("cuDeviceCanAccessPeer %i to %i failed with return code %i", d.device, peer, r);
        can = 0;
      }
      if (can) {
        log_line("peer to peer access dev %i to dev %i possible", d.device, peer);
      } else {
        log_line("peer to peer access dev %i to dev %i not possible", d.device, peer);
        m.peerAccessEnabled = false;
      }
    }
  }
  if (!m.peerAccessEnabled) return;
  // Enabling waits until all pairs have passed, so no context is left with access that is not
  // used. Each call lets the current context reach the memory of the neighbour's context.
  for (int s = 0; s < n; ++s) {
    checked(drv.context_set_current(m.slabs[static_cast<std::size_t>(s)].device.context), __LINE__);
    for (int other : {s - 1, s + 1})
      if (other >= 0 && other < n)
        checked(drv.context_enable_peer_access(m.slabs[static_cast<std::size_t>(other)].device.context, 0),
                __LINE__);
  }
  log_line("peer to peer access estabilished");
}

// Looks for the kernel file beside the running program, whatever the working directory: a program
// /opt/run/solver in single precision gives /opt/run/kernels_nSP.ptx. If the link cannot be read,
// the bare file name remains and is looked up in the working directory.
std::string module_path() {
  char exe[1024];
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure returns -1 and leaves the path empty.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
  const std::size_t cut = path.find_last_of("/\\");
  path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return path + (kDoublePrecision ? "kernels_nDP.ptx" : "kernels_nSP.ptx");
}

// Needs the slab's context and leaves the slab with a kernel table, its constants on the device
// and a checked module version. The buffers come later, as their addresses are published into this
// module.
void load_slab_module(Model& m, Slab& sl, int s, int* err) {
  cuda::Driver& drv = cuda::Driver::instance();
  SlabDevice& d = sl.device;
  checked(drv.context_set_current(d.context), __LINE__);
  const std::string path = module_path();
  log_line("Loading module %s for thread %i ...", kDoublePrecision ? "kernels_nDP.ptx" : "kernels_nSP.ptx", s);
  const cuda::Result r = checked(drv.module_load(&d.module, path.c_str()), __LINE__);
  if (r != cuda::kSuccess) {
    d.module = nullptr;
    log_line("ERROR %i: Non-CUDA_SUCCESS code returned (%04d)", kDriverError, r);
    log_line("ERROR %i: Check that you have the correct NVIDIA driver installed", kDriverError);
    *err = kDriverError;
  }
  // The table gets its full size before any lookup, so an index from kKernelNames is always within
  // it once a load has been tried. Before that the table is empty, and launch_on returns without a
  // launch.
  d.kernels.assign(std::size(kKernelNames), nullptr);
  for (std::size_t i = 0; i < std::size(kKernelNames); ++i)
    checked(drv.module_function(&d.kernels[i], d.module, kKernelNames[i]), __LINE__);
  log_line("Copying constant data to GPU ...");
  // Zero stands until the module's own number has been read. If the module has no such global, the
  // comparison at the end sees 0 and reports a mismatch rather than a leftover number.
  d.version = 0;
  cuda::DevicePtr version = 0;
  std::size_t bytes = 0;
  if (checked(drv.module_global(&version, &bytes, d.module, "dc_ptxVersion"), __LINE__) == cuda::kSuccess)
    checked(drv.copy_to_host(&d.version, version, sizeof d.version), __LINE__);
  publish_constants(m, sl, d);
  log_line("    ... done");
  log_line("Beginning GPU memory allocations for squential device %i ...", s);
  if (d.version != kModuleVersion) {
    log_line("ERROR %i: ptx file version mismatch", kOther);
    *err = kOther;
  }
}

// For constants that change after the module was loaded. Slabs without a device or a module are
// passed over, so it may be called for any slab.
void publish_slab_constants(const Model& m, Slab& sl) {
  if (!sl.device.on || !sl.device.module) return;
  checked(cuda::Driver::instance().context_set_current(sl.device.context), __LINE__);
  publish_constants(m, sl, sl.device);
}

// Allocates a device buffer for each host field and table, fills it and publishes its address
// where asked. The fields must have their final size and start values, and the module must be
// loaded. After a failure the buffers made so far stay listed, so release() still frees them.
void attach_device_buffers(Model& m, Slab& sl, int* err) {
  cuda::Driver& drv = cuda::Driver::instance();
  SlabDevice& d = sl.device;
  checked(drv.context_set_current(d.context), __LINE__);
  if (!m.peerAccessEnabled) {
    log_line("    allocating GPU synchronisation buffers ...");
    // Room for five fields, the most one exchange carries, with two rows of nyPadded values each.
    // With nyPadded = 256 in single precision that is 10 * 256 * 4 = 10240 bytes for each buffer.
    const std::size_t bytes = 10 * static_cast<std::size_t>(m.nyPadded) * sizeof(real);
    bool ok = true;
    try {
      d.haloHostSend.assign(bytes, 0);
      d.haloHostReceive.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    for (cuda::DevicePtr* p : {&d.haloSend, &d.haloReceive})
      if (ok && checked(drv.memory_allocate(p, bytes), __LINE__) != cuda::kSuccess) {
        *p = 0;
        ok = false;
      }
    if (!ok) {
      log_line("ERROR %i: Memory allocation failure - GPU synchronisation buffers", kAllocation);
      *err = kAllocation;
      return;
    }
  }
  // The model's boundary tables go with the slab's fields: a copy on each device, behind
  // the host tables the run forms.
  std::vector<NamedField> fields = slab_fields(sl);
  // Marks where the slab's own fields end. Entries from this index on are tables of the model, and
  // their buffers carry a true flag to tell them apart.
  const std::size_t own = fields.size();
  // Skips the three characters of dc_, because the publishing step puts the prefix back:
  // dc_boundaryLevelGraphTypes is listed as boundaryLevelGraphTypes.
  for (const NamedTable& t : boundary_tables(m)) fields.push_back({t.name + 3, t.data, t.bytes, true});
  fields.push_back({"materialTypes", m.materialTypes.data(), m.materialTypes.size() * sizeof(MaterialType), true});
  for (std::size_t q = 0; q < fields.size(); ++q) {
    const NamedField& f = fields[q];
    DeviceBuffer b{f.data, 0, f.bytes, q >= own};
    if (checked(drv.memory_allocate(&b.device, f.bytes), __LINE__) != cuda::kSuccess) {
      log_line("ERROR %i: Memory allocation failure - %s", kAllocation, ("device field " + f.name).c_str());
      *err = kAllocation;
      return;
    }
    // Listed only after the allocation has succeeded, so the list holds no entry without memory
    // behind it.
    d.buffers.push_back(b);
    // The host field holds its start values: the device starts from the same bits.
    checked(drv.copy_to_device(b.device, f.data, f.bytes), __LINE__);
    if (f.published) publish<std::uint64_t>(d, ("dc_" + f.name).c_str(), b.device);
  }
}

// Both the allocation and the later pushes take their addresses from here, so the keys agree. The
// host tables exist once in the model, and their sizes are fixed by their types.
std::vector<NamedTable> boundary_tables(Model& m) {
  return {{"dc_boundaryLevelGraphTypes", m.boundaryTypes.data(), sizeof m.boundaryTypes},
          {"dc_boundaryLevelGraphData1", m.boundaryData1.data(), sizeof m.boundaryData1},
          {"dc_boundaryLevelGraphData2", m.boundaryData2.data(), sizeof m.boundaryData2},
          {"dc_boundaryTracerGraphData", m.boundaryTracerData.data(), sizeof m.boundaryTracerData}};
}

// Each device holds its own copy, so after a change of the host tables this has to run for every
// slab.
void push_boundary_tables(Model& m, Slab& sl) {
  for (const NamedTable& t : boundary_tables(m)) push_to_device(sl, t.data);
}

// Copies the whole array, with the size recorded when the buffer was made. An array without a
// buffer is passed over in silence, so callers may push optional fields without asking whether
// they are on.
void push_to_device(Slab& sl, const void* host) {
  if (!sl.device.on) return;
  if (const DeviceBuffer* b = buffer_of(sl, host)) {
    cuda::Driver& drv = cuda::Driver::instance();
    checked(drv.context_set_current(sl.device.context), __LINE__);
    checked(drv.copy_to_device(b->device, b->host, b->bytes), __LINE__);
  }
}

// The reverse of push_to_device: it overwrites the host array, so host changes that were not
// pushed before are lost.
void pull_from_device(Slab& sl, void* host) {
  if (!sl.device.on) return;
  if (const DeviceBuffer* b = buffer_of(sl, host)) {
    cuda::Driver& drv = cuda::Driver::instance();
    checked(drv.context_set_current(sl.device.context), __LINE__);
    checked(drv.copy_to_host(host, b->device, b->bytes), __LINE__);
  }
}

void push_all_to_device(Slab& sl) {
  for (const DeviceBuffer& b : sl.device.buffers) push_to_device(sl, b.host);
}
void pull_all_from_device(Slab& sl) {
  for (const DeviceBuffer& b : sl.device.buffers) pull_from_device(sl, const_cast<void*>(b.host));
}

// Lets a run stop with a clear message before it reaches a stage its devices cannot do. On other
// hardware the kernel list does not matter and the answer is yes. A null err is allowed when only
// the answer is wanted.
bool device_stage_available(const Model& m, const char* kernel, int* err) {
  if (m.hardware != 2) return true;
  for (const char* built : kBuiltKernels)
    if (std::strcmp(built, kernel) == 0) return true;
  log_line("ERROR %i: device kernel %s is not built into this library", kOther, kernel);
  if (err) *err = kOther;
  return false;
}

cuda::DevicePtr device_address(const Slab& sl, const void* host) {
  const DeviceBuffer* b = buffer_of(sl, host);
  return b ? b->device : 0;
}

// Adds a buffer for a host array that came into being after attach_device_buffers. True means that
// nothing more is needed, which includes a slab without a device and an array already listed;
// false is left for a failed allocation. Nothing is published here.
bool ensure_device_buffer(Slab& sl, const void* host, std::size_t bytes) {
  if (!sl.device.on || !host || buffer_of(sl, host)) return true;
  cuda::Driver& drv = cuda::Driver::instance();
  checked(drv.context_set_current(sl.device.context), __LINE__);
  DeviceBuffer b{host, 0, bytes};
  if (checked(drv.memory_allocate(&b.device, bytes), __LINE__) != cuda::kSuccess) return false;
  sl.device.buffers.push_back(b);
  checked(drv.copy_to_device(b.device, host, bytes), __LINE__);
  return true;
}

// Covers transport fields sized after the main allocation. Buffers already there are kept, so a
// repeated call only publishes the addresses again.
bool attach_transport_buffers(Slab& sl) {
  if (!sl.device.on) return true;
  // The densities and their step copies swap roles with the state: they are passed to the
  // kernels, each under the buffer of its host storage, so a swap of the host fields is a
  // swap of the buffers too.
  for (RealField* f : {&sl.kt, &sl.kt0, &sl.kt_, &sl.kDot, &sl.b, &sl.b0, &sl.b_, &sl.bDot})
    if (!f->empty() && !ensure_device_buffer(sl, f->data(), f->size() * sizeof(real))) return false;
  for (auto [name, f] : {std::pair{"dc_Ck", &sl.Ck}, {"dc_Pk", &sl.Pk}, {"dc_phi2k", &sl.phi2k},
                         {"dc_phi4k", &sl.phi4k}, {"dc_Cb", &sl.Cb}, {"dc_Sb", &sl.Sb}, {"dc_dcdx", &sl.dcdx},
                         {"dc_dcdy", &sl.dcdy}, {"dc_phi2b", &sl.phi2b}, {"dc_phi4b", &sl.phi4b}}) {
    // An empty field means that its model is off; the matching global keeps what it held.
    if (f->empty()) continue;
    if (!ensure_device_buffer(sl, f->data(), f->size() * sizeof(real))) return false;
    publish<std::uint64_t>(sl.device, name, device_address(sl, f->data()));
  }
  return true;
}

namespace {

// A launch of a kernel of the slab's module by its table name, then the context's
// synchronisation.
void launch_on(Slab& sl, const char* kernel, const unsigned (&grid)[2], const unsigned (&block)[2],
               void** arguments) {
  const SlabDevice& d = sl.device;
  if (!d.on) return;
  std::size_t at = 0;
  while (at < std::size(kKernelNames) && std::strcmp(kKernelNames[at], kernel) != 0) ++at;
  // Catches both an unknown name, for which the search ends at the table's length, and a kernel
  // table not yet filled. Neither case launches anything.
  if (at >= d.kernels.size()) return;
  cuda::Driver& drv = cuda::Driver::instance();
  checked(drv.context_set_current(d.context), __LINE__);
  // The grid counts blocks and the block counts threads, so the threads in a direction are their
  // product. The arguments are pointers to values, whose types and order must match the kernel's
  // parameter list.
  checked(drv.launch(d.kernels[at], grid[0], grid[1], 1, block[0], block[1], 1, 0, nullptr, arguments, nullptr),
          __LINE__);
  // Waits for the kernel, so a caller may read results back or start a dependent kernel without a
  // wait of its own.
  checked(drv.context_synchronize(), __LINE__);
}

}  // namespace

// Covers the slab with blocks of 8 by 8 threads. nyPadded is divided without rounding and so has
// to be a multiple of 8, while nx is rounded up: nx = 100 gives 107 / 8 = 13 blocks, or 104 rows.
// The kernel gets threads past the last row and must leave them idle.
void launch_cells(Slab& sl, const char* kernel, void** arguments) {
  const unsigned columns = static_cast<unsigned>(sl.k.nyPadded) / 8;
  const unsigned rows = (static_cast<unsigned>(sl.k.nx) + 7) / 8;
  launch_on(sl, kernel, {columns, rows}, {8, 8}, arguments);
}

// One block of 64 threads for work that does not run over the cells.
void launch_block(Slab& sl, const char* kernel, void** arguments) {
  launch_on(sl, kernel, {1, 1}, {8, 8}, arguments);
}

namespace {

// A halo kernel: one thread a column in blocks of 256, one row of blocks.
void launch_columns(Slab& sl, const char* kernel, void** arguments) {
  // Rounds up to whole blocks: 300 columns give 555 / 256 = 2 blocks, or 512 threads.
  launch_on(sl, kernel, {(static_cast<unsigned>(sl.k.nyPadded) + 255) / 256, 1}, {256, 1}, arguments);
}

// The device addresses of up to five fields of a slab (0 for one it does not hold).
std::array<cuda::DevicePtr, 5> field_table(const Slab& sl, std::initializer_list<stepping::Member> fields) {
  // Starts as all zeros, so a shorter list still fills the five address parameters the halo
  // kernels take. Fields after the fifth are ignored, so a longer list has to be split over
  // several calls.
  std::array<cuda::DevicePtr, 5> p{};
  std::size_t q = 0;
  for (stepping::Member f : fields)
    if (q < p.size()) {
      const RealField& field = sl.*f;
      p[q++] = field.empty() ? 0 : device_address(sl, field.data());
    }
  return p;
}

}  // namespace

// Refreshes the halo rows of the named fields from the neighbouring slabs. It waits at team
// barriers, so with two or more slabs each slab's thread has to call it, in the same order and
// with the same field list; a thread that stays away holds the others up.
void stepping::sync_fields_on_devices(Model& m, int s, std::initializer_list<Member> fields) {
  const int N = static_cast<int>(m.slabs.size());
  if (N < 2) return;
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  std::array<cuda::DevicePtr, 5> own = field_table(sl, fields);
  if (m.peerAccessEnabled) {
    // Each slab writes only its own halo rows and reads only its neighbours' own rows,
    // which nobody writes between the two barriers.
    team_barrier();
    if (s > 0) {
      // The neighbour's addresses are looked up after the first barrier, when that slab has
      // arrived and its field swaps before this call are done.
      const Slab& lo = m.slabs[static_cast<std::size_t>(s - 1)];
      std::array<cuda::DevicePtr, 5> low = field_table(lo, fields);
      int nxLow = lo.nxExternal;
      void* a[] = {&nxLow, &own[0], &own[1], &own[2], &own[3], &own[4], &low[0], &low[1], &low[2], &low[3], &low[4]};
      launch_columns(sl, "gpu_kernelCpyL", a);
    }
    if (s < N - 1) {
      std::array<cuda::DevicePtr, 5> up = field_table(m.slabs[static_cast<std::size_t>(s + 1)], fields);
      void* a[] = {&own[0], &own[1], &own[2], &own[3], &own[4], &up[0], &up[1], &up[2], &up[3], &up[4]};
      launch_columns(sl, "gpu_kernelCpyR", a);
    }
    team_barrier();
    return;
  }
  // Through the host: the low exchange buffer of each slab and its host copy carry its
  // first own rows down, the high ones its last own rows up.
  SlabDevice& d = sl.device;
  cuda::Driver& drv = cuda::Driver::instance();
  const std::size_t bytes = 10 * static_cast<std::size_t>(m.nyPadded) * sizeof(real);
  int slab = s, count = N;
  cuda::DevicePtr low = d.haloSend, high = d.haloReceive;
  void* pack[] = {&slab, &count, &own[0], &own[1], &own[2], &own[3], &own[4], &low, &high};
  launch_columns(sl, "gpu_packSyncBuffers", pack);
  // The host pair of an interface belongs to the slab above it. Between slabs 0 and 1, slab 0
  // writes its last rows into haloHostReceive of slab 1, and slab 1 writes its first rows into its
  // own haloHostSend. After the barrier each reads what the other wrote.
  SlabDevice* above = s < N - 1 ? &m.slabs[static_cast<std::size_t>(s + 1)].device : nullptr;
  checked(drv.context_set_current(d.context), __LINE__);
  if (s > 0) checked(drv.copy_to_host(d.haloHostSend.data(), low, bytes), __LINE__);
  if (above) checked(drv.copy_to_host(above->haloHostReceive.data(), high, bytes), __LINE__);
  // Host copies are written before this point and read after it; without the barrier a slab could
  // load its neighbour's rows from the exchange before.
  team_barrier();
  checked(drv.context_set_current(d.context), __LINE__);
  if (s > 0) checked(drv.copy_to_device(low, d.haloHostReceive.data(), bytes), __LINE__);
  if (above) checked(drv.copy_to_device(high, above->haloHostSend.data(), bytes), __LINE__);
  // The buffers now hold the neighbours' rows. They come before the field addresses here, the
  // other way round from the pack call.
  void* unpack[] = {&slab, &count, &low, &high, &own[0], &own[1], &own[2], &own[3], &own[4]};
  launch_columns(sl, "gpu_unpackSyncBuffers", unpack);
  // Keeps a neighbour from starting its next exchange, and overwriting the host copies, while this
  // slab is still reading them.
  team_barrier();
}

namespace {
// The element count of a slab's fields, the vector kernels' bound.
int slab_elements(const Slab& sl) { return sl.k.nx * sl.k.nyPadded; }
}  // namespace

// These wrappers fix the argument order of one kernel each. Only what varies between calls is
// passed: hy does not appear, since its address is published in the module, whereas h may be the
// state or a step copy.
void device_h_to_hy(Slab& sl, cuda::DevicePtr h) { launch_cells_with(sl, "gpu_calc_h2hy", h); }
void device_hy_to_h(Slab& sl, cuda::DevicePtr h) { launch_cells_with(sl, "gpu_calc_hy2h", h); }
void device_concentration(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr x, cuda::DevicePtr c) {
  launch_cells_with(sl, "gpu_calcConcentration", h, x, c);
}
void device_areal_density(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr c, cuda::DevicePtr out) {
  launch_cells_with(sl, "gpu_calcArealDensity", h, c, out);
}
// The vector kernels are also given the element count, because the launch covers whole blocks and
// can reach past the last row.
void device_vector_set(Slab& sl, real value, cuda::DevicePtr x) {
  launch_cells_with(sl, "gpu_vectorSet", slab_elements(sl), value, x);
}
void device_combine1(Slab& sl, real c, cuda::DevicePtr x, cuda::DevicePtr y, cuda::DevicePtr out) {
  launch_cells_with(sl, "gpu_vectorCombine1Coeff", slab_elements(sl), c, x, y, out);
}
void device_combine2(Slab& sl, real a, real b, cuda::DevicePtr x, cuda::DevicePtr y, cuda::DevicePtr out) {
  launch_cells_with(sl, "gpu_vectorCombine2Coeff", slab_elements(sl), a, b, x, y, out);
}
// x, y and out each point to three addresses, one for each field, and all three are read without a
// test.
void device_combine1_3(Slab& sl, real c, const cuda::DevicePtr* x, const cuda::DevicePtr* y,
                       const cuda::DevicePtr* out) {
  launch_cells_with(sl, "gpu_vectorCombine1Coeff3Fields", slab_elements(sl), c, x[0], x[1], x[2], y[0], y[1],
                    y[2], out[0], out[1], out[2]);
}
void device_combine2_3(Slab& sl, real a, real b, const cuda::DevicePtr* x, const cuda::DevicePtr* y,
                       const cuda::DevicePtr* out) {
  launch_cells_with(sl, "gpu_vectorCombine2Coeff3Fields", slab_elements(sl), a, b, x[0], x[1], x[2], y[0],
                    y[1], y[2], out[0], out[1], out[2]);
}

void device_nut(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr u, cuda::DevicePtr v) {
  launch_cells_with(sl, "gpu_calcNut", h, u, v);
}
void device_tau_bed(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr u, cuda::DevicePtr v) {
  launch_cells_with(sl, "gpu_calcNonNewtTauBed", h, u, v);
}
void device_fluxes(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr u, cuda::DevicePtr v, real dt) {
  // Both densities are optional: an address of 0 goes to the kernel when the slab does not carry
  // the field.
  cuda::DevicePtr kt = sl.kt.empty() ? 0 : device_address(sl, sl.kt.data()),
                  b = sl.b.empty() ? 0 : device_address(sl, sl.b.data());
  void* a[] = {&h, &u, &v, &kt, &b, &dt};
  launch_cells(sl, "gpu_calcPhi2Phi4", a);
}

namespace {

// Gives back the device buffer behind a host array, if any.
void drop_buffer(Slab& sl, const void* host) {
  auto& list = sl.device.buffers;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->host == host) {
      checked(cuda::Driver::instance().memory_free(it->device), __LINE__);
      list.erase(it);
      // Erasing invalidates the iterator, so the search ends here; a host address is listed at
      // most once.
      return;
    }
}

}  // namespace

// To be called while the host array still has its old storage. After a resize the address would no
// longer match, and the device memory would stay listed under the old one until release().
void drop_device_buffer(Slab& sl, const void* host) {
  if (!sl.device.on) return;
  checked(cuda::Driver::instance().context_set_current(sl.device.context), __LINE__);
  drop_buffer(sl, host);
}

// Sizes the partial sums of the boundary reduction to the current iblk, so it has to run again
// whenever the length of iblk changes.
bool size_device_reductions(Slab& sl) {
  SlabDevice& d = sl.device;
  if (!d.on) return true;
  cuda::Driver& drv = cuda::Driver::instance();
  checked(drv.context_set_current(d.context), __LINE__);
  // The old buffers go first, while the vectors still have the addresses they are listed under;
  // the assignments below may move the storage.
  drop_buffer(sl, d.partialI.data());
  drop_buffer(sl, d.partialF.data());
  // 32 partial values for each quantity, one for each thread of the summing block. Six quantities
  // give 192 entries: 1536 bytes of 64-bit integers and 768 bytes of floats.
  const std::size_t n = 32 * sl.iblk.size();
  d.partialI.assign(n, 0);
  d.partialF.assign(n, 0.0f);
  for (const auto& [host, bytes] :
       {std::pair<const void*, std::size_t>{d.partialI.data(), n * sizeof(std::int64_t)},
        std::pair<const void*, std::size_t>{d.partialF.data(), n * sizeof(float)}}) {
    DeviceBuffer b{host, 0, bytes};
    // The device memory starts with undefined contents; device_boundary_sums pushes zeros into it
    // before each use.
    if (checked(drv.memory_allocate(&b.device, bytes), __LINE__) != cuda::kSuccess) return false;
    d.buffers.push_back(b);
  }
  return true;
}

// Lets one block of 32 threads form partial sums on the device and finishes the addition on the
// host. The totals are added to iblk and f, not assigned, so the caller decides when those start
// again from zero.
void device_boundary_sums(Slab& sl, int nGraphs, const std::array<double, 3>& scale) {
  SlabDevice& d = sl.device;
  const std::size_t n = sl.iblk.size();
  // Without a matching size_device_reductions call the partial arrays do not fit iblk. The
  // function then returns with iblk and f unchanged.
  if (d.partialI.size() != 32 * n) return;
  std::fill(d.partialI.begin(), d.partialI.end(), 0);
  std::fill(d.partialF.begin(), d.partialF.end(), 0.0f);
  push_to_device(sl, d.partialI.data());
  push_to_device(sl, d.partialF.data());
  cuda::DevicePtr u = device_address(sl, sl.u.data()), v = device_address(sl, sl.v.data());
  cuda::DevicePtr ib = device_address(sl, d.partialI.data()), fb = device_address(sl, d.partialF.data());
  // Local copies, because the launch takes pointers to non-const values. They stay double even in
  // a single precision build.
  double S0 = scale[0], S1 = scale[1], S2 = scale[2];
  int graphs = nGraphs;
  void* a[] = {&u, &v, &S0, &S1, &S2, &graphs, &ib, &fb};
  launch_on(sl, "gpu_calcBoundaryRMSVelocities", {1, 1}, {32, 1}, a);
  pull_from_device(sl, d.partialI.data());
  pull_from_device(sl, d.partialF.data());
  // Entry 0 of each quantity with entries 1 .. 31, in that order.
  for (std::size_t i = 0; i < n; ++i) {
    // Quantity i owns the entries 32 * i to 32 * i + 31, so quantity 2 runs from 64 to 95. The
    // fixed order matters for the float sum, whose rounding depends on it; the integer sum would
    // be the same in any order.
    std::int64_t total = d.partialI[32 * i];
    float sum = d.partialF[32 * i];
    for (std::size_t t = 1; t < 32; ++t) {
      total += d.partialI[32 * i + t];
      sum += d.partialF[32 * i + t];
    }
    sl.iblk[i] += total;
    sl.f[i] += sum;
  }
}

// Both kernels take the same state; mnu and mnv are not among the arguments, as their addresses
// are published in the module.
void device_update_mannings(Slab& sl) {
  cuda::DevicePtr h = device_address(sl, sl.h.data()), u = device_address(sl, sl.u.data()),
                  v = device_address(sl, sl.v.data());
  void* a[] = {&h, &u, &v};
  launch_cells(sl, "gpu_updateMnu", a);
  launch_cells(sl, "gpu_updateMnv", a);
}

// Saves the present Lm in Lm0 on the device and then launches the update. A slab that lacks a
// buffer for either field is left alone.
void device_update_mixing_length(Slab& sl) {
  SlabDevice& d = sl.device;
  if (!d.on) return;
  const cuda::DevicePtr Lm = device_address(sl, sl.Lm.data()), Lm0 = device_address(sl, sl.Lm0.data());
  if (!Lm || !Lm0) return;
  cuda::Driver& drv = cuda::Driver::instance();
  checked(drv.context_set_current(d.context), __LINE__);
  checked(drv.copy_on_device(Lm0, Lm, sl.Lm.size() * sizeof(real)), __LINE__);
  // A copy within device memory may still be under way when the call returns, and the kernel must
  // not start before Lm0 is complete.
  checked(drv.context_synchronize(), __LINE__);
  launch_cells_with(sl, "gpu_updateLm", device_address(sl, sl.h.data()));
}

// Runs one conversion for data that lives on the host: the inputs go up, the kernel runs, and h
// comes back. Other device fields keep what they hold.
void convert_hy_to_h_on_device(Slab& sl) {
  push_to_device(sl, sl.a.data());
  push_to_device(sl, sl.hy.data());
  for (RealField& f : sl.zcs) push_to_device(sl, f.data());
  // h goes up although it is the result: the pull below brings back the whole array, so a cell the
  // kernel does not write returns with its host value instead of an older device value.
  push_to_device(sl, sl.h.data());
  device_hy_to_h(sl, device_address(sl, sl.h.data()));
  pull_from_device(sl, sl.h.data());
}

}  // namespace kivran::velix
