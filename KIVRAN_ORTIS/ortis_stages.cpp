/*
 * Runs each solver stage on whichever side the hardware option names: a stage packs its arguments
 * and launches a kernel, or loops over the same arrays on the CPU with the per-element functions
 * of namespace k. Everything reads the one model held by solver(), so a stage sees the depths and
 * options as earlier stages left them. Array slots get their memory from alloc_array, and the
 * pointers in them are device addresses on a GPU and host addresses on a CPU. The pipe network
 * stages go further: they gather depths, bring them to the host, work out flows there and send
 * these back.
 */
#include "ortis_stages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ortis_inputs.h"
#include "ortis_kernels_k.h"
#include "ortis_solver_state.h"
#include "solver_devices.h"

namespace kivran::ortis {

// The bound is fixed by kKernelCount: a name too many does not compile, while a name too few
// leaves a null pointer at the end without any message.
const char* const kKernelNames[kKernelCount] = {
    "gpu_vectorSetInt", "gpu_vectorSetUInt", "gpu_vectorSetReal", "gpu_vectorAdd", "gpu_vectorAdd1Coeff",
    "gpu_calcCellsAdjoiningHTHQHX", "gpu_calc_hy2h", "gpu_calc_h2hy", "gpu_calcArealDensity",
    "gpu_calcConcentration", "gpu_calcResidualSoilCapacity", "gpu_extractEvaluationGroupData",
    "gpu_extractSxCellData", "gpu_extractSxDepths", "gpu_updateSxSources", "gpu_extractHxSources",
    "gpu_updateHxLevels", "gpu_calcUFaceDepth", "gpu_calcVFaceDepth", "gpu_calcCellUV",
    "gpu_calcCellGradientsAndNut", "gpu_calcNonNewtTauBed", "gpu_calcUFaceFluxes", "gpu_calcVFaceFluxes",
    "gpu_calcUFaceInterflow", "gpu_calcVFaceInterflow", "gpu_calcCellInternalFluxes", "gpu_calcCellDerivs",
    "gpu_calcUFaceDerivs", "gpu_calcVFaceDerivs", "gpu_calcInfiltration", "gpu_calcFloodAreaVol",
    "gpu_applyHydrograph", "gpu_applyMaterialLoss", "gpu_evaluateStep1", "gpu_calcVarFC", "gpu_calcVarZ",
    "gpu_updateLm", "gpu_updateInfiltration", "gpu_calcBoundaryRMSVelocities", "gpu_applyBCs",
    "gpu_processScalarMaximum", "gpu_processVectorMaximum", "gpu_postProcessHazardExceedance",
    "gpu_integrateModel", "gpu_extractPlotOutputData", "gpu_blockFaceDepths", "gpu_blockCellUV",
    "gpu_blockGradientsAndNut", "gpu_blockFaceFluxes", "gpu_blockInternalFluxes", "gpu_blockCellRates",
    "gpu_foldCellBalance", "gpu_blockFaceRates"};

namespace {

constexpr const char* kSource = "ortisSolver";

// Call-site numbers of the driver error line.
enum Site : int { kSiteHtoD = 101, kSiteDtoD, kSiteDtoH, kSiteAlloc, kSiteFree, kSiteLaunch = 200 };



// Slots and stage parameters hold device addresses as plain pointers; this turns one back into the
// driver's type. Such a pointer must not be dereferenced on the host.
cuda::DevicePtr dev(const void* p) { return reinterpret_cast<cuda::DevicePtr>(p); }

// Gathered afresh at each call, so a changed threshold or switch takes effect at the next stage.
// The last member tells the depth conversions whether the storage curve applies.
k::DepthScalars<real> depth_scalars() {
  const Model& m = solver().m;
  return {m.o.wetDepthThreshold, m.o.dryDepthThreshold, m.o.SGS_rMin, (m.switches & sw::kSgs) != 0};
}

std::size_t n_cells() { return static_cast<std::size_t>(solver().m.o.nCells); }

}  // namespace

// Both tests can be false at once, which is why the stages write "else if (on_cpu())" and not a
// plain else: a third hardware value must compute nothing.
bool on_gpu() { return solver().hardware == kGpu; }
bool on_cpu() { return solver().hardware == kCpu; }
int cpu_threads() { return solver().nThreads; }

// The block shape 32 x 2 x 1 gives the 64 threads that grid_for divides by, so the two have to
// change together. The error site is 200 plus the kernel number, so kernel 7 reports 207, apart
// from the copy and memory sites 101 to 105.
void launch(Kernel kernel, Grid grid, void** args) {
  solvers::checked(cuda::Driver::instance().launch(solver().m.kernels[kernel], grid.x, grid.y, 1, 32, 2, 1, 0,
                                                   nullptr, args, nullptr),
                   kSource, static_cast<int>(kSiteLaunch) + static_cast<int>(kernel));
}

void copy_array(void* dst, const void* src, std::size_t count, std::size_t size, int direction) {
  if (count == 0) return;
  const std::size_t bytes = count * size;
  if (on_gpu()) {
    cuda::Driver& d = cuda::Driver::instance();
    if (direction == kToDevice)
      solvers::checked(d.copy_to_device(dev(dst), src, bytes), kSource, kSiteHtoD);
    else if (direction == kOnDevice)
      solvers::checked(d.copy_on_device(dev(dst), dev(src), bytes), kSource, kSiteDtoD);
    else if (direction == kToHost)
      solvers::checked(d.copy_to_host(dst, dev(src), bytes), kSource, kSiteDtoH);
  } else if (on_cpu()) {
    // On the CPU the device slots are host memory too, so source and destination may overlap or be
    // the same buffer; memmove allows that where memcpy would not.
    std::memmove(dst, src, bytes);
  }
}

// The slot must be empty on entry, since its pointer is overwritten without being released.
// Hardware other than the GPU takes the host path.
bool alloc_array(StateArray& slot, std::size_t count, std::size_t size) {
  if (count == 0) return true;
  // Rejects a product that would wrap: with 64-bit sizes, 2^61 elements of 8 bytes would come out
  // as 0 bytes and appear to succeed. The division needs a size above 0.
  if (count > static_cast<std::size_t>(-1) / size) return false;
  if (on_gpu()) {
    cuda::DevicePtr p = 0;
    if (solvers::checked(cuda::Driver::instance().memory_allocate(&p, count * size), kSource, kSiteAlloc) !=
        cuda::kSuccess)
      return false;
    slot.p = reinterpret_cast<void*>(p);
    slot.device = true;
    return true;
  }
  slot.p = std::calloc(count, size);
  slot.device = false;
  return slot.p != nullptr;
}

// The side is taken from the slot's own flag and not from the current hardware option, so memory
// goes back to where it came from even if the option has changed. Clearing the slot makes a second
// call do nothing.
void free_array(StateArray& slot) {
  if (!slot.p) return;
  if (slot.device)
    solvers::checked(cuda::Driver::instance().memory_free(dev(slot.p)), kSource, kSiteFree);
  else
    std::free(slot.p);
  slot = StateArray{};
}

// For 700 elements, total is 763 / 64 = 11 blocks, x is the root 3.3 rounded up to 4, and y is 14
// / 4 = 3. The 4 x 3 grid has 12 blocks, one more than needed, so the exact 11 goes out through
// totalBlocks. With n = 0 the grid is still 1 x 1, as a launch needs at least one block, but
// totalBlocks is 0.
Grid grid_for(std::size_t n, unsigned* totalBlocks) {
  const std::size_t total = (n + 63) / 64;
  Grid g;
  g.x = static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(total))));
  if (g.x < 1) g.x = 1;
  g.y = static_cast<unsigned>((g.x + total - 1) / g.x);
  if (g.y < 1) g.y = 1;
  if (totalBlocks) *totalBlocks = static_cast<unsigned>(total);
  return g;
}

