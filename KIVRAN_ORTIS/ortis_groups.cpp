/*
 * Reads the value of each evaluation group point from the current state, on the GPU or the CPU,
 * and reduces the points on the host to one value and one index per group.
 * prepare_evaluation_groups has to run once the groups are registered and before the first
 * extraction, because both kinds of hardware write their point values into the array it makes. The
 * results stay in the run state, from which the pull copies them out.
 */
#include "ortis_groups.h"

#include "ortis_kernels_k.h"

#include <cmath>
#include <vector>

#include "ortis_flux_rules.h"
#include "ortis_groups_k.h"
#include "ortis_solver_log.h"

namespace kivran::ortis {

namespace {

using namespace rules;

}  // namespace

double flow_direction(double u, double w) { return k::flow_direction(u, w); }

bool prepare_evaluation_groups() {
  Tables& t = solver().m.t;
  const std::size_t n = t.groupElements.size();
  bool ok = alloc_array(t.groupElementsDev, n, sizeof(i32));
  // The allocation stands to the left of ok, so it is still tried after an earlier one has failed.
  ok = alloc_array(t.groupPointValuesDev, n, sizeof(double)) && ok;
  ok = alloc_array(t.groupPointData1Dev, 3 * n, sizeof(double)) && ok;
  ok = alloc_array(t.groupPointData2Dev, 3 * n, sizeof(double)) && ok;
  ok = alloc_array(t.groupElementKindsDev, n, sizeof(i32)) && ok;
  ok = alloc_array(t.groupOutDev, n, sizeof(double)) && ok;
  if (!ok) return false;
  copy_array(t.groupElementsDev.p, t.groupElements.data(), n, sizeof(i32), kToDevice);
  copy_array(t.groupPointValuesDev.p, t.groupPointValues.data(), n, sizeof(double), kToDevice);
  copy_array(t.groupPointData1Dev.p, t.groupPointData1.data(), 3 * n, sizeof(double), kToDevice);
  copy_array(t.groupPointData2Dev.p, t.groupPointData2.data(), 3 * n, sizeof(double), kToDevice);
  copy_array(t.groupElementKindsDev.p, t.groupElementKinds.data(), n, sizeof(i32), kToDevice);
  t.groupOut.assign(n, 0.0);
  return true;
}

void stage_extract_evaluation_group_data() {
  Model& m = solver().m;
  Tables& t = m.t;
  const std::size_t nGroups = t.groupSizes.size(), n = t.groupElements.size();
  if (nGroups == 0) return;
  if (on_gpu()) {
    unsigned count = static_cast<unsigned>(n);
    void *el = t.groupElementsDev.p, *pv = t.groupPointValuesDev.p, *d1 = t.groupPointData1Dev.p,
         *d2 = t.groupPointData2Dev.p, *kinds = t.groupElementKindsDev.p, *out = t.groupOutDev.p;
    void* args[] = {&count, &el, &pv, &d1, &d2, &kinds, &out};
    launch(k_extractEvaluationGroupData, Grid{}, args);
  } else if (on_cpu()) {
    auto* out = t.groupOutDev.as<double>();
    const GroupScalars gs{m.o.g, m.o.wetDepthThreshold, m.o.dryDepthThreshold};
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = group_point(m.a, gs, t.groupElements[i], t.groupElementKinds[i], t.groupPointValues[i],
                           &t.groupPointData1[3 * i], &t.groupPointData2[3 * i]);
    }
  } else {
    return;
  }
  copy_array(t.groupOut.data(), t.groupOutDev.p, n, sizeof(double), kToHost);
  RunState& r = m.run;
  r.groupValues.assign(nGroups, 0.0);
  r.groupIndices.assign(nGroups, 0);
  // Start of the current group in the flat point arrays: groups of 2 and 3 points start at 0 and
  // 2.
  std::size_t at = 0;
  for (std::size_t g = 0; g < nGroups; ++g) {
    const std::size_t size = static_cast<std::size_t>(t.groupSizes[g]);
    const i32 type = t.groupTypes[g];
    // Types 1 to 4 are sum, mean, largest and smallest. A largest or smallest of no points keeps
    // its start value, with index 0.
    double v = type == 3 ? -1e37 : type == 4 ? 1e37 : 0.0;
    i32 index = 0;
    for (std::size_t k = 0; k < size; ++k) {
      // The factor is applied before the comparison, so it can change which point wins.
      const double x = t.groupOut[at + k] * t.groupFactors[at + k];
      if (type == 1 || type == 2)
        v += x;
      else if ((type == 3 && x > v) || (type == 4 && x < v))
        v = x, index = static_cast<i32>(k) + 1;
    }
    // A mean of no points is 0, not a quotient of nothing.
    if (type == 2) v = size > 0 ? v / static_cast<double>(size) : 0.0;
    if (type < 1 || type > 4) v = 0;
    r.groupValues[g] = v, r.groupIndices[g] = index;
    at += size;
  }
}

void pull_evaluation_group_data(double* values, std::int32_t* indices) {
  SolverFrame frame(nullptr);
  const Model& m = solver().m;
  if (m.t.groupSizes.empty()) return;
  stage_extract_evaluation_group_data();
  // Either array may be null when the caller wants just the other; one that is given needs room
  // for an entry per group.
  for (std::size_t g = 0; g < m.run.groupValues.size(); ++g) {
    if (values) values[g] = m.run.groupValues[g];
    if (indices) indices[g] = m.run.groupIndices[g];
  }
}

}  // namespace kivran::ortis
