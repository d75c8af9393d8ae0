// The post-process of an accepted step (boundary levels, maxima, smallest steps, wet
// counts and the stored amounts), the friction and mixing-length updates, the sums of
// the flow-dependent boundaries and the transported densities' passes.
#include "velix_stages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "stage_clones.h"
#include "velix_outputs.h"
#include "velix_transport_k.h"

#include "velix_active.h"
#include "velix_cell_terms_k.h"
#include "velix_step_k.h"
#include "velix_passes_k.h"

namespace kivran::velix {

using namespace pass;  // code, Idx and T with the passes' helpers

namespace {

// A row's amounts are summed in 8-byte reals, term by term in column order, whatever
// the build's real: a sum of a whole grid in 4-byte reals lost a cubic metre in
// three hundred thousand, and by how much depended on the split into slabs. The
// terms go in groups of kVolumeGroup: a term of +0 or -0 leaves a sum that is not -0
// as it is (the sums start at +0 and so never are -0), so groups of such terms, as
// dry cells at the dry depth give, go by whole, tested as one vector count, and the
// chain of additions takes only the rest, in order.
constexpr int kVolumeGroup = 16;
double row_sum(const T* term, int n) {
  double sum = 0;
  int q = 0;
  for (; q + kVolumeGroup <= n; q += kVolumeGroup) {
    int nonzero = 0;
    for (int g = 0; g < kVolumeGroup; ++g) nonzero += term[q + g] != T(0) ? 1 : 0;
    if (nonzero == 0) continue;
    for (int g = 0; g < kVolumeGroup; ++g) sum += static_cast<double>(term[q + g]);
  }
  for (; q < n; ++q) sum += static_cast<double>(term[q]);
  return sum;
}

// The stored volume's term of a cell of code cc at h (+0 unless ordinary), and the
// stored amount of a per-area density x.
VELIX_KERNEL T volume_term(int cc, T F, T area, T h, T dry) {
  const T volume = F * area * (h - dry);
  return cc == 0 ? volume : T(0);
}
VELIX_KERNEL T amount_term(T F, T area, T x) { return area * x * F; }

// Whether every cell of row i is at rest: none wet, no boundary among them.
bool row_at_rest(const Slab& sl, int i) {
  const ActiveCells& c = sl.activity;
  const std::uint64_t* live = c.live.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words);
  std::uint64_t any = 0;
  for (int w = 0; w < c.words; ++w) any |= live[w];
  return any == 0;
}

}  // namespace

void size_row_accounts(Slab& sl) {
  const std::size_t rows = static_cast<std::size_t>(std::max(sl.k.nx, 0));
  if (sl.rowAmounts.size() != rows * kRowAmounts) sl.rowAmounts.assign(rows * kRowAmounts, 0.0);
  if (sl.rowFlows.size() != rows * kFlowKinds) sl.rowFlows.assign(rows * kFlowKinds, 0.0);
}

