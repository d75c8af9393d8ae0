// The output stages on device slabs.

#include "velix_device_outputs.h"

#include <array>
#include <cstdint>

#include "solver_devices.h"
#include "velix_device.h"
#include "velix_outputs.h"
#include "velix_state.h"

namespace kivran::velix {

namespace {

constexpr const char* kSource = "velix_device_outputs.cpp";
// The plot-output kernel takes the model's spatial scheme, the one set-up accepts.
constexpr int kSpatialScheme = 3;

// The line comes in as an argument because __LINE__ expands where it is written: each call passes
// its own, and inside this body it would name this line for every failure.
cuda::Result checked(cuda::Result code, int line) { return solvers::checked(code, kSource, line); }

// The profile of a member is three reals, as the point kernel walks them.
static_assert(sizeof(std::array<real, 3>) == 3 * sizeof(real));

// The device copy of a host list of the slab, made and filled from the host where it has
// none of its size (and fill set: filled anew); 0 for an empty list or a refused copy.
cuda::DevicePtr list_buffer(Slab& sl, const void* host, std::size_t bytes, bool fill) {
  if (!host || bytes == 0) return 0;
  SlabDevice& d = sl.device;
  cuda::Driver& drv = cuda::Driver::instance();
  // Buffers are keyed by the host storage address alone, so a list that grew in place is found
  // here under its old size, while one that was reallocated is not found and gets a new entry.
  for (auto it = d.buffers.begin(); it != d.buffers.end(); ++it) {
    if (it->host != host) continue;
    if (it->bytes == bytes) {
      // With fill unset an existing copy is returned as it is; host values changed in place at the
      // same length do not reach the device through this call.
      if (fill) push_to_device(sl, host);
      return it->device;
    }
    // The list was set anew at another length: its old copy goes.
    checked(drv.context_set_current(d.context), __LINE__);
    checked(drv.memory_free(it->device), __LINE__);
    // The erase invalidates the loop's iterator, so the loop has to end right after it; control
    // then falls through to the allocation below.
    d.buffers.erase(it);
    break;
  }
  checked(drv.context_set_current(d.context), __LINE__);
  DeviceBuffer b{host, 0, bytes};
  if (checked(drv.memory_allocate(&b.device, bytes), __LINE__) != cuda::kSuccess) return 0;
  // The entry has to be in the list before the push, which finds the device address by looking up
  // the host key. A refused allocation has already returned and leaves no entry behind.
  d.buffers.push_back(b);
  push_to_device(sl, host);
  return b.device;
}

template <class V>
cuda::DevicePtr list_buffer(Slab& sl, const V& list, bool fill = false) {
  return list.empty() ? 0 : list_buffer(sl, list.data(), list.size() * sizeof(list[0]), fill);
}

// One block of 64 descriptor entries or parameters of a maximum field.
template <class A>
cuda::DevicePtr block_buffer(Slab& sl, const A& block, bool fill = false) {
  // sizeof measures the whole block only because its entries are stored inline: 64 entries of four
  // bytes give 256. A vector passed here would give the size of its header instead.
  return list_buffer(sl, block.data(), sizeof block, fill);
}

// Only looks a buffer up and never makes one, unlike list_buffer: a field that is empty or has no
// buffer yields 0, and the kernels receive that 0 as the address.
template <class V>
cuda::DevicePtr field(const Slab& sl, const V& f) {
  return f.empty() ? 0 : device_address(sl, f.data());
}

}  // namespace

// Fills every copy from the host, even one that already exists. The stages below ask for the same
// buffers without fill, so after host values change at an unchanged length this must run again, or
// another push be made, before they see them.
void attach_output_lists(Slab& sl) {
  if (!sl.device.on) return;
  for (const auto* blocks : {&sl.scalarMaximumIntBlock, &sl.vectorMaximumIntBlock})
    for (const auto& b : *blocks) block_buffer(sl, b, true);
  for (const auto* blocks : {&sl.scalarMaximumRealBlock, &sl.vectorMaximumRealBlock})
    for (const auto& b : *blocks) block_buffer(sl, b, true);
  for (const auto* list : {&sl.poI, &sl.poJ, &sl.poType, &sl.evalPointI, &sl.evalPointJ, &sl.evalPointType})
    list_buffer(sl, *list, true);
  for (const auto* list : {&sl.poValue, &sl.evalPointResult}) list_buffer(sl, *list, true);
  list_buffer(sl, sl.evalPointValue2, true);
  for (const auto* list : {&sl.evalPointTriple1, &sl.evalPointTriple2}) list_buffer(sl, *list, true);
}

// Nothing is pulled back here: the maxima, their times and the threshold fields are updated in
// their device buffers, and the host fields stay stale until a pull.
void device_process_maxima(const Model& m, Slab& sl, double t_d, double dt_d) {
  // Kernel arguments are passed by address, so the doubles are narrowed to real first; the
  // pointed-to type has to match what the kernel takes.
  real t = static_cast<real>(t_d), dt = static_cast<real>(dt_d);
  const bool timeOfMax = (sl.k.switches & sw::kTimeOfMax) != 0;
  cuda::DevicePtr h = field(sl, sl.h), u = field(sl, sl.u), v = field(sl, sl.v), b = field(sl, sl.b),
                  eMax = field(sl, sl.eMax);
  for (int n = 0; n < m.nScalarMaximumAdded; ++n) {
    const std::size_t q = static_cast<std::size_t>(n);
    cuda::DevicePtr desc = block_buffer(sl, sl.scalarMaximumIntBlock[q]);
    cuda::DevicePtr params = block_buffer(sl, sl.scalarMaximumRealBlock[q]);
    cuda::DevicePtr maximum = field(sl, sl.scalarMaximum[q]);
    cuda::DevicePtr when = timeOfMax ? field(sl, sl.scalarMaximumTime[q]) : 0;
    if (!desc || !params) continue;
    void* a[] = {&t, &desc, &params, &h, &u, &v, &b, &maximum, &when};
    launch_cells(sl, "gpu_processScalarMaximum", a);
  }
  for (int n = 0; n < m.nVectorMaximumAdded; ++n) {
    const std::size_t q = static_cast<std::size_t>(n);
    cuda::DevicePtr desc = block_buffer(sl, sl.vectorMaximumIntBlock[q]);
    cuda::DevicePtr params = block_buffer(sl, sl.vectorMaximumRealBlock[q]);
    cuda::DevicePtr mu = field(sl, sl.vectorMaximumU[q]), mv = field(sl, sl.vectorMaximumV[q]);
    cuda::DevicePtr when = timeOfMax ? field(sl, sl.vectorMaximumTime[q]) : 0;
    if (!desc || !params) continue;
    void* a[] = {&t, &desc, &params, &h, &u, &v, &eMax, &mu, &mv, &when};
    launch_cells(sl, "gpu_processVectorMaximum", a);
  }
  for (int n = 0; n < m.nDepthThresholds; ++n) {
    const std::size_t q = static_cast<std::size_t>(n);
    // The index counts from 1. With 5 scalar maxima added, index 3 selects block 2, while 0 or 6
    // selects none and the kernel runs with null descriptor and parameter addresses.
    const int index = m.hazardThresholdIndex[q];
    const bool withField = index > 0 && index <= m.nScalarMaximumAdded;
    const std::size_t f = withField ? static_cast<std::size_t>(index - 1) : 0;
    cuda::DevicePtr desc = withField ? block_buffer(sl, sl.scalarMaximumIntBlock[f]) : 0;
    cuda::DevicePtr params = withField ? block_buffer(sl, sl.scalarMaximumRealBlock[f]) : 0;
    // Null addresses stand for a threshold without a field, so one whose blocks got no device copy
    // is skipped rather than launched as if it had none.
    if (withField && (!desc || !params)) continue;
    real threshold = m.hazardThreshold[q];
    cuda::DevicePtr first = field(sl, sl.tFirst[q]), total = field(sl, sl.tCumulative[q]);
    void* a[] = {&t, &dt, &desc, &params, &threshold, &h, &u, &v, &b, &first, &total};
    launch_cells(sl, "gpu_postProcessHazardExceedance", a);
  }
}

void device_extract_plot_output(const Model&, Slab& sl) {
  if (sl.poI.empty()) return;
  int scheme = kSpatialScheme, i0 = sl.externalOffset, n = static_cast<int>(sl.poI.size());
  cuda::DevicePtr rows = list_buffer(sl, sl.poI), cols = list_buffer(sl, sl.poJ), type = list_buffer(sl, sl.poType),
                  out = list_buffer(sl, sl.poValue);
  if (!rows || !cols || !type || !out) return;
  cuda::DevicePtr h = field(sl, sl.h), u = field(sl, sl.u), v = field(sl, sl.v), b = field(sl, sl.b);
  void* a[] = {&scheme, &i0, &n, &rows, &cols, &type, &h, &u, &v, &b, &out};
  launch_block(sl, "gpu_extractpoData", a);
  // launch_block synchronises before it returns, so the pull fetches finished values.
  pull_from_device(sl, sl.poValue.data());
}

void device_calculate_evaluation_groups(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  if (!sl.evalPointI.empty()) {
    int i0 = sl.externalOffset, n = static_cast<int>(sl.evalPointI.size());
    cuda::DevicePtr rows = list_buffer(sl, sl.evalPointI), cols = list_buffer(sl, sl.evalPointJ),
                    zr = list_buffer(sl, sl.evalPointValue2), pa = list_buffer(sl, sl.evalPointTriple1),
                    pb = list_buffer(sl, sl.evalPointTriple2), type = list_buffer(sl, sl.evalPointType),
                    out = list_buffer(sl, sl.evalPointResult);
    // When a copy is refused the launch and the pull are both skipped, and the host results keep
    // their previous values going into the reduction.
    if (rows && cols && zr && pa && pb && type && out) {
      cuda::DevicePtr h = field(sl, sl.h), u = field(sl, sl.u), v = field(sl, sl.v);
      void* a[] = {&i0, &n, &rows, &cols, &zr, &pa, &pb, &type, &h, &u, &v, &out};
      launch_block(sl, "gpu_extractEvaluationGroupData", a);
      pull_from_device(sl, sl.evalPointResult.data());
    }
  }
  // The reduction holds the team's barriers: every slab reaches it.
  reduce_evaluation_groups(m, s);
}

}  // namespace kivran::velix
