/*
 * Erodes one channel section over one time step, then reads the flow area, width and wetted
 * perimeter at the water level back from the changed section. Widening and bed drop go into the
 * section columns first; a loop then rebuilds the cumulative areas and tests whether the larger
 * flow area would slow the channel below its lower critical velocity. If so, part of the step is
 * taken back and the test is repeated. The velocity is rescaled last, from the area finally
 * accepted.
 */
#include "network_hydraulics/variable_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/prompts.h"

namespace kivran::network_hydraulics {
namespace {

real power(real x, std::int32_t n) { return static_cast<real>(std::pow(x, n)); }

void warn_and_pause(const std::string& text) {
  core::console_line(text);
  core::pause_simulation();
}

}  // namespace

void vargeo(real& area, real& width, real& perimeter, real& velocity, std::span<real> level,
            std::span<real> storage_width, std::span<real> table_area, std::span<real> table_perimeter,
            std::span<const real, 8> record, real h, std::int32_t capacity, real dt) {
  // 1-based rows of the section.
  const auto H = [&](std::int32_t k) -> real& { return core::at1(level, k); };
  const auto W = [&](std::int32_t k) -> real& { return core::at1(storage_width, k); };
  const auto A = [&](std::int32_t k) -> real& { return core::at1(table_area, k); };
  const auto P = [&](std::int32_t k) -> real& { return core::at1(table_perimeter, k); };
  // The used rows end where the cumulative area first falls.
  std::int32_t used = capacity;
  // Areas 0, 10, 20, 30, 40, 50, 0, 0 first fall at k = 7, so six rows are used; equal areas do
  // not end the section.
  for (std::int32_t k = 2; k <= capacity; ++k) {
    if (A(k - 1) > A(k)) {
      used = k - 1;
      break;
    }
  }
  if (used < 2) return;
  const real dlm = record[kDlm], wlm = record[kWlm], vid = record[kVid], viw = record[kViw];
  const real rsd = record[kRsd], rsw = record[kRsw];
  const auto nd = static_cast<std::int32_t>(std::trunc(record[kId] + real(0.5)));
  const auto nw = static_cast<std::int32_t>(std::trunc(record[kIw] + real(0.5)));
  const real vc = std::min(vid, viw), speed = std::abs(velocity);
  // Past this line the level lies strictly between the lowest and highest used rows, so the search
  // for row s further down leaves a row s + 1 above it.
  if (vc >= speed || H(1) >= h || h >= H(used)) return;

  // Erosion of this step; each row's own widening and the bed's own drop are kept so that a
  // take-back gives back only what this step added.
  const real depth_left = H(1) - dlm, w1 = W(1), p_cap = H(used) + wlm - H(1);
  real g = 0, f = 0;
  bool deepen = true;
  if (nd != 0) {
    if (viw < speed) g = std::min(rsw * dt * power(speed - viw, nw), wlm - w1);
    deepen = vid < speed;
    if (deepen) f = std::min(rsd * dt * power(speed - vid, nd), depth_left);
  } else {
    // With deepening exponent 0 the rates act as fractions of the bottom width, and neither dt nor
    // the excess speed counts.
    g = std::min(rsw * w1, wlm - w1);
    f = std::min(rsd * w1, depth_left);
  }
  g = std::max(g, real(0));
  f = std::max(f, real(0));
  std::vector<real> dw(static_cast<std::size_t>(used), 0), dp(static_cast<std::size_t>(used), 0);
  for (std::int32_t k = 1; k <= used; ++k) {
    if (nd != 0 && !(W(k) < wlm)) continue;
    const std::size_t i = core::index0(k);
    const real w = std::min(W(k) + g, wlm), p = std::min(P(k) + g, p_cap);
    dw[i] = std::max(w - W(k), real(0));
    dp[i] = std::max(p - P(k), real(0));
    W(k) = w;
    P(k) = p;
  }
  real dz = 0;
  if (deepen) {
    const real bed = std::max(H(1) - f, dlm);
    dz = std::max(H(1) - bed, real(0));
    H(1) -= dz;
  }
  const real g0 = g, f0 = f, dz0 = dz;
  const std::vector<real> dw0 = dw, dp0 = dp;

  const real a0 = area;
  for (int attempt = 0;; ++attempt) {
    for (std::int32_t k = 1; k < used; ++k)
      A(k + 1) = A(k) + real(0.5) * (W(k) + W(k + 1)) * (H(k + 1) - H(k));
    std::int32_t s = 1;
    for (std::int32_t k = 2; k <= used; ++k) {
      if (H(k) < h) s = k;
    }
    // Too thin a segment to divide by. The four channel values stay as they came in, while the
    // section columns keep their erosion.
    if (H(s + 1) - H(s) < real(1e-5)) {
      warn_and_pause("WARNING 1078 - vargeo, hr()" + core::edit_f(H(s + 1), 10, 3) +
                     core::edit_f(H(s), 10, 3));
      return;
    }
    const real r = (h - H(s)) / (H(s + 1) - H(s));
    const real b_new = W(s) + r * (W(s + 1) - W(s));
    const real a_new = A(s) + real(0.5) * (h - H(s)) * (W(s) + b_new);
    // The flow is fixed, so the speed stays at or above vc only up to this area: 1.05 x 15.25 / 1
    // = 16.01. After eleven take-backs the section is accepted as it stands.
    if (vc <= 0 || attempt > 10 || a_new <= speed * a0 / vc) {
      width = b_new;
      perimeter = P(s) + r * (P(s + 1) - P(s));
      area = a_new;
      if (a_new == 0) {
        warn_and_pause("WARNING 1078 - vargeo, a =" + core::edit_f(a_new, 10, 3));
        return;
      }
      velocity = a0 * velocity / a_new;
      return;
    }
    // Eroded more than the speed can sustain: take back part of the step.
    const real d = a_new - a0;
    real omega = 1;
    if (!(d < real(0.001))) {
      const real q = (speed * a0 / vc - a0) / d;
      // At least half is kept, so g and f, the amounts to give back, at least halve on each pass:
      // from 2, a pass at 0.5 gives back 1 and the next at 0.55 gives back 0.45.
      omega = std::max(real(0.5), q * (1 - g * f * (1 - q) / d));
    }
    g *= 1 - omega;
    f *= 1 - omega;
    // The share of this step's erosion that goes back, row by row.
    const real back_w = g0 > 0 ? g / g0 : real(0), back_z = f0 > 0 ? f / f0 : real(0);
    for (std::int32_t k = 1; k <= used; ++k) {
      const std::size_t i = core::index0(k);
      // Capped by what is left of the row's own gain, so repeated passes cannot take it below its
      // starting width.
      const real tw = std::min(back_w * dw0[i], dw[i]), tp = std::min(back_w * dp0[i], dp[i]);
      W(k) -= tw;
      P(k) -= tp;
      dw[i] -= tw;
      dp[i] -= tp;
    }
    const real tz = std::min(back_z * dz0, dz);
    H(1) += tz;
    dz -= tz;
  }
}

}  // namespace kivran::network_hydraulics