void stage_stored_volume(Slab& sl) {
  const Constants& k = sl.k;
  const Idx s = k.nyPadded;
  const int n = k.ny - 4;
  const T area = k.dx * k.dy;
  const std::int32_t* a = sl.a.data();
  const T* h = sl.h.data();
  // The cell's terms as the post-process forms them: its area factor, and under sub-grid
  // storage the depth at which its curves hold no water.
  const T* af = (k.switches & sw::kAreaWidthLoss) ? sl.areaFactor.data() : nullptr;
  const bool sgs = (k.switches & sw::kSgs) != 0;
  auto dry_depth = [&](Idx e) {
    if (sgs && sl.zcs[0][e] > T(0))
      return kern::sgs_hy_to_h(k, k.dry, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
    return k.dry;
  };
  size_row_accounts(sl);  // sized by the pre-run: only a slab made by hand is sized here
  T term[kVolumeGroup];
  for (int i = 2; i <= k.nx - 3; ++i) {
    double vol = 0;
    for (int q0 = 0; q0 < n; q0 += kVolumeGroup) {
      const int m = std::min(kVolumeGroup, n - q0);
      const Idx e0 = 2 + i * s + q0;
      for (int q = 0; q < m; ++q) {
        const Idx e = e0 + q;
        const int cc = code(a[e]);
        term[q] = volume_term(cc, af ? af[e] : T(1), area, h[e], cc == 0 ? dry_depth(e) : k.dry);
      }
      for (int q = 0; q < m; ++q) vol += static_cast<double>(term[q]);
    }
    sl.rowAmounts[static_cast<std::size_t>(i) * kRowAmounts + kStoredVolume] = vol;
  }
}

bool post_process_takes_maxima(const Slab& sl) {
  return !sl.device.on && !(sl.k.switches & sw::kSgs) && vector_maxima_enabled();
}

void stage_post_process(Slab& sl, const Model& m, double t_d, double targetN, bool volume, bool tracked) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const std::uint32_t swi = k.switches;
  const bool sgs = (swi & sw::kSgs) != 0;
  const bool maxima = (swi & sw::kMaxima) != 0;
  const bool dtMinOn = (swi & sw::kDtMin) != 0;
  const bool areaFactors = (swi & sw::kAreaWidthLoss) != 0;
  const T t = static_cast<T>(t_d);
  const T tN = static_cast<T>(targetN);
  const T area = k.dx * k.dy;
  const T delta = kern::kmin(k.dx, k.dy);
  T* h = sl.h.data();
  T* hy = sl.hy.data();
  const T* u = sl.u.data();
  const T* v = sl.v.data();
  const T* zc = sl.zc.data();
  const std::int32_t* a = sl.a.data();
  size_row_accounts(sl);  // sized by the pre-run: only a slab made by hand is sized here
  double* amounts = sl.rowAmounts.data();
  std::uint32_t wetCount = 0, raised = 0;
  const T* b = (swi & sw::kTracer) && !sl.b.empty() ? sl.b.data() : nullptr;

  // The cell arithmetic of the boundary levels and of the wet cells, shared with the
  // device's post-process.
  const kern::PostFields post{h,
                              hy,
                              u,
                              v,
                              zc,
                              sl.nut.data(),
                              areaFactors ? sl.areaFactor.data() : nullptr,
                              sgs ? sl.zcs[0].data() : nullptr,
                              sgs ? sl.zcs[1].data() : nullptr,
                              sgs ? sl.zcs[2].data() : nullptr,
                              sgs ? sl.zcs[3].data() : nullptr,
                              a,
                              maxima ? sl.eMax.data() : nullptr,
                              maxima ? sl.tMax.data() : nullptr,
                              dtMinOn ? sl.dtMin.data() : nullptr,
                              m.boundaryTypes.data(),
                              m.boundaryData1.data(),
                              m.boundaryData2.data()};
  // The level of a boundary cell (codes 1 to 252), written to the cell: d its
  // depth and H its level.
  auto boundary_level = [&](Idx e, int cc, T& d, T& H) {
    kern::boundary_cell_level(k, post, e, cc, d, H);
    // Water at a boundary carries the concentration of the boundary's tracer graph.
    if ((swi & sw::kTracer) && !sl.b.empty() && !sl.Cb.empty()) {
      const T c = m.boundaryTracerData[cc];
      sl.b[e] = h[e] * c;
      sl.Cb[e] = c;
    }
  };
  // The maxima and smallest time step of a wet cell at depth d and level H; true
  // when its maximum rose.
  auto wet_cell = [&](Idx e, T d, T H) { return kern::wet_cell_post(k, post, e, d, H, t, tN); };

  // Without sub-grid storage each row goes through vector loops of selects: the
  // maxima, smallest steps and wet counts of the cells that are not boundaries, and
  // the terms of the sums (+0 for cells that are not ordinary, which leaves a sum
  // that never is -0 unchanged); the sums then add the terms in row order, and the
  // boundary cells of the row, which change no other cell, go one by one.
  if (!sgs) {
    const int n = k.ny - 4;
    // Module data: none (scratch terms of a row, refilled for every row).
    thread_local std::vector<T> terms;
    thread_local std::vector<std::uint32_t> rises;
    if (terms.size() < static_cast<std::size_t>(n)) terms.resize(static_cast<std::size_t>(n));
    if (rises.size() < static_cast<std::size_t>(n)) rises.resize(static_cast<std::size_t>(n));
    T* term = terms.data();
    std::uint32_t* rise = rises.data();
    const T* af = areaFactors ? sl.areaFactor.data() : nullptr;
    const T* ci = (swi & sw::kInfiltration) ? sl.ci.data() : nullptr;
    T* eMax = maxima ? sl.eMax.data() : nullptr;
    T* tMax = maxima ? sl.tMax.data() : nullptr;
    T* dtMin = dtMinOn ? sl.dtMin.data() : nullptr;
    const T* nut = sl.nut.data();
    const T wet = k.wet, dry = k.dry;
    // Only the volume takes the cells at rest, and only the volume is left out: so
    // not with the sums of infiltration or a tracer.
    const bool lazy = !volume && sl.activity.on && !ci && !b;
    sl.volumeLeft = lazy;
    // The tracked maxima of each row two rows behind: a row's centre velocities read the
    // rows beside it, whose boundary levels are then in place.
    const bool rowMaxima = tracked && post_process_takes_maxima(sl) &&
                           m.nScalarMaximumAdded + m.nVectorMaximumAdded + m.nDepthThresholds > 0;
    auto rows = [&](auto withFactors) {
      constexpr bool factors = decltype(withFactors)::value;
      auto factor = [&](Idx e) {
        if constexpr (factors)
          return af[e];
        else
          return T(1);
      };
      for (int i = 2; i <= k.nx - 3; ++i) {
        if (rowMaxima && i - 2 >= 2) row_maxima(m, sl, i - 2, t_d, m.run.dt);
        if (lazy && row_at_rest(sl, i)) continue;
        const Idx e0 = 2 + i * s;
        int edges = 0;
        std::uint32_t wetRow = 0;
        // Integer sums vectorise without a reduction clause (see stage_derived) where
        // the loop has no branch: every value is loaded before the selects, and the
        // tests are joined with &, not &&.
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const int cc = code(a[e]);
          const bool ordinary = cc == 0;
          edges += ((cc >= 1) & (cc <= 252)) ? 1 : 0;
          wetRow += (ordinary & (hy[e] > wet)) ? 1u : 0u;
          term[q] = volume_term(cc, factor(e), area, h[e], dry);
        }
        wetCount += wetRow;
        if (eMax) {
          // The rises go to lanes and are counted after the loop.
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const int cc = code(a[e]);
            const bool plain = (cc == 0) | (cc == 253) | (cc == 254);
            const T d = hy[e], H = zc[e] + d, was = eMax[e], when = tMax[e];
            const bool up = plain & (d > wet) & (H > was);
            eMax[e] = up ? H : was;
            tMax[e] = up ? t : when;
            rise[q] = static_cast<std::uint32_t>(up & (cc == 0));  // a select here kept the loop scalar
          }
          std::uint32_t raisedRow = 0;
          for (int q = 0; q < n; ++q) raisedRow += rise[q];
          raised += raisedRow;
        }
        if (dtMin) {
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const int cc = code(a[e]);
            const T d = hy[e], D = nut[e], U = std::fabs(u[e]), V = std::fabs(v[e]), was = dtMin[e];
            const bool plain = (cc == 0) | (cc == 253) | (cc == 254);
            const T Fc = kern::kmin(factor(e), T(1));
            const T Eu = U > T(0) ? k.NuLimit * k.dx * Fc / U : T(1e37);
            const T Ev = V > T(0) ? k.NuLimit * k.dy * Fc / V : T(1e37);
            const T Ec = k.NcLimit / std::sqrt(k.g * d) * delta * Fc;
            const T Ed = D > T(0) ? k.NdLimit * delta * delta / D : T(1e37);
            const T low = kern::kmin(was, tN * kern::kmin(kern::kmin(Eu, Ev), kern::kmin(Ec, Ed)));
            dtMin[e] = (plain & (d > wet)) ? low : was;
          }
        }
        double* row = amounts + static_cast<std::size_t>(i) * kRowAmounts;
        if (!lazy) row[kStoredVolume] = row_sum(term, n);
        // The stored amount of a per-area density x over the ordinary cells.
        auto amount_terms = [&](const T* x) {
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const T value = x[e], F = factor(e);
            term[q] = code(a[e]) == 0 ? amount_term(F, area, value) : T(0);
          }
          return row_sum(term, n);
        };
        row[kInfiltratedVolume] = ci ? amount_terms(ci) : 0.0;
        row[kTracerMass] = b ? amount_terms(b) : 0.0;
        if (edges == 0) continue;
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const int cc = code(a[e]);
          if (cc < 1 || cc > 252) continue;
          T d, H;
          boundary_level(e, cc, d, H);
          if (d > wet) wet_cell(e, d, H);
        }
      }
    };
    if (areaFactors)
      rows(std::true_type{});
    else
      rows(std::false_type{});
    for (int i = std::max(2, k.nx - 4); rowMaxima && i <= k.nx - 3; ++i) row_maxima(m, sl, i, t_d, m.run.dt);
    sl.ui[0] += wetCount;
    sl.ui[1] += raised;
    return;
  }
  for (int i = 2; i <= k.nx - 3; ++i) {
    double vol = 0, infil = 0, tracerMass = 0;
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      const int cc = code(a[e]);
      if (cc == 255) continue;
      T d, H;
      if (cc >= 1 && cc <= 252) {
        boundary_level(e, cc, d, H);
      } else {
        d = hy[e];
        H = zc[e] + d;
      }
      const T F = areaFactors ? sl.areaFactor[e] : T(1);
      const bool rose = d > k.wet && wet_cell(e, d, H);
      if (cc != 0) continue;
      T hDry = k.dry;
      if (sgs && sl.zcs[0][e] > T(0))
        hDry = kern::sgs_hy_to_h(k, k.dry, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
      vol += static_cast<double>(volume_term(cc, F, area, h[e], hDry));
      if (swi & sw::kInfiltration) infil += static_cast<double>(amount_term(F, area, sl.ci[e]));
      if (b) tracerMass += static_cast<double>(amount_term(F, area, b[e]));
      if (d > k.wet) ++wetCount;
      if (rose) ++raised;
    }
    double* row = amounts + static_cast<std::size_t>(i) * kRowAmounts;
    row[kStoredVolume] = vol;
    row[kInfiltratedVolume] = infil;
    row[kTracerMass] = tracerMass;
  }
  sl.ui[0] += wetCount;
  sl.ui[1] += raised;
  sl.volumeLeft = false;
}

