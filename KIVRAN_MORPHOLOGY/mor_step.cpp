/*
 * Moves the bed by one step and prepares it at set-up. A step sweeps each grid line forward and
 * back to gather the bed change from face transport rates, blends and limits it, lowers zc by it,
 * lets steep slopes slump, and rebuilds the side and corner levels from the new cells. The order
 * matters, as each stage reads what the one before left in the slices or in zc. zc is positive
 * downwards throughout, so a rising bed makes it smaller.
 */
#include "mor_step.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivran::morphology {

namespace {

// Height differences up to this are left alone, which also keeps the slope test from dividing by
// zero.
constexpr real kSlumpMinimum = real(0.00001);

// Velocities and rates are positive towards increasing index. The defaults describe a closed face,
// which passes nothing.
struct FaceFlow {
  real h = 0;   // depth at the face
  real un = 0;  // normal velocity
  real rs = 0;  // projected suspended rate
  real rb = 0;  // projected bed-load rate
  bool open = false;  // water crosses the face: toward a wet cell, or out of a boundary cell
};

enum class Side { kLow, kHigh };

class BedStep {
 public:
  BedStep(const StepFields& f, DomainSlices& s, const SedimentParameters& p, std::vector<FaceFlow>& faces)
      : f_(f), s_(s), p_(p), faces_(faces) {}

  std::size_t at(int i, int j) const { return s_.at(i, j); }
  bool wet(int i, int j) const { return (f_.wet[at(i, j)] & 1) != 0; }
  // Tests the low bit of the code, while the bed changes test for a code above 0. A cell with code
  // 2 therefore has no transport of its own but can still slump.
  bool active(int i, int j) const { return (s_.bed_code[at(i, j)] & 1) != 0 && wet(i, j); }
  real depth(int i, int j) const { return f_.h[at(i, j)] + f_.zc[at(i, j)]; }

  // The face of cell (i, j) on `side` along j (U faces) or along i (V faces).
  FaceFlow face(int i, int j, bool along_j, Side side, bool leaving) const {
    const bool low = side == Side::kLow;
    const int ni = along_j ? i : (low ? i - 1 : i + 1);
    const int nj = along_j ? (low ? j - 1 : j + 1) : j;
    // Face arrays are indexed by the cell on the low side. Along j, cell (5, 7) has its low face
    // at (5, 6) and its high face at (5, 7).
    const int fi = along_j ? i : (low ? i - 1 : i);  // the face's own index
    const int fj = along_j ? (low ? j - 1 : j) : j;
    const real* U = f_.u;
    const real* V = f_.v;
    FaceFlow out;
    real un = 0, ut = 0;
    if (wet(ni, nj)) {
      out.open = true;
      const real zf = along_j ? f_.zu[at(fi, fj)] : f_.zv[at(fi, fj)];
      const real hc = f_.h[at(i, j)], hn = f_.h[at(ni, nj)];
      // Levels 2.0 and 2.2 with zf = -1 give a depth of 1.1. The optional maximum rule can only
      // raise it.
      real h = real(0.5) * (hc + hn) + zf;
      if (f_.face_depth_max) h = std::max(h, f_.face_depth_factor * (std::max(hc, hn) + zf));
      out.h = h;
      if (along_j) {
        un = U[at(fi, fj)];
        // The velocity along the face is the mean of the four cross faces of the two cells sharing
        // it.
        ut = real(0.25) * (V[at(i, fj + 1)] + V[at(i - 1, fj + 1)] + V[at(i - 1, fj)] + V[at(i, fj)]);
      } else {
        un = V[at(fi, fj)];
        ut = real(0.25) * (U[at(fi + 1, j)] + U[at(fi, j)] + U[at(fi, j - 1)] + U[at(fi + 1, j - 1)]);
      }
      if (p_.velocity_centred && leaving) {
        const real hc_depth = depth(i, j);
        // Keeps velocity times depth unchanged between face and cell: 1.0 at depth 1.5 becomes
        // 0.75 at cell depth 2. A cell without depth keeps the face velocity.
        if (hc_depth > 0) un *= h / hc_depth;
      }
    } else if ((f_.boundary[at(i, j)] & 1) != 0) {
      // With no wet neighbour to read, a boundary cell uses its own depth and the normal velocity
      // of its opposite face.
      out.open = true;
      out.h = depth(i, j);
      if (along_j) {
        un = low ? U[at(i, j)] : U[at(i, j - 1)];
        ut = low ? real(0.5) * (V[at(i, j)] + V[at(i, j - 1)]) : real(0.5) * (V[at(i, j + 1)] + V[at(i, j)]);
      } else {
        un = low ? V[at(i, j)] : V[at(i - 1, j)];
        ut = real(0.5) * (U[at(i, j)] + U[at(i, j - 1)]);
      }
    } else {
      return out;
    }
    out.un = un;
    const real speed = std::sqrt(un * un + ut * ut);
    const SedimentInputs in = sediment_inputs(p_, s_.r[kD50][at(i, j)], s_.r[kD90][at(i, j)], out.h);
    const TransportRates r = mor_transport_rates(out.h, speed, in);
    // The rate follows the full speed and is then projected on the normal: un 0.6, ut 0.8 and rate
    // 2 give 1.2, with the sign of un. Still water leaves both rates at 0 and avoids the division.
    if (speed != 0) {
      out.rs = r.rs * un / speed;
      out.rb = r.rb * un / speed;
    }
    return out;
  }

