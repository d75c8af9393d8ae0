/*
 * Turns the solver's cell and face fields into the corner and cell-centre values that the map
 * formats write, and keeps the running extremes, times and durations. init_map_statistics sets the
 * starting values; kdwrguxf_preprocess then runs once per call, the corners first, the centres
 * next, and the constituents and the time stamp last. Both passes feed update_statistics, and they
 * share the speed and direction arrays, where the corner layer comes first and the centre layer
 * follows one grid size later. Levels are heights, whereas the beds are depths below the datum, so
 * a ground level is the negated bed.
 */
#include "map_output/map_preprocess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/fill_changed.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {
namespace {

// Stands for "no limit": as a ground it never wins a minimum, and negated it lies below any real
// level.
constexpr double kFar = 9000000000.0;

// A layer the run does not hold arrives as an empty span and reads as 0, so callers need no test
// of their own.
double val(std::span<const real> a, std::size_t k) { return k < a.size() ? static_cast<double>(a[k]) : 0.0; }
template <class F>
bool flag(std::span<const F> a, std::size_t k) {
  // Only the lowest bit decides; the other bits of the flag are ignored.
  return k < a.size() && (a[k] & 1) != 0;
}

// The store's grids start as fresh zeros: a slot is written only when its bits change, so
// that the cells the water never reaches leave their pages unbacked.
using core::set_changed;

std::int32_t ival(std::span<const std::int32_t> a, std::size_t k) { return k < a.size() ? a[k] : 0; }

// The four cells of corner (i, j): 0 (i, j), 1 (i + 1, j), 2 (i, j + 1), 3 (i + 1, j + 1).
struct CornerCells {
  std::array<bool, 4> wet{};
  // With a bed 2.0 below the datum and a wet level of -2.3, `level` is -2.0 and `h` stays -2.3. A
  // dry cell's `level` is its bed.
  std::array<double, 4> level{}, ground{}, h{};  // clipped level, B, raw H
  int n_wet = 0;
};

// The caller must keep i below nx and j below ny, since the cells at i + 1 and j + 1 are read.
CornerCells corner_cells(const MapDomainInput& in, int i, int j) {
  CornerCells c;
  const std::array<std::size_t, 4> k = {in.at(i, j), in.at(i + 1, j), in.at(i, j + 1), in.at(i + 1, j + 1)};
  for (int n = 0; n < 4; ++n) {
    const std::size_t kk = k[static_cast<std::size_t>(n)];
    const double d = val(in.zc, kk);
    c.wet[n] = flag(in.wet, kk);
    c.h[n] = val(in.h, kk);
    // An inactive cell (code below 1) gets kFar for its ground, so that its bed cannot pull the
    // corner's level down.
    c.ground[n] = ival(in.code, kk) >= 1 ? -d : kFar;
    c.level[n] = c.wet[n] ? std::max(c.h[n], -d) : -d;
    if (c.wet[n]) ++c.n_wet;
  }
  return c;
}

// Sides: a (0, 2), b (1, 3), c (0, 1), d (2, 3), with their grounds.
struct Side {
  // The two cells, numbered as in CornerCells, that the side separates.
  int p, q;
};
// The order is tied to side_grounds: a and b are u-faces, between j and j + 1; c and d are
// v-faces, between i and i + 1. Change both together.
constexpr std::array<Side, 4> kSides = {{{0, 2}, {1, 3}, {0, 1}, {2, 3}}};

std::array<double, 4> side_grounds(const MapDomainInput& in, int i, int j) {
  return {-val(in.zu, in.at(i, j)), -val(in.zu, in.at(i + 1, j)), -val(in.zv, in.at(i, j)),
          -val(in.zv, in.at(i, j + 1))};
}

// The side cell n shares with its neighbour m around the corner (-1 for the diagonal).
int shared_side(int n, int m) {
  // The pair may come in either order.
  for (int s = 0; s < 4; ++s) {
    const Side& x = kSides[static_cast<std::size_t>(s)];
    if ((x.p == n && x.q == m) || (x.p == m && x.q == n)) return s;
  }
  return -1;
}

// Averages one contribution from each side that has water on it or within reach. A side is
// connected when the higher wet level of its two cells stands above the side's ground.
double method_b(const CornerCells& c, const std::array<double, 4>& sg) {
  auto test_level = [&](int n) { return c.wet[n] ? c.level[n] : -kFar; };
  // A dry cell counts as -kFar here, so a side between two dry cells is never connected.
  auto connected = [&](int s) {
    const Side& x = kSides[static_cast<std::size_t>(s)];
    return std::max(test_level(x.p), test_level(x.q)) > sg[static_cast<std::size_t>(s)];
  };
  double sum = 0.0, limit_sum = 0.0;
  int count = 0, limit_count = 0;
  for (int s = 0; s < 4; ++s) {
    const Side& x = kSides[static_cast<std::size_t>(s)];
    const double ground = sg[static_cast<std::size_t>(s)];
    const bool wp = c.wet[x.p], wq = c.wet[x.q];
    if (wp && wq) {
      const double lp = c.level[x.p], lq = c.level[x.q];
      // Levels 3 and 2 over a side ground of 2.5 give 2.5. Over a ground of 4 the sides are cut
      // off from each other and the higher level, 3, is taken.
      sum += connected(s) ? std::max(0.5 * (lp + lq), ground) : std::max(lp, lq);
      ++count;
    } else if (wp || wq) {
      const double l = wp ? c.level[x.p] : c.level[x.q];
      const double b = wp ? c.ground[x.q] : c.ground[x.p];
      if (connected(s)) {
        // A wet level of 3 beside dry ground at 2, over a side at 1, gives 2.5. Dry ground at 5 is
        // held to the wet level and gives 3, so a high bank does not lift the corner.
        sum += std::max(0.5 * (l + std::min(l, b)), ground);
        limit_sum += l;
        ++limit_count;
      } else {
        sum += l;
      }
      ++count;
    } else {
      // Each dry cell offers what reaches it across its other side around the corner.
      int offers = 0;
      double offer = 0.0;
      // Both cells of this side are dry. Each looks across its one other side, where the water
      // offered is held to the dry cell's own ground, and the lowest offer counts.
      for (int n : {x.p, x.q}) {
        for (int m = 0; m < 4; ++m) {
          if (m == x.p || m == x.q) continue;
          const int t = shared_side(n, m);
          if (t < 0 || !connected(t)) continue;
          const double o = std::min(c.level[m], c.ground[n]);
          offer = offers == 0 ? o : std::min(offer, o);
          ++offers;
        }
      }
      if (offers > 0) {
        sum += offer;
        ++count;
      }
    }
  }
  if (count == 0) return 0.0;
  double level = sum / count;
  const bool diagonal = c.n_wet == 2 && ((c.wet[0] && c.wet[3]) || (c.wet[1] && c.wet[2]));
  // With a lone wet cell or two diagonal ones, the result may not exceed the mean wet level of the
  // connected sides. Diagonal levels 5, cut off on both its sides, and 1, connected on both under
  // higher dry ground, average (5 + 5 + 1 + 1) / 4 = 3 and are capped at 1.
  if ((c.n_wet == 1 || diagonal) && limit_count > 0) level = std::min(level, limit_sum / limit_count);
  return level;
}

// Averages four values, one per cell, dry cells included. Needs at least one wet cell, which
// corner_level has checked.
double method_c(const MapDomainInput& in, const CornerCells& c0, const std::array<double, 4>& sg) {
  CornerCells c = c0;
  if (map_run_settings().sgs) {
    for (int n = 0; n < 4; ++n) {
      if (c.wet[n]) continue;
      for (int m = 0; m < 4; ++m) {
        // Water held behind a side raises the dry cell's ground to that side. With dry ground at
        // 1, a side at 4 and water at 3, the dry cell then contributes 3 and not 1.
        const int s = shared_side(n, m);
        if (s >= 0 && c.wet[m] && c.level[m] <= sg[static_cast<std::size_t>(s)])
          c.ground[n] = std::max(c.ground[n], sg[static_cast<std::size_t>(s)]);
      }
    }
  }
  (void)in;
  double sum = 0.0;
  for (int n = 0; n < 4; ++n) {
    if (c.wet[n]) {
      sum += c.level[n];
      continue;
    }
    // A dry cell takes the highest wet level across its two sides, held to its own ground. With
    // neither neighbour wet, the diagonal cell must be the wet one, and its level is held to the
    // grounds on the way. Wet level 3 in cell 0 and grounds 2, 5 and 4 in cells 1 to 3 give 3, 2,
    // 3 and 2, so the corner is 2.5.
    double best = -kFar;
    bool any = false;
    int diag = -1;
    std::array<int, 2> nb{};
    int nn = 0;
    for (int m = 0; m < 4; ++m) {
      if (m == n) continue;
      if (shared_side(n, m) < 0) {
        diag = m;
        continue;
      }
      nb[static_cast<std::size_t>(nn++)] = m;
      if (c.wet[m]) {
        best = std::max(best, c.level[m]);
        any = true;
      }
    }
    if (any)
      sum += std::min(c.ground[n], best);
    else
      sum += std::min({c.ground[n], c.ground[nb[0]], c.ground[nb[1]], c.level[diag]});
  }
  return 0.25 * sum;
}

// The depth is floored at 0.001 to keep the division finite at a dry point, and the stress fades
// linearly to nothing below the cut-off depth: at 0.05 with a cut-off of 0.1 it is halved.
double bss_of(const MapRunSettings& s, double speed, double resistance, double depth) {
  const double d = std::max(depth, 0.001);
  double tau = s.density * speed * speed / resistance / std::pow(d, 0.333333) / s.manning_k2;
  if (!s.us_units) tau *= s.g;
  return tau * std::min(d / s.bss_cutoff_depth, 1.0);
}

// The cell holds a 1-based index into the run's list of IDs; an index outside the list gives 0.
std::int32_t material_id(const MapDomainInput& in, std::size_t k) {
  const std::int32_t m = ival(in.material, k);
  const std::vector<std::int32_t>& ids = map_run_settings().material_ids;
  return m >= 1 && static_cast<std::size_t>(m) <= ids.size() ? ids[static_cast<std::size_t>(m - 1)] : 0;
}

// The statistics of one point: position p (0 corners, 1 cells) at index k.
struct PointState {
  // Level and depth are passed separately because the corners and the cells measure depth from
  // different beds.
  double level, depth, speed, direction, resistance;
};

// Called once per point and step, after the speed and direction of the point are known. k indexes
// the per-layer arrays, while the time store is addressed by i, j and position p + 1.
void update_statistics(const PreprocessCall& call, const MapDomainInput& in, MapDomainStore& st, int p,
                       std::size_t k, int i, int j, const PointState& x, double step_h) {
  const MapRunSettings& s = map_run_settings();
  const auto P = static_cast<std::size_t>(p);
  const double t = call.time;
  // The times of peak sit in the time-output store's last slot, beside the cut-offs.
  const int peak_slot = st.n_cutoffs + 1;
  auto peak_speed = [&] {
    // Speed, direction and time are replaced together, so that they belong to the same moment.
    set_changed(st.max_v[P][k], static_cast<real>(x.speed));
    set_changed(st.max_dir[P][k], static_cast<real>(x.direction));
    set_changed(st.time_value(i, j, peak_slot, 2, p + 1), t);
  };
  // A strict comparison keeps the time at which a peak level was first reached.
  if (x.level > st.max_h[P][k]) {
    st.max_h[P][k] = static_cast<real>(x.level);
    st.time_value(i, j, peak_slot, 1, p + 1) = t;
    if (p == 1) st.peak[k] = kTrue4;
    // While the water is shallow, the kept speed is the one at the highest level, even when it is
    // lower than the one before. Once the depth passes the cut-off, the speed has a maximum of its
    // own.
    if (x.depth <= s.velocity_cutoff_depth) peak_speed();
  }
  if (x.depth > s.velocity_cutoff_depth && x.speed > st.max_v[P][k]) peak_speed();
  MapOutputServices& sv = map_output_services();
  // The cut-off kind selects what is tested: -1 the depth, 100 speed times depth, above 100 a
  // hazard formula. Kind 103 is sent as code -3, the negative form that means formula id 3 and not
  // an output slot.
  if (s.time_outputs && !s.cutoffs.empty()) {
    double q = 0.0;
    if (s.cutoff_kind == -1)
      q = x.depth;
    else if (s.cutoff_kind == 100)
      q = x.speed * x.depth;
    else if (s.cutoff_kind > 100)
      q = need(sv.hazard_dispatch, "The hazard formulas are")(x.speed, x.depth, -(s.cutoff_kind - 100),
                                                              material_id(in, in.at(i, j)));
    for (int n = 1; n <= static_cast<int>(s.cutoffs.size()); ++n) {
      if (!(q > s.cutoffs[static_cast<std::size_t>(n - 1)])) continue;
      double& first = st.time_value(i, j, n, 1, p + 1);
      // The slot holds kNever until the first exceedance, so later ones leave the time alone.
      if (first < kNeverTest) first = t;
      // Each call adds the model time it covers, so adaptive steps give true durations.
      st.time_value(i, j, n, 2, p + 1) += step_h;
    }
  }
  // Slot n is passed as code n - 1. The store's own size bounds the loop as well, since it was
  // sized from an earlier slot count.
  for (int n = 1; n <= hazard_slot_count() && static_cast<std::size_t>(n) <= st.hazard_max[P].size(); ++n) {
    const double z = need(sv.hazard_dispatch, "The hazard formulas are")(x.speed, x.depth, n - 1,
                                                                         material_id(in, in.at(i, j)));
    auto& m = st.hazard_max[P][static_cast<std::size_t>(n - 1)][k];
    if (z > m) {
      m = static_cast<real>(z);
      // The times of the hazard and derived maxima are kept in mode 2 alone.
      if (s.tmax_mode == 2) st.hazard_time[P][static_cast<std::size_t>(n - 1)][k] = static_cast<real>(t);
    }
  }
  // Derived maxima.
  auto derived = [&](int type, double v) {
    // A plane number below 1 means the run does not keep this type's maximum; otherwise planes
    // count from 1.
    const int plane = s.derived_plane[static_cast<std::size_t>(type)];
    if (plane < 1 || static_cast<std::size_t>(plane) > st.derived_max[P].size()) return;
    auto& m = st.derived_max[P][static_cast<std::size_t>(plane - 1)][k];
    if (v > m) {
      m = static_cast<real>(v);
      if (s.tmax_mode == 2) st.derived_time[P][static_cast<std::size_t>(plane - 1)][k] = static_cast<real>(t);
    }
  };
  // The velocity head is added to the level: level 10, speed 2 and g 9.81 give about 10.204.
  derived(9, x.level + 0.5 * x.speed * x.speed / s.g);
  // The stress is worked out only when it or the stream power, which is stress times speed, is
  // kept.
  if (s.derived_plane[23] > 0 || s.derived_plane[24] > 0) {
    const double tau = bss_of(s, x.speed, x.resistance, x.depth);
    derived(23, tau);
    derived(24, tau * x.speed);
  }
}

}  // namespace

