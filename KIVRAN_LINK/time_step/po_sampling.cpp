/*
 * Samples plot-output locations and long-profile lines from the solver's fields into the run's
 * value tables. Both samplers have two modes: a tracking call writes into a working slot and
 * updates the extremes with their times, while any other call fills the row given by the record
 * number. The first call for a domain starts its table, whichever mode it is. Velocities are
 * multiplied by face_control_factor on the way, and the small helpers let fields that are empty or
 * too short read as 0 or unset.
 */
#include "time_step/po_sampling.h"

#include <algorithm>
#include <cmath>

#include "classic_solver/line_levels.h"
#include "commands/pass2.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "time_step/po_series.h"
#include "time_step/po_types.h"

namespace kivran::time_step {

namespace {

constexpr real kPi = real(3.14159265359);

template <class F>
bool set(std::span<const F> flags, std::size_t k) {
  return k < flags.size() && (flags[k] & 1) != 0;
}
real value_at(std::span<const real> field, std::size_t k) { return k < field.size() ? field[k] : real(0); }

struct Grid {
  int nx = 0, ny = 0;
  // Cells run along i first: with nx = 10, cell (3, 2) is element 2 + 1 * 10 = 12. Call inside
  // before it, as (11, 1) would give the element of (1, 2).
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx);
  }
  bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= nx && j <= ny; }
};

int nearest(real x) { return static_cast<int>(std::lround(x)); }

// Factor x velocity of one face; 0 off the grid.
real weighted(std::span<const real> vel, std::span<const real> ctl, const Grid& g, int i, int j) {
  if (!g.inside(i, j)) return 0;
  const std::size_t k = g.at(i, j);
  return face_control_factor(value_at(ctl, k)) * value_at(vel, k);
}

// The cells of a location's line, as the output writers place them; the location's own
// end indices are not changed.
template <class Fn>
void walk_cells(int i1, int j1, int i2, int j2, Fn&& fn) {
  int n = 0;
  real di = 0, dj = 0;
  gis::cell_line_steps(i1, j1, i2, j2, n, di, dj);
  // Each cell is worked out from the start, so rounding does not add up. With dj = 0.5 the j
  // offsets are 0, 1, 1, 2, because halves round away from zero.
  for (int m = 1; m <= n; ++m) fn(i1 + nearest(real(m - 1) * di), j1 + nearest(real(m - 1) * dj));
}

// Keeps the column's minimum and maximum with their times (strictly below, strictly above).
void track(real v, real& minimum, real& maximum, real& t_min, real& t_max, double t) {
  if (v < minimum) {
    minimum = v;
    t_min = static_cast<real>(t);
  }
  if (v > maximum) {
    maximum = v;
    t_max = static_cast<real>(t);
  }
}

bool flow_type(int type) { return type >= 30 && type <= 39; }

}  // namespace

// States 0, -0.4 and 7 give factors 1, 0.4 and 3: the sign is dropped, a state near zero leaves
// the velocity as it is and 3 is the upper limit.
real face_control_factor(real state) {
  const real s = std::fabs(state);
  return s < real(1.0e-5) ? real(1) : std::min(s, real(3));
}

real flow_direction(real x, real y, real rotation) {
  if (std::fabs(x) < real(1.0e-6) && std::fabs(y) < real(1.0e-6)) return 0;
  const real a = std::atan2(y, x) * real(180) / kPi;
  // Turns the angle from the x axis into a clockwise bearing from north: with no rotation, flow
  // along +x gives 90 - 0 = 90 and along -x gives 450 - 180 = 270. The rotation is in radians.
  real b = (a > 90 ? real(450) - a : real(90) - a) - rotation * real(180) / kPi;
  if (b < 0) b += 360;
  // Kept inside [0, 360): a bearing of 360 is north, as 0 is.
  if (b >= 360) b -= 360;
  return b;
}

void face_weighted_velocity(const PoFields& f, int nx, int i, int j, real& x, real& y) {
  const Grid g{nx, nx > 0 ? static_cast<int>(f.line.h.size() / static_cast<std::size_t>(nx)) : 0};
  auto component = [&](std::span<const real> vel, std::span<const real> ctl, std::span<const std::int8_t> open,
                       std::span<const std::int32_t> active, std::span<const std::int32_t> excluded, int ai,
                       int aj) {
    real sum = 0, count = 0;
    for (const auto& [fi, fj] : {std::pair{ai, aj}, std::pair{i, j}}) {
      if (!g.inside(fi, fj)) continue;
      const std::size_t k = g.at(fi, fj);
      // An open or active face adds its velocity; a closed one adds a zero unless it is excluded.
      // With 0.8 on one face, a closed partner gives 0.4, a closed and excluded one 0.8.
      if (set(open, k) || set(active, k)) {
        sum += face_control_factor(value_at(ctl, k)) * value_at(vel, k);
        count += 1;
      } else if (!set(excluded, k)) {
        count += 1;
      }
    }
    return count > real(0.5) ? sum / count : sum;
  };
  x = component(f.line.u, f.ctlu, f.line.uwet, f.u_active, f.u_excluded, i, j - 1);
  y = component(f.line.v, f.ctlv, f.line.vwet, f.v_active, f.v_excluded, i - 1, j);
}