  real fall_velocity(int i, int j) const {
    // Any depth will do here, since the settling velocity does not depend on it.
    return sediment_inputs(p_, s_.r[kD50][at(i, j)], s_.r[kD90][at(i, j)], real(1)).ws;
  }
  bool above_limit(int i, int j) const { return -f_.zc[at(i, j)] > s_.r[kBedLimit][at(i, j)]; }
  // Turns a net rate into a bed height. With dt 60, density 2650, voids 0.4 and cell size 10 the
  // factor is 60 / 15900, so a net rate of 0.5 raises the bed by about 0.0019. n must stay below
  // 1.
  real budget(real n) const { return f_.dt / (p_.sand_density * (real(1) - n) * f_.cell_size); }

  Deposition deposit(int i, int j, real qin, real qout, real u1, real u2, real h1, real h2) {
    const Deposition d =
        mor_deposition_rate(qin, qout, u1, u2, h1, h2, f_.cell_size, fall_velocity(i, j), p_.concentration_factor,
                            p_.sand_density);
    s_.r[kInflowConc][at(i, j)] = d.c_in;
    s_.r[kAlpha][at(i, j)] = d.alpha;
    return d;
  }

  // A line of cells walked with increasing index: cell k of the line is (i, j) = cell(k).
  template <class Cell>
  void forward(int first, int last, bool along_j, Cell cell) {
    // The suspended load handed from one cell to the next. Zero means no load is under way, and
    // the cell starts from the rate at its own low face.
    real carried = 0;
    for (int k = first; k <= last; ++k) {
      const auto [i, j] = cell(k);
      if (!active(i, j)) continue;
      const FaceFlow lo = face(i, j, along_j, Side::kLow, false);
      const FaceFlow hi = face(i, j, along_j, Side::kHigh, true);
      const std::size_t slot = 2 * static_cast<std::size_t>(k - first);
      faces_[slot] = lo;
      faces_[slot + 1] = hi;
      const real a = carried != 0 ? carried : lo.rs;
      const real b = hi.rs;
      real n = s_.r[kDepositionVoids][at(i, j)];
      real x = 0;
      if (a >= 0 && b >= 0 && a > b && !hi.open) {
        // No water leaves through the high face: what is carried to it settles here.
        x = a - b;
        carried = 0;
      } else if (a >= 0 && b >= 0 && a > b) {
        // Settling may lag behind the drop in rate. With a = 5 and b = 3, a settled x of 1.2 sends
        // 3.8 on, so the next cell still has a surplus to drop.
        x = deposit(i, j, a, b, lo.un, hi.un, lo.h, hi.h).x;
        carried = a - x;
      } else if ((a >= 0 && b >= a) || (a < 0 && 0 < b)) {
        // Erosion, including flow that leaves through both faces: a = -2 and b = 3 give x = -5.
        // The material comes from the bed in place, hence the in-situ voids. At the bed limit
        // nothing is picked up and the carried load is left as it was.
        n = s_.r[kInsituVoids][at(i, j)];
        if (above_limit(i, j)) {
          x = a - b;
          carried = b;
        }
      } else if (a >= 0 && b < 0) {
        // Both faces bring sediment in: this sweep settles what it carries, the reverse
        // sweep what it carries in through the high face, so that a load that has settled
        // on its way is not counted at the face's full rate.
        x = a;
        carried = 0;
      }
      // Bed load through both faces is booked here for either direction, so reverse must add its x
      // alone or it would count twice.
      s_.r[kDz][at(i, j)] += (lo.rb - hi.rb + x) * budget(n);
    }
  }

