// The step's kernels of the device-code module (included by velix_module.cu, after its
// globals and launch helpers): the time derivatives of a state, the trial state's
// control numbers, the post-process of an accepted state, and the source areas' flood
// counts and rates. Each calls the cell and face arithmetic the CPU passes take.
//
// Sums that depend on their order (the volume accounts) go a row at a time, each row's
// cells in column order, by one thread: the thread of column 0 of the row, which
// computes no cell of its own. Counts and maxima go into 32 partials a quantity (the
// thread's place in its block, modulo 32), which the host combines: integers, so the
// result does not depend on the order.

#include "velix_forcing_k.h"
#include "velix_step_k.h"

namespace {

// Partial of quantity q of this thread (32 a quantity).
VELIX_DEVICE_FN Idx partial_slot(int q) {
  return 32 * static_cast<Idx>(q) + static_cast<Idx>((threadIdx.y * blockDim.x + threadIdx.x) % 32);
}

VELIX_DEVICE_FN void raise_to(unsigned* p, unsigned x) {
#if defined(__CUDACC__)
  atomicMax(p, x);
#else
  if (x > *p) *p = x;
#endif
}

VELIX_DEVICE_FN void add_to(unsigned* p, unsigned x) {
#if defined(__CUDACC__)
  atomicAdd(p, x);
#else
  *p += x;
#endif
}

VELIX_DEVICE_FN void add_to(unsigned long long* p, unsigned long long x) {
#if defined(__CUDACC__)
  atomicAdd(p, x);
#else
  *p += x;
#endif
}

// Row i of this thread when it is the row thread (column 0) of an interior row, else -1.
VELIX_DEVICE_FN int row_thread() {
  const int j = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int i = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  return j == 0 && i >= 2 && i <= dc_nx - 3 ? i : -1;
}

// The source rate of a cell (rain, inflow, infiltration) and its area factor.
VELIX_DEVICE_FN real cell_sources(const Constants& k, Idx e, real& F) {
  const bool areas = (k.switches & kivran::velix::sw::kAreaWidthLoss) != 0;
  F = areas ? dc_areaFactor[e] : real(1);
  return kern::cell_source_rate(k, dc_hy[e], dc_rf[e], dc_sa[e], dc_ir, F, e);
}

VELIX_DEVICE_FN real net_inflow(Idx e, Idx s) { return dc_phi2[e - s] - dc_phi2[e] + dc_phi4[e - 1] - dc_phi4[e]; }

// The hydrographs of cell e: its index layers with their weights, or hydrograph 1.
template <class Fn>
VELIX_DEVICE_FN void each_cell_hydrograph(const Constants& k, Idx e, int nHydrographs, Fn&& fn) {
  using kivran::velix::sw::kHydrographIndex;
  using kivran::velix::sw::kHydrographWeight;
  if (!(k.switches & kHydrographIndex)) {
    fn(1, real(1));
    return;
  }
  const unsigned long long index = dc_hyetographIndexLayer[e];
  const bool weighted = (k.switches & kHydrographWeight) != 0;
  const unsigned long long weights = weighted ? dc_hyetographWeightLayer[e] : 0;
  for (int l = 0; l < kivran::velix::kMaxHydrographLayers; ++l) {
    const int n = static_cast<int>((index >> (16 * l)) & 0xFFFF);
    if (n == 0 || n > nHydrographs) continue;
    const real w = weighted ? static_cast<real>((weights >> (16 * l)) & 0xFFFF) / real(10000) : real(1);
    fn(n, w);
  }
}

}  // namespace

// hDot of the ordinary cells from the fluxes and sources, and with kDot and bDot given the
// rates of transported k and of the tracer; with flows (8 a row), the row threads add each
// row's source and boundary volumes over dtMassBalance, cell by cell.
extern "C" __global__ void gpu_calcDerivsSpatialHKB(real t, real dt, double dtMassBalance, real* h, real* u,
                                                    real* v, real* kt, real* b, real* hDot, real* kDot, real* bDot,
                                                    double* flows) {
  (void)t, (void)dt, (void)u, (void)v, (void)kt, (void)b;
  const Constants k = module_constants();
  const Idx s = k.nyPadded;
  const bool sources = (k.switches & kivran::velix::sw::kAnySource) != 0;
  const real area = k.dx * k.dy;
  const real invArea = real(1) / area;
  const int row = row_thread();
  if (row >= 0) {
    if (!flows) return;
    double* sums = flows + static_cast<Idx>(row) * kivran::velix::kFlowKinds;
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + row * s;
      const int ac = kern::code(dc_a[e]);
      if (ac == 255) continue;
      real F;
      const real W = cell_sources(k, e, F);
      real value = 0;
      const int slot = kern::cell_mass_slot(ac, W, net_inflow(e, s), area, &value);
      if (value > real(0)) sums[slot] += static_cast<double>(value) * dtMassBalance;
    }
    return;
  }
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0 || kern::code(dc_a[e]) != 0) return;
  real F;
  const real W = cell_sources(k, e, F);
  const real S = sources ? dc_sx[e] : real(0);
  const real rate = net_inflow(e, s) * invArea + W + S;
  hDot[e] = (k.switches & kivran::velix::sw::kAreaWidthLoss) ? rate / F : rate;
  const bool kOn = kDot && k.turbulenceModel == 2, bOn = bDot && (k.switches & kivran::velix::sw::kTracer);
  if (!kOn && !bOn) return;
  const kern::TransportRateFields f{h, dc_hy, dc_rf, dc_sa, dc_sx, dc_ir,
                                    (k.switches & kivran::velix::sw::kAreaWidthLoss) ? dc_areaFactor : nullptr,
                                    dc_Ck, dc_Pk, dc_Lm, dc_phi2k, dc_phi4k, dc_Sb, dc_phi2b, dc_phi4b};
  if (kOn) kDot[e] = kern::cell_k_rate(k, f, e, s, invArea);
  if (bOn) bDot[e] = kern::cell_b_rate(f, e, s, invArea);
}