double face_value_weight(double x) { return std::fabs(x) < 0.00001 ? 1.0 : std::min(std::fabs(x), 3.0); }

// With no wet cell around the corner `counted` is false and the returned 0 is not a level; the
// caller must choose one. Method 1 averages the wet cells, 2 goes by sides, any other by cells.
double corner_level(int method, const MapDomainInput& in, int i, int j, bool& counted) {
  const CornerCells c = corner_cells(in, i, j);
  counted = c.n_wet > 0;
  if (c.n_wet == 0) return 0.0;
  const std::array<double, 4> sg = side_grounds(in, i, j);
  if (method == 1) {
    const bool clip = map_run_settings().remove_negative_depths;
    double sum = 0.0;
    for (int n = 0; n < 4; ++n)
      if (c.wet[n]) sum += clip ? c.level[n] : c.h[n];
    return sum / c.n_wet;
  }
  if (method == 2) {
    double level = method_b(c, sg);
    // A corner with wet cells always has a contributing side (the wet cell's own).
    return level;
  }
  return method_c(in, c, sg);
}

// Averages a level from each listed face that has a wet cell. `level` is written only when the
// result is true, so on false the corner keeps what it had.
bool thin_breakline_level(const MapDomainInput& in, const ThinBreaklineRecord& r, double& level) {
  if (!(r.active > 0.0)) return false;
  bool counted = false;
  (void)counted;
  const CornerCells c = corner_cells(in, r.i, r.j);
  if (c.n_wet == 0) return false;
  double sum = 0.0;
  int n = 0;
  for (const ThinFace& f : r.faces) {
    const std::size_t a = in.at(f.i, f.j);
    const std::size_t b = f.family == 1 ? in.at(f.i, f.j + 1) : in.at(f.i + 1, f.j);
    // A family 1 face lies between j and j + 1 and has its crest in zu; any other lies between i
    // and i + 1 and has it in zv.
    const double crest = f.family == 1 ? -val(in.zu, a) : -val(in.zv, a);
    const bool wa = flag(in.wet, a), wb = flag(in.wet, b);
    if (wa && wb) {
      const double l1 = std::max(val(in.h, a), val(in.h, b)), l2 = std::min(val(in.h, a), val(in.h, b));
      if (l1 > crest) {
        const double d1 = std::max(l1 - crest, 0.0), d2 = std::max(l2 - crest, 0.0);
        // Over the crest the level falls no lower than two thirds of the upstream head. With the
        // crest at 1 and levels 4 and 2, the heads are 3 and 1, giving 1 + 2 = 3; with levels 4
        // and 3.5 the heads are averaged, giving 3.75.
        sum += d2 < 2.0 / 3.0 * d1 ? crest + 2.0 / 3.0 * d1 : crest + 0.5 * (d1 + d2);
      } else {
        // The crest is not overtopped, so the higher side stands for the face.
        sum += l1;
      }
      ++n;
    } else if (wa || wb) {
      sum += val(in.h, wa ? a : b);
      ++n;
    }
  }
  if (n == 0) return false;
  level = sum / n;
  return true;
}

