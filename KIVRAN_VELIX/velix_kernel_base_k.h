#pragma once
// What the arithmetic of one cell or one face of the explicit finite-volume scheme
// shares: the kernel qualifier, small helpers, the field records a face routine reads,
// and the lanes of a block of faces or cells. The per-slab loops (velix_stages.cpp) call
// the kernels; a device build calls the same functions from its kernels, so the two
// paths cannot drift (velix_face_momentum_k.h, velix_cell_terms_k.h).
//
// Grid: cell e = j + i*s (s = nyPadded). The u-face of e lies between e and e+s,
// the v-face between e and e+1. Face routines are written once for a normal
// stride sN and a transverse stride sT: (s, 1) for u-faces, (1, s) for v-faces.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "host_device_k.h"
#include "kernel_math_k.h"
#include "material_roughness_k.h"
#include "sub_grid_curves_k.h"
#include "velix_state.h"

namespace kivran::velix::kern {

using T = kivran::real;
using Idx = std::ptrdiff_t;

#define VELIX_KERNEL KIVRAN_HD_FORCED

// Calls fn(std::bool_constant<a>, std::bool_constant<b>), so that each of the four
// cases is code of its own with the flags known at compile time. fn should be an
// always_inline lambda: one left out of line is not built for the wider vectors of
// the pass that calls it.
template <class Fn>
VELIX_KERNEL void with_flags(bool a, bool b, Fn&& fn) {
  if (a) {
    if (b)
      fn(std::true_type{}, std::true_type{});
    else
      fn(std::true_type{}, std::false_type{});
  } else {
    if (b)
      fn(std::false_type{}, std::true_type{});
    else
      fn(std::false_type{}, std::false_type{});
  }
}

// Plain min and max selects (kernel_math_k.h).
using solvers::kmax;
using solvers::kmin;

VELIX_KERNEL int code(std::int32_t word) { return word & 0xFF; }

// The Manning factor's d^(-4/3) (kernel_math_k.h).
using solvers::inv_depth_4_3;

VELIX_KERNEL bool is_boundary_code(int c) { return c != 0 && c != 255; }
VELIX_KERNEL T clamp01(T x) { return x < T(0) ? T(0) : (x > T(1) ? T(1) : x); }
VELIX_KERNEL T clamped_h(const Constants& k, T h) { return h > k.wet ? h : k.dry; }

// Limited upwind value of p at the face between p1 and p2 for a flow of sign s.
// Written with selects rather than early returns so that face loops vectorise; the
// value chosen is computed exactly as by the branches it replaces.
VELIX_KERNEL T blended_upwind(int order, T p0, T p1, T p2, T p3, T s) {
  const bool fwd = s > T(0);
  const T U = fwd ? p1 : p2;
  const T G = fwd ? p1 - p0 : p2 - p3;
  const T D = fwd ? p2 - p1 : p1 - p2;
  // G and D share a sign, so r = G / (G + D) lies in (0, 1) and the folded ratio
  // min(r, 1 - r) is min(|G|, |D|) / (|G| + |D|): the blend weight w = 10 times
  // that reaches 1 without a division in smooth flow.
  const T g = std::fabs(G), d = std::fabs(D);
  const T small = kmin(g, d), total = g + d;
  const T mean = (p1 + p2) * T(0.5);
  const T w = T(10) * small / total;
  const T blended = T(10) * small >= total ? mean : (T(1) - w) * U + w * mean;
  return (order < 2 || G * D <= T(0)) ? U : blended;
}

// Sub-grid storage curve: depth above the invert from the stored volume h.
VELIX_KERNEL T sgs_h_to_hy(const Constants& k, T x, T zc1, T zc2, T zc3, T zc4) {
  return solvers::sgs::cell_depth_from_volume(x, zc1, zc2, zc3, zc4, k.SGS_rMin);
}

// Inverse of the storage curve: the stored volume of a depth above the invert.
VELIX_KERNEL T sgs_hy_to_h(const Constants& k, T y, T zc1, T zc2, T zc3, T zc4) {
  if (!(y > T(0) && zc1 > T(0))) return y;
  const T Lc = std::log(zc1) / T(5);
  const T hFull = kmin(std::exp(zc2 + zc3 * Lc + zc4 * Lc * Lc), zc1 / k.SGS_rMin);
  if (y > hFull) return y + zc1 - hFull;
  const T q = std::log(y);
  const T L =
      zc4 == T(0) ? (q - zc2) / zc3 : (std::sqrt(zc3 * zc3 + T(4) * zc4 * (q - zc2)) - zc3) / (T(2) * zc4);
  return kmax(std::exp(T(5) * L), y * k.SGS_rMin);
}

// Wetted area per unit length of a sub-grid face section at depth d.
VELIX_KERNEL T sgs_face_area(T d, T z1, T z2, T z3) {
  return d >= z1 ? d - z1 + std::exp(z2 + z3 * std::log(z1) / T(5)) : std::exp(z2 + z3 * std::log(d) / T(5));
}

// Fields a face routine reads; pointers of absent features may be null.
struct CellFields {
  const T* h;
  const T* hy;
  const T* zc;
  const T* nut;
  const T* taup;
  const std::int32_t* a;
};

struct FaceFields {
  const T* vel;       // normal velocity (u for u-faces)
  const T* other;     // transverse velocity
  const T* phiN;      // flux through faces of this direction
  const T* phiT;      // flux through faces of the other direction
  const T* zF;        // face elevation
  const T* mn;        // Manning's n
  const T* width;     // flow width factor (switch 0x400)
  const T* formLoss;  // form loss (switch 0x400)
  const T* wrf;       // spatial weir factor (switch 0x10000000)
  const T* tau0;      // gridded surface stress, earlier and later frame (switch 0x40)
  const T* tau1;
  const T* sgs[7];  // sub-grid face curves 1..7 (switch 0x800000)
  Idx sN, sT;
  T dN, dT;
  T uniformShear;  // this direction's component of the uniform stress
  // Ratios of the spacings, formed once per pass rather than divided per face.
  T gOverDN, dNOverDT, dTOverDN, invArea;
};

// Fills the derived ratios of a face set from its spacings.
VELIX_KERNEL void set_ratios(const Constants& k, FaceFields& f) {
  f.gOverDN = k.g / f.dN;
  f.dNOverDT = f.dN / f.dT;
  f.dTOverDN = f.dT / f.dN;
  f.invArea = T(1) / (f.dN * f.dT);
}

// Faces are solved in blocks along a row: the explicit terms of a block first, then
// the implicit friction of the whole block, pass by pass, so both vectorise. Each
// block has set-up of its own (its dry test and marks, the calls and the loops'
// remainders), which on rows of a few hundred cells weighed more at 64 lanes than the
// larger working set does at 128; longer blocks gain little more, and a block is
// skipped as dry only when all of it is.
inline constexpr int kFaceBlock = 128;

// Lanes of the widest vector a pass is built for (64 bytes). A loop over a whole
// number of them runs no remainder in any build: a block of a few dozen lanes, as the
// wet band of a valley gives, spent more in its loops' narrower and scalar remainders
// than in their full vectors. So the loops that compute into a block's own lanes run
// on to whole vectors where the fields they read go on that far (padded_lanes): the
// lanes past the block read the cells beyond it, and what they compute is never
// stored. Loops that store to a field, or that count over the block, stop at its end.
inline constexpr int kVectorLanes = 64 / static_cast<int>(sizeof(T));
VELIX_KERNEL int whole_vectors(int n) { return (n + kVectorLanes - 1) / kVectorLanes * kVectorLanes; }

// The lanes to compute for a block of n faces or cells from e0 (n <= kFaceBlock) of a
// slab of `cells` stored cells and row pitch s: whole vectors, one lane more along the
// row for the upwind values between lanes, where a stencil reaching two rows and two
// columns on stays within the slab's fields; else n.
VELIX_KERNEL int padded_lanes(Idx e0, int n, Idx s, Idx cells) {
  const int whole = whole_vectors(n);
  return e0 + whole + kVectorLanes + 2 * s + 2 <= cells ? whole : n;
}

// The lanes a loop that stores to a field may run to, for n cells from column j0 of a
// row of pitch s: whole vectors where they end within the row, with the lanes past n
// storing back what they loaded (no other thread writes the row in that pass, and a
// later block of the row writes its own cells after), else n.
VELIX_KERNEL int store_lanes(int j0, int n, Idx s) {
  const int whole = whole_vectors(n);
  return j0 + whole <= s ? whole : n;
}

// Switches whose terms only the general face routine handles.
inline constexpr std::uint32_t kGeneralFaceSwitches =
    sw::kSgs | sw::kSpatialWeir | sw::kExternalStress | sw::kAreaWidthLoss;

// Whether the open-stencil face routines may stand in for the general ones.
inline bool open_faces_allowed(const Constants& k) {
  return (k.switches & kGeneralFaceSwitches) == 0 && k.turbulenceModel != 3;
}

}  // namespace kivran::velix::kern