void calc_po_values_method_a(int domain, const PoFields& f, const LineDomain& d, const PoSampleSettings& s,
                             bool tracking) {
  PoRunState& run = po_run();
  const std::size_t dk = core::index0(domain);
  std::vector<commands::PoEntry>& objects = commands::domain_plot_outputs().tables.at(dk).entries;
  PoValueTable& t = run.po.at(dk);
  if (run.po_first_call.at(dk)) {
    run.po_first_call[dk] = 0;
    t.start(s.start_time);
  }
  const int npo = std::min<int>(t.npo, static_cast<int>(objects.size()));
  int slot = t.tracking_slot();
  if (!tracking) {
    // A record past the last row overwrites that row. The upper bound is at least 1 because
    // std::clamp needs ordered limits; a table without rows is left on the next line.
    slot = std::clamp(s.record, 1, std::max(t.nslots, 1));
    if (t.nslots < 1) return;
    t.at(slot, 0) = static_cast<real>(s.time);
  }
  const Grid g{d.nx, d.ny};
  const classic_solver::SolverGrid sg{d.nx, d.ny, 1, d.nx, 1, d.ny};

  for (int p = 1; p <= npo; ++p) {
    const commands::PoEntry& o = core::at1(objects, p);
    real& value = t.at(slot, p);
    const int type = o.type;
    if (type == 10 || type == 11 || type == 16 || type == 18) {
      int i1 = o.i1, j1 = o.j1, i2 = o.i2, j2 = o.j2;
      value = classic_solver::line_mean_level(i1, j1, i2, j2, f.line.cwet, f.line.h, f.dc, sg, type, s.null_value);
    } else if (flow_type(type)) {
      const LineEnds ends{o.i1, o.j1, o.i2, o.j2, static_cast<real>(o.x1), static_cast<real>(o.y1),
                          static_cast<real>(o.x2), static_cast<real>(o.y2)};
      std::int32_t count = 0;
      label_side(ends, f.line, d, type, value, true, count, -1);
    } else {
      // Each cell writes to the same value, so for a location of several cells the last one that
      // supplies a number is kept.
      walk_cells(o.i1, o.j1, o.i2, o.j2, [&](int i, int j) {
        if (!g.inside(i, j)) return;
        const std::size_t k = g.at(i, j);
        if (type >= kPoUserFirst && type <= kPoUserLast) {
          // User layers are numbered from 1 above 1000: type 1003 reads user_layers[2]. A layer
          // that does not exist leaves the slot as it was.
          const std::size_t n = static_cast<std::size_t>(type - 1000);
          if (n <= f.user_layers.size() && k < f.user_layers[n - 1].size()) value = f.user_layers[n - 1][k];
          return;
        }
        switch (type) {
          case 20:
          case 21:
          case 22:
          case 25: {
            real x = 0, y = 0;
            face_weighted_velocity(f, d.nx, i, j, x, y);
            value = type == 20 ? std::sqrt(x * x + y * y)
                               : (type == 21 ? x : (type == 22 ? y : flow_direction(x, y, s.rotation)));
            break;
          }
          case 23:
            value = weighted(f.line.u, f.ctlu, g, i, j);
            break;
          case 24:
            value = weighted(f.line.v, f.ctlv, g, i, j);
            break;
          case 40:
            if (k < f.wind.size()) value = f.wind[k];
            break;
          case 41:
            if (k < f.wind.size() && k < f.wind_x.size()) value = f.wind[k] * f.wind_x[k];
            break;
          case 42:
            if (k < f.wind.size() && k < f.wind_y.size()) value = f.wind[k] * f.wind_y[k];
            break;
          default:
            break;  // sampled elsewhere, or not at all: the slot keeps what it holds
        }
      });
    }
  }
  if (!tracking) return;

  // Same-named flow lines of one type track their sum, under the first of them.
  for_each_merged_flow_line(objects, t, 36, [&](int k, int m) { t.at(slot, k) += t.at(slot, m); });
  // Extremes come after the merging so that they belong to the total flow: lines with 3 and 5 at
  // the same time track 8. Rows written without tracking are not merged here.
  for (int p = 1; p <= npo; ++p) {
    if (t.merged[static_cast<std::size_t>(p)]) continue;
    track(t.at(slot, p), t.at(t.minimum_slot(), p), t.at(t.maximum_slot(), p), t.at(t.minimum_time_slot(), p),
          t.at(t.maximum_time_slot(), p), s.time);
  }
}

