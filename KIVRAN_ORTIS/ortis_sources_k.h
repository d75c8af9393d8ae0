#pragma once
// Element functions of the boundary stages and the cell marks next to boundaries: a
// boundary cell's three flow terms, its depth from its graph's value, and whether an
// ordinary cell borders one. The CPU loops and the kernels of the device-code module make
// the same calls.

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>

#include "ortis_flux_k.h"

#if defined(__CUDACC__)
#define ORTIS_PRINTF printf
#else
#define ORTIS_PRINTF std::printf
#endif

namespace kivran::ortis::rules {

// Nearest integer, halves away from zero, as the slot sums count it; a count past the
// integers' range (a scale not yet adapted) is held at the largest, and the float sums then
// adapt the scale on the next pass.
ORTIS_HD std::int32_t nearest(double v) {
  const double n = v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5);
  if (!(n < 2147483647.0)) return 2147483647;
  return n > -2147483647.0 ? static_cast<std::int32_t>(n) : -2147483647;
}

// The open side through which water enters a boundary cell, as its velocity shows.
ORTIS_HD bool enters_open_side(const CellSides& sides, std::size_t i, float u, float w) {
  return (sides.south(i).s1 < 0 && w > 0) || (sides.north(i).s1 < 0 && w < 0) || (sides.west(i).s1 < 0 && u > 0) ||
         (sides.east(i).s1 < 0 && u < 0);
}

// Net inflow of a cell over the distinct faces of its four sides.
ORTIS_HD T net_inflow(const CellSides& sides, std::size_t i, const T* phu, const T* phv) {
  T Q = 0;
  auto add = [&](Side sd, const T* ph, T sign) {
    if (sd.s1 >= 0) Q += sign * ph[sd.s1];
    if (!sd.one() && sd.s2 >= 0) Q += sign * ph[sd.s2];
  };
  add(sides.west(i), phu, T(1));
  add(sides.east(i), phu, T(-1));
  add(sides.south(i), phv, T(1));
  add(sides.north(i), phv, T(-1));
  return Q;
}

// A boundary cell's terms of its graph's three flow sums: the signed net inflow, and where
// water enters it through an open side its depth and depth times speed squared, each as a
// count of its scale and as a float.
struct BoundaryPass {
  CellSides sides;
  const i32* bc;
  const T *phu, *phv, *hy, *uc, *vc;
  float wet;
};

ORTIS_HD BoundaryPass boundary_pass(const Arrays& a, T wet) {
  return {CellSides(a), a.cc_bc.as<i32>(), a.uf_phu.as<T>(), a.vf_phv.as<T>(), a.cc_hy.as<T>(),
          a.cc_uc.as<T>(), a.cc_vc.as<T>(), static_cast<float>(wet)};
}

struct BoundaryTerms {
  std::uint32_t q = 0, h = 0, r = 0;
  float Q = 0, H = 0, R = 0;
  bool entering = false;
};

ORTIS_HD BoundaryTerms boundary_terms(const BoundaryPass& p, std::size_t i, double s0, double s1, double s2) {
  BoundaryTerms t;
  const T Q = net_inflow(p.sides, i, p.phu, p.phv);
  t.q = static_cast<std::uint32_t>(nearest(static_cast<double>(Q) / s0));
  t.Q = static_cast<float>(Q);
  const float h = static_cast<float>(p.hy[i]), u = static_cast<float>(p.uc[i]), w = static_cast<float>(p.vc[i]);
  if (h > p.wet && enters_open_side(p.sides, i, u, w)) {
    const float R = (u * u + w * w) * h;
    t.entering = true;
    t.h = static_cast<std::uint32_t>(nearest(static_cast<double>(h) / s1));
    t.r = static_cast<std::uint32_t>(nearest(static_cast<double>(R) / s2));
    t.H = h, t.R = R;
  }
  return t;
}

// The depth of a boundary cell from its graph's value: a level (with the inflow velocity
// head under boundary approach B), or a water-surface slope from its wet, moving neighbours.
struct BcPass {
  CellSides sides;
  std::uint32_t sw;
  T wet, dry, g, rMin;
  const i32 *bc, *types, *c1, *c2, *c3, *c4;
  const T *z, *dx, *uc, *vc, *data1, *data2, *z1, *z2, *z3, *z4;
  T *hy, *h;
};

