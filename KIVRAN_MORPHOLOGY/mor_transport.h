#pragma once
// Sediment transport of a steady current over a sand bed: the reference concentration, the
// suspended and bed-load rates of a face, the deposition of a cell whose suspended inflow
// exceeds its outflow, and the values a setting left at AUTO takes from the grains and depth.
// Rates are dry mass per metre width per second; everything else SI.

#include "kivran/real.h"

namespace kivran::morphology {

using kivran::real;

inline constexpr real kMaxRate = real(100);             // kg/m/s
inline constexpr real kViscosity = real(0.000001);      // m2/s
inline constexpr double kGravity = 9.81;
inline constexpr double kSqrtGravity = 3.132091952673165;

struct SedimentInputs {
  real d50 = real(0.00016), d90 = real(0.00016);
  real ws = 0;      // fall velocity
  real ks = 0;      // current-related roughness
  real delta = 0;   // mixing layer thickness
  real a = 0;       // reference level above the bed
  real beta = real(1.05);  // mixing coefficient
  real rho_s = real(2650), rho_w = real(1000);
  real nu = kViscosity;
};

struct TransportRates {
  real ca = 0;  // reference concentration (volumetric)
  real rs = 0;  // suspended rate
  real rb = 0;  // bed-load rate
};

// Van Rijn's method for a current at depth h and speed u (magnitudes).
TransportRates mor_transport_rates(real h, real u, const SedimentInputs& s);

// The critical Shields parameter of the dimensionless grain size (bands closed above).
real critical_shields(real d_star);

// The suspended-profile factor F of suspension number z and relative reference level a/h,
// with its limit at z = 1.2.
real suspension_factor(real a_over_h, real z);

// The rate that settles in a cell of length dx: qin enters, qout leaves (qin > qout >= 0),
// u1/h1 the upstream face, u2/h2 the downstream one; f the concentration factor. The inflow
// concentration and the rate coefficient come back for the diagnostics.
struct Deposition {
  real x = 0, c_in = 0, alpha = 0;
};
Deposition mor_deposition_rate(real qin, real qout, real u1, real u2, real h1, real h2, real dx, real ws, real f,
                               real rho_s);

// Values for settings left at AUTO: settling velocity of a grain of size d (Van Rijn's three
// ranges), roughness from the coarse grains, reference level from the roughness and depth.
real settling_velocity(real d, real rho_s, real rho_w, real nu = kViscosity);
real auto_roughness(real d90);
real auto_reference_level(real ks, real h);

}  // namespace kivran::morphology