void stage_update_mannings(Slab& sl, const MaterialType* mats) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const kern::MannersCells c{sl.h.data(), sl.hy.data(), sl.zc.data(), sl.a.data(), sl.mat.data(),
                             mats ? mats->r.data() : nullptr};
  for (int dir = 0; dir < 2; ++dir) {
    kern::MannersFaces f{};
    f.vel = dir == 0 ? sl.u.data() : sl.v.data();
    f.zF = dir == 0 ? sl.zu.data() : sl.zv.data();
    const auto& curves = dir == 0 ? sl.zus : sl.zvs;
    for (std::size_t q = 0; q < curves.size() && q < 11; ++q) f.curves[q] = curves[q].data();
    f.sN = dir == 0 ? s : 1;
    f.dN = dir == 0 ? k.dx : k.dy;
    f.shift = dir == 0 ? 16 : 8;
    T* mn = dir == 0 ? sl.mnu.data() : sl.mnv.data();
    for (int i = 2; i <= k.nx - 3; ++i)
      for (int j = 2; j <= k.ny - 3; ++j) {
        const Idx e = j + i * s;
        mn[e] = kern::face_mannings_n(k, c, f, e, mn[e]);
      }
  }
}

KIVRAN_STAGE_CLONES void stage_update_mixing_length(Slab& sl) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  sl.Lm0 = sl.Lm;
  // A row's lengths go into lanes first (a store to the field in the same loop keeps it
  // scalar), then into its ordinary cells.
  const int n = k.ny - 4;
  if (n <= 0) return;
  const T* Lm0 = sl.Lm0.data();
  const T* hy = sl.hy.data();
  const std::int32_t* a = sl.a.data();
  T* Lm = sl.Lm.data();
  // Module data: none (scratch lengths of a row, refilled for every row).
  thread_local std::vector<T> rowLanes;
  if (rowLanes.size() < static_cast<std::size_t>(n)) rowLanes.resize(static_cast<std::size_t>(n));
  T* lanes = rowLanes.data();
  for (int i = 2; i <= k.nx - 3; ++i) {
    const Idx e0 = 2 + i * s;
#pragma omp simd
    for (int q = 0; q < n; ++q) lanes[q] = kern::cell_mixing_length(k, Lm0, hy, a, e0 + q, s);
#pragma omp simd
    for (int q = 0; q < n; ++q) {
      const Idx e = e0 + q;
      const T x = lanes[q], old = Lm[e];
      Lm[e] = code(a[e]) == 0 ? x : old;
    }
  }
}