ORTIS_HD BcPass bc_pass(const Arrays& a, std::uint32_t switches, T wet, T dry, T g, T rMin, const i32* types,
                        const T* data1, const T* data2) {
  return {CellSides(a), switches, wet, dry, g, rMin, a.cc_bc.as<i32>(), types, a.uf_c1.as<i32>(),
          a.uf_c2.as<i32>(), a.vf_c3.as<i32>(), a.vf_c4.as<i32>(), a.cc_z.as<T>(), a.cc_dx.as<T>(),
          a.cc_uc.as<T>(), a.cc_vc.as<T>(), data1, data2, a.cc_z1.as<T>(), a.cc_z2.as<T>(), a.cc_z3.as<T>(),
          a.cc_z4.as<T>(), a.cc_hy.as<T>(), a.cc_h.as<T>()};
}

// Stored water per unit area of a depth through the cell's curve, the depth itself where
// the cell has none.
ORTIS_HD T bc_storage(const BcPass& p, std::size_t i, T y) {
  if ((p.sw & sw::kSgs) && p.z1 && y > T(0) && p.z1[i] > T(0))
    return solvers::sgs::cell_volume_from_depth(y, p.z1[i], p.z2[i], p.z3[i], p.z4[i], p.rMin);
  return y;
}

ORTIS_HD void apply_bc(const BcPass& p, std::size_t i) {
  const CellSides& sides = p.sides;
  const i32* bc = p.bc;
  const std::size_t k = static_cast<std::size_t>(bc[i]);
  const T z = p.z[i], v = p.data1[k];
  T *hy = p.hy, *h = p.h;
  const T *uc = p.uc, *vc = p.vc;
  const i32 type = p.types[k];
  if (type == 1 || type == 2) {
    T L = v;
    const float u = static_cast<float>(uc[i]), w = static_cast<float>(vc[i]);
    if ((p.sw & sw::kBoundaryB) && enters_open_side(sides, i, u, w))
      L += (p.data2[k] - static_cast<T>(u * u + w * w)) / (T(2) * p.g);
    const T d = L - z;
    hy[i] = d > p.wet ? d : p.wet;
    h[i] = bc_storage(p, i, hy[i]);
    return;
  }
  if (type != 3) return;
  const T *zs = p.z, *dx = p.dx;
  T A = 0, X = 0, Sb = 0, Y = 0;
  auto side = [&](Side sd, const i32* across, bool normalU) {
    const bool two = !sd.one();
    const i32 slots[2] = {sd.s1, sd.s2};
    for (i32 f : slots) {
      if (f < 0) continue;
      const std::size_t n = static_cast<std::size_t>(across[f]);
      if (ordinary(bc[n]) && hy[n] > p.wet) {
        T wgt = std::fabs(normalU ? uc[n] : vc[n]);
        if (two) wgt /= T(2);
        const T zn = zs[n], hn = hy[n], en = zn + hn, U = std::sqrt(uc[n] * uc[n] + vc[n] * vc[n]);
        const T l = two ? T(0.75) * dx[i] : dx[i];
        A += wgt;
        X += wgt * (z < zn ? hn : en - z);
        Sb += wgt * (z < zn ? T(0) : zn - z);
        Y += wgt * (en - (U > T(0) ? v * wgt * l / U : T(0)));
      }
      if (!two) break;
    }
  };
  side(sides.west(i), p.c1, true);
  side(sides.east(i), p.c2, true);
  side(sides.south(i), p.c3, false);
  side(sides.north(i), p.c4, false);
  if (!(A > T(0))) {
    hy[i] = p.dry;
    h[i] = bc_storage(p, i, p.dry);
    return;
  }
  T d = v > T(0) ? Y / A - z : ((p.sw & sw::kSgs) ? (Sb + Y) / A - z : X / A);
  if (!(d > p.wet)) d = p.dry;
  hy[i] = d;
  h[i] = bc_storage(p, i, d);
}

