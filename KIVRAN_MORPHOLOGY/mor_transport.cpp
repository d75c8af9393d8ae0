#include "mor_transport.h"

#include <algorithm>
#include <cmath>

namespace kivran::morphology {

namespace {

constexpr real kG = real(kGravity);
constexpr real kSqrtG = real(kSqrtGravity);

// Walks the concentration profile up from the reference level; true when it blows up (only
// a reference concentration above 1 can make the gradient positive).
bool profile_blows_up(real h, real a, real ca, real ws, real beta, real u_star) {
  // At or below 1 the concentration can only fall on the way up: nothing to walk.
  if (!(ca > real(1))) return false;
  const real eps_max = real(0.1) * beta * u_star * h;
  auto gradient = [&](real z, real c) {
    if (!(c > real(0.00000001)) || z < a) return real(0);
    const real r = z < h / 2 ? real(1) - (real(1) - real(2) * z / h) * (real(1) - real(2) * z / h) : real(1);
    const real eps = eps_max * r;
    if (!(eps > 0)) return real(0);
    return -ws * c * std::pow(real(1) - c, real(5)) / eps;
  };
  real z = a, c = ca;
  real g = gradient(z, c);
  for (int step = 0; step < 10; ++step) {
    if (-g <= ca / h) {
      if (c >= real(20)) return true;
      const bool last = z + h / real(96) >= h;
      const real dz = std::min(h / real(96), h - z);
      const real e = c > 0 ? std::log(c) + (g / c) * dz : real(-10);
      c = std::exp(std::clamp(e, real(-10), real(10)));
      z += dz;
      if (last) break;
    } else {
      const real c1 = std::max(real(2) / real(3) * c, c - ca / real(96));
      z += std::log(c1 / c) / (g / c);
      c = c1;
    }
    g = gradient(z, c);
  }
  return false;
}

// The grain's dimensionless size, its critical Shields parameter and D*^0.3: the same for
// every face of a bed of one grain, so the last grain's values are kept. Module data: none
// (the kept values are those of the grain they are kept with, worked again for any other).
struct GrainTerms {
  real d50 = -1, rho_s = 0, rho_w = 0, nu = 0;
  real d_star = 0, theta_cr = 0, d_star_03 = 0;
};
const GrainTerms& grain_terms(real d50, real rho_s, real rho_w, real nu) {
  thread_local GrainTerms g;
  if (g.d50 == d50 && g.rho_s == rho_s && g.rho_w == rho_w && g.nu == nu) return g;
  g.d50 = d50, g.rho_s = rho_s, g.rho_w = rho_w, g.nu = nu;
  g.d_star = d50 * std::cbrt((rho_s - rho_w) / rho_w * kG / (nu * nu));
  g.theta_cr = critical_shields(g.d_star);
  g.d_star_03 = std::pow(g.d_star, real(0.3));
  return g;
}

}  // namespace

real critical_shields(real d_star) {
  if (d_star <= real(4)) return real(0.24) / d_star;
  if (d_star <= real(10)) return real(0.14) * std::pow(d_star, real(-0.64));
  if (d_star <= real(20)) return real(0.04) * std::pow(d_star, real(-0.1));
  if (d_star <= real(150)) return real(0.013) * std::pow(d_star, real(0.29));
  return real(0.055);
}

real suspension_factor(real r, real z) {
  const real denom_base = std::pow(real(1) - r, z);
  if (std::abs(real(1.2) - z) < real(1e-4)) {
    // The limit as z tends to 1.2: the difference quotient of r^z at 1.2.
    return -std::pow(r, real(1.2)) * std::log(r) / denom_base;
  }
  return (std::pow(r, z) - std::pow(r, real(1.2))) / (denom_base * (real(1.2) - z));
}

TransportRates mor_transport_rates(real h, real u, const SedimentInputs& s) {
  TransportRates out;
  if (u <= real(0.001) || h <= real(0.05) || h <= real(1.25) * s.a || h <= real(1.25) * s.delta) return out;
  const GrainTerms& grain = grain_terms(s.d50, s.rho_s, s.rho_w, s.nu);
  const real theta_cr = grain.theta_cr;
  const real log_c = std::log10(real(12) * h / s.ks);
  const real chezy = real(18) * log_c;
  const real u_star = u * kSqrtG / chezy;
  const real log_g = std::log10(real(12) * h / (real(3) * s.d90));
  const real fc = real(0.24) / (log_c * log_c);
  const real mu = (real(0.24) / (log_g * log_g)) / fc;
  const real tau = real(0.03) * s.rho_w * u * u * mu / (log_c * log_c);
  const real t = std::max((tau / ((s.rho_s - s.rho_w) * kG * s.d50) - theta_cr) / theta_cr, real(0.0001));
  const real t15 = t * std::sqrt(t);
  const real d_star_03 = grain.d_star_03;
  out.ca = real(0.015) * s.d50 * t15 / (s.a * d_star_03);
  if (profile_blows_up(h, s.a, out.ca, s.ws, s.beta, u_star)) {
    out.rs = out.rb = kMaxRate;
    return out;
  }
  const real zs = std::min(s.ws / (real(0.4) * s.beta * u_star), real(25));
  const real f = suspension_factor(s.a / h, zs);
  out.rs = std::min(f * u * h * out.ca * s.rho_s, kMaxRate);
  out.rb = std::min(real(0.25) * s.d50 * std::sqrt(std::max(tau / s.rho_w, real(0.0001))) * t15 / d_star_03 * s.rho_s,
                    kMaxRate);
  return out;
}

Deposition mor_deposition_rate(real qin, real qout, real u1, real u2, real h1, real h2, real dx, real ws, real f,
                               real /*rho_s*/) {
  Deposition d;
  const real q_mean = std::max(real(0.5) * (u1 * h1 + u2 * h2), real(0.000001));
  d.c_in = qin / q_mean;
  const real surplus = qin - qout;
  if (!(surplus > real(0))) {
    // Two rates a rounding apart (their difference flushed to zero in single precision): the
    // coefficient takes its limit as qout tends to qin, and nothing is left to settle.
    d.alpha = qin > real(0) ? real(0.2) * d.c_in * f * ws / qin : real(0);
    d.x = 0;
    return d;
  }
  d.alpha = (real(1) - std::pow(qout / qin, real(0.2))) * d.c_in * f * ws / surplus;
  d.x = surplus * (real(1) - std::exp(std::clamp(-d.alpha * dx, real(-10), real(10))));
  return d;
}

real settling_velocity(real d, real rho_s, real rho_w, real nu) {
  const real s1 = (rho_s - rho_w) / rho_w;
  if (d < real(0.0001)) return s1 * kG * d * d / (real(18) * nu);
  if (d < real(0.001))
    return real(10) * nu / d * (std::sqrt(real(1) + real(0.01) * s1 * kG * d * d * d / (nu * nu)) - real(1));
  return real(1.1) * std::sqrt(s1 * kG * d);
}

real auto_roughness(real d90) { return real(3) * d90; }

real auto_reference_level(real ks, real h) { return std::max(ks / real(2), real(0.01) * h); }

}  // namespace kivran::morphology