namespace {
// The CPU sets leave unwritten every page of the array whose elements all hold the value bit for
// bit: the pages of an array that already holds it (a fresh zeroed one, or one a feature leaves
// untouched) stay unbacked. Each thread takes its share a page at a time, reads the page's part
// whole and writes it whole where any element differs: neither loop branches an element. Both
// 32-bit sets share one form: the same bit pattern whatever the sign.
template <class V>
void cpu_vector_set(std::size_t n, V value, void* array) {
  using Bits = std::conditional_t<sizeof(V) == 8, std::uint64_t, std::uint32_t>;
  // Only 4-byte and 8-byte values fit the comparison by bits; a type of another size stops here at
  // compile time.
  static_assert(sizeof(V) == sizeof(Bits));
  constexpr std::size_t kPage = 4096, per = kPage / sizeof(V);
  auto* a = static_cast<V*>(array);
  Bits bits;
  // Comparing bits and not values keeps the result exact: -0.0 over 0.0 is written although the
  // two compare equal, and a NaN already in place counts as held.
  std::memcpy(&bits, &value, sizeof(V));
  // How many elements into its page the array starts, so that the steps below end on real page
  // borders and not on multiples of a page from the array's start.
  const std::size_t lead = (reinterpret_cast<std::uintptr_t>(a) % kPage) / sizeof(V);
  for_shares(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t first = begin; first < end;) {
      // With 4-byte values per is 1024. An array starting 64 bytes into a page has lead 16, so the
      // first step ends at 1024 - 16 = 1008 and the next at 2048 - 16 = 2032. A thread's share may
      // begin or end inside a page; min cuts the step there.
      const std::size_t last = std::min(end, ((first + lead) / per + 1) * per - lead);
      Bits differ = 0;
      for (std::size_t i = first; i < last; ++i) {
        Bits x;
        std::memcpy(&x, &a[i], sizeof(V));
        differ |= x ^ bits;
      }
      if (differ)
        for (std::size_t i = first; i < last; ++i) a[i] = value;
      first = last;
    }
  });
}
void cpu_vector_set_int(std::size_t n, std::uint32_t value, void* array) { cpu_vector_set(n, value, array); }
}  // namespace

