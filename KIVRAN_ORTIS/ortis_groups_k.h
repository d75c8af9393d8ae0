#pragma once
// Element functions of the evaluation groups: what a cell or face point reads, seen from its
// reference level. The CPU loop and the kernel of the device-code module make the same
// calls.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ortis_flux_k.h"

namespace kivran::ortis::rules {

struct GroupScalars {
  T g, wet, dry;
};

// What a cell point reads, seen from the reference level p when p lies above the bed.
ORTIS_HD double cell_point(const Arrays& a, const GroupScalars& o, std::size_t e, std::int32_t K, double p) {
  const double z = static_cast<double>(a.cc_z.as<T>()[e]), hy = static_cast<double>(a.cc_hy.as<T>()[e]);
  const double uc = static_cast<double>(a.cc_uc.as<T>()[e]), vc = static_cast<double>(a.cc_vc.as<T>()[e]);
  const double g = static_cast<double>(o.g), wet = static_cast<double>(o.wet),
               dry = static_cast<double>(o.dry);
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
    case 7: return k::flow_direction(uc, vc);
    case 8: return Ep;
    case 9: return z + hy;
    case 10: return z + E;
    case 11: return speed * h;
    default: return 0;
  }
}

// What a face point reads: its level, head above it, velocities, flow and flow area, and
// with a point's two data triples the share of a compound section.
ORTIS_HD double face_point(const Arrays& a, const GroupScalars& o, bool uFace, std::size_t e, std::int32_t K,
                           double p, const double* A, const double* B) {
  const double g = static_cast<double>(o.g), wet = static_cast<double>(o.wet),
               dry = static_cast<double>(o.dry);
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
    case 7: return k::flow_direction(ux, uy);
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


// The value of one evaluation-group point (element e 1-based, kind K: cells below 100,
// u-faces 101 to 115, v-faces 201 to 215).
ORTIS_HD double group_point(const Arrays& a, const GroupScalars& o, std::int32_t element, std::int32_t K, double p,
                            const double* A, const double* B) {
  const std::size_t e = static_cast<std::size_t>(element) - 1;
  if (K < 100) return cell_point(a, o, e, K, p);
  if (K > 100 && K <= 115) return face_point(a, o, true, e, K - 100, p, A, B);
  if (K > 200 && K <= 215) return face_point(a, o, false, e, K - 200, p, A, B);
  return 0;
}

}  // namespace kivran::ortis::rules