// Whether an ordinary cell borders a cell whose code lies below limit (as unsigned).
ORTIS_HD bool borders_below(const Arrays& a, const CellSides& sides, std::size_t i, std::uint32_t limit) {
  const i32* bc = a.cc_bc.as<i32>();
  if (bc[i] != -1) return false;
  auto below = [&](Side sd, const i32* across) {
    const i32 slots[2] = {sd.s1, sd.s2};
    for (i32 f : slots)
      if (f >= 0 && static_cast<std::uint32_t>(bc[across[f]]) < limit) return true;
    return false;
  };
  return below(sides.west(i), a.uf_c1.as<i32>()) || below(sides.east(i), a.uf_c2.as<i32>()) ||
         below(sides.south(i), a.vf_c3.as<i32>()) || below(sides.north(i), a.vf_c4.as<i32>());
}

// Adds n point flows (doubles, into the cell) to the listed cells' source rates, in list
// order; entries whose cell is -1 add nothing.
ORTIS_HD void add_point_sources(std::size_t n, const i32* c, const double* q, const double* tq, T* sx, const T* dx,
                                T* sb) {
  if (!sx) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (c[i] < 0) continue;
    const T area = dx[c[i]] * dx[c[i]];
    sx[c[i]] += static_cast<T>(q[i]) / area;
    if (tq && sb) sb[c[i]] += static_cast<T>(tq[i]) / area;
  }
}


// The share of a cell that is wet at its stored water: from the slope of the cell's curve,
// limited to [rMin, 1]; 1 where the cell has no curve or is full.
ORTIS_HD T wet_fraction(const Arrays& a, std::uint32_t switches, T rMin, std::size_t i) {
  const T* z1 = a.cc_z1.as<T>();
  if (!(switches & sw::kSgs) || !z1) return T(1);
  const T x = a.cc_h.as<T>()[i];
  if (!(x > T(0) && x < z1[i])) return T(1);
  const T z2 = a.cc_z2.as<T>()[i], z3 = a.cc_z3.as<T>()[i], z4 = a.cc_z4.as<T>()[i];
  const T s = std::log(x) / T(5), y = std::exp(z2 + s * (z3 + z4 * s)), den = y * (z3 + T(2) * z4 * s);
  if (!(den > T(0))) return T(1);
  T F = T(5) * x / den;
  F = F < rMin ? rMin : F;
  return F > T(1) ? T(1) : F;
}

// A value in units of `scale`, rounded; a count past the integers' range (a scale not yet
// adapted to the region) is held at the largest, so that the scale adapts on the next pass.
ORTIS_HD std::int32_t quantised(double value, double scale) {
  const double n = std::floor(value / scale + 0.5);
  if (!(n < 2147483647.0)) return 2147483647;
  return n > -2147483647.0 ? static_cast<std::int32_t>(n) : -2147483647;
}

// The hydrograph tables a cell reads: per hydrograph its type, seed cell, rates and tracer.
struct HydroTables {
  std::size_t H;
  const i32 *types, *seeds;
  const double *data1, *data2, *tracer;
};

// A cell of a hydrograph region adds, for each of its hydrographs that floods it (or whose
// seed it is), its area and volume to that hydrograph's two groups, as counts of their
// scales and as floats; fn(k, nA, nV, area, volume) takes each.
template <class Fn>
ORTIS_HD void flood_terms(const Arrays& a, const HydroTables& t, T minDepth, double sA, double sV, std::size_t i,
                          Fn&& fn) {
  const std::uint64_t* refs = a.cc_hydroGraphRefs.as<std::uint64_t>();
  const T *hy = a.cc_hy.as<T>(), *h = a.cc_h.as<T>(), *dx = a.cc_dx.as<T>();
  for (std::uint64_t r = refs[i]; r & 0xFFFFu; r >>= 16) {
    const std::size_t k = static_cast<std::size_t>(r & 0xFFFFu) - 1;
    if (k >= t.H) break;
    const bool seed = t.seeds[k] == static_cast<i32>(i);
    if (!(hy[i] > minDepth) && !seed) continue;
    const float area = static_cast<float>(dx[i] * dx[i]), vol = static_cast<float>(h[i] * static_cast<T>(area));
    std::int32_t nA = quantised(static_cast<double>(area), sA), nV = quantised(static_cast<double>(vol), sV);
    if (seed) nA = nA > 1 ? nA : 1, nV = nV > 1 ? nV : 1;
    fn(k, nA, nV, area, vol);
  }
}

// A cell's hydrograph rates and shares into its rainfall, source and tracer source rates.
struct HydroScalars {
  T wet, saMinimumDepth, SGS_rMin, evapoTranspirationFactor, scaledVolume;
  int SGSNegRFApproach;
  std::uint32_t sw;
};