void stage_vector_set_int(Grid grid, std::size_t n, std::int32_t value, void* array) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    // The driver wants the address of each argument, so the pointer argument goes in as the
    // address of the variable holding it. The order must be the kernel's parameter order, and the
    // count is narrowed to 32 bits first.
    void* args[] = {&count, &value, &array};
    launch(k_vectorSetInt, grid, args);
  } else if (on_cpu()) {
    cpu_vector_set_int(n, static_cast<std::uint32_t>(value), array);
  }
}

void stage_vector_set_uint(Grid grid, std::size_t n, std::uint32_t value, void* array) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* args[] = {&count, &value, &array};
    launch(k_vectorSetUInt, grid, args);
  } else if (on_cpu()) {
    cpu_vector_set_int(n, value, array);
  }
}

void stage_vector_set_real(Grid grid, std::size_t n, real value, void* array) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* args[] = {&count, &value, &array};
    launch(k_vectorSetReal, grid, args);
  } else if (on_cpu()) {
    cpu_vector_set(n, value, array);
  }
}

void stage_vector_add(Grid grid, std::size_t n, const void* a, const void* b, void* c) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* args[] = {&count, &a, &b, &c};
    launch(k_vectorAdd, grid, args);
  } else if (on_cpu()) {
    const auto* x = static_cast<const real*>(a);
    const auto* y = static_cast<const real*>(b);
    auto* z = static_cast<real*>(c);
    // Element i reads index i of the inputs only, so here the output may be one of the inputs.
    for_elements(n, [&](std::size_t i) { z[i] = k::add(x[i], y[i]); });
  }
}

void stage_vector_add_coeff(Grid grid, std::size_t n, const void* a, const void* b, real coeff, void* c) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    // The coefficient comes before the output array in the kernel's parameters, unlike in
    // k::add_coeff, where it is last.
    void* args[] = {&count, &a, &b, &coeff, &c};
    launch(k_vectorAdd1Coeff, grid, args);
  } else if (on_cpu()) {
    const auto* x = static_cast<const real*>(a);
    const auto* y = static_cast<const real*>(b);
    auto* z = static_cast<real*>(c);
    for_elements(n, [&](std::size_t i) { z[i] = k::add_coeff(x[i], y[i], coeff); });
  }
}

namespace {
// The four curve parameters of cell i, or none without sub-grid storage.
struct Curve {
  const real *z1, *z2, *z3, *z4;
  // A missing curve array reads as 0, so the depth loops need no separate form for models without
  // sub-grid storage.
  real at(const real* z, std::size_t i) const { return z ? z[i] : real(0); }
};
Curve cell_curve() {
  const Arrays& a = solver().m.a;
  return {a.cc_z1.as<real>(), a.cc_z2.as<real>(), a.cc_z3.as<real>(), a.cc_z4.as<real>()};
}
}  // namespace

