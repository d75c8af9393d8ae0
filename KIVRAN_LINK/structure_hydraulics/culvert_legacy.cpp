/*
 * Finds a culvert's flow by trying regimes in a fixed order: no flow, drowned outlet, then at most
 * two rounds in which an entrance test leads to inlet control, a full barrel or a part-full
 * solution. The lambdas share the call's heads and the candidate solution, and finish turns that
 * candidate into the signed velocity, the area of all barrels, the ratios and the regime letter.
 * The ratios and the previous velocity start the entrance test, so the caller has to hand the same
 * ratios back on the next call.
 */
#include "structure_hydraulics/culvert_legacy.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/units.h"
#include "structure_hydraulics/culvert_geometry.h"
#include "structure_hydraulics/jolda_abort.h"
#include "structure_hydraulics/sh_messages.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {
namespace {

struct Barrel {
  bool circular = false;
  real d = 0, b = 0, g = 0;
  // There is no floor or depth limit here: callers keep y above zero and no higher than d, since
  // these areas are divisors in the loss ratios.
  real area_at(real y) const { return circular ? circle_segment_area(d, y) : y * b; }
  real full_area() const { return circular ? real(0.785) * d * d : b * d; }
  real full_radius() const {
    const real r = circular ? d / 4 : b * d / (2 * b + 2 * d);
    return r > 0 ? r : real(1e-6);
  }
  real radius_at(real y, real a) const {
    const real r = circular ? a / circle_wetted_perimeter(d, y) : a / (2 * y + b);
    return r > 0 ? r : real(1e-6);
  }
  real critical_depth(real q) const { return circular ? circle_critical_depth(d, q, g) : rectangle_critical_depth(b, q, g); }
};

struct Solution {
  char letter = 'G';
  real v = 0, area = 0, v_in = 0, v_out = 0;
};

}  // namespace