void sample_lp_lines(int domain, const PoFields& f, const LineDomain& d, const PoSampleSettings& s, bool tracking) {
  PoRunState& run = po_run();
  const std::size_t dk = core::index0(domain);
  const std::vector<commands::LongProfileEntry>& lines = commands::domain_plot_outputs().tables.at(dk).profiles;
  LpValueTable& t = run.lp.at(dk);
  if (run.lp_first_call.at(dk)) {
    run.lp_first_call[dk] = 0;
    t.start(s.start_time);
  }
  if (!tracking && t.nslots < 1) return;
  const int slot = tracking ? t.tracking_slot() : std::clamp(s.record, 1, t.nslots);
  const Grid g{d.nx, d.ny};
  auto wet = [&](int i, int j) { return g.inside(i, j) && set(f.line.cwet, g.at(i, j)); };
  auto level = [&](int i, int j) {
    if (!g.inside(i, j)) return real(0);
    const std::size_t k = g.at(i, j);
    // With null_value unset a dry cell shows its ground, the negative of dc; wet cells, and all
    // cells when dry_cells_at_ground is off, show h.
    if (s.dry_cells_at_ground && !set(f.line.cwet, k)) return s.null_value ? *s.null_value : -value_at(f.dc, k);
    return value_at(f.line.h, k);
  };
  // Speed from the mean of each direction's two faces, over the faces that carry water, as the
  // map's cell speed takes them: a closed or boundary face beside the line's end cell adds no
  // zero to halve it. A cell the map shows dry has no speed.
  auto component = [&](std::span<const real> vel, std::span<const real> ctl, std::span<const std::int8_t> wet_face,
                       int ai, int aj, int bi, int bj) {
    real sum = 0, count = 0;
    for (const auto& [fi, fj] : {std::pair{ai, aj}, std::pair{bi, bj}}) {
      if (!g.inside(fi, fj) || !set(wet_face, g.at(fi, fj))) continue;
      sum += weighted(vel, ctl, g, fi, fj);
      count += 1;
    }
    return count > real(0.5) ? sum / count : real(0);
  };
  auto speed = [&](int i, int j) {
    if (s.speed_wet_depth >= real(0) && g.inside(i, j)) {
      const std::size_t k = g.at(i, j);
      // The sum h + dc is the depth; a negative speed_wet_depth turns this test off. Written as a
      // negated comparison, it also gives 0 for a NaN depth.
      if (!(value_at(f.line.h, k) + value_at(f.dc, k) > s.speed_wet_depth)) return real(0);
    }
    const real x = component(f.line.u, f.ctlu, f.line.uwet, i, j - 1, i, j);
    const real y = component(f.line.v, f.ctlv, f.line.vwet, i - 1, j, i, j);
    return std::sqrt(x * x + y * y);
  };

  const int n_lines = std::min<int>(t.nlines, static_cast<int>(lines.size()));
  for (int l = 1; l <= n_lines; ++l) {
    commands::LongProfileEntry e = core::at1(lines, l);
    int n = 0;
    real di = 0, dj = 0;
    gis::cell_line_steps(e.i1, e.j1, e.i2, e.j2, n, di, dj);
    const bool i_major = std::fabs(di) >= std::fabs(dj);
    const real minor = i_major ? dj : di;
    for (int k = 1; k <= std::min(n, t.positions); ++k) {
      // Interpolates across the line's slower direction between the nearest cell and the neighbour
      // on the other side of the exact position. With dj = 0.3 as the smaller step, position 3 has
      // p = 0.6, r = 1, frac = 0.4 and side = -1: the cell at j offset 1 gets weight 0.6, the one
      // at offset 0 gets 0.4.
      const real p = minor * real(k - 1);
      const real r = std::round(p);
      const real frac = std::fabs(p - r);
      const int side = p - r < 0 ? -1 : 1;
      const int i = e.i1 + nearest(di * real(k - 1)), j = e.j1 + nearest(dj * real(k - 1));
      const int i2 = i_major ? i : i + side, j2 = i_major ? j + side : j;
      // A dry cell of the pair would distort the mix, so the nearest cell is then used alone.
      const bool both = wet(i, j) && wet(i2, j2);
      real v = 0;
      if (e.kind == 2)
        v = both ? (1 - frac) * speed(i, j) + frac * speed(i2, j2) : speed(i, j);
      else
        v = both ? level(i, j) + frac * (level(i2, j2) - level(i, j)) : level(i, j);
      t.at(slot, l, k) = v;
      // Rows nslots + 4 and nslots + 5 hold the times of the minimum and the maximum, in that
      // order.
      if (tracking)
        track(v, t.at(t.minimum_slot(), l, k), t.at(t.maximum_slot(), l, k), t.at(t.nslots + 4, l, k),
              t.at(t.nslots + 5, l, k), s.time);
    }
  }
}

}  // namespace kivran::time_step