namespace {

// The constituents' concentrations and masses of the wet cells raise the maxima and lower the
// minima, at every step the statistics are kept, so that a peak passing between two output
// times is kept to within one step.
void update_constituent_extremes(const MapDomainInput& in, MapDomainStore& st) {
  // Nothing is allocated unless the run has constituents and the domain supplies their
  // concentrations.
  const int n_c = std::min(map_run_settings().constituents, kAdConstituents);
  if (n_c < 1 || in.concentration.empty()) return;
  const std::size_t n = in.cells(), planes = 2 * static_cast<std::size_t>(kAdConstituents);
  // The first call, or a changed grid size, starts the extremes afresh from the "none" values,
  // which a cell that is never wet keeps.
  if (st.ad_max.size() != planes * n) {
    st.ad_max.assign(planes * n, real(kConstituentNone));
    st.ad_min.assign(planes * n, real(-kConstituentNone));
  }
  for (int c = 1; c <= n_c; ++c) {
    const std::size_t conc = static_cast<std::size_t>(c - 1) * n;
    // All concentration planes come first, then all mass planes, with room for kAdConstituents of
    // each whatever number is in use. Constituent c has its mass under type 80 + c.
    const std::size_t mass = (static_cast<std::size_t>(kAdConstituents) + static_cast<std::size_t>(c - 1)) * n;
    const std::span<const real> m = in.mass_of(80 + c);
    for (int j = in.out_j_first; j <= in.out_j_last; ++j)
      for (int i = in.out_i_first; i <= in.out_i_last; ++i) {
        const std::size_t k = in.at(i, j);
        if (!flag(in.wet, k)) continue;
        const real c_value = conc + k < in.concentration.size() ? in.concentration[conc + k] : real(0);
        const real m_value = k < m.size() ? m[k] : real(0);
        for (const auto& [at, value] : {std::pair{conc + k, c_value}, std::pair{mass + k, m_value}}) {
          st.ad_max[at] = std::max(st.ad_max[at], value);
          st.ad_min[at] = std::min(st.ad_min[at], value);
        }
      }
  }
}

}  // namespace