namespace {

// The rate of the face of cell e of one direction; false where the face is not computed.
VELIX_DEVICE_FN bool face_rate(int dir, real dt, real wShear, real* h, real* u, real* v, Idx e, real& rate) {
  const Constants k = module_constants();
  const kern::CellFields c{h, dc_hy, dc_zc, dc_nut, dc_taup, dc_a};
  const kern::FaceFields f = face_set(k, dir, u, v);
  kern::FaceDrive d{};
  rate = 0;
  const kern::FaceState state = kern::face_momentum(k, c, f, e, dt, wShear, &rate, &d);
  if (state == kern::kSkipped) return false;
  if (state == kern::kDriven) rate = kern::face_friction(k, d, dt);
  return true;
}

}  // namespace

// Momentum of the u-faces (normal along the rows) and of the v-faces.
extern "C" __global__ void gpu_calcDerivsSpatialU(real t, real dt, real wShear, real* h, real* u, real* v,
                                                  real* uDot) {
  (void)t;
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  real rate;
  if (e >= 0 && face_rate(0, dt, wShear, h, u, v, e, rate)) uDot[e] = rate;
}

extern "C" __global__ void gpu_calcDerivsSpatialV(real t, real dt, real wShear, real* h, real* u, real* v,
                                                  real* vDot) {
  (void)t;
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  real rate;
  if (e >= 0 && face_rate(1, dt, wShear, h, u, v, e, rate)) vDot[e] = rate;
}

// Control numbers of the trial state for the target step dtStar: the largest of each
// (16.16 fixed point) in ui's partials 0, 1 and 2, the NaN marker in 0 after a NaN.
extern "C" __global__ void gpu_evaluateModel(real dtStar, real targetN, real* h, real* u, real* v, real* kt,
                                             real* b, unsigned* ui) {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0) return;
  const Constants k = module_constants();
  const bool areas = (k.switches & kivran::velix::sw::kAreaWidthLoss) != 0;
  const bool counting = (k.switches & kivran::velix::sw::kNanCount) != 0;
  const bool tracer = (k.switches & kivran::velix::sw::kTracer) != 0;
  const kern::ControlFields f{h, u, v, dc_nut, dc_hy, areas ? dc_areaFactor : nullptr, dc_a,
                              counting ? dc_nanCounter : nullptr, tracer ? dc_mnu : nullptr,
                              tracer ? dc_mnv : nullptr, k.turbulenceModel == 2 ? kt : nullptr,
                              tracer ? b : nullptr};
  std::uint32_t n[3];
  const bool nan = kern::cell_control_numbers(k, f, e, dtStar, targetN, n);
  raise_to(ui + partial_slot(0), nan ? kivran::velix::kNanMarker : n[0]);
  raise_to(ui + partial_slot(1), n[1]);
  raise_to(ui + partial_slot(2), n[2]);
}