// The kernel gets no launch arguments, and both sides work on the model's own cc_hy and cc_h.
// Stages that read cc_h, such as the two density conversions, see old depths until this has run
// after a change of cc_hy.
void stage_calc_hy2h() {
  Model& m = solver().m;
  if (on_gpu()) {
    launch(k_calc_hy2h, m.cells, nullptr);
  } else if (on_cpu()) {
    const auto s = depth_scalars();
    const Curve c = cell_curve();
    const real* hy = m.a.cc_hy.as<real>();
    real* h = m.a.cc_h.as<real>();
    for_elements(n_cells(), [&](std::size_t i) {
      h[i] = k::h_from_hy(hy[i], c.at(c.z1, i), c.at(c.z2, i), c.at(c.z3, i), c.at(c.z4, i), s);
    });
  }
}

void stage_calc_h2hy() {
  Model& m = solver().m;
  if (on_gpu()) {
    launch(k_calc_h2hy, m.cells, nullptr);
  } else if (on_cpu()) {
    const auto s = depth_scalars();
    const Curve c = cell_curve();
    const real* h = m.a.cc_h.as<real>();
    real* hy = m.a.cc_hy.as<real>();
    for_elements(n_cells(), [&](std::size_t i) {
      hy[i] = k::hy_from_h(h[i], c.at(c.z1, i), c.at(c.z2, i), c.at(c.z3, i), c.at(c.z4, i), s);
    });
  }
}

void stage_areal_density(const void* in, void* out) {
  Model& m = solver().m;
  if (on_gpu()) {
    void* args[] = {&in, &out};
    launch(k_calcArealDensity, m.cells, args);
  } else if (on_cpu()) {
    const auto* x = static_cast<const real*>(in);
    auto* y = static_cast<real*>(out);
    const real* h = m.a.cc_h.as<real>();
    for_elements(n_cells(), [&](std::size_t i) { y[i] = k::areal_density(h[i], x[i]); });
  }
}

void stage_concentration(const void* in, void* out) {
  Model& m = solver().m;
  if (on_gpu()) {
    void* args[] = {&in, &out};
    launch(k_calcConcentration, m.cells, args);
  } else if (on_cpu()) {
    const auto* b = static_cast<const real*>(in);
    auto* c = static_cast<real*>(out);
    const real* h = m.a.cc_h.as<real>();
    const real* hy = m.a.cc_hy.as<real>();
    // Read once before the loop, so every cell is judged by the same wet threshold.
    const real wet = m.o.wetDepthThreshold;
    for_elements(n_cells(), [&](std::size_t i) { c[i] = k::concentration(b[i], h[i], hy[i], wet); });
  }
}

void stage_residual_soil_capacity(void* out) {
  Model& m = solver().m;
  if (on_gpu()) {
    void* args[] = {&out};
    launch(k_calcResidualSoilCapacity, m.cells, args);
  } else if (on_cpu()) {
    auto* r = static_cast<real*>(out);
    const real* sc = m.a.cc_sc.as<real>();
    const real* ci = m.a.cc_ci.as<real>();
    // Both arrays exist only with infiltration on; without them the output is left as it was.
    if (!sc || !ci) return;
    for_elements(n_cells(), [&](std::size_t i) { r[i] = k::residual_soil_capacity(sc[i], ci[i]); });
  }
}

double derivative_weight(double t, double time0, double time1) {
  const double w = (t - time0) / (time1 - time0);
  // Written as a negated test so that NaN lands here as well: equal frame times with t on them
  // give 0 / 0 and weight 0. With equal times and a later t the quotient is infinite and the
  // weight 1. Frames at 10 and 20 give 0.5 at t = 15.
  if (!(w > 0)) return 0;
  return w < 1 ? w : 1;
}

