#pragma once
// The concentration carried across one face in a transport sub-step: a third-order upwind
// value along the face's normal with its Courant-number correction, a transverse
// correction from the neighbouring line, a tenth-order normal value where the
// concentration jumps strongly, and the universal limiter on the normal part.
//
// The face lies between the lower-index cell P- and the higher-index cell P; the caller
// picks the cells by the sign of the velocities and hands over their concentrations.

#include <cmath>
#include <limits>

namespace kivran::ad {

template <class T>
struct FaceTerms {
  T t1 = T(0), t2 = T(0), t3 = T(0);  // base value, Courant-number term, transverse term
};

// The upwind stencil of a face: normal line (far upwind, upwind, downwind) and the
// transverse cells beside the upwind and downwind cells.
template <class T>
struct FaceStencil {
  T cuu, cu, cd;  // along the normal
  T ctu, ctd;     // transverse-upwind and transverse-downwind beside the upwind cell
  T ctud;         // transverse-upwind beside the downwind cell
};

// Third-order terms of a face. c: signed Courant number along the normal; ct: along the
// face.
template <class T>
inline FaceTerms<T> face_terms_third(const FaceStencil<T>& s, T c, T ct) {
  const T delta = s.cd - s.cu;
  const T curv = s.cuu - T(2) * s.cu + s.cd;
  const T curvt = s.ctd - T(2) * s.cu + s.ctu;
  const T twist = delta - (s.ctud - s.ctu);
  const T ac = std::abs(c), act = std::abs(ct);
  FaceTerms<T> f;
  f.t3 = act * (-(curvt + twist) / T(4) - (s.cu - s.ctu) / T(2)) + (ct * ct / T(6)) * curvt +
         (ac * act / T(3)) * twist;
  f.t1 = (s.cu + s.cd) / T(2) - curv / T(8);
  f.t2 = ((c * c - T(0.25)) / T(6)) * curv - (ac / T(2)) * delta;
  return f;
}

// Tenth-order normal terms: q[k + 5] holds the cell k steps downwind of the upwind cell's
// downwind neighbour (q[5] the downwind cell, q[4] the upwind cell), k = -5 .. 4; c the
// Courant number's magnitude.
template <class T>
inline void face_terms_tenth(const T q[10], T c, FaceTerms<T>& f) {
  auto Q = [&](int k) { return q[k + 5]; };
  const T G = c * c;
  const T p3 = (G - T(1)) / T(6);
  const T p5 = (G - T(4)) * (G - T(1)) / T(120);
  const T p7 = (G - T(9)) * (G - T(4)) * (G - T(1)) / T(5040);
  const T p9 = (G - T(16)) * (G - T(9)) * (G - T(4)) * (G - T(1)) / T(362880);
  const T s3 = Q(1) - Q(0) - Q(-1) + Q(-2);
  const T o3 = Q(1) - T(3) * Q(0) + T(3) * Q(-1) - Q(-2);
  const T s5 = T(2) * (Q(0) + Q(-1)) - T(3) * (Q(1) + Q(-2)) + (Q(2) + Q(-3));
  const T o5 = T(10) * (Q(0) - Q(-1)) - T(5) * (Q(1) - Q(-2)) + (Q(2) - Q(-3));
  const T s7 = T(-5) * (Q(0) + Q(-1)) + T(9) * (Q(1) + Q(-2)) - T(5) * (Q(2) + Q(-3)) + (Q(3) + Q(-4));
  const T o7 = T(-35) * (Q(0) - Q(-1)) + T(21) * (Q(1) - Q(-2)) - T(7) * (Q(2) - Q(-3)) + (Q(3) - Q(-4));
  const T s9 = T(14) * (Q(0) + Q(-1)) - T(28) * (Q(1) + Q(-2)) + T(20) * (Q(2) + Q(-3)) - T(7) * (Q(3) + Q(-4)) +
               (Q(4) + Q(-5));
  const T o9 = T(126) * (Q(0) - Q(-1)) - T(84) * (Q(1) - Q(-2)) + T(36) * (Q(2) - Q(-3)) - T(9) * (Q(3) - Q(-4)) +
               (Q(4) - Q(-5));
  f.t1 = (Q(0) + Q(-1)) / T(2);
  f.t2 = -(c / T(2)) * (Q(0) - Q(-1)) + p3 * (s3 / T(2) - (c / T(4)) * o3) + p5 * (s5 / T(2) - (c / T(6)) * o5) +
         p7 * (s7 / T(2) - (c / T(8)) * o7) + p9 * (s9 / T(2) - (c / T(10)) * o9);
}

// The limited face value from the face's terms and its upwind-biased cells (far upwind,
// upwind, downwind) with the Courant number's magnitude ac. The transverse term is added
// unlimited.
template <class T>
inline T ultimate_limit(T cuu, T cu, T cd, T ac, const FaceTerms<T>& f) {
  const T curv = cuu - T(2) * cu + cd;
  const T del = cd - cuu;
  if (std::abs(curv) >= std::abs(del)) return cu + f.t3;
  T ref;
  if (ac > T(0)) {
    ref = cuu + (cu - cuu) / ac;
  } else {
    const T rise = cu - cuu;
    ref = rise > T(0) ? std::numeric_limits<T>::infinity() : rise < T(0) ? -std::numeric_limits<T>::infinity() : cu;
  }
  if (del > T(0)) {
    const T upper = std::fmin(ref, cd);
    auto clip = [&](T p) { return p <= cu ? cu : p >= upper ? upper : p; };
    return clip(clip(f.t1) + f.t2) + f.t3;
  }
  const T lower = std::fmax(ref, cd);
  auto clip = [&](T p) { return p >= cu ? cu : p <= lower ? lower : p; };
  return clip(clip(f.t1) + f.t2) + f.t3;
}

}  // namespace kivran::ad