// The accepted state's post-process at model time t: boundary levels, maxima and the
// smallest time step of each cell; wet ordinary cells and raised maxima counted in ui's
// partials 0 and 1; the row threads' stored volume, infiltrated volume and tracer mass
// of their rows (3 a row) in amounts.
extern "C" __global__ void gpu_postProcessStep(real t, real targetN, real* h, real* u, real* v, real* b, real* ci,
                                               real* eMax, real* tMax, real* dtMin, unsigned* ui,
                                               double* amounts) {
  const Constants k = module_constants();
  using namespace kivran::velix;
  const std::uint32_t swi = k.switches;
  const Idx s = k.nyPadded;
  const bool sgs = (swi & sw::kSgs) != 0;
  const kern::PostFields f{h,      dc_hy,  u,      v,      dc_zc,  dc_nut,
                           (swi & sw::kAreaWidthLoss) ? dc_areaFactor : nullptr,
                           sgs ? dc_zc1 : nullptr, sgs ? dc_zc2 : nullptr, sgs ? dc_zc3 : nullptr,
                           sgs ? dc_zc4 : nullptr, dc_a,
                           (swi & sw::kMaxima) ? eMax : nullptr, (swi & sw::kMaxima) ? tMax : nullptr,
                           (swi & sw::kDtMin) ? dtMin : nullptr, dc_boundaryLevelGraphTypes,
                           dc_boundaryLevelGraphData1, dc_boundaryLevelGraphData2};
  const real* tracer = (swi & sw::kTracer) ? b : nullptr;
  const real* soil = (swi & sw::kInfiltration) ? ci : nullptr;
  const int row = row_thread();
  if (row >= 0) {
    // Ordinary cells only, whose h, ci and b this kernel does not write.
    double vol = 0, infil = 0, mass = 0;
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + row * s;
      if (kern::code(dc_a[e]) != 0) continue;
      vol += static_cast<double>(kern::cell_stored_volume(k, f, e));
      if (soil) infil += static_cast<double>(kern::cell_stored_amount(k, f, e, soil[e]));
      if (tracer) mass += static_cast<double>(kern::cell_stored_amount(k, f, e, tracer[e]));
    }
    double* out = amounts + static_cast<Idx>(row) * kRowAmounts;
    out[kStoredVolume] = vol;
    out[kInfiltratedVolume] = infil;
    out[kTracerMass] = mass;
    return;
  }
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0) return;
  const int cc = kern::code(dc_a[e]);
  if (cc == 255) return;
  real d, H;
  if (cc >= 1 && cc <= 252) {
    kern::boundary_cell_level(k, f, e, cc, d, H);
    if ((swi & sw::kTracer) && b && dc_Cb) {
      const real c = dc_boundaryTracerGraphData[cc];
      b[e] = h[e] * c;
      dc_Cb[e] = c;
    }
  } else {
    d = dc_hy[e];
    H = dc_zc[e] + d;
  }
  const bool rose = d > k.wet && kern::wet_cell_post(k, f, e, d, H, t, targetN);
  if (cc != 0) return;
  if (d > k.wet) add_to(ui + partial_slot(0), 1u);
  if (rose) add_to(ui + partial_slot(1), 1u);
}

// The flood depth (mm, in the high half of the stream order) of each ordinary cell above
// the source areas' minimum depth, and per hydrograph (nHydrographs of them) the count
// of flooded cells and their summed depth in counts' partials 2 (n - 1) and 2 (n - 1) + 1.
extern "C" __global__ void gpu_countFloodCells(real SAMinDepth, real* h, int* streamOrder, int nHydrographs,
                                               unsigned long long* counts) {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0 || kern::code(dc_a[e]) != 0) return;
  const Constants k = module_constants();
  const std::uint32_t order = static_cast<std::uint32_t>(streamOrder[e]) & 0xFFFF;
  const std::uint32_t d = kivran::velix::kern::flood_depth_mm(order, dc_hy[e], h[e], SAMinDepth);
  streamOrder[e] = static_cast<int>(d * 65536u + order);
  if (order >= 1 && order < kivran::velix::kern::kSeedCell) return;
  each_cell_hydrograph(k, e, nHydrographs, [&](int n, real) {
    add_to(counts + partial_slot(2 * (n - 1)), d > 0 ? 1ull : 0ull);
    add_to(counts + partial_slot(2 * (n - 1) + 1), static_cast<unsigned long long>(d));
  });
}

// The source-area inflow rate of each ordinary cell from the step's rates of its
// hydrographs (types above 20); a negative rate leaves a dry cell alone.
extern "C" __global__ void gpu_calcSA(int* hyetographTypes, double* hyetographSource1, double* hyetographSource2,
                                      double* hyetographTracer, int* streamOrder, int nHydrographs) {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0 || kern::code(dc_a[e]) != 0) return;
  const Constants k = module_constants();
  const std::uint32_t w = static_cast<std::uint32_t>(streamOrder[e]);
  const std::uint32_t so = w & 0xFFFF, d = w >> 16;
  // The inflow and the tracer it carries at its hydrograph's concentration.
  real total = 0, q = 0;
  each_cell_hydrograph(k, e, nHydrographs, [&](int n, real weight) {
    const int type = hyetographTypes[n];
    if (type <= 20) return;
    const real rate =
        weight * kivran::velix::kern::source_area_rate(type, so, d, hyetographSource1[n], hyetographSource2[n]);
    total += rate;
    q += static_cast<real>(hyetographTracer[n]) * rate;
  });
  if (total < real(0) && !(dc_hy[e] > k.wet)) total = q = real(0);
  dc_sa[e] = total;
  if ((k.switches & kivran::velix::sw::kTracer) && dc_Sb) dc_Sb[e] += q;
}