void stage_extract_depths(Grid grid, std::size_t n, const void* cells, void* depths) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* none = nullptr;
    // The kernel has two more parameters than this stage uses; they are passed as null pointers.
    void* args[] = {&count, &cells, &depths, &none, &none};
    launch(k_extractSxDepths, grid, args);
  } else if (on_cpu()) {
    const auto* c = static_cast<const std::int32_t*>(cells);
    // The table holds doubles in either precision of the build, so the pipe code on the host has
    // one type to read.
    auto* d = static_cast<double*>(depths);
    const real* hy = solver().m.a.cc_hy.as<real>();
    for (std::size_t i = 0; i < n; ++i)
      if (c[i] >= 0) d[i] = static_cast<double>(hy[c[i]]);
  }
}

void stage_extract_cell_data(std::size_t n, const void* cells, const void* src, void* out) {
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* args[] = {&count, &cells, &src, &out};
    launch(k_extractSxCellData, Grid{}, args);
  } else if (on_cpu()) {
    const auto* c = static_cast<const std::int32_t*>(cells);
    const auto* from = static_cast<const real*>(src);
    auto* to = static_cast<real*>(out);
    for (std::size_t i = 0; i < n; ++i) to[i] = k::gather(c, from, i);
  }
}

void stage_pipe_networks0() {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(t.pipe0Count);
  if (n == 0 || !(on_gpu() || on_cpu())) return;
  // The list holds the n inlet cells and then the n outlet cells, hence 2 * n entries. Only the
  // inlet depths are used below.
  stage_extract_depths(Grid{}, 2 * n, t.pipe0CellsDev.p, t.pipe0DepthsDev.p);
  copy_array(t.pipe0Depths.data(), t.pipe0DepthsDev.p, 2 * n, sizeof(double), kToHost);
  const double wet = static_cast<double>(m.o.wetDepthThreshold), g = static_cast<double>(m.o.g);
  for (std::size_t i = 0; i < n; ++i) {
    const double d = t.pipe0Depths[i];
    // A depth at or below the wet threshold gives no flow, and so does a NaN depth, because the
    // comparison is then false.
    const double q =
        d > wet ? solvers::pit_curve_discharge(*t.pitCurves[static_cast<std::size_t>(t.pipe0Curves[i])], d, g) : 0.0;
    // Each pit fills two entries of equal size and opposite sign. With n = 3, pit 1 passing 0.2
    // sets entry 1 to -0.2 and entry 4 to 0.2.
    t.pipe0Flows[i] = -q;
    t.pipe0Flows[n + i] = q;
  }
  copy_array(t.pipe0FlowsDev.p, t.pipe0Flows.data(), 2 * n, sizeof(double), kToDevice);
}

void stage_pipe_networks1(double time) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(t.pipe1Count);
  if (n == 0 || !(on_gpu() || on_cpu())) return;
  stage_extract_depths(Grid{}, n, t.pipe1CellsDev.p, t.pipe1DepthsDev.p);
  copy_array(t.pipe1Depths.data(), t.pipe1DepthsDev.p, n, sizeof(double), kToHost);
  const solvers::PipeNetworkType1::Context c{time, static_cast<double>(m.o.wetDepthThreshold),
                                             static_cast<double>(m.o.g), &t.pitCurves};
  // The networks share one flow table indexed by point, so they must all have run before the
  // totals and the merging below.
  for (const auto& net : t.pipeNetworks1) net->accumulateFlows(c, t.pipe1Depths.data(), t.pipe1Flows.data());
  // What the points give to the cells and take from them, then one flow per cell: points
  // that share a cell hand theirs to the first.
  float given = 0, taken = 0;
  for (std::size_t p = 0; p < n; ++p) {
    double& q = t.pipe1Flows[p];
    if (q > 0)
      given += static_cast<float>(q);
    else
      taken -= static_cast<float>(q);
    // The totals are taken before flows are merged. If points 2 and 5 share a cell with flows 0.3
    // and -0.1, given grows by 0.3 and taken by 0.1, then entry 2 becomes 0.2 and entry 5 becomes
    // 0. The first point must have the lower index, or its merged flow would be counted again when
    // the loop reaches it.
    const std::int32_t first = t.pipe1SameCell[p];
    if (first >= 0) {
      t.pipe1Flows[static_cast<std::size_t>(first)] += q;
      q = 0;
    }
  }
  m.run.pipeInflowRate = given, m.run.pipeOutflowRate = taken;
  copy_array(t.pipe1FlowsDev.p, t.pipe1Flows.data(), n, sizeof(double), kToDevice);
}

}  // namespace kivran::ortis