void stage_boundary_sums(Slab& sl, int nGraphs, const std::array<double, 3>& scale) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const T* phi2 = sl.phi2.data();
  const T* phi4 = sl.phi4.data();
  const T* u = sl.u.data();
  const T* v = sl.v.data();
  const std::int32_t* a = sl.a.data();
  for (const std::int32_t cell : sl.boundaryCells) {
    const Idx e = cell;
    const int c = code(a[e]);
    if (c > nGraphs) continue;
    const kern::BoundaryShare b = kern::boundary_share(k, phi2, phi4, u, v, sl.hy.data(), a, e, s, scale.data());
    sl.iblk[3 * c] += b.iF;
    sl.f[3 * c] += b.F;
    if (!b.flows) continue;
    sl.iblk[3 * c + 1] += b.iHy;
    sl.iblk[3 * c + 2] += b.iM;
    sl.f[3 * c + 1] += b.hy;
    sl.f[3 * c + 2] += b.M;
  }
}

void stage_concentrations(Slab& sl) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const bool kOn = k.turbulenceModel == 2 && !sl.kt.empty() && !sl.Ck.empty();
  const bool bOn = (k.switches & sw::kTracer) && !sl.b.empty() && !sl.Cb.empty();
  if (!kOn && !bOn) return;
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) {
      const Idx e = j + i * s;
      if (code(sl.a[e]) != 0) continue;
      const bool wet = sl.hy[e] > k.wet;
      if (kOn) sl.Ck[e] = wet ? sl.kt[e] / sl.h[e] : T(0);
      if (bOn) sl.Cb[e] = wet ? sl.b[e] / sl.h[e] : T(0);
    }
}

