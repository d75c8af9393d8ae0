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

void calc_var_fc(int d, int n, const real* h) {
  const GpuModelState& s = gpu_state();
  const DeviceConstants& k = constants(d);
  const int offset = s.deviceExternalOffset_[d];
  for (int o = 0; o < n; ++o) {
    const int r = k.varFC_m[o] - offset, j = k.varFC_n[o];
    if (r < 1 || r > k.nx - 2 || j < 1 || j > k.ny - 2) continue;
    const int c = r * k.nyPadded + j;
    const real hc = h[c];
    if (!(hc > k.wetDepthThreshold)) continue;
    const real* L = k.varFC_h + 3 * o;
    const real* ad = k.varFC_ad + 3 * o;
    const real* fl = k.varFC_fl + 3 * o;
    const real g2 = std::fmax(L[1] - L[0], real(0.001)), g3 = std::fmax(L[2] - L[1], real(0.001));
    real w1, w2 = 0, w3 = 0, w4 = 0;
    if (L[0] > hc) {
      w1 = hc;
    } else {
      w1 = L[0];
      w2 = L[1] > hc ? hc - L[0] : g2;
      w3 = L[1] > hc ? real(0) : (L[2] > hc ? hc - L[1] : g3);
      w4 = (L[1] > hc || L[2] > hc) ? real(0) : hc - L[2];
    }
    const real W = std::fmin(std::fmax((w1 * ad[0] + w2 * ad[1] + w3 * ad[2] + w4) / hc, real(0.1)), real(1));
    const int type = k.varFC_type[o];
    real FL = 0;
    if (type == 3 || type == 4) FL = fl[0] + (w2 / g2) * fl[1] + (w3 / g3) * fl[2];
    if (type == 13 || type == 14) FL = (w1 * fl[0] + w2 * fl[1] + w3 * fl[2]) / hc;
    FL = std::fmin(std::fmax(FL, real(0)), real(6.5535));
    const auto width = static_cast<std::uint16_t>(std::floor(static_cast<double>(W) * 65535.0 + 0.4999));
    const auto loss = static_cast<std::uint16_t>(std::floor(static_cast<double>(FL) * 10000.0 + 0.4999));
    if (type == 3 || type == 13) k.uFlowWidth[c] = width, k.uFormLoss[c] = loss;
    if (type == 4 || type == 14) k.vFlowWidth[c] = width, k.vFormLoss[c] = loss;
  }
}

void calc_var_z(int d, int n, const real* h, real t) {
  const GpuModelState& s = gpu_state();
  const DeviceConstants& k = constants(d);
  const int offset = s.deviceExternalOffset_[d], P = k.nyPadded;
  auto level = [&](int c) { return k.z[c] + h[c]; };
  // A trigger cell's element in slab rows 3 .. nx - 3, else -1.
  auto trigger_cell = [&](int row, int position) {
    const int r = row - offset;
    return (r >= 3 && r <= k.nx - 3 && position >= 0 && position < k.ny) ? r * P + position : -1;
  };
  for (int o = 0; o < n; ++o) {
    const int r0 = k.varZ_m[3 * o] - offset, j0 = k.varZ_n[3 * o];
    if (r0 < 2 || r0 > k.nx - 2 || j0 < 2 || j0 > k.ny - 2) continue;
    const int c = r0 * P + j0;
    const int j1 = k.varZ_n[3 * o + 1], j2 = k.varZ_n[3 * o + 2];
    const int type = k.varZ_type[2 * o];
    std::int32_t& count = k.varZ_type[2 * o + 1];
    const real* tv = k.varZ_tv + 4 * o;
    real& zb = k.varZ_z[2 * o];
    real& dz = k.varZ_z[2 * o + 1];
    real& ts = k.varZ_t[2 * o];
    real& te = k.varZ_t[2 * o + 1];
    if (ts >= real(0)) {
      if (!(t > ts)) continue;
      const real r = std::fmin((t - ts) / (te - ts), real(1));
      k.z[c] = zb + r * dz;
      if (!(t >= te)) continue;
      if (dz >= real(0)) {
        if (j1 != 0 && count >= 1)
          zb = k.z[c], dz = -dz, ts = te = real(-1);
        else
          ts = te = real(1e37);
      } else if (tv[3] > real(0)) {
        zb = k.z[c], dz = -dz;
        ts = te + tv[2];
        te = te + tv[2] + tv[3];
      } else {
        ts = te = real(1e37);
      }
      continue;
    }
    if (j1 == 0) {
      ts = tv[0], te = tv[1];
      continue;
    }
    if (count < 1) continue;
    const int nb = type == 13 ? c + P : (type == 14 ? c + 1 : -1);
    bool fire = false;
    if (j1 == -1) {
      fire = level(c) > tv[0] || (nb >= 0 && level(nb) > tv[0]);
    } else if (j1 == -2) {
      fire = std::fabs(nb >= 0 ? level(c) - level(nb) : real(0)) > tv[0];
    } else if (j1 != -11) {
      const int t1 = trigger_cell(k.varZ_m[3 * o + 1], j1);
      if (t1 >= 0) {
        if (j2 == 0) {
          fire = level(t1) > tv[0];
        } else {
          const int t2 = trigger_cell(k.varZ_m[3 * o + 2], j2);
          fire = t2 >= 0 && std::fabs(level(t2) - level(t1)) > tv[0];
        }
      }
    }
    if (fire) ts = t, te = t + tv[1], count -= 1;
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