  template <class Cell>
  void reverse(int first, int last, bool along_j, Cell cell) {
    // Mirrors forward for load moving towards lower indices, where rates are negative: a enters
    // through the high face and b leaves through the low one.
    real carried = 0;
    for (int k = last; k >= first; --k) {
      const auto [i, j] = cell(k);
      if (!active(i, j)) continue;
      // The line's faces as its forward sweep found them, unless the velocity of the face a
      // sweep leaves through is centred (it differs between the two).
      const std::size_t slot = 2 * static_cast<std::size_t>(k - first);
      const FaceFlow lo = p_.velocity_centred ? face(i, j, along_j, Side::kLow, true) : faces_[slot];
      const FaceFlow hi = p_.velocity_centred ? face(i, j, along_j, Side::kHigh, false) : faces_[slot + 1];
      const real a = carried != 0 ? carried : hi.rs;
      const real b = lo.rs;
      real n = s_.r[kDepositionVoids][at(i, j)];
      real x = 0;
      if (a <= 0 && b <= 0 && b > a && !lo.open) {
        x = b - a;
        carried = 0;
      } else if (a <= 0 && b <= 0 && b > a) {
        // deposit is given flow in its own direction, so signs are turned and the faces swapped. x
        // comes back as an amount settled, and a + x shrinks the load: -5 and 1.2 leave -3.8.
        x = deposit(i, j, -a, -b, -hi.un, -lo.un, hi.h, lo.h).x;
        carried = a + x;
      } else if (a <= 0 && b <= 0) {
        n = s_.r[kInsituVoids][at(i, j)];
        if (above_limit(i, j)) {
          // Negative when more leaves than enters: a = -3 and b = -5 give -2, which lowers the
          // bed.
          x = b - a;
          carried = b;
        }
      } else if (a < 0 && b > 0) {
        x = -a;
        carried = 0;
      }
      s_.r[kDz][at(i, j)] += x * budget(n);
    }
  }

  void clear(Slice k) { std::fill(s_.r[k], s_.r[k] + s_.cells(), real(0)); }
  void clear_row(int i) {
    for (int j = 1; j <= f_.nyp; ++j)
      for (Slice k : {kInflowConc, kAlpha, kScratch}) s_.r[k][at(i, j)] = 0;
  }

  void transport() {
    clear(kDz);
    clear(kInflowConc);
    clear(kAlpha);
    clear(kScratch);
    for (int i = f_.i_first; i <= f_.i_last; ++i) {
      auto cell = [i](int j) { return std::pair{i, j}; };
      forward(f_.j_first, f_.j_last, true, cell);
      // kDz is not among the slices cleared, because reverse adds to what forward left there.
      clear_row(i);
      reverse(f_.j_first, f_.j_last, true, cell);
    }
    for (int j = f_.j_first; j <= f_.j_last; ++j) {
      auto cell = [j](int i) { return std::pair{i, j}; };
      forward(f_.i_first, f_.i_last, false, cell);
      // Must follow forward on the same line directly, since the next line overwrites the stored
      // faces.
      reverse(f_.i_first, f_.i_last, false, cell);
    }
  }

