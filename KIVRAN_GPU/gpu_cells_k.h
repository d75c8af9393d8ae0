#pragma once
// The arithmetic of one cell or one point of the post-processing and point kernels: the
// bodies the CPU loops of gpu_step.cpp and the device kernels of device/gpu_module.cu run
// for each element, so the two builds of a kernel cannot drift apart. Counts a cell adds
// to the reduction block are handed back to the caller, which folds them into its slot.

#include <cmath>
#include <cstdint>

#include "gpu_kernels_k.h"
#include "gpu_sources_k.h"

namespace kivran::gpu::kern {

// The maximum fields the post-processing raises (null when their switch is off).
struct MaximumFields {
  real *uMax, *vMax, *eMax, *tMax, *UHMax, *UMax, *HMax;
};

// The derivatives of slab cell c (row i, position j): zero on the ring, on inactive cells
// and on slope boundary cells (which the step's post-processing sets); true when the cell's
// diffusion and depth-change numbers nd, nh are to be folded into its slot.
GPU_KERNEL bool derivs_slab_cell(const DeviceConstants& k, int i, int j, int c, real dt, const real* h, const real* u,
                                 const real* v, real* hDot, real* uDot, real* vDot, u32& nd, u32& nh) {
  real hd, ud, vd;
  if (!interior(k, i, j) || !derivs_cell(k, h, u, v, c, dt, hd, ud, vd, nd, nh)) {
    hDot[c] = uDot[c] = vDot[c] = real(0);
    return false;
  }
  hDot[c] = hd, uDot[c] = ud, vDot[c] = vd;
  return true;
}

// The gridded rain of interior cell c into its depth derivative (active cells only).
GPU_KERNEL void gridded_rain_cell(const DeviceConstants& k, int c, const real* h, real* hDot) {
  if (code_of(k, c) == 0) hDot[c] += rate_on(k, k.sh[c], h[c], c);
}

// The hydrograph rain and area inflows of interior cell c.
GPU_KERNEL void hyetograph_cell(const DeviceConstants& k, int c, const std::int32_t* types, const real* s1,
                                const real* s2, const u32* so, const real* h, real* hDot) {
  if (code_of(k, c) == 0) hDot[c] += rate_on(k, hyetograph_rate(k, types, s1, s2, so[c], c), h[c], c);
}

// The infiltration of slab cell c (row i, position j): its rate into ciDot and out of hDot,
// none on the ring, inactive and dry cells.
GPU_KERNEL void infiltration_cell(const DeviceConstants& k, int i, int j, int c, real dt, const real* h,
                                  const real* ci, const real* cwt, real* hDot, real* ciDot) {
  if (!interior(k, i, j) || code_of(k, c) != 0 || !(h[c] > k.wetDepthThreshold)) {
    ciDot[c] = real(0);
    return;
  }
  const real f = infiltration_rate(k, dt, h[c], ci[c], cwt[c], c);
  hDot[c] -= f;
  ciDot[c] = f;
}

// The step evaluation of interior cell c: 0 for a cell not evaluated (not active), 1 with
// its velocity and celerity numbers, -1 for a cell that is not a number or has no depth
// (its NaN count raised when counting is on).
GPU_KERNEL int evaluate_slab_cell(const DeviceConstants& k, int c, const real* h, const real* u, const real* v,
                                  u32& nu, u32& nc) {
  nu = nc = 0;
  if (code_of(k, c) != 0) return 0;
  if (evaluate_cell(k, h[c], u[c], v[c], nu, nc)) return 1;
  if (k.switches & kNanCounting) ++k.nanCounter[c];
  return -1;
}

// An ordinary cell's velocity within the limit, written back when it was beyond it.
GPU_KERNEL void clip_cell(const DeviceConstants& k, real* u, real* v, int c) {
  if (code_of(k, c) != 0) return;
  const real lim = k.uLimit;
  if (std::fabs(u[c]) > lim) u[c] = clip(u[c], lim);
  if (std::fabs(v[c]) > lim) v[c] = clip(v[c], lim);
}

// The post-processing of interior cell c after an accepted step (its velocity clipped
// first); false for an inactive cell. wet, volume and changed: what it adds to quarters
// 1, 2 and 3 of its slot.
GPU_KERNEL bool post_process_cell(const DeviceConstants& k, real t, real volumeScale, real* h, real* u, real* v,
                                  const MaximumFields& m, int c, u32& wet, u32& volume, u32& changed) {
  wet = volume = changed = 0;
  const int b = code_of(k, c);
  if (b == 255) return false;
  const real lim = k.uLimit;
  real hc = h[c], uc = u[c], vc = v[c];
  if (b != 0) {
    boundary_cell(k, h, u, v, c, b, hc, uc, vc);
    uc = clip(uc, lim), vc = clip(vc, lim);
    h[c] = hc, u[c] = uc, v[c] = vc;
  }
  const real f = area_factor(k, c);
  const real speed = std::sqrt(uc * uc + vc * vc);
  if (k.switches & kStoreMaxima) {
    const real e = hc + k.z[c];
    if (e > m.eMax[c]) m.eMax[c] = e, m.tMax[c] = t, changed = 1;
    if (speed > std::sqrt(m.uMax[c] * m.uMax[c] + m.vMax[c] * m.vMax[c])) m.uMax[c] = uc, m.vMax[c] = vc, changed = 1;
  }
  if (k.switches & kHazardUH) {
    const real R = hazard_rating(k.UKFLUDF, speed, hc);
    if (R > m.UHMax[c]) {
      m.UHMax[c] = R;
      if (k.switches & kHazardUAndH) m.UMax[c] = speed, m.HMax[c] = hc;
    }
  }
  if (b == 0) {
    if (hc > k.wetDepthThreshold) wet = 1;
    volume = static_cast<u32>(static_cast<std::int64_t>(std::floor(f * hc / volumeScale + real(0.4999))));
  }
  return true;
}

// The first time and the time in all that interior cell c stood deeper than threshold.
GPU_KERNEL void depth_exceedance_cell(const DeviceConstants& k, real t, real dt, real threshold, const real* h,
                                      real* tFirst, real* tCum, int c) {
  if (code_of(k, c) != 0 || !(h[c] > threshold)) return;
  if (tFirst[c] == real(0)) tFirst[c] = t;
  tCum[c] += dt;
}

GPU_KERNEL void wet_time_cell(const DeviceConstants& k, real dt, const real* ciStart, const real* ci, real* cwt, int c) {
  if (code_of(k, c) == 0 && ci[c] > ciStart[c]) cwt[c] += dt;
}

// The flood count of interior cell c for hydrograph n: how many times it counts (times),
// its flood depth code (written beside its stream order).
GPU_KERNEL void count_flood_cell(const DeviceConstants& k, int n, real threshold, const real* h, u32* so, int c,
                                 int& times, u32& code) {
  times = 0, code = 0;
  if (code_of(k, c) != 0) return;
  const u32 s16 = so[c] & 0xFFFFu;
  if (s16 == 0 || s16 == kSeedStreamOrder) {
    code = flood_code(h[c], threshold, s16);
    times = 1;
    if (k.switches & kHyetographIndex) {
      times = 0;
      const std::uint64_t word = k.hyetographIndexLayer[c];
      for (int m = 0; m < 4; ++m) times += static_cast<int>((word >> (16 * m)) & 0xFFFFu) == n ? 1 : 0;
    }
  }
  so[c] = code * 65536u + s16;
}

// The face layers of variable flow constriction o of a slab whose first model row is offset.
GPU_KERNEL void var_fc_object(const DeviceConstants& k, int offset, int o, const real* h) {
  const int r = k.varFC_m[o] - offset, j = k.varFC_n[o];
  if (r < 1 || r > k.nx - 2 || j < 1 || j > k.ny - 2) return;
  const int c = r * k.nyPadded + j;
  const real hc = h[c];
  if (!(hc > k.wetDepthThreshold)) return;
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

// The movement and triggers of variable bed level o at model time t.
GPU_KERNEL void var_z_object(const DeviceConstants& k, int offset, int o, const real* h, real t) {
  const int P = k.nyPadded;
  const int r0 = k.varZ_m[3 * o] - offset, j0 = k.varZ_n[3 * o];
  if (r0 < 2 || r0 > k.nx - 2 || j0 < 2 || j0 > k.ny - 2) return;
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
    if (!(t > ts)) return;
    const real r = std::fmin((t - ts) / (te - ts), real(1));
    k.z[c] = zb + r * dz;
    if (!(t >= te)) return;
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
    return;
  }
  if (j1 == 0) {
    ts = tv[0], te = tv[1];
    return;
  }
  if (count < 1) return;
  // A trigger cell's element in slab rows 3 .. nx - 3, else -1.
  auto trigger_cell = [&](int row, int position) {
    const int r = row - offset;
    return (r >= 3 && r <= k.nx - 3 && position >= 0 && position < k.ny) ? r * P + position : -1;
  };
  auto level = [&](int e) { return k.z[e] + h[e]; };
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

// The element of a point (model row, position) held in the slab's interior rows, else -1.
GPU_KERNEL int point_cell(const DeviceConstants& k, int offset, int row, int position) {
  const int r = row - offset;
  if (position < 1 || position > k.ny - 3 || r < 2 || r > k.nx - 3) return -1;
  return r * k.nyPadded + position;
}

// A plot output point's value; false for a point the slab does not hold (left unwritten).
GPU_KERNEL bool plot_point_value(const DeviceConstants& k, int spatialScheme, int offset, int row, int position,
                                 int type, const real* h, const real* u, const real* v, real& value) {
  const int c = point_cell(k, offset, row, position);
  if (c < 0) return false;
  value = real(0);
  switch (type) {
    case 10: value = h[c]; break;
    case 20: value = std::sqrt(u[c] * u[c] + v[c] * v[c]); break;
    case 23: value = u[c]; break;
    case 24: value = v[c]; break;
    case 25: value = bearing(u[c], v[c]); break;
    case 31: value = spatialScheme == 3 ? face_discharge(k, h, u, v, c, 1) : real(0); break;
    case 32: value = spatialScheme == 3 ? face_discharge(k, h, u, v, c, 3) : real(0); break;
    default: break;
  }
  return true;
}

// An evaluation point's value (0 for a point the slab does not hold).
GPU_KERNEL real evaluation_point_value(const DeviceConstants& k, int offset, int row, int position, int type,
                                       const real* h, const real* u, const real* v) {
  const int c = point_cell(k, offset, row, position);
  if (c < 0) return real(0);
  const real speed = std::sqrt(u[c] * u[c] + v[c] * v[c]);
  switch (type) {
    case 1: return k.z[c];
    case 2: return h[c];
    case 3: return u[c];
    case 4: return v[c];
    case 10: return h[c] + k.z[c];
    case 20: return speed;
    case 21: return bearing(u[c], v[c]);
    case 22: return speed * h[c];
    case 31: case 32: case 33: case 34: return face_discharge(k, h, u, v, c, type - 31);
    default: return real(0);
  }
}

// The depth at a point when the slab holds its cell inside, else 0.
GPU_KERNEL real pit_depth(const DeviceConstants& k, int offset, int row, int position, const real* h) {
  const int r = row - offset;
  return (r >= 2 && r < k.nx - 2 && position >= 2 && position < k.ny - 2) ? h[r * k.nyPadded + position] : real(0);
}

// A point's flow into the depth derivative of its cell, when the slab holds it inside.
GPU_KERNEL void point_source(const DeviceConstants& k, int offset, int row, int position, real q, real* hDot) {
  const int r = row - offset;
  if (q == real(0) || !(r >= 2 && r < k.nx - 2 && position >= 2 && position < k.ny - 2)) return;
  const int c = r * k.nyPadded + position;
  hDot[c] += q / (k.dx * k.dy * area_factor(k, c));
}

// The residual soil capacity of cell c (row i, position j): ring 0, unlimited 99999, an
// inactive interior cell unchanged.
GPU_KERNEL void residual_capacity_cell(const DeviceConstants& k, const real* ci, int c, int i, int j, real* out) {
  if (!interior(k, i, j)) {
    out[c] = real(0);
    return;
  }
  if (code_of(k, c) != 0) return;
  out[c] = k.sc[c] < kUnlimitedCapacity ? k.sc[c] - ci[c] : kUnlimitedCapacity;
}

}  // namespace kivran::gpu::kern
