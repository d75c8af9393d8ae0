#include "ortis_maxima.h"

#include <cmath>

#include "hazard_categories_k.h"
#include "ortis_flux_rules.h"
#include "ortis_sources_k.h"

namespace kivran::ortis {

namespace {

using namespace rules;

// The depth of cell i by one 16-bit half of the depth approach word.
T approach_depth(const Model& m, std::uint32_t half, std::size_t i) {
  const Arrays& a = m.a;
  if (half == 0) return a.cc_h.as<T>()[i];
  if (half == 2) {
    const T d = a.cc_hy.as<T>()[i] - (a.cc_z_adj.p ? a.cc_z_adj.as<T>()[i] : T(0));
    return d > T(0) ? d : T(0);
  }
  return a.cc_hy.as<T>()[i];
}

std::uint32_t low_half(const Model& m) { return m.o.SGSHazardDepthApproach & 0xFFFFu; }
std::uint32_t high_half(const Model& m) { return m.o.SGSHazardDepthApproach >> 16; }

bool wet(const Model& m, std::size_t i) { return m.a.cc_hy.as<T>()[i] > m.o.wetDepthThreshold; }

}  // namespace

double hazard_value(std::size_t i, const std::int32_t* ids, const real* coeffs, real depth) {
  const Model& m = solver().m;
  const Options& o = m.o;
  const Arrays& a = m.a;
  const int type = ids[0];
  const T uc = a.cc_uc.as<T>()[i], vc = a.cc_vc.as<T>()[i];
  const T b = type > 99 && o.unitsOption == 1 ? T(0.3048) : T(1);
  const T s2 = uc * uc + vc * vc, dH = depth * b, V = std::sqrt(s2) * b, DV = V * dH;
  const bool advection = (m.switches & sw::kAdvection) != 0;
  switch (type) {
    case 0: return static_cast<double>(dH);
    case 1: return static_cast<double>(uc);
    case 2: return static_cast<double>(vc);
    case 3: return static_cast<double>(DV);
    case 9: return static_cast<double>(a.cc_z.as<T>()[i] + dH + s2 / (T(2) * o.g));
    case 23:
    case 24: {
      if (dH < o.wetDepthThreshold) return 0;
      const T n = o.nUnitsFactor * a.cc_n.as<T>()[i];
      T tau = o.rho * o.g * s2 * n * n / std::cbrt(dH);
      if (dH < coeffs[0]) tau *= dH / coeffs[0];
      return static_cast<double>(type == 23 ? tau : tau * V);
    }
    case 50: return advection && a.cc_b.p ? static_cast<double>(a.cc_b.as<T>()[i]) : 0.0;
    case 51: return advection && a.cc_c.p ? static_cast<double>(a.cc_c.as<T>()[i]) : 0.0;
    default:
      if (type >= 101 && type <= 161)
        return static_cast<double>(
            solvers::hazard_value<T>(o.g, type, ids, coeffs, dH, V, DV, b, a.cc_mat.as<std::int32_t>()[i]));
      return -1e37;
  }
}

void stage_process_maximums(double tD) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(m.o.nCells);
  const real time = static_cast<real>(tD);
  for (std::size_t k = 0; k < t.cc_scalarMax.size(); ++k) {
    std::int32_t* ids = t.scalarMaxTermIds.data() + 64 * k;
    real* coeffs = t.scalarMaxTermCoeffs.data() + 64 * k;
    StateArray& mx = t.cc_scalarMax[k];
    StateArray* tm = k < t.cc_scalarMaxTime.size() ? &t.cc_scalarMaxTime[k] : nullptr;
    if (on_gpu()) {
      void* idsDev = t.scalarMaxTermIdsDev.as<std::int32_t>() + 64 * k;
      void* coeffsDev = t.scalarMaxTermCoeffsDev.as<real>() + 64 * k;
      void *maxP = mx.p, *timeP = tm ? tm->p : nullptr;
      real tt = time;
      void* args[] = {&tt, &idsDev, &coeffsDev, &maxP, &timeP};
      launch(k_processScalarMaximum, m.cells, args);
      continue;
    }
    if (!on_cpu()) return;
    T* maxV = mx.as<T>();
    T* timeV = tm ? tm->as<T>() : nullptr;
    const std::uint32_t half = ids[0] == 0 ? low_half(m) : high_half(m);
    for_elements(n, [&](std::size_t i) {
      if (!wet(m, i)) return;
      const double v = hazard_value(i, ids, coeffs, approach_depth(m, half, i));
      if (v > static_cast<double>(maxV[i])) {
        maxV[i] = static_cast<T>(v);
        if (timeV) timeV[i] = time;
      }
    });
  }
  for (std::size_t k = 0; k < t.cc_vectorMaxU.size(); ++k) {
    std::int32_t* ids = t.vectorMaxTermIds.data() + 64 * k;
    StateArray* tm = k < t.cc_vectorMaxTime.size() ? &t.cc_vectorMaxTime[k] : nullptr;
    if (on_gpu()) {
      void* idsDev = t.vectorMaxTermIdsDev.as<std::int32_t>() + 64 * k;
      void* coeffsDev = t.vectorMaxTermCoeffsDev.as<real>() + 64 * k;
      void *uP = t.cc_vectorMaxU[k].p, *vP = t.cc_vectorMaxV[k].p, *timeP = tm ? tm->p : nullptr;
      real tt = time;
      void* args[] = {&tt, &idsDev, &coeffsDev, &uP, &vP, &timeP};
      launch(k_processVectorMaximum, m.cells, args);
      continue;
    }
    if (!on_cpu()) return;
    T *mu = t.cc_vectorMaxU[k].as<T>(), *mv = t.cc_vectorMaxV[k].as<T>();
    T* timeV = tm ? tm->as<T>() : nullptr;
    const T *uc = m.a.cc_uc.as<T>(), *vc = m.a.cc_vc.as<T>();
    const bool velocity = ids[0] == 0;
    for_elements(n, [&](std::size_t i) {
      if (!wet(m, i)) return;
      const T u = velocity ? uc[i] : T(0), w = velocity ? vc[i] : T(0);
      if (u * u + w * w > mu[i] * mu[i] + mv[i] * mv[i]) {
        mu[i] = u, mv[i] = w;
        if (timeV) timeV[i] = time;
      }
    });
  }
}