  void apply_change() {
    const real theta = p_.time_centring, limit = p_.bed_change_limit;
    for (int j = f_.j_first; j <= f_.j_last; ++j)
      for (int i = f_.i_first; i <= f_.i_last; ++i) {
        const std::size_t c = at(i, j);
        real a = 0;
        // With centring 0.5, a new change of 0.04 and a previous one of 0.02 give 0.03, then held
        // within the limit either way. A cell that is not active gets 0.
        if (active(i, j)) a = std::clamp(theta * s_.r[kDz][c] + (real(1) - theta) * s_.r[kDzPrevious][c], -limit, limit);
        s_.r[kDz][c] = a;
        // The next step blends with the change as applied, after blending and limiting, so a cell
        // that dries loses its earlier change.
        s_.r[kDzPrevious][c] = a;
        if (s_.bed_code[c] > 0) f_.zc[c] -= a;
      }
  }

  // Material of an over-steep neighbour moves into the cell; only a morphology cell gives,
  // and only what lies above its own bed limit.
  void slump_from(int i, int j, int ni, int nj, real d) {
    const std::size_t c = at(i, j), n = at(ni, nj);
    if (s_.bed_code[n] <= 0) return;
    const real zn = -f_.zc[n], zc = -f_.zc[c];
    const real rise = zn - zc;
    const real spare = zn - s_.r[kBedLimit][n];
    // The slope is horizontal distance over rise, so a smaller ratio is steeper. The receiving
    // cell must be wet; the giving one may be dry. Written as negations, the tests also turn away
    // NaN.
    if (!(spare > 0) || !(rise > kSlumpMinimum) || !wet(i, j) || !(d / rise < p_.slump_slope)) return;
    // With distance 2, slope 1 and rise 2.5 the excess is 0.5, which a slump limit of 0.1 cuts to
    // 0.1; the height above the bed limit can cut it further.
    const real m = std::min({rise - d / p_.slump_slope, p_.slump_limit, spare});
    s_.r[kSlumpDz][c] += m;
    s_.r[kSlumpDz][n] -= m;
  }

  void slump() {
    // Moves are gathered here and applied after the loop, so all pairs see the same bed and the
    // visiting order does not matter. A pair is looked at from both cells, but only the lower one
    // draws, because the rise must be positive.
    clear(kSlumpDz);
    for (int j = f_.j_first; j <= f_.j_last; ++j)
      for (int i = f_.i_first; i <= f_.i_last; ++i) {
        if (s_.bed_code[at(i, j)] <= 0) continue;
        if (j < f_.j_last) slump_from(i, j, i, j + 1, f_.cell_size_j);
        if (j > f_.j_first) slump_from(i, j, i, j - 1, f_.cell_size_j);
        if (i < f_.i_last) slump_from(i, j, i + 1, j, f_.cell_size_i);
        if (i > f_.i_first) slump_from(i, j, i - 1, j, f_.cell_size_i);
      }
    for (int j = f_.j_first; j <= f_.j_last; ++j)
      for (int i = f_.i_first; i <= f_.i_last; ++i)
        if (s_.bed_code[at(i, j)] > 0) f_.zc[at(i, j)] -= s_.r[kSlumpDz][at(i, j)];
  }

 private:
  const StepFields& f_;
  DomainSlices& s_;
  const SedimentParameters& p_;
  std::vector<FaceFlow>& faces_;  // per cell of the line being swept: its low and high face
};

}  // namespace

