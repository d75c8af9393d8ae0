#include "ortis_groups.h"

#include "ortis_kernels_k.h"

#include <cmath>
#include <vector>

#include "ortis_flux_rules.h"
#include "ortis_solver_log.h"

namespace kivran::ortis {

namespace {

using namespace rules;

// What a cell point reads, seen from the reference level p when p lies above the bed.
double cell_point(const Model& m, std::size_t e, std::int32_t K, double p) {
  const Arrays& a = m.a;
  const Options& o = m.o;
  const double z = static_cast<double>(a.cc_z.as<T>()[e]), hy = static_cast<double>(a.cc_hy.as<T>()[e]);
  const double uc = static_cast<double>(a.cc_uc.as<T>()[e]), vc = static_cast<double>(a.cc_vc.as<T>()[e]);
  const double g = static_cast<double>(o.g), wet = static_cast<double>(o.wetDepthThreshold),
               dry = static_cast<double>(o.dryDepthThreshold);
  const double U = std::sqrt(uc * uc + vc * vc), E = hy + U * U / (2 * g);
  double h = hy, speed = U, Ep = E;
  if (p > z) {
    const double delta = static_cast<double>(static_cast<float>(p - z));
    h = hy - delta, Ep = E - delta;
    if (h < wet) h = dry, speed = 0;
    if (Ep <= wet) Ep = dry;
  }
  const double dx = static_cast<double>(a.cc_dx.as<T>()[e]);
  switch (K) {
    case 1: return z;
    case 2: return h;
    case 3: return static_cast<double>(a.cc_h.as<T>()[e]) * dx * dx;
    case 4: return uc;
    case 5: return vc;
    case 6: return speed;
    case 7: return flow_direction(uc, vc);
    case 8: return Ep;
    case 9: return z + hy;
    case 10: return z + E;
    case 11: return speed * h;
    default: return 0;
  }
}

// What a face point reads: its level, head above it, velocities, flow and flow area, and
// with a point's two data triples the share of a compound section.
double face_point(const Model& m, bool uFace, std::size_t e, std::int32_t K, double p, const double* A,
                  const double* B) {
  const Arrays& a = m.a;
  const Options& o = m.o;
  const double g = static_cast<double>(o.g), wet = static_cast<double>(o.wetDepthThreshold),
               dry = static_cast<double>(o.dryDepthThreshold);
  const double zf = static_cast<double>((uFace ? a.uf_z : a.vf_z).as<T>()[e]);
  double q = static_cast<double>((uFace ? a.uf_phu : a.vf_phv).as<T>()[e]);
  const double cross = static_cast<double>((uFace ? a.uf_phuv : a.vf_phvu).as<T>()[e]);
  const double own = static_cast<double>((uFace ? a.uf_u : a.vf_v).as<T>()[e]);
  double ux = uFace ? own : (q != 0 ? cross / q : 0), uy = uFace ? (q != 0 ? cross / q : 0) : own;
  const double normal = uFace ? ux : uy;
  double area = normal != 0 ? q / normal : 0;
  const i32 sides[2] = {(uFace ? a.uf_c1 : a.vf_c3).as<i32>()[e], (uFace ? a.uf_c2 : a.vf_c4).as<i32>()[e]};
  double Emax = -9999, Eall = -1e37;
  for (i32 c : sides) {
    if (c < 0) continue;
    const std::size_t i = static_cast<std::size_t>(c);
    const double uc = static_cast<double>(a.cc_uc.as<T>()[i]), vc = static_cast<double>(a.cc_vc.as<T>()[i]);
    const double hy = static_cast<double>(a.cc_hy.as<T>()[i]);
    const double Ec = static_cast<double>(a.cc_z.as<T>()[i]) + hy + (uc * uc + vc * vc) / (2 * g);
    Eall = Eall > Ec ? Eall : Ec;
    if (hy > wet && Ec > Emax) Emax = Ec;
  }
  double Eh = Emax - zf;
  if (Eh < wet) {
    Eh = dry, Emax = Eall = zf + dry;
    ux = uy = q = area = 0;
  }
  double V = std::sqrt(ux * ux + uy * uy), M = Eh + V * V / (2 * g);
  if (p > zf) {
    const double delta = static_cast<double>(static_cast<float>(p - zf));
    Eh -= delta, M -= delta;
    if (Eh < wet) Eh = dry, V = 0;
    if (M <= wet) M = dry;
  }
  double areaShare = area, flowShare = q;
  if ((K == 14 || K == 15) && Eh > A[1]) {
    const double W0 = static_cast<double>(static_cast<float>(B[0] * A[0] + B[1] * (A[1] - A[0])));
    const double W = Eh < A[2] ? static_cast<double>(static_cast<float>(W0 + B[2] * (Eh - A[1])))
                               : static_cast<double>(static_cast<float>(W0 + (Eh - A[2]) + B[2] * (A[2] - A[1])));
    areaShare = W != 0 ? W0 * area / W : area, flowShare = W != 0 ? W0 * q / W : q;
  }
  switch (K) {
    case 1: return zf;
    case 2: return Eh;
    case 4: return ux;
    case 5: return uy;
    case 6: return V;
    case 7: return flow_direction(ux, uy);
    case 8: return M;
    case 9: return Emax;
    case 10: return Eall;
    case 11: return Eh * V;
    case 12: return area;
    case 13: return q;
    case 14: return areaShare;
    case 15: return flowShare;
    default: return 0;
  }
}

}  // namespace

double flow_direction(double u, double w) { return k::flow_direction(u, w); }

bool prepare_evaluation_groups() {
  Tables& t = solver().m.t;
  const std::size_t n = t.groupElements.size();
  bool ok = alloc_array(t.groupElementsDev, n, sizeof(i32));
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
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = static_cast<std::size_t>(t.groupElements[i]) - 1;
      const i32 K = t.groupElementKinds[i];
      const double p = t.groupPointValues[i];
      const double *A = &t.groupPointData1[3 * i], *B = &t.groupPointData2[3 * i];
      if (K < 100)
        out[i] = cell_point(m, e, K, p);
      else if (K > 100 && K <= 115)
        out[i] = face_point(m, true, e, K - 100, p, A, B);
      else if (K > 200 && K <= 215)
        out[i] = face_point(m, false, e, K - 200, p, A, B);
      else
        out[i] = 0;
    }
  } else {
    return;
  }
  copy_array(t.groupOut.data(), t.groupOutDev.p, n, sizeof(double), kToHost);
  RunState& r = m.run;
  r.groupValues.assign(nGroups, 0.0);
  r.groupIndices.assign(nGroups, 0);
  std::size_t at = 0;
  for (std::size_t g = 0; g < nGroups; ++g) {
    const std::size_t size = static_cast<std::size_t>(t.groupSizes[g]);
    const i32 type = t.groupTypes[g];
    double v = type == 3 ? -1e37 : type == 4 ? 1e37 : 0.0;
    i32 index = 0;
    for (std::size_t k = 0; k < size; ++k) {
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
  for (std::size_t g = 0; g < m.run.groupValues.size(); ++g) {
    if (values) values[g] = m.run.groupValues[g];
    if (indices) indices[g] = m.run.groupIndices[g];
  }
}

}  // namespace kivran::ortis