void stage_post_process_hazard_exceedance(double tD, double dtD) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(m.o.nCells);
  for (std::size_t k = 0; k < t.cc_cutoffTime.size(); ++k) {
    const std::int32_t h = t.cutoffHazardIndex[k];
    const bool terms = h > 0 && static_cast<std::size_t>(h) <= t.cc_scalarMax.size();
    const std::size_t field = terms ? static_cast<std::size_t>(h - 1) : 0;
    if (on_gpu()) {
      void* idsDev = terms ? static_cast<void*>(t.scalarMaxTermIdsDev.as<std::int32_t>() + 64 * field) : nullptr;
      void* coeffsDev = terms ? static_cast<void*>(t.scalarMaxTermCoeffsDev.as<real>() + 64 * field) : nullptr;
      real tt = static_cast<real>(tD), dt = static_cast<real>(dtD), threshold = t.cutoffThreshold[k];
      void *timeP = t.cc_cutoffTime[k].p, *durP = t.cc_cutoffDuration[k].p;
      void* args[] = {&tt, &dt, &idsDev, &coeffsDev, &threshold, &timeP, &durP};
      launch(k_postProcessHazardExceedance, m.cells, args);
      continue;
    }
    if (!on_cpu()) return;
    const std::int32_t* ids = terms ? t.scalarMaxTermIds.data() + 64 * field : nullptr;
    const real* coeffs = terms ? t.scalarMaxTermCoeffs.data() + 64 * field : nullptr;
    const std::uint32_t half = ids ? high_half(m) : low_half(m);
    const T threshold = t.cutoffThreshold[k], time = static_cast<T>(tD), dt = static_cast<T>(dtD);
    T *first = t.cc_cutoffTime[k].as<T>(), *duration = t.cc_cutoffDuration[k].as<T>();
    for_elements(n, [&](std::size_t i) {
      if (!wet(m, i)) return;
      const T d = approach_depth(m, half, i);
      const double v = ids ? hazard_value(i, ids, coeffs, d) : static_cast<double>(d);
      if (v > static_cast<double>(threshold)) {
        if (first[i] < T(-1e36)) first[i] = time;
        duration[i] += dt;
      }
    });
  }
}

void stage_update_sx_sources(std::size_t n, const void* cells, const void* flows, const void* tracerFlows) {
  Model& m = solver().m;
  if (n == 0) return;
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* args[] = {&count, &cells, &flows, &tracerFlows};
    launch(k_updateSxSources, Grid{}, args);
    return;
  }
  if (!on_cpu()) return;
  add_point_sources(n, static_cast<const std::int32_t*>(cells), static_cast<const double*>(flows),
                    static_cast<const double*>(tracerFlows), m.a.cc_sx.as<T>(), m.a.cc_dx.as<T>(), m.a.cc_sb.as<T>());
}

}  // namespace kivran::ortis