void kdwrguxf_preprocess(const PreprocessCall& call, const MapDomainInput& in, MapDomainStore& st) {
  const MapRunSettings& s = map_run_settings();
  MapOutputRun& run = map_output_run();
  // A store of another grid size is sized again before anything indexes it.
  if (st.nx != in.nx || st.ny != in.ny)
    st.size(in.nx, in.ny, static_cast<int>(s.cutoffs.size()), hazard_slot_count(), s.derived_planes);
  const std::size_t n = in.cells();
  // The running statistics belong to solver 1; restricted and final-output calls leave them
  // untouched.
  const bool stats = s.maxima && s.solver_select == 1 && !call.restricted && !call.final_output;
  // Hours covered by this call, which the durations add up. Without an earlier time, or when time
  // has not moved on, the solver's step serves: 1.8 s is 0.0005 h.
  const double step_h = st.last_time > kNeverTest && call.time > st.last_time ? call.time - st.last_time : in.dt / 3600.0;
  auto face_x = [&](int i1, int j1, int i2, int j2, std::span<const real> vel, std::span<const real> fac,
                    std::span<const std::int8_t> fl) {
    // Mean of the faces that lie inside the grid and have their flag set; an empty flag layer
    // admits all. A face left out does not dilute the mean, so one remaining face counts in full.
    double sum = 0.0;
    int count = 0;
    for (const auto& [a, b] : {std::pair{i1, j1}, std::pair{i2, j2}}) {
      if (a < 1 || b < 1 || a > in.nx || b > in.ny) continue;
      const std::size_t k = in.at(a, b);
      if (!fl.empty() && !flag(fl, k)) continue;
      sum += val(vel, k) * (fac.empty() ? 1.0 : face_value_weight(val(fac, k)));
      ++count;
    }
    return count > 0 ? sum / count : 0.0;
  };
  // The flow-weighted face factor of the faces a point's velocity comes from, for the
  // Manning n2 output: u-faces (family 1) and v-faces (family 2) at (i, j).
  auto flow_weighted = [&](std::initializer_list<std::array<int, 3>> faces) {
    // Factors 0.03 and 0.06 on faces carrying flows of 3 and 1 give 0.15 / 4 = 0.0375. With no
    // flow at all the result is 0.
    double sum_q = 0.0, sum_fq = 0.0;
    for (const auto& [family, a, b] : faces) {
      const bool u = family == 1;
      const int a2 = u ? a : a + 1, b2 = u ? b + 1 : b;
      if (a < 1 || b < 1 || a2 > in.nx || b2 > in.ny) continue;
      const std::size_t k = in.at(a, b);
      const std::span<const std::int8_t> fl = u ? in.u_flag : in.v_flag;
      if (!fl.empty() && !flag(fl, k)) continue;
      const std::span<const real> fac = u ? in.u_factor : in.v_factor;
      const double factor = fac.empty() ? 1.0 : val(fac, k);
      const double term = val(u ? in.u : in.v, k) * (fac.empty() ? 1.0 : face_value_weight(factor));
      // The bed is a depth below the datum, so adding it to the mean level of the two cells gives
      // the water depth at the face.
      const double side_depth = 0.5 * (val(in.h, k) + val(in.h, in.at(a2, b2))) + val(u ? in.zu : in.zv, k);
      const double q = std::fabs(term * std::max(side_depth, 0.0));
      sum_q += q;
      sum_fq += factor * q;
    }
    return sum_q > 0.0 ? sum_fq / sum_q : 0.0;
  };
  auto polar = [&](double x, double y, std::size_t k) {
    // Below this size the components carry no usable direction, so both results are set to zero.
    // Otherwise the direction is in radians.
    if (std::fabs(x) < 0.000001 && std::fabs(y) < 0.000001) {
      set_changed(st.speed[k], real(0));
      set_changed(st.direction[k], real(0));
    } else {
      st.speed[k] = static_cast<real>(std::sqrt(x * x + y * y));
      st.direction[k] = static_cast<real>(std::atan2(y, x));
    }
  };

  if (call.mesh_formats) {
    // Corner (i, j) lies between cells i and i + 1, so a window of cells 5..10 has corners 4..10,
    // cut where a neighbour cell would fall outside the grid.
    const int i0 = std::max(in.out_i_first - 1, 1), i9 = std::min(in.out_i_last, in.nx - 1);
    const int j0 = std::max(in.out_j_first - 1, 1), j9 = std::min(in.out_j_last, in.ny - 1);
    // The first statistics of the corners' minima: from here on a corner is held against its
    // ground, the level a dry corner shows, where the ground stays as it started.
    const bool open_corners = stats && s.minima && !st.min_corner_h.opened();
    if (open_corners)
      st.min_corner_h.begin_opening(in.fixed_corner_beds ? in.zh : std::span<const real>{}, true,
                                    {in.nx, i0, i9, j0, j9});
    for (int j = j0; j <= j9; ++j) {
      for (int i = i0; i <= i9; ++i) {
        const std::size_t k = in.at(i, j);
        bool counted = false;
        double level = corner_level(s.corner_method, in, i, j, counted);
        if (!counted) {
          // The minimum takes this level too, but the run's level range below does not, since a
          // dry corner leaves the loop body early.
          level = call.dry_corner ? -val(in.zh, k) : 0.0;
          set_changed(st.corner_h[k], static_cast<real>(level));
          if (stats && s.minima) st.min_corner_h.lower(k, level);
          if (!call.restricted) {
            set_changed(st.speed[k], real(0));
            set_changed(st.direction[k], real(0));
          }
          continue;
        }
        st.corner_h[k] = static_cast<real>(level);
        run.max_level = std::max(run.max_level, level);
        run.min_level = std::min(run.min_level, level);
        // A restricted call needs the corner levels and the level range alone.
        if (call.restricted) continue;
        polar(face_x(i, j, i + 1, j, in.u, in.u_code, in.u_flag), face_x(i, j, i, j + 1, in.v, in.v_code, in.v_flag), k);
        // Solver 2 has no step-by-step statistics; its corner speed maximum is gathered from the
        // calls that reach this point, where the depth is above the cut-off.
        if (s.maxima && s.solver_select == 2 && !call.final_output && level + val(in.zh, k) > s.velocity_cutoff_depth &&
            st.speed[k] > st.sampled_corner_v[k]) {
          st.sampled_corner_v[k] = st.speed[k];
          st.sampled_corner_dir[k] = st.direction[k];
        }
        if (s.n2_output) st.flow_weighted[k] = static_cast<real>(flow_weighted({{1, i, j}, {1, i + 1, j}, {2, i, j}, {2, i, j + 1}}));
        if (!stats) continue;
        const double dc = val(in.zh, k);
        const double depth = std::max(level + dc, 0.0);
        if (s.minima) st.min_corner_h.lower(k, level);
        // The cell's own maximum when no grid output keeps it.
        if (!call.grid_formats) {
          const double hc = val(in.h, k);
          const bool wet = flag(in.wet, k);
          // In approach B only wet cells can raise the maximum.
          if ((!s.maximums_approach_b || wet) && hc > st.max_h[1][k]) {
            // The tolerance sorts the rises for the run's counts and does not hold any back. With
            // a tolerance of 0.01 and a maximum of 2.00, a level of 2.02 is an exceedance and
            // 2.005 is within tolerance, yet both become the new maximum.
            if (hc > st.max_h[1][k] + s.maximums_tolerance) {
              ++run.exceedances;
              run.last_exceedance_time = call.time;
            } else {
              ++run.within_tolerance;
            }
            st.max_h[1][k] = static_cast<real>(hc);
          }
          if (s.minima && st.min_h.lower(k, hc)) {
            // The centre pass does not run on such a call, so the speed kept with the cell's
            // minimum is that of the corner with the same index.
            set_changed(st.min_v[k], st.speed[k]);
            set_changed(st.min_dir[k], st.direction[k]);
          }
          // The flag starts as the initial wet state and is only ever cleared: one dry step is
          // enough.
          if (!wet) set_changed(st.min_wet[k], kFalse4);
        }
        if (flag(in.wet, k)) st.ever_wet[k] = kTrue4;
        const double res = 0.25 * (val(in.fru, in.at(i, j)) + val(in.fru, in.at(i + 1, j)) + val(in.frv, in.at(i, j)) +
                                   val(in.frv, in.at(i, j + 1)));
        update_statistics(call, in, st, 0, k, i, j,
                          {level, depth, static_cast<double>(st.speed[k]), static_cast<double>(st.direction[k]), res},
                          step_h);
      }
    }
    if (open_corners) st.min_corner_h.end_opening();
    // Needs the finished corner levels, so it follows the loop.
    if (s.hr_interpolation >= 1) need(map_writers().sgs_corners, "The sub-grid corner interpolation is")(in, st, call.restricted);
    if (s.hr_thin_adjust && s.sgs) {
      // The adjusted level goes into corner_h alone; the statistics above have already used the
      // unadjusted one.
      for (const ThinBreaklineRecord& r : st.thin_breaklines) {
        double level = 0.0;
        if (thin_breakline_level(in, r, level)) st.corner_h[in.at(r.i, r.j)] = static_cast<real>(level);
      }
    }
    if (s.route_categories && !call.restricted)
      need(map_writers().route_categories, "The route categories of the map output are")(in, st);
  }

  // The grid solver's mesh values of bed shear stress, stream power and hazards are the wet
  // cells' centre values averaged to the corners, so its mesh needs the centre speeds too.
  const bool centre_speeds = call.grid_formats || (call.mesh_formats && s.solver_select == 2);
  // Centre values go to the second layer, at n + k, so the corner values of the same call survive.
  if (centre_speeds && !call.restricted) {
    // The first statistics of the cells' minima: from here on a cell is held against the
    // level it started from.
    const bool open_cells = stats && s.minima && !st.min_h.opened();
    if (open_cells)
      st.min_h.begin_opening(in.start_h, false, {in.nx, in.out_i_first, in.out_i_last, in.out_j_first, in.out_j_last});
    for (int j = in.out_j_first; j <= in.out_j_last; ++j) {
      for (int i = in.out_i_first; i <= in.out_i_last; ++i) {
        const std::size_t k = in.at(i, j);
        // A cell's velocity comes from its own two u-faces, at j - 1 and j, and its two v-faces,
        // at i - 1 and i. On the first row or column the missing face is skipped.
        polar(face_x(i, j - 1, i, j, in.u, in.u_code, in.u_flag), face_x(i - 1, j, i, j, in.v, in.v_code, in.v_flag),
              n + k);
        if (s.n2_output)
          st.flow_weighted[n + k] = static_cast<real>(flow_weighted({{1, i, j - 1}, {1, i, j}, {2, i - 1, j}, {2, i, j}}));
        if (!stats) continue;
        const double hc = val(in.h, k);
        const bool wet = flag(in.wet, k);
        const double depth = std::max(hc + val(in.zc, k), 0.0);
        if (wet) st.ever_wet[k] = kTrue4;
        if (s.minima) {
          // Speed and direction are those at the moment of the lowest level, not the lowest speed.
          if (st.min_h.lower(k, hc)) {
            set_changed(st.min_v[k], st.speed[n + k]);
            set_changed(st.min_dir[k], st.direction[n + k]);
          }
          if (!wet) set_changed(st.min_wet[k], kFalse4);
        }
        const double res = 0.25 * (val(in.fru, in.at(i, j - 1)) + val(in.fru, k) + val(in.frv, in.at(i - 1, j)) +
                                   val(in.frv, k));
        update_statistics(call, in, st, 1, k, i, j,
                          {hc, depth, static_cast<double>(st.speed[n + k]), static_cast<double>(st.direction[n + k]), res},
                          step_h);
      }
    }
    if (open_cells) st.min_h.end_opening();
  }
  // The time moves on last, because the step length above is measured from the previous one, and
  // only when statistics were kept, so that other calls do not shorten the durations.
  if (stats) {
    update_constituent_extremes(in, st);
    st.last_time = call.time;
  }
}