namespace {

// The fields of the transport derivatives of a slab.
kern::TransportRateFields transport_rate_fields(const Slab& sl) {
  const bool areaFactors = (sl.k.switches & sw::kAreaWidthLoss) != 0;
  auto at = [](const RealField& f) { return f.empty() ? nullptr : f.data(); };
  return {sl.h.data(), sl.hy.data(), sl.rf.data(), sl.sa.data(), at(sl.sx), at(sl.ir),
          areaFactors ? sl.areaFactor.data() : nullptr, at(sl.Ck), at(sl.Pk), at(sl.Lm), at(sl.phi2k),
          at(sl.phi4k), at(sl.Sb), at(sl.phi2b), at(sl.phi4b)};
}

}  // namespace

void stage_transport_fluxes(Slab& sl, double dt_d) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const bool kOn = k.turbulenceModel == 2 && !sl.phi2k.empty();
  const bool bOn = (k.switches & sw::kTracer) && !sl.phi2b.empty();
  if (!kOn && !bOn) return;
  const kern::CellFields c = cell_fields(sl);
  const kern::FaceFields fu = faces(sl, 0), fv = faces(sl, 1);
  const T dt = static_cast<T>(dt_d);
  if (bOn)
    for (int i = 1; i <= k.nx - 2; ++i)
      for (int j = 2; j <= k.ny - 3; ++j) {
        const Idx e = j + i * s;
        if (code(c.a[e]) != 0) continue;
        kern::cell_tracer_gradients(k, c, sl.Cb.data(), e, sl.dcdx.data(), sl.dcdy.data());
      }
  const kern::TransportFields tu{sl.Cb.data(),       sl.b.data(), sl.dcdx.data(),
                                 ptr(sl.areaFactor), sl.u.data(), sl.v.data()};
  kern::TransportFields tv = tu;
  tv.cross = sl.dcdy.data();
  if (!(k.switches & sw::kAreaWidthLoss)) tv.af = nullptr;
  kern::TransportFields tuu = tu;
  tuu.af = tv.af;
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      if (code(c.a[e]) == 255) continue;
      T hU, hV;
      bool overU, overV;
      const T pU = kern::face_flux_depth(k, c, fu, e, hU, overU);
      const T pV = kern::face_flux_depth(k, c, fv, e, hV, overV);
      if (kOn) {
        sl.phi2k[e] = kern::face_k_flux(k, c, fu, sl.Ck.data(), e, pU, hU, overU);
        sl.phi4k[e] = kern::face_k_flux(k, c, fv, sl.Ck.data(), e, pV, hV, overV);
      }
      if (bOn) {
        sl.phi2b[e] = kern::face_b_flux(k, c, fu, tuu, e, pU, hU, overU, dt, true);
        sl.phi4b[e] = kern::face_b_flux(k, c, fv, tv, e, pV, hV, overV, dt, false);
      }
    }
}

void stage_transport_derivatives(Slab& sl) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const bool kOn = k.turbulenceModel == 2 && !sl.kDot.empty();
  const bool bOn = (k.switches & sw::kTracer) && !sl.bDot.empty();
  if (!kOn && !bOn) return;
  const kern::TransportRateFields f = transport_rate_fields(sl);
  const T invArea = T(1) / (k.dx * k.dy);
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      if (code(sl.a[e]) != 0) continue;
      if (kOn) sl.kDot[e] = kern::cell_k_rate(k, f, e, s, invArea);
      if (bOn) sl.bDot[e] = kern::cell_b_rate(f, e, s, invArea);
    }
}

}  // namespace kivran::velix