ORTIS_HD void apply_hydrograph(const Arrays& a, const HydroTables& t, const HydroScalars& o, std::size_t i) {
  const auto refs = a.cc_hydroGraphRefs.as<std::uint64_t>()[i];
  if (!(refs & 0xFFFFu)) return;
  const auto weights = a.cc_hydroGraphWeights.as<std::uint64_t>()[i];
  const T *hy = a.cc_hy.as<T>(), *h = a.cc_h.as<T>(), *dx = a.cc_dx.as<T>(), *ci = a.cc_ci.as<T>();
  const i32* so = a.cc_so.as<i32>();
  T *rf = a.cc_rf.as<T>(), *sa = a.cc_sa.as<T>(), *sb = a.cc_sb.as<T>();
  const bool advection = (o.sw & sw::kAdvection) != 0;
  int field = 0;
  for (std::uint64_t r = refs; r & 0xFFFFu; r >>= 16, ++field) {
    const std::size_t j = static_cast<std::size_t>(r & 0xFFFFu) - 1;
    if (j >= t.H) break;
    const T share = static_cast<T>((weights >> (16 * field)) & 0xFFFFu) / T(10000);
    const T d = hy[i];
    const bool wet = d > o.wet, seed = t.seeds[j] == static_cast<i32>(i);
    T q = static_cast<T>(t.data1[j]) * share;
    const i32 type = t.types[j];
    if (type == 11 || type == 12) {
      if (q < T(0)) {
        if (wet) {
          if (o.SGSNegRFApproach == 1) q *= wet_fraction(a, o.sw, o.SGS_rMin, i);
        } else {
          const bool soilWater = (o.sw & sw::kInfiltration) && ci && ci[i] > T(1e-4);
          q = soilWater ? q * o.evapoTranspirationFactor : T(0);
        }
      }
      if (rf) rf[i] += q;
    } else if (type <= 20) {
      continue;
    } else {
      const T scaledVolume = o.scaledVolume / (dx[i] * dx[i]);
      const T hs = seed ? (h[i] < scaledVolume ? scaledVolume : h[i]) : h[i];
      if (type == 31) {
        if (!(d > o.saMinimumDepth) && !seed && so[i] == 0) q = 0;
      } else if (type == 34 && so[i] == 0) {
        if (d > o.saMinimumDepth || seed)
          q = hs * share * static_cast<T>(t.data2[j]);
        else
          q = 0;
      }
      if (q < T(0) && !wet) q = 0;
      if (sa) sa[i] += q;
    }
    if (advection && sb) sb[i] += static_cast<T>(t.tracer[j]) * q;
  }
}

// The net inflow of an HX cell over its four sides, each face once.
ORTIS_HD double hx_net_flow(const Arrays& a, const CellSides& sides, std::size_t c) {
  const T *phu = a.uf_phu.as<T>(), *phv = a.vf_phv.as<T>();
  const Side w = sides.west(c), e = sides.east(c), s = sides.south(c), n = sides.north(c);
  return k::side_flow(w.s1, w.s2, phu) - k::side_flow(e.s1, e.s2, phu) + k::side_flow(s.s1, s.s2, phv) -
         k::side_flow(n.s1, n.s2, phv);
}

// An HX cell's depth from the 1D level L (less the velocity head of an inflow under
// boundary approach B), and its stored water.
ORTIS_HD void hx_level(const Arrays& a, std::uint32_t switches, T wet, T dry, T g, T rMin, std::size_t c, i32 type,
                       T L) {
  if ((switches & sw::kBoundaryB) && type == 1) {
    const T u = a.cc_uc.as<T>()[c], w = a.cc_vc.as<T>()[c];
    L -= (u * u + w * w) / (T(2) * g);
  }
  T d = L - a.cc_z.as<T>()[c];
  if (!(d > wet)) d = dry;
  a.cc_hy.as<T>()[c] = d;
  const T* z1 = a.cc_z1.as<T>();
  T h = d;
  if ((switches & sw::kSgs) && z1 && d > T(0) && z1[c] > T(0))
    h = solvers::sgs::cell_volume_from_depth(d, z1[c], a.cc_z2.as<T>()[c], a.cc_z3.as<T>()[c], a.cc_z4.as<T>()[c], rMin);
  a.cc_h.as<T>()[c] = h;
}

