#include "gpu_step.h"

#include <cmath>

#include "gpu_kernels_k.h"
#include "gpu_sources_k.h"

namespace kivran::gpu {

namespace {

const DeviceConstants& constants(int d) { return gpu_state().dc[d]; }

// Slabs too small to share out run on the calling thread (the same bits either way).
inline bool parallel(const DeviceConstants& k) { return k.nx * k.nyPadded >= kParallelCells; }

// The slot of a cell's element number in a quarter of the reduction block.
inline int slot(int c) { return c & (kSlots - 1); }

// The element of a point (model row, position) held in slab d's interior rows, else -1.
int point_cell(int d, int row, int position) {
  const DeviceConstants& k = constants(d);
  const int r = row - gpu_state().deviceExternalOffset_[d];
  if (position < 1 || position > k.ny - 3 || r < 2 || r > k.nx - 3) return -1;
  return r * k.nyPadded + position;
}

}  // namespace

void combine1(int d, const real* a, real c, const real* b, real* out) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded, ny = k.ny;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 0; i < k.nx; ++i)
#pragma omp simd
    for (int j = 0; j < ny; ++j) out[i * P + j] = a[i * P + j] + c * b[i * P + j];
}

void combine2(int d, real c1, const real* a, real c2, const real* b, real* out) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded, ny = k.ny;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 0; i < k.nx; ++i)
#pragma omp simd
    for (int j = 0; j < ny; ++j) out[i * P + j] = c1 * a[i * P + j] + c2 * b[i * P + j];
}

void derivs_spatial(int d, real dt, const real* h, const real* u, const real* v, real* hDot, real* uDot, real* vDot,
                    u32* block) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  u32* qd = block + 2 * kSlots;
  u32* qh = block + 3 * kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(max : qd[:kSlots], qh[:kSlots])
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) {
      const int c = i * P + j;
      if (!kern::interior(k, i, j)) {
        hDot[c] = uDot[c] = vDot[c] = real(0);
        continue;
      }
      u32 nd, nh;
      real hd, ud, vd;
      if (!kern::derivs_cell(k, h, u, v, c, dt, hd, ud, vd, nd, nh)) {
        // A slope boundary cell keeps still through the stages; the step's
        // post-processing sets its values.
        hDot[c] = uDot[c] = vDot[c] = real(0);
        continue;
      }
      hDot[c] = hd, uDot[c] = ud, vDot[c] = vd;
      const int s = slot(c);
      if (nd > qd[s]) qd[s] = nd;
      if (nh > qh[s]) qh[s] = nh;
    }
}

void add_gridded_rainfall(int d, const real* h, real* hDot) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) == 0) hDot[c] += kern::rate_on(k, k.sh[c], h[c], c);
    }
}

void add_hyetograph_rainfall(int d, const real* h, real* hDot) {
  const GpuModelState& s = gpu_state();
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  const auto* types = s.field<const std::int32_t>(d, fhyetographType);
  const real* s1 = s.field<const real>(d, fhyetographSource1);
  const real* s2 = s.field<const real>(d, fhyetographSource2);
  const u32* so = s.field<const u32>(d, fso);
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) != 0) continue;
      hDot[c] += kern::rate_on(k, kern::hyetograph_rate(k, types, s1, s2, so[c], c), h[c], c);
    }
}

void add_infiltration(int d, real dt, const real* h, const real* ci, const real* cwt, real* hDot, real* ciDot) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) {
      const int c = i * P + j;
      if (!kern::interior(k, i, j) || kern::code_of(k, c) != 0 || !(h[c] > k.wetDepthThreshold)) {
        ciDot[c] = real(0);
        continue;
      }
      const real f = kern::infiltration_rate(k, dt, h[c], ci[c], cwt[c], c);
      hDot[c] -= f;
      ciDot[c] = f;
    }
}

void evaluate_model(int d, const real* h, const real* u, const real* v, u32* block) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  u32* qu = block;
  u32* qc = block + kSlots;
  const bool counting = (k.switches & kNanCounting) != 0;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(max : qu[:kSlots], qc[:kSlots])
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) != 0) continue;
      const int s = slot(c);
      u32 nu = 0, nc = 0;
      if (kern::evaluate_cell(k, h[c], u[c], v[c], nu, nc)) {
        if (nu > qu[s]) qu[s] = nu;
        if (nc > qc[s]) qc[s] = nc;
      } else {
        if (counting) ++k.nanCounter[c];
        qu[s] = kern::kUnstableMark;
      }
    }
}