// Resolves each automatic setting for one cell and depth. The roughness has to be set before the
// reference level, which is derived from it.
SedimentInputs sediment_inputs(const SedimentParameters& p, real d50, real d90, real depth) {
  SedimentInputs s;
  s.d50 = d50;
  s.d90 = d90;
  s.rho_s = p.sand_density;
  s.rho_w = p.water_density;
  s.beta = p.mixing_coefficient;
  s.ws = p.fall_velocity_auto ? settling_velocity(d50, p.sand_density, p.water_density) : p.fall_velocity;
  s.ks = p.current_roughness_auto ? auto_roughness(d90) : p.current_roughness;
  s.delta = p.mixing_layer_auto ? real(0) : p.mixing_layer;
  s.a = p.reference_level_auto ? auto_reference_level(s.ks, depth) : p.reference_level;
  return s;
}

void mor_smooth_zpts(const StepFields& f, const DomainSlices& s, const SedimentParameters& p) {
  auto code = [&](int i, int j) {
    // Cells off the grid count as code 0, so the neighbour tests below also guard the reads of zc.
    return i >= 1 && i <= f.nxp && j >= 1 && j <= f.nyp ? s.bed_code[s.at(i, j)] : 0;
  };
  auto zc = [&](int i, int j) { return f.zc[s.at(i, j)]; };
  // Starts one cell early to reach the sides and corners on the low edge of the active range.
  for (int j = std::max(f.j_first - 1, 1); j <= f.j_last; ++j)
    for (int i = std::max(f.i_first - 1, 1); i <= f.i_last; ++i) {
      const std::size_t c = s.at(i, j);
      const bool here = code(i, j) > 0;
      if (here && code(i, j + 1) > 0)
        f.zu[c] = p.cell_sides_high ? std::min(zc(i, j), zc(i, j + 1)) : real(0.5) * (zc(i, j) + zc(i, j + 1));
      if (here && code(i + 1, j) > 0)
        f.zv[c] = p.cell_sides_high ? std::min(zc(i, j), zc(i + 1, j)) : real(0.5) * (zc(i, j) + zc(i + 1, j));
      real sum = 0;
      int n = 0;
      for (const auto& [ci, cj] : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}})
        if (code(ci, cj) > 0) {
          sum += zc(ci, cj);
          ++n;
        }
      // A corner averages just the morphology cells around it and keeps its level when there are
      // none.
      if (n > 0) f.zh[c] = sum / static_cast<real>(n);
    }
}

void mor_setup_pass(const StepFields& f, DomainSlices& s, const SedimentParameters& p) {
  for (int j = 1; j <= f.nyp; ++j)
    for (int i = 1; i <= f.nxp; ++i) {
      const std::size_t c = s.at(i, j);
      const bool inside = i >= f.i_first && i <= f.i_last && j >= f.j_first && j <= f.j_last;
      if (!inside) {
        // Clearing the code outside the active range keeps the smoothing and slumping from
        // treating those cells as morphology.
        s.bed_code[c] = 0;
      } else if (s.bed_code[c] > 0) {
        // The limit may not lie above the starting bed: limit 1.0 over a bed at 0.5 becomes 0.5.
        s.r[kBedLimit][c] = std::min(s.r[kBedLimit][c], -f.zc[c]);
      }
    }
  mor_smooth_zpts(f, s, p);
}

void mor_bed_update(const StepFields& f, DomainSlices& s, const SedimentParameters& p) {
  // Kept between steps: the longest line's faces, so that a step allocates nothing once the
  // first has run. Module data: none (a work area each line writes before it reads it).
  thread_local std::vector<FaceFlow> faces;
  // The 0 keeps an empty range from turning into a huge unsigned size.
  const std::size_t longest = static_cast<std::size_t>(std::max({f.j_last - f.j_first + 1, f.i_last - f.i_first + 1, 0}));
  if (faces.size() < 2 * longest) faces.resize(2 * longest);
  BedStep step(f, s, p, faces);
  step.transport();
  step.apply_change();
  step.slump();
  mor_smooth_zpts(f, s, p);
}

}  // namespace kivran::morphology