void CULVET(real level1, real level2, real mid_invert, real length, real mid_obvert, real width, real slope,
            real manning_n, real& area, std::span<const real, 4> coef, real prev_velocity, real& velocity, real g,
            std::span<real, 2> ratios, bool one_way, std::string_view type, std::string& regime,
            std::int32_t barrels) {
  if (width <= 0) jolda_abort("Zero-width culvert !");
  if (length <= 0) jolda_abort("Zero-length culvert !");
  if (regime.size() < 2) regime.resize(2, ' ');
  // part_full reads this reference as its friction velocity, so it must hold the previous velocity
  // until finish overwrites it.
  velocity = prev_velocity;
  const real c0 = coef[0], c1 = coef[1], ke = coef[2], c3 = coef[3];
  const real L = length;
  const real inv1 = mid_invert + slope * L / 2, inv2 = mid_invert - slope * L / 2;
  Barrel bl;
  bl.circular = !type.empty() && (type[0] == 'C' || type[0] == 'c');
  bl.d = mid_obvert - mid_invert;
  bl.b = width;
  bl.g = g;
  const real D = bl.d;

  const auto no_flow = [&] {
    regime[1] = 'G';
    velocity = 0;
    area = 0;
    ratios[0] = ratios[1] = 0;
  };
  if (std::max(inv1, inv2) + real(0.001) >= std::max(level1, level2)) return no_flow();
  const bool from_1 = level1 >= level2;
  const real up_inv = from_1 ? inv1 : inv2, down_inv = from_1 ? inv2 : inv1;
  const real H = (from_1 ? level1 : level2) - up_inv;
  const real TW = std::max((from_1 ? level2 : level1) - down_inv, real(0));
  const real S = (up_inv - down_inv) / L;
  if (H <= real(0.0001) || (!from_1 && one_way)) return no_flow();

  const real HT = L * S + H, FL = L * manning_n * manning_n;
  const real two_g = 2 * g;
  // Full-barrel velocity for a downstream level Y; a level above HT is reported and capped.
  const auto full_velocity = [&](real Y, real K, real R) {
    if (HT < Y) {
      const int jof = structure_settings().results_unit_1d;
      core::write_unit_line(jof, " CULVET, TIME = " + core::edit_f(structure_settings().model_time_1d, 8, 3) + "Hrs");
      core::write_unit_line(jof, " SQRT -VE NUMBER AVOIDED, HEAD=" + core::edit_f(HT, 10, 5) + " X= " +
                                     core::edit_f(Y, 10, 5));
      // The capped level leaves no head difference, so the velocity comes out as zero.
      Y = HT;
    }
    return std::sqrt(std::abs((HT - Y) / (K * real(0.5) / g + FL / std::pow(R, real(1.333)))));
  };
  // The entrance loss ke plus the exit loss 1 - c3: 0.5 and 0.2 give 1.3.
  const real k_full = 1 + ke - c3;

  Solution sol;
  const auto finish = [&] {
    regime[1] = sol.letter;
    const real sign = level1 >= level2 ? real(1) : real(-1);
    velocity = sign * std::abs(sol.v);
    area = sol.area * static_cast<real>(barrels);
    // In these regimes one velocity holds for the whole barrel, so both ratios are 1; 'A' and 'B'
    // solutions carry zeros in v_in and v_out, which must not be used.
    const bool whole = sol.letter == 'A' || sol.letter == 'B' || sol.letter == 'E' || sol.letter == 'F';
    if (std::abs(sol.v) <= real(0.0001)) {
      ratios[0] = ratios[1] = 0;
    } else if (whole) {
      ratios[0] = ratios[1] = 1;
    } else {
      ratios[0] = sol.v_in / std::abs(sol.v);
      ratios[1] = sol.v_out / std::abs(sol.v);
    }
  };

  // Outlet drowned.
  if (D <= TW) {
    sol.letter = 'F';
    sol.v = full_velocity(TW, k_full, bl.full_radius());
    sol.area = bl.full_area();
    return finish();
  }

  real ve = ratios[0] * prev_velocity, vx = ratios[1] * prev_velocity;
  // The entrance test: entrance depth and critical depth from the entrance velocity.
  const auto entrance_test = [&](real v_in, real q, bool q_given, real& ye, real& yc) {
    ye = H - (1 + ke) * v_in * v_in / two_g;
    if (ye < 0) ye = real(0.001) * D;
    if (bl.circular) yc = bl.critical_depth(q_given ? q : bl.area_at(std::min(D, ye)) * v_in);
    else yc = 2 * H / (3 + ke);
    if (yc > D) yc = real(0.99) * D;
  };
  // The full-barrel test; false when the barrel does not run full.
  const auto full_barrel = [&](Solution& out) {
    if (S < 0) return false;
    const real v = full_velocity(D, k_full, bl.full_radius());
    const real q = v * bl.full_area();
    // A full barrel has to confirm itself: at its own discharge both the critical depth and the
    // entrance depth must reach D. The output is written only on success.
    if (bl.critical_depth(q) < D || H - (1 + ke) * v * v / two_g < D) return false;
    out = Solution{'E', v, bl.full_area(), v, v};
    return true;
  };
  // Outlet control part full (steps 10 and 11).
  real y1_first = 0;
  const auto part_full = [&](bool after_full_test) {
    real y1 = after_full_test ? D : H - (1 + ke) * ve * ve / two_g;
    if (y1 <= 0) y1 = real(0.001);
    real y2 = TW - c3 * vx * vx / two_g;
    if (y2 <= 0) y2 = real(0.001);
    // Kept before the limits below are applied, because the 'H' test at the end asks whether the
    // entrance itself reached D.
    y1_first = y1;
    const real lim = real(0.999) * D;
    real ya = std::min(y1, lim), yb = std::min(y2, lim), ym = std::min((y1 + y2) / 2, lim);
    real aa = bl.area_at(ya), ab = bl.area_at(yb), am = bl.area_at(ym), rm = bl.radius_at(ym, am);
    real K = ke * (am / aa) * (am / aa) + (1 - c3) * (am / ab) * (am / ab);
    real v = full_velocity(TW, K, rm);
    real q = am * v;
    real v_in = q / aa, v_out = q / ab;
    const real yx = std::max(TW - c3 * (q / ab) * (q / ab) / two_g, real(0.001));
    real yc = std::max(bl.critical_depth(q), real(0.0015));
    Solution s{'D', v, am, v_in, v_out};
    if (yx < yc) {
      s.letter = 'C';
      const real vs = velocity;
      // Two thirds of the energy left at the outlet after entrance loss and friction, the friction
      // taken at the previous call's velocity.
      const real e = (HT - ke * real(0.5) * v_in * v_in / g - FL * vs * vs / std::pow(rm, real(4) / real(3))) *
                     real(0.6667);
      if (bl.circular) {
        const real y = std::max(e, real(0.001));
        yc = y / D < real(0.4) ? real(1.2) * std::pow(D, real(0.07)) * std::pow(y, real(0.93))
                               : real(0.86) * std::pow(D, real(0.43)) * std::pow(y, real(0.57));
        if (yc > D) yc = real(0.95) * D;
      } else {
        yc = e;
      }
      // Two fixed passes with no convergence test; each hands its entrance velocity and critical
      // depth to the next.
      for (int pass = 0; pass < 2; ++pass) {
        real y1p = H - (1 + ke) * v_in * v_in / two_g;
        if (y1p < 0) y1p = std::min(real(0.67) * H, real(0.99) * D);
        y1p = std::min(y1p, real(0.99) * D);
        real y2p = std::max(yx, yc);
        real ymp = (y1p + y2p) / 2;
        if (ymp >= D) ymp = real(0.99) * D;
        // Brings an exit depth above the available head back down, so full_velocity keeps a
        // positive difference when TW is below HT: HT = 1, TW = 0.6 and y2p = 1.1 give 0.8.
        if (HT < y2p) y2p = std::min(HT, (HT + TW) / 2);
        aa = bl.area_at(y1p);
        ab = bl.area_at(y2p);
        am = bl.area_at(ymp);
        rm = bl.radius_at(ymp, am);
        K = ke * (am / aa) * (am / aa) + (am / ab) * (am / ab);
        v = full_velocity(y2p, K, rm);
        q = am * v;
        v_in = std::abs(q) / aa;
        v_out = std::abs(q) / ab;
        yc = bl.circular ? bl.critical_depth(q) : std::pow(std::abs(q) / bl.b, real(0.6667)) * std::pow(g, real(-1) / 3);
        if (yc > D) yc = real(0.99) * D;
      }
      s = Solution{'C', v, am, v_in, v_out};
    }
    if (S < 0 && D <= y1_first) s.letter = 'H';
    return s;
  };

  // At most two part-full solutions.
  real ye = 0, yc = 0;
  entrance_test(ve, 0, false, ye, yc);
  Solution stored;
  bool stored_once = false;
  for (int round = 0; round < 2; ++round) {
    const bool last_round = round == 1;
    // A critical depth at or above the entrance depth means that the inlet controls. A nearly
    // level barrel skips this branch and goes to the outlet solutions.
    if (yc >= ye && std::abs(S) >= real(1e-6)) {
      if (!bl.circular) {
        if (H >= real(1.2) * D) {
          const real c = std::min(real(1), c0);
          sol = Solution{'B', std::sqrt(std::abs(two_g * (H - c * D))), c * bl.b * D, 0, 0};
        } else {
          sol = Solution{'A', std::sqrt(std::abs(two_g * H / 3)), real(0.6666) * bl.b * c1 * H, 0, 0};
        }
        return finish();
      }
      const real r = H / D, qd = std::pow(D, real(2.5)) * std::sqrt(g);
      const real slope_term = std::pow(std::abs(S) / real(0.4), real(0.05));
      real q = 0;
      if (r <= real(0.8)) q = real(0.48) * qd * slope_term * std::pow(r, real(1.9));
      else if (r < real(1.2)) q = real(0.44) * qd * std::pow(r, real(1.5)) * slope_term;
      // A head ratio of 1.2 or more leaves q at zero and goes on to the full-barrel test. With r =
      // 1.1 and a slope of 0.01, q / qd is 0.422 and the limit 1.05 + 0.060 = 1.110, so inlet
      // control holds.
      if (r < real(1.2) && (r < real(1.05) || r < real(1.05) + real(0.142) * q / qd)) {
        real y = c1 * H / real(1.2);
        if (y >= D) y = real(0.99) * D;
        const real a = bl.area_at(y);
        sol = Solution{'A', q / a, a, 0, 0};
        return finish();
      }
      Solution full;
      if (full_barrel(full)) {
        sol = full;
        return finish();
      }
      // The barrel neither runs inlet-controlled nor full: the last part-full solution stands,
      // or on the first pass the velocity and the area the call was given (already the area of
      // all barrels).
      if (stored_once) {
        sol = stored;
        return finish();
      }
      // Returns without finish, so the ratios and the regime letter also keep the values they came
      // in with.
      velocity = prev_velocity;
      return;
    }
    bool after_full_test = false;
    if (ye >= D) {
      Solution full;
      if (full_barrel(full)) {
        sol = full;
        return finish();
      }
      // The entrance is submerged but the barrel does not run full, so part_full starts from an
      // entrance depth of D.
      after_full_test = true;
    }
    sol = part_full(after_full_test);
    if (last_round) return finish();
    // The entrance test again with the part-full entrance velocity.
    ve = sol.v_in;
    vx = sol.v_out;
    entrance_test(ve, sol.area * sol.v, true, ye, yc);
    // The part-full solution stands unless its own velocities now point to inlet control. In that
    // case it is stored, and the second round can fall back on it when neither inlet control nor a
    // full barrel fits.
    if (!(yc > ye)) return finish();
    stored = sol;
    stored_once = true;
  }
  finish();
}

}  // namespace kivran::structure_hydraulics