namespace {

// The store's grids start as zeros: a value of zero bits is left unwritten, so that a plane
// the run never changes takes no memory.
template <class T>
void put_start(T& slot, T value) {
  // A zero value leaves the slot as it is, so this is right only for a grid that has just been
  // zeroed.
  static constexpr T kZero{};
  if (std::memcmp(&value, &kZero, sizeof(T)) != 0) slot = value;
}

}  // namespace

// Must run before the first step that keeps statistics; the comparisons there rely on these
// starting values.
void init_map_statistics(const MapDomainInput& in, MapDomainStore& st) {
  const MapRunSettings& s = map_run_settings();
  st.size(in.nx, in.ny, static_cast<int>(s.cutoffs.size()), hazard_slot_count(), s.derived_planes);
  const int n = static_cast<int>(s.cutoffs.size());
  // Only the classic scheme raises and writes the corners' maximum levels.
  const bool corners = s.solver_select == 1;
  const double start = s.earliest_output_start;
  if (s.maxima) {
    for (int j = 1; j <= in.ny; ++j) {
      for (int i = 1; i <= in.nx; ++i) {
        const std::size_t k = in.at(i, j);
        // The maximum starts at the ground, so a level has to rise above the bed to count.
        put_start(st.max_h[1][k], static_cast<real>(-val(in.zc, k)));
        // A corner starts at the lowest ground of its four cells: 1, 2, 3 and 4 give 1. The last
        // row and column have no such corner.
        if (corners && i < in.nx && j < in.ny)
          put_start(st.max_h[0][k], static_cast<real>(std::min({-val(in.zc, k), -val(in.zc, in.at(i + 1, j)),
                                                                -val(in.zc, in.at(i, j + 1)),
                                                                -val(in.zc, in.at(i + 1, j + 1))})));
        for (int p = 1; p <= 2; ++p) {
          // Position 1 is the corners and 2 the cells. Only the first-exceedance time needs
          // kNever; the duration next to it is left to count up from zero.
          for (int c = 1; c <= n; ++c) st.time_value(i, j, c, 1, p) = kNever;
          // Until a peak is found, the times of the peak level and speed read as the earliest
          // output start.
          put_start(st.time_value(i, j, n + 1, 1, p), start);
          put_start(st.time_value(i, j, n + 1, 2, p), start);
        }
      }
    }
  }
  if (s.minima) {
    // The minima start far above any real level, so that the first one seen lowers them.
    st.min_h.hold_start(real(99999));
    st.min_corner_h.hold_start(real(99999));
    for (std::size_t k = 0; k < st.cells() && k < in.wet.size(); ++k) put_start(st.min_wet[k], in.wet[k]);
  }
  // Makes the first statistics call take the solver's step as the time it covers.
  st.last_time = kNever;
}

}  // namespace kivran::map_output