// The variable Z shapes' tables: per shape its trigger (element, kind, second element), its
// kinds (shape kind, repeats left, transition), trigger data, base level and change, start
// and end times and call flag, and the 1D levels that trigger shapes.
struct VarZTables {
  i32 *triggers, *kinds;
  const double* triggerData;
  double *levels, *times;
  std::uint32_t* flags;
  const double* oneD;
  // The shapes' triggers as given, in the mesh's numbering, for the messages (none: the
  // state keeps the mesh's order).
  const i32* given = nullptr;
};

// Shape i at model time t: a shape whose trigger holds starts, a running shape moves its
// element's elevation along its transition, a finished one returns or stops. True when the
// element moved.
ORTIS_HD bool var_z_shape(const Arrays& a, const VarZTables& tb, std::size_t i, double t) {
  i32* trig = tb.triggers + 3 * i;
  i32* kinds = tb.kinds + 3 * i;
  const double* T4 = tb.triggerData + 4 * i;
  double* lv = tb.levels + 2 * i;
  double* times = tb.times + 2 * i;
  std::uint32_t* flags = tb.flags;
  const double* oneD = tb.oneD;
  const T *z = a.cc_z.as<T>(), *hy = a.cc_hy.as<T>();
  auto level = [&](i32 c) { return static_cast<double>(z[c]) + static_cast<double>(hy[c]); };
  const i32 e1 = trig[0], k = trig[1], e2 = trig[2], kind = kinds[0];
  double &ts = times[0], &te = times[1];
  if (ts > 1e36) return false;
  if (ts < -1e36) {
    if (k == 0) {
      ts = T4[0], te = T4[1];
    } else if (kinds[1] > 0) {
      bool holds = false;
      if (k == -1 || k == -2) {
        const bool uFace = kind == 13;
        const i32 f = e1 - 1;
        const i32 c1 = (uFace ? a.uf_c1 : a.vf_c3).as<i32>()[f], c2 = (uFace ? a.uf_c2 : a.vf_c4).as<i32>()[f];
        holds = k == -1 ? level(c1) > T4[0] || level(c2) > T4[0] : std::fabs(level(c1) - level(c2)) > T4[0];
      } else if (k == -10 || k == -11) {
        holds = oneD[i] > 0.99999 * T4[0];
      } else if (k >= 1) {
        holds = e2 == 0 ? level(k - 1) > T4[0] : std::fabs(level(e2 - 1) - level(k - 1)) > T4[0];
      }
      if (holds) ts = t, te = t + T4[1], --kinds[1];
    }
  }
  if (ts < -1e36) return false;
  T* elevation = kind == 2 ? a.cc_z.as<T>() : (kind == 3 || kind == 13) ? a.uf_z.as<T>() : a.vf_z.as<T>();
  T& zCur = elevation[e1 - 1];
  const T before = zCur;
  const double zb = lv[0], dz = lv[1];
  if (ts < t) {
    // A transition of no length is complete at once.
    double f = te > ts ? (t - ts) / (te - ts) : 1.0;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    if (kinds[2] == 2) f = f * f * (3 - 2 * f);
    ++flags[i];
    zCur = static_cast<T>(zb + f * dz);
    if (te <= t) {
      if (dz < 0 && T4[3] > 0) {
        lv[0] = static_cast<double>(zCur), lv[1] = -dz;
        const double end = te;
        ts = T4[2] + end, te = T4[2] + T4[3] + end;
      } else if (dz < 0 || k <= 0 || kinds[1] <= 0) {
        ts = te = 1e37;
      } else {
        // Raised with repeats left: the shape waits, at its new level, for its trigger to
        // take it back down.
        lv[0] = static_cast<double>(zCur), lv[1] = -dz;
        ts = te = -1e37;
      }
      flags[i] = 0;
    }
  } else if (std::fabs(static_cast<double>(zCur) - zb) > 0.001) {
    ORTIS_PRINTF("(%i) type %i WARNING: Variable Z mismatch zCur = %f but z1 = %f, forcing zCur = z1\n",
                 (tb.given ? tb.given[3 * i] : e1) - 1, kind,
                static_cast<double>(zCur), zb);
    zCur = static_cast<T>(zb);
  }
  return zCur != before;
}

}  // namespace kivran::ortis::rules