void post_process_step(int d, real t, real volumeScale, real* h, real* u, real* v, u32* block) {
  const GpuModelState& s = gpu_state();
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  const real lim = k.uLimit;
  // Ordinary cells are clipped first, so a slope boundary cell reads its neighbours'
  // clipped velocities whatever the order the cells are visited in.
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) != 0) continue;
      if (std::fabs(u[c]) > lim) u[c] = kern::clip(u[c], lim);
      if (std::fabs(v[c]) > lim) v[c] = kern::clip(v[c], lim);
    }
  const bool maxima = (k.switches & kStoreMaxima) != 0;
  const bool hazard = (k.switches & kHazardUH) != 0, hazardUH = (k.switches & kHazardUAndH) != 0;
  real* UHMax = s.field<real>(d, fUHMax);
  real* UMax = s.field<real>(d, fUMax);
  real* HMax = s.field<real>(d, fHMax);
  real* uMax = s.field<real>(d, fuMax);
  real* vMax = s.field<real>(d, fvMax);
  real* eMax = s.field<real>(d, feMax);
  real* tMax = s.field<real>(d, ftMax);
  u32* q1 = block;
  u32* q2 = block + kSlots;
  u32* q3 = block + 2 * kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(+ : q1[:kSlots], q2[:kSlots], q3[:kSlots])
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      const int b = kern::code_of(k, c);
      if (b == 255) continue;
      real hc = h[c], uc = u[c], vc = v[c];
      if (b != 0) {
        kern::boundary_cell(k, h, u, v, c, b, hc, uc, vc);
        uc = kern::clip(uc, lim), vc = kern::clip(vc, lim);
        h[c] = hc, u[c] = uc, v[c] = vc;
      }
      const real f = kern::area_factor(k, c);
      const real speed = std::sqrt(uc * uc + vc * vc);
      bool changed = false;
      if (maxima) {
        const real e = hc + k.z[c];
        if (e > eMax[c]) eMax[c] = e, tMax[c] = t, changed = true;
        if (speed > std::sqrt(uMax[c] * uMax[c] + vMax[c] * vMax[c])) uMax[c] = uc, vMax[c] = vc, changed = true;
      }
      if (hazard) {
        const real R = kern::hazard_rating(k.UKFLUDF, speed, hc);
        if (R > UHMax[c]) {
          UHMax[c] = R;
          if (hazardUH) UMax[c] = speed, HMax[c] = hc;
        }
      }
      const int sl = slot(c);
      if (b == 0) {
        if (hc > k.wetDepthThreshold) q1[sl] += 1;
        q2[sl] += static_cast<u32>(static_cast<std::int64_t>(std::floor(f * hc / volumeScale + real(0.4999))));
      }
      if (changed) q3[sl] += 1;
    }
}

void depth_exceedance(int d, real t, real dt, real threshold, const real* h, real* tFirst, real* tCum) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) != 0 || !(h[c] > threshold)) continue;
      if (tFirst[c] == real(0)) tFirst[c] = t;
      tCum[c] += dt;
    }
}

void increment_cumulative_wet_time(int d, real dt, const real* ciStart, const real* ci, real* cwt) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) == 0 && ci[c] > ciStart[c]) cwt[c] += dt;
    }
}

void count_flood_cells(int d, int n, real threshold, const real* h, u32* so, u32* block) {
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  const bool indexed = (k.switches & kHyetographIndex) != 0;
  u32* q1 = block;
  u32* q2 = block + kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(+ : q1[:kSlots], q2[:kSlots])
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      if (kern::code_of(k, c) != 0) continue;
      const u32 s16 = so[c] & 0xFFFFu;
      u32 code = 0;
      if (s16 == 0 || s16 == kSeedStreamOrder) {
        code = kern::flood_code(h[c], threshold, s16);
        int times = 1;
        if (indexed) {
          times = 0;
          const std::uint64_t word = k.hyetographIndexLayer[c];
          for (int m = 0; m < 4; ++m) times += static_cast<int>((word >> (16 * m)) & 0xFFFFu) == n ? 1 : 0;
        }
        const int sl = slot(c);
        for (int r = 0; r < times; ++r) {
          if (code != 0) q1[sl] += 1;
          q2[sl] += code;
        }
      }
      so[c] = code * 65536u + s16;
    }
}

void extract_plot_output(int d, int n, const std::int32_t* j, const std::int32_t* i, const std::int32_t* type,
                         const real* h, const real* u, const real* v, real* out) {
  const GpuModelState& s = gpu_state();
  const DeviceConstants& k = constants(d);
  for (int p = 0; p < n; ++p) {
    const int c = point_cell(d, i[p], j[p]);
    if (c < 0) continue;
    real value = real(0);
    switch (type[p]) {
      case 10: value = h[c]; break;
      case 20: value = std::sqrt(u[c] * u[c] + v[c] * v[c]); break;
      case 23: value = u[c]; break;
      case 24: value = v[c]; break;
      case 25: value = kern::bearing(u[c], v[c]); break;
      case 31: value = s.spatialScheme == 3 ? kern::face_discharge(k, h, u, v, c, 1) : real(0); break;
      case 32: value = s.spatialScheme == 3 ? kern::face_discharge(k, h, u, v, c, 3) : real(0); break;
      default: break;
    }
    out[p] = value;
  }
}

void extract_evaluation_points(int d, int n, const std::int32_t* j, const std::int32_t* i, const std::int32_t* type,
                               const real* h, const real* u, const real* v, real* out) {
  const DeviceConstants& k = constants(d);
  for (int p = 0; p < n; ++p) {
    const int c = point_cell(d, i[p], j[p]);
    out[p] = real(0);
    if (c < 0) continue;
    const real speed = std::sqrt(u[c] * u[c] + v[c] * v[c]);
    switch (type[p]) {
      case 1: out[p] = k.z[c]; break;
      case 2: out[p] = h[c]; break;
      case 3: out[p] = u[c]; break;
      case 4: out[p] = v[c]; break;
      case 10: out[p] = h[c] + k.z[c]; break;
      case 20: out[p] = speed; break;
      case 21: out[p] = kern::bearing(u[c], v[c]); break;
      case 22: out[p] = speed * h[c]; break;
      case 31: case 32: case 33: case 34: out[p] = kern::face_discharge(k, h, u, v, c, type[p] - 31); break;
      default: break;
    }
  }
}

}  // namespace kivran::gpu
