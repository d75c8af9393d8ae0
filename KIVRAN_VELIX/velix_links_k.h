#pragma once
// Per-point arithmetic of the link cells: depths and face fluxes read back by the
// outside networks, sources poured into the grid, and levels imposed on HX cells.
// A point is given by its row (along ny) and column (along nx) on the whole grid.

#include <cmath>
#include <cstdint>

#include "velix_forcing_k.h"
#include "velix_kernel_base_k.h"
#include "velix_points.h"
#include "velix_state.h"

namespace kivran::velix::links {

using kern::Idx;
using kern::T;

// The element of a point in a slab when the slab's interior holds it, else -1.
using points::slab_element;

// The same test from the slab's first column i0 and its nx columns (as a device kernel
// knows them): row along ny, col along nx on the whole grid.
VELIX_KERNEL Idx point_element(const Constants& k, int i0, int nx, int row, int col) {
  const int c = col - i0;
  if (row < 2 || row > k.ny - 3 || c < 2 || c > nx - 3) return -1;
  return static_cast<Idx>(row) + static_cast<Idx>(c) * k.nyPadded;
}

// Adds a point's flow q (volume per second; 0 adds nothing) as a source rate.
VELIX_KERNEL void add_point_source(const Constants& k, T* sx, Idx e, T q) {
  if (q == T(0) || e < 0) return;
  sx[e] += q * (T(1) / (k.dx * k.dy));
}

// The tracer a cell's SX points bring (in) and take at the cell's concentration
// (out, the outflows' sum).
VELIX_KERNEL void add_point_tracer(const Constants& k, T* Sb, const T* Cb, Idx e, T in, T out) {
  if ((in == T(0) && out == T(0)) || e < 0) return;
  Sb[e] += (in + out * Cb[e]) * (T(1) / (k.dx * k.dy));
}

// Net inflow through the four faces of a cell.
VELIX_KERNEL T net_face_inflow(const T* phi2, const T* phi4, Idx e, Idx pitch) {
  return phi2[e - pitch] - phi2[e] + phi4[e - 1] - phi4[e];
}

// The cell's velocity component on one axis for the velocity head: the face
// value, or the upstream face or the mean of both where the neighbours are open.
VELIX_KERNEL T head_velocity(const T* vel, const std::int32_t* a, Idx e, Idx step) {
  const bool lo = kern::code(a[e - step]) == 0, hi = kern::code(a[e + step]) == 0;
  if (lo && hi) return T(0.5) * (vel[e - step] + vel[e]);
  if (lo) return vel[e - step];
  return vel[e];
}

// One neighbour's share of a smoothed HX level; a weight whose divisor vanishes
// (a factor of exactly +1 or -1) cannot be formed and the neighbour is left out.
VELIX_KERNEL void smooth_term(T w, T numerator, T divisor, T& W, T& S) {
  if (std::fabs(divisor) < T(1e-6)) return;
  W += w;
  S += w * numerator / divisor;
}

// Depth above the invert that the 1D level H imposes on the cell e.
VELIX_KERNEL T hx_depth(const Constants& k, const T* zc, const T* hy, const T* u, const T* v, const std::int32_t* a,
                  Idx e, T H, int hxType, T fx, T fy) {
  const Idx s = k.nyPadded;
  if ((k.switches & sw::kBoundaryB) && hxType == 1) {
    const T Ut = head_velocity(u, a, e, s), Vt = head_velocity(v, a, e, 1);
    H -= (Ut * Ut + Vt * Vt) / (T(2) * k.g);
  }
  const T z = zc[e];
  if (H <= z + k.wet) return k.dry;
  T d = H - z;
  if (std::fabs(fx) > T(1e-6) && std::fabs(fy) > T(1e-6)) {
    const T wx = T(1) / kern::kmax(std::fabs(fx), T(0.001)), wy = T(1) / kern::kmax(std::fabs(fy), T(0.001));
    T W = 0, S = 0;
    auto open = [&](Idx n) { return kern::code(a[n]) != 255 && hy[n] > k.wet; };
    auto L = [&](Idx n) { return zc[n] + hy[n]; };
    if (open(e - s)) smooth_term(wx, L(e - s) * fx + H, T(1) + fx, W, S);
    if (open(e + s)) smooth_term(wx, H - L(e + s) * fx, T(1) - fx, W, S);
    if (open(e - 1)) smooth_term(wy, L(e - 1) * fy + H, T(1) + fy, W, S);
    if (open(e + 1)) smooth_term(wy, H - L(e + 1) * fy, T(1) - fy, W, S);
    if (W > T(0)) d = S / W - z;
  }
  return d;
}

// Depth above the invert and average depth (h) of an HX cell from its imposed level.
VELIX_KERNEL void set_hx_cell(const Constants& k, const T* zc, T* hy, T* h, const T* u, const T* v,
                              const std::int32_t* a, const T* const* zcs, Idx e, T H, int hxType, T fx, T fy) {
  const T y = hx_depth(k, zc, hy, u, v, a, e, H, hxType, fx, fy);
  hy[e] = y;
  h[e] = (k.switches & sw::kSgs) && y > T(0) ? kern::sgs_hy_to_h(k, y, zcs[0][e], zcs[1][e], zcs[2][e], zcs[3][e]) : y;
}

// The fields a variable form-loss face reads and writes.
struct FormLossFields {
  const T* h;
  const T* hy;
  const T* zc;
  const T* zu;
  const T* zv;
  const T* u;
  const T* v;
  T* uWidth;
  T* vWidth;
  T* uLoss;
  T* vLoss;
};

// Width factor and form loss of variable form-loss object q (tables of 3 values an
// object) on a slab of nx columns whose first is i0; an object outside rows and columns
// 1 .. n-2 of the slab is left.
VELIX_KERNEL void variable_form_loss_object(const Constants& k, const FormLossFields& f, int i0, int nx,
                                            const std::int32_t* col, const std::int32_t* row,
                                            const std::int32_t* type, const T* h3, const T* a3, const T* f3,
                                            int q) {
  const Idx s = k.nyPadded;
  const int r = col[q] - i0, j = row[q];
  if (r < 1 || r > nx - 2 || j < 1 || j > k.ny - 2) return;
  const Idx c = r * s + j;
  const int kind = type[q];
  const bool uFace = kind == 3 || kind == 13 || kind == 23 || kind == 33 || kind == 103;
  T l = f.h[c];
  if (k.switches & (sw::kViscosityB | sw::kManningsDepthB)) {
    // The depth over the face of the level on the side its flow goes to: the cell
    // across the face when the flow is positive, the object's own cell otherwise.
    const Idx nb = uFace ? c + s : c + 1;
    const T vel = uFace ? f.u[c] : f.v[c];
    const T zFace = uFace ? f.zu[c] : f.zv[c];
    const Idx into = vel > T(0) ? nb : c;
    l = f.zc[into] + f.hy[into] - zFace;
  }
  T W, F;
  kern::variable_form_loss(k, kind, l, &h3[3 * q], &a3[3 * q], &f3[3 * q], &W, &F);
  (uFace ? f.uWidth : f.vWidth)[c] = W;
  (uFace ? f.uLoss : f.vLoss)[c] = F;
}

}  // namespace kivran::velix::links
