/*
 * Turns the solver's arrays and switch bits into flat structs of pointers and flags, and evaluates
 * one element at a time on them. control_pass, integrate_pass and plot_pass build those structs;
 * control_numbers, integrate_cell and plot_value take one together with an index. A cell function
 * returns its contribution by value and writes only to its own index, in the NaN counter, the
 * tracked maxima or the minimum step, so no cell depends on another having been visited first.
 * Cells that are not ordinary contribute no control numbers, volumes or wet mark, though their
 * maxima are still tracked.
 */
#pragma once
// Element functions of the step's reductions: each cell's control numbers and NaN mark, and
// its wet flag, tracked-maximum rises, volumes and minimum stable step. A cell hands its
// terms to slot i mod 64 of each group; the CPU loops fold them in rising cell order, the
// kernels add them to the slots.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ortis_flux_k.h"

namespace kivran::ortis::rules {

// The scalars of the reductions.
struct StatsScalars {
  T wet, dry, g, nUnitsFactor, AD_kl, AD_kt, AD_Dw, NuLimit, NcLimit, NdLimit, maxVelCutoffDepth, SGS_rMin, nutM,
      nutC;
  int turbulenceModel;
  std::uint32_t sw;
};

// The cell's area, reduced by its storage factor where the layers ask for it.
ORTIS_HD T cell_area(const T* dx, const T* af, bool factors, std::size_t i) {
  // The factor scales the area, not the side: dx 10 with af 0.25 gives 25. A null af leaves the
  // full square.
  const T A = dx[i] * dx[i];
  return factors && af ? A * af[i] : A;
}

// The dispersion coefficient that raises the viscosity of a cell with an advected field.
ORTIS_HD T dispersion(const StatsScalars& o, T speed, T hy, T n) {
  const T kMax = o.AD_kl > o.AD_kt ? o.AD_kl : o.AD_kt;
  // Depth enters as hy / hy^(1/6), so hy 64 counts as 32. hy must be above zero, or the division
  // breaks down; both callers have already tested hy against the wet limit.
  return kMax * speed * hy * std::sqrt(o.g) * o.nUnitsFactor * n / std::pow(hy, T(1) / T(6)) + o.AD_Dw;
}

// A control number as 1/1024 steps.
ORTIS_HD std::uint32_t encode_control(T x) { return static_cast<std::uint32_t>(std::floor(x * T(1024) + T(0.5))); }

struct ControlPass {
  StatsScalars o;
  T dt, targetN, viscFactor;
  bool factors, advection, nanCount, adaptive;
  const i32* bc;
  const T *h, *hy, *uc, *vc, *nut, *dxs, *af, *cn;
  std::uint32_t* nanCounter;
};

ORTIS_HD ControlPass control_pass(const Arrays& a, const StatsScalars& o, T dt, T targetN) {
  const std::uint32_t swd = o.sw;
  // The values are matched to the fields by position. Many neighbours share a type, so a swapped
  // pair still compiles; change the struct and this list together.
  return {o,
          dt,
          targetN,
          o.turbulenceModel == 2 ? (o.nutM > o.nutC ? o.nutM : o.nutC) : T(1),
          (swd & sw::kWidthFormLoss) != 0,
          (swd & sw::kAdvection) != 0,
          (swd & sw::kNanCount) != 0,
          (swd & sw::kAdaptive) != 0,
          a.cc_bc.as<i32>(),
          a.cc_h.as<T>(),
          a.cc_hy.as<T>(),
          a.cc_uc.as<T>(),
          a.cc_vc.as<T>(),
          a.cc_nut.as<T>(),
          a.cc_dx.as<T>(),
          a.cc_areaFactor.as<T>(),
          a.cc_n.as<T>(),
          a.cc_nanCounter.as<std::uint32_t>()};
}

// The cell's control numbers for a step of dt (0 where it has none) and whether it holds a
// value that is not a number.
struct ControlTerms {
  std::uint32_t nan = 0, nu = 0, nc = 0, nd = 0;
};

ORTIS_HD ControlTerms control_numbers(const ControlPass& p, std::size_t i) {
  const StatsScalars& o = p.o;
  const T *h = p.h, *hy = p.hy, *uc = p.uc, *vc = p.vc, *nut = p.nut, *af = p.af;
  const T dt = p.dt, targetN = p.targetN;
  std::uint32_t* nanCounter = p.nanCounter;
  ControlTerms r;
  if (!ordinary(p.bc[i])) return r;
  T dx = p.dxs[i];
  // A side shortened by the root keeps dx * dx equal to the reduced area: 10 with af 0.25 becomes
  // 5, and 5 * 5 = 100 * 0.25. Factors of 1 or more leave the side as it is.
  if (p.factors && af && af[i] < T(1)) dx *= std::sqrt(af[i]);
  // Tested ahead of the wet check, so that a dry cell with a NaN is reported too. Returning here
  // also keeps these values away from the integer conversion in encode_control.
  if (std::isnan(h[i]) || std::isnan(std::fabs(uc[i])) || std::isnan(std::fabs(vc[i])) || std::isnan(nut[i])) {
    if (p.nanCount && nanCounter) ++nanCounter[i];
    r.nan = 1;
    return r;
  }
  // Written as a negated comparison so that a NaN hy leaves here as well.
  if (!(hy[i] > o.wet)) return r;
  T visc = nut[i] * p.viscFactor;
  if (p.advection) {
    const T D = dispersion(o, std::sqrt(uc[i] * uc[i] + vc[i] * vc[i]), hy[i], p.cn[i]);
    visc = visc > D ? visc : D;
  }
  const T speed = std::fabs(uc[i]) > std::fabs(vc[i]) ? std::fabs(uc[i]) : std::fabs(vc[i]);
  const T Nu = speed * dt / dx, Nc = std::sqrt(hy[i] * o.g) * dt / dx, Nd = visc * dt / (dx * dx);
  // The counter also marks cells that overshoot their target in an adaptive step, with a margin of
  // 10 % for Nu and Nc and 20 % for Nd. With NuLimit 1 and targetN 0.8, Nu has to pass 0.88.
  if (p.adaptive && p.nanCount && nanCounter &&
      (Nu > o.NuLimit * T(1.1) * targetN || Nc > o.NcLimit * T(1.1) * targetN ||
       Nd > o.NdLimit * T(1.2) * targetN))
    ++nanCounter[i];
  r.nu = encode_control(Nu), r.nc = encode_control(Nc), r.nd = encode_control(Nd);
  return r;
}

struct IntegratePass {
  StatsScalars o;
  T t, targetN;
  bool factors, advection, infiltration, minDt, sgs;
  k::DepthScalars<T> ds;
  const i32* bc;
  const T *h, *hy, *z, *uc, *vc, *nut, *dxs, *af, *ci, *b, *cn, *z1, *z2, *z3, *z4;
  T *eMax, *eTime, *uMax, *vMax, *uTime, *dtMin;
};

ORTIS_HD IntegratePass integrate_pass(const Arrays& a, const StatsScalars& o, T t, T targetN) {
  const std::uint32_t swd = o.sw;
  const bool sgs = (swd & sw::kSgs) != 0;
  // Filled by position as in control_pass; the order has to follow the fields of IntegratePass
  // exactly.
  return {o,
          t,
          targetN,
          (swd & sw::kWidthFormLoss) != 0,
          (swd & sw::kAdvection) != 0,
          (swd & sw::kInfiltration) != 0,
          (swd & sw::kMinimumDt) != 0,
          sgs,
          k::DepthScalars<T>{o.wet, o.dry, o.SGS_rMin, sgs},
          a.cc_bc.as<i32>(),
          a.cc_h.as<T>(),
          a.cc_hy.as<T>(),
          a.cc_z.as<T>(),
          a.cc_uc.as<T>(),
          a.cc_vc.as<T>(),
          a.cc_nut.as<T>(),
          a.cc_dx.as<T>(),
          a.cc_areaFactor.as<T>(),
          a.cc_ci.as<T>(),
          a.cc_b.as<T>(),
          a.cc_n.as<T>(),
          a.cc_z1.as<T>(),
          a.cc_z2.as<T>(),
          a.cc_z3.as<T>(),
          a.cc_z4.as<T>(),
          a.cc_eMax.as<T>(),
          a.cc_eTimeMax.as<T>(),
          a.cc_uMax.as<T>(),
          a.cc_vMax.as<T>(),
          a.cc_uTimeMax.as<T>(),
          a.cc_dtMin.as<T>()};
}

// A cell's terms of the statistics.
struct IntegrateTerms {
  std::uint32_t wet = 0, rises = 0;
  float volume = 0, soil = 0, tracer = 0;
};

// A cell's stored volume, soil store and tracer mass; it reads the state only.
struct VolumeTerms {
  float volume = 0, soil = 0, tracer = 0;
};

ORTIS_HD VolumeTerms integrate_volumes(const IntegratePass& p, std::size_t i) {
  const StatsScalars& o = p.o;
  VolumeTerms r;
  if (!ordinary(p.bc[i])) return r;
  // The dry depth is left out of the volume: h 0.5, dry 0.002 and dx 10 give 49.8. A cell holding
  // less than h0 gives a negative term.
  T h0 = o.dry;
  // h is not the same measure as hy where a cell has a sub-grid curve, so the dry depth is
  // converted through z1 to z4 before it is subtracted. Cells whose z1 is not positive keep the
  // plain value.
  if (p.sgs && o.dry > T(0) && p.z1 && p.z1[i] > T(0))
    h0 = k::h_from_hy(o.dry, p.z1[i], p.z2[i], p.z3[i], p.z4[i], p.ds);
  const T A = cell_area(p.dxs, p.af, p.factors, i);
  r.volume = static_cast<float>((p.h[i] - h0) * A);
  if (p.infiltration && p.ci) r.soil = static_cast<float>(p.ci[i] * A);
  if (p.advection && p.b) r.tracer = static_cast<float>(p.b[i] * A);
  return r;
}

// A cell's wet mark and its count of tracked-maximum rises: it raises the cell's maxima and
// lowers its minimum stable step.
struct CountTerms {
  std::uint32_t wet = 0, rises = 0;
};

ORTIS_HD CountTerms integrate_counts(const IntegratePass& p, std::size_t i) {
  const StatsScalars& o = p.o;
  const T *hy = p.hy, *z = p.z, *uc = p.uc, *vc = p.vc, *nut = p.nut, *dxs = p.dxs;
  T *eMax = p.eMax, *eTime = p.eTime, *uMax = p.uMax, *vMax = p.vMax, *uTime = p.uTime, *dtMin = p.dtMin;
  const T t = p.t;
  CountTerms r;
  const bool wet = hy[i] > o.wet;
  if (ordinary(p.bc[i])) r.wet = wet ? 1u : 0u;
  // E0 keeps the maximum from before this step. The velocity test below needs it, because eMax[i]
  // may already have been raised to e by then.
  const T e = z[i] + hy[i], E0 = eMax[i];
  if (e > E0) {
    eMax[i] = e, eTime[i] = t;
    ++r.rises;
  }
  // Above the cutoff depth the squared speeds decide. At or below it the velocity is recorded only
  // when the level rises, so a thin fast film cannot set the maximum by itself. Ties keep the
  // earlier time, and one cell can count two rises.
  const bool faster = hy[i] > o.maxVelCutoffDepth ? uc[i] * uc[i] + vc[i] * vc[i] > uMax[i] * uMax[i] + vMax[i] * vMax[i]
                                                  : e > E0;
  if (faster) {
    uMax[i] = uc[i], vMax[i] = vc[i], uTime[i] = t;
    ++r.rises;
  }
  if (p.minDt && dtMin && wet) {
    T visc = nut[i];
    const T speed2 = uc[i] * uc[i] + vc[i] * vc[i];
    if (p.advection) {
      const T D = dispersion(o, std::sqrt(speed2), hy[i], p.cn[i]);
      visc = visc > D ? visc : D;
    }
    const T dx = dxs[i];
    const T mx = std::fabs(uc[i]) > std::fabs(vc[i]) ? std::fabs(uc[i]) : std::fabs(vc[i]);
    // Each length of time is a control number solved for dt. With limits 1, 1 and 0.25, dx 10,
    // speed 2, wave speed 4 and visc 1, Lu is 5, Lc 2.5 and Ld 25; L is then 2.5, and targetN 0.8
    // makes the candidate 2. Still water or zero viscosity gives 1e37, which fits a float and
    // never wins against Lc in practice.
    const T Lu = mx > T(0) ? o.NuLimit * dx / mx : T(1e37);
    const T Lc = o.NcLimit * dx / std::sqrt(hy[i] * o.g);
    const T Ld = visc > T(0) ? o.NdLimit * dx * dx / visc : T(1e37);
    T L = Lu < Lc ? Lu : Lc;
    L = L < Ld ? L : Ld;
    const T cand = p.targetN * L;
    if (cand < dtMin[i]) dtMin[i] = cand;
  }
  return r;
}

ORTIS_HD IntegrateTerms integrate_cell(const IntegratePass& p, std::size_t i) {
  // The two halves can run in either order, or apart: the volumes read none of the maxima or
  // minimum steps that the counts write.
  const VolumeTerms v = integrate_volumes(p, i);
  const CountTerms c = integrate_counts(p, i);
  IntegrateTerms r;
  r.wet = c.wet, r.rises = c.rises, r.volume = v.volume, r.soil = v.soil, r.tracer = v.tracer;
  return r;
}

// The value of a plot-output point of the given type at its element (a cell or a face).
struct PlotPass {
  bool factors, advection, infiltration, points;
  const T *z, *hy, *h, *dx, *af, *uc, *vc, *phu, *phv, *ua, *va, *rf, *sa, *ir, *sx, *b, *c;
};

ORTIS_HD PlotPass plot_pass(const Arrays& a, std::uint32_t swd) {
  // Positional again, and the velocity, flux and face pointers are all const T*, so a mix-up would
  // show only as wrong plot values.
  return {(swd & sw::kWidthFormLoss) != 0,
          (swd & sw::kAdvection) != 0,
          (swd & sw::kInfiltration) != 0,
          (swd & (sw::kPipes0 | sw::kPipes1 | sw::kSx)) != 0,
          a.cc_z.as<T>(),
          a.cc_hy.as<T>(),
          a.cc_h.as<T>(),
          a.cc_dx.as<T>(),
          a.cc_areaFactor.as<T>(),
          a.cc_uc.as<T>(),
          a.cc_vc.as<T>(),
          a.uf_phu.as<T>(),
          a.vf_phv.as<T>(),
          a.uf_a.as<T>(),
          a.vf_a.as<T>(),
          a.cc_rf.as<T>(),
          a.cc_sa.as<T>(),
          a.cc_ir.as<T>(),
          a.cc_sx.as<T>(),
          a.cc_b.as<T>(),
          a.cc_c.as<T>()};
}

ORTIS_HD double plot_value(const PlotPass& p, i32 type, i32 e) {
  // An array that is absent reads as zero, so its term drops out of a sum. Widening before the
  // arithmetic means z + hy is added in double.
  auto val = [](const T* q, i32 at) { return q ? static_cast<double>(q[at]) : 0.0; };
  switch (type) {
    case 10: return val(p.z, e) + val(p.hy, e);
    case 14: return val(p.h, e) * static_cast<double>(cell_area(p.dx, p.af, p.factors, static_cast<std::size_t>(e)));
    case 20: return std::sqrt(val(p.uc, e) * val(p.uc, e) + val(p.vc, e) * val(p.vc, e));
    case 23: return val(p.uc, e);
    case 24: return val(p.vc, e);
    case 25: return k::flow_direction(val(p.uc, e), val(p.vc, e));
    case 31: return val(p.phu, e);
    case 32: return val(p.phv, e);
    case 33: return val(p.ua, e);
    case 34: return val(p.va, e);
    case 40:
      // Rain and source terms share one point type; the ir and sx parts count only while their
      // switches are on, whatever the arrays hold.
      return val(p.rf, e) + val(p.sa, e) + (p.infiltration ? val(p.ir, e) : 0.0) + (p.points ? val(p.sx, e) : 0.0);
    case 50: return p.advection ? val(p.b, e) : 0.0;
    case 51: return p.advection ? val(p.c, e) : 0.0;
    default: return 0;
  }
}

}  // namespace kivran::ortis::rules
