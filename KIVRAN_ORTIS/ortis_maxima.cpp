/*
 * Runs the per-cell bookkeeping stages on the solver's shared model and tables. Each stage hands
 * the work to a kernel when the GPU is active, loops over the elements on the CPU otherwise, and
 * does nothing when neither backend is on. The maximum and exceedance stages share the scalar
 * fields' term tables, in which a field owns a block of 64 entries. Exceedance works its value out
 * again from the current cell state instead of reading the stored maximum, so neither stage relies
 * on the other having run first.
 */
#include "ortis_maxima.h"

#include <cmath>

#include "ortis_flux_rules.h"
#include "ortis_maxima_k.h"
#include "ortis_sources_k.h"

namespace kivran::ortis {

namespace {

using namespace rules;

// Filled by position, so the order must follow the members of MaximaScalars; two swapped numbers
// of the same type would still compile.
MaximaScalars maxima_scalars(const Model& m) {
  const Options& o = m.o;
  return {o.wetDepthThreshold, o.g, o.rho, o.nUnitsFactor, o.unitsOption, m.switches, o.SGSHazardDepthApproach};
}

}  // namespace

double hazard_value(std::size_t i, const std::int32_t* ids, const real* coeffs, real depth) {
  const Model& m = solver().m;
  return rules::hazard_value(m.a, maxima_scalars(m), i, ids, coeffs, depth);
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
    // Null when the field has no time array; the maximum is then tracked without its time.
    StateArray* tm = k < t.cc_scalarMaxTime.size() ? &t.cc_scalarMaxTime[k] : nullptr;
    if (on_gpu()) {
      // Typed before the offset so that it counts entries, not bytes: field 2 starts at entry 128.
      void* idsDev = t.scalarMaxTermIdsDev.as<std::int32_t>() + 64 * k;
      void* coeffsDev = t.scalarMaxTermCoeffsDev.as<real>() + 64 * k;
      void *maxP = mx.p, *timeP = tm ? tm->p : nullptr;
      real tt = time;
      // The launch takes the address of each argument, so every pointer needs a named local, in
      // the kernel's parameter order.
      void* args[] = {&tt, &idsDev, &coeffsDev, &maxP, &timeP};
      launch(k_processScalarMaximum, m.cells, args);
      continue;
    }
    if (!on_cpu()) return;
    T* maxV = mx.as<T>();
    T* timeV = tm ? tm->as<T>() : nullptr;
    const MaximaScalars o = maxima_scalars(m);
    // The comparison is strict: an equal value keeps the earlier time, and a dry cell keeps its
    // record.
    for_elements(n, [&](std::size_t i) { scalar_maximum(m.a, o, i, time, ids, coeffs, maxV, timeV); });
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
    const MaximaScalars o = maxima_scalars(m);
    for_elements(n, [&](std::size_t i) { vector_maximum(m.a, o, i, time, ids, mu, mv, timeV); });
  }
}

// Each call adds the whole dt to the duration of a wet cell above the threshold, so a step must be
// passed once. The first time is written only while the stored one is below -1e36.
void stage_post_process_hazard_exceedance(double tD, double dtD) {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t n = static_cast<std::size_t>(m.o.nCells);
  for (std::size_t k = 0; k < t.cc_cutoffTime.size(); ++k) {
    const std::int32_t h = t.cutoffHazardIndex[k];
    // The index counts from 1: 3 reads field 2, whose terms start at entry 128. Zero, a negative
    // or a too large index leaves the terms null, and the threshold is compared with the depth.
    // Without the test for h > 0, zero would pass the size check and h - 1 would wrap.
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
    const T threshold = t.cutoffThreshold[k], time = static_cast<T>(tD), dt = static_cast<T>(dtD);
    T *first = t.cc_cutoffTime[k].as<T>(), *duration = t.cc_cutoffDuration[k].as<T>();
    const MaximaScalars o = maxima_scalars(m);
    // With a depth approach word of 0x00020000, a threshold on plain depth reads cc_h, and one
    // with terms reads cc_hy less any cc_z_adj, not below zero.
    for_elements(n, [&](std::size_t i) {
      hazard_exceedance(m.a, o, i, time, dt, ids, coeffs, threshold, first, duration);
    });
  }
}

// The pointers reach the kernel unchanged, so they must be addresses the active backend can read.
void stage_update_sx_sources(std::size_t n, const void* cells, const void* flows, const void* tracerFlows) {
  Model& m = solver().m;
  if (n == 0) return;
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void* args[] = {&count, &cells, &flows, &tracerFlows};
    // The work runs over the list and not the cells, hence the empty grid and the count as an
    // argument.
    launch(k_updateSxSources, Grid{}, args);
    return;
  }
  if (!on_cpu()) return;
  add_point_sources(n, static_cast<const std::int32_t*>(cells), static_cast<const double*>(flows),
                    static_cast<const double*>(tracerFlows), m.a.cc_sx.as<T>(), m.a.cc_dx.as<T>(), m.a.cc_sb.as<T>());
}

}  // namespace kivran::ortis
