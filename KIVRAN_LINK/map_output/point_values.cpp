/*
 * Works out one map-output type at the output points of a domain, as scalars or as x and y
 * components. for_each_point_value walks the points, lets PointRules locate each one and apply the
 * type's rule, and hands the result to a callback; the compute functions differ mainly in where
 * that callback stores it. PointRules keeps the point in hand as state, so a point must be located
 * before its value or its cut is asked for. finish_point_values then scales, buffers and rounds,
 * in that order.
 */
#include "map_output/point_values.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/units.h"
#include "core/messages.h"
#include "map_output/derived_grid.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"

namespace kivran::map_output {
namespace {

// An index past the end reads as 0, so a field the run does not hold can be passed as an empty
// span.
template <class T>
double v_at(std::span<const T> a, std::size_t k) {
  return k < a.size() ? static_cast<double>(a[k]) : 0.0;
}
// Only the lowest bit counts, so both 1 and -1 read as true.
bool flag(std::span<const logical4> a, std::size_t k) { return k < a.size() && (a[k] & 1) != 0; }

// Divides by four whatever the cells hold, so a dry or absent cell reading 0 pulls the mean down.
template <class T>
double mean4(std::span<const T> x, const MapDomainInput& in, int i, int j) {
  return (v_at(x, in.at(i, j)) + v_at(x, in.at(i + 1, j)) + v_at(x, in.at(i, j + 1)) + v_at(x, in.at(i + 1, j + 1))) *
         0.25;
}
// Dry cells leave both the sum and the count: wet cells of 2 and 4 beside two dry ones give 3,
// where mean4 with zeros in the dry cells gives 1.5. With no wet cell the result is 0.
template <class T>
double wet_mean4(std::span<const T> x, const MapDomainInput& in, int i, int j) {
  double sum = 0.0, count = 0.0;
  for (const auto& [a, b] : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}}) {
    if (!flag(in.wet, in.at(a, b))) continue;
    sum += v_at(x, in.at(a, b));
    count += 1.0;
  }
  return count > 0.5 ? sum / count : 0.0;
}

// Reached when a type has no rule in either switch; the message goes to the log as well as the
// console before the run ends.
[[noreturn]] void no_rule() {
  const std::string text = "Should not be here - kdwrguxf_dat_results - n. - please contact " +
                           std::string(core::kSupportContact) + ".";
  core::console_line(text);
  core::write_unit_line(core::message_channels().log_unit, text);
  core::gis_exits();
}

[[noreturn]] void no_plane() {
  core::console_line("Should not be here [i_MxO<=0] - please contact " + std::string(core::kSupportContact) + ".");
  core::gis_exits();
}

}  // namespace

template <class T>
double corner_mean(std::span<const T> x, const MapDomainInput& in, int i, int j) {
  return mean4(x, in, i, j);
}
template <class T>
double corner_wet_mean(std::span<const T> x, const MapDomainInput& in, int i, int j) {
  return wet_mean4(x, in, i, j);
}
// The template bodies are only visible here, so other sources can link just these float and double
// forms; a further element type needs its own line.
template double corner_mean<float>(std::span<const float>, const MapDomainInput&, int, int);
template double corner_mean<double>(std::span<const double>, const MapDomainInput&, int, int);
template double corner_wet_mean<float>(std::span<const float>, const MapDomainInput&, int, int);
template double corner_wet_mean<double>(std::span<const double>, const MapDomainInput&, int, int);

namespace {

// The rules that give an output point its value of one map-output type: the run's settings
// and the domain's fields, then the place and the common quantities of the point in hand.
struct PointRules {
  // Keeps references to the call, the domain and the store, which must outlive the object.
  PointRules(const PointValuesCall& c, const MapDomainInput& d, const MapDomainStore& ds)
      : call(c),
        in(d),
        st(ds),
        s(map_run_settings()),
        t(c.type),
        external(s.solver_select == 2 || s.solver_select == 3),
        us(s.us_units),
        g(s.g),
        rate(us ? 43200.0 : 3600000.0),
        length(us ? 12.0 : 1000.0),
        cells(d.cells()),
        alpha(d.orientation) {}

  const PointValuesCall& call;
  const MapDomainInput& in;
  const MapDomainStore& st;
  const MapRunSettings& s;
  const int t;
  // Members are initialised in the order they are declared, so us has to stay ahead of rate and
  // length, which are chosen by it.
  const bool external, us;
  // In both unit systems rate is length times 3600: 12 * 3600 = 43200 and 1000 * 3600 = 3600000.
  const double g, rate, length;
  const std::size_t cells;
  const double alpha;

  // The point in hand: its cell, whether it is the cell's centre or its corner, and what
  // every type reads of it.
  int i = 0, j = 0, ip = 0, jp = 0;
  bool centre = false;
  // Speed, direction and flow regime hold a corner plane followed by a centre plane; `plane` is
  // the offset to the one this point reads.
  std::size_t k = 0, plane = 0;
  // b is the ground level with its sign reversed, so level plus b is a depth: ground at 10 gives b
  // = -10, and a level of 12 then gives a depth of 2.
  double b = 0.0, wl = 0.0, S = 0.0, th = 0.0, sgs_d = 0.0, d_plus = 0.0;
  bool sgs_depth = false, below_cutoff = false;
  double x = 0.0, y = 0.0;  // a vector type's components

  bool above_cutoff(int a, int c) const {
    const std::size_t kk = in.at(a, c);
    return flag(in.wet, kk) && v_at(in.h, kk) + v_at(in.zc, kk) > cell_cutoff_depth(in, t, a, c);
  }
  // A cell with a code below 1 is reported as not masked. As cut() drops a corner only when its
  // four cells are all masked, one such cell is enough to keep the corner.
  bool cutoff_mask0(int a, int c) const {
    if (v_at(in.code, in.at(a, c)) < 1) return false;  // 255
    return !above_cutoff(a, c);
  }
  // The material is stored as a real holding a 1-based position in the list of ids; a position
  // outside the list gives 0.
  std::int32_t mat_id(std::size_t kk) const {
    const double m = v_at(in.material, kk);
    const auto mi = static_cast<std::int32_t>(m);
    return mi >= 1 && static_cast<std::size_t>(mi) <= s.material_ids.size() ? s.material_ids[static_cast<std::size_t>(mi - 1)]
                                                                            : 0;
  }

  // Point `qq` of the domain made the point in hand.
  void locate(std::size_t qq) { locate_at(in.points_i[qq], in.points_j[qq], in.points_kind[qq] == 2); }

  // The centre of cell (ci, cj), or its far corner, made the point in hand.
  void locate_at(int ci, int cj, bool at_centre) {
    i = ci;
    j = cj;
    centre = at_centre;
    k = in.at(i, j);
    // At the last column or row the neighbour is the cell itself, so a mean there counts its own
    // value again and does not read beyond the active range.
    ip = i >= in.i_last ? i : i + 1;
    jp = j >= in.j_last ? j : j + 1;
    b = centre ? v_at(in.zc, k) : v_at(in.zh, k);
    // A dry cell holds a film the solver keeps below its wet/dry depth: its level and depth
    // show the ground, as its corners do, and its hazard is that of dry ground.
    const double film = v_at(in.h, k) + b;
    // With a wet/dry depth of 0.002, a dry cell's film of 0.001 is replaced by the ground, while
    // one of 0.005 or a negative one keeps its stored level. Without wet flags nothing is
    // replaced.
    const bool dry_centre = centre && (t == 1 || t == 2 || is_hazard_type(t)) && !in.wet.empty() && !flag(in.wet, k) &&
                            film >= 0.0 && !(film > in.wet_dry_depth);
    // Under sub-grid sampling the level and depth maps show water only above the map
    // cut-off: a cell whose depth stays at or below its own cut-off shows the ground, and
    // so does a corner none of whose four cells stands above its cut-off.
    below_cutoff = (t == 1 || t == 2) && s.sgs && s.map_cutoff_sgs_mode > 1 &&
                   (centre ? !above_cutoff(i, j)
                           : !(above_cutoff(i, j) || above_cutoff(ip, j) || above_cutoff(i, jp) ||
                               above_cutoff(ip, jp)));
    // Setting the level to -b makes the depth wl + b zero, so the rules that use it follow without
    // a dry branch of their own.
    wl = dry_centre || below_cutoff ? -b : centre ? v_at(in.h, k) : v_at(in.corner_h, k);
    plane = centre ? cells : 0;
    S = v_at(in.speed, plane + k);
    th = v_at(in.direction, plane + k);
    sgs_depth = s.sgs && s.sgs_depth_output == 6;
    sgs_d = centre ? v_at(in.sgs_depth_cell, k) : v_at(in.sgs_depth_corner, k);
    d_plus = wl + b;
    // Only sub-grid sampling floors this depth at 0; otherwise it can be negative where the level
    // lies below the ground.
    if (s.sgs) d_plus = std::max((s.sgs_velocity_cell_average || sgs_depth) ? sgs_d : wl + b, 0.0);
    // Cleared for each point, so that components of the previous point cannot carry over.
    x = y = 0.0;
  }

  // Uses the clamped neighbours ip and jp, unlike mean4, which steps to i + 1 and j + 1. `off`
  // selects a later plane of a field that holds several.
  double m4(std::span<const real> f, std::size_t off = 0) const {
    return (v_at(f, off + in.at(i, j)) + v_at(f, off + in.at(ip, j)) + v_at(f, off + in.at(i, jp)) +
            v_at(f, off + in.at(ip, jp))) *
           0.25;
  }
  // The angle is relative to the grid, and alpha turns it to the map's axes: magnitude 2 at angle
  // 0 with alpha a quarter turn gives x = 0, y = 2.
  void vec(double mag, double ang) {
    x = mag * std::cos(ang + alpha);
    y = mag * std::sin(ang + alpha);
  }
  // A centre takes the faces on its two sides in each direction, a corner the faces that meet
  // around it. Roots are taken before averaging, so 4, 4, 16 and 16 give 3 and not the root of 10;
  // negative values count as 0.
  double faces(std::span<const real> fu, std::span<const real> fv, bool roots) const {
    auto f = [&](double z) { return roots ? std::sqrt(std::max(z, 0.0)) : z; };
    if (centre)
      return 0.25 *
             (f(v_at(fu, in.at(i - 1, j))) + f(v_at(fu, k)) + f(v_at(fv, in.at(i, j - 1))) + f(v_at(fv, k)));
    return 0.25 * (f(v_at(fu, k)) + f(v_at(fu, in.at(ip, j))) + f(v_at(fv, k)) + f(v_at(fv, in.at(i, jp))));
  }
  // Reads plane idx, counted from 1, of the grids tracked during the run: planes[1] holds centres
  // and planes[0] corners. An idx out of range gives 0. The range is tested on the centre planes
  // alone, so the corner list must be as long unless the wet mean is asked for.
  double stored(const std::array<std::vector<StoreGrid>, 2>& planes, int idx, bool wet_mean_corner) const {
    if (idx < 1 || static_cast<std::size_t>(idx) > planes[1].size()) return 0.0;
    const StoreGrid& c = planes[1][static_cast<std::size_t>(idx - 1)];
    if (centre) return v_at(std::span<const real>(c), k);
    if (wet_mean_corner) return wet_mean4(std::span<const real>(c), in, i, j);
    return v_at(std::span<const real>(planes[0][static_cast<std::size_t>(idx - 1)]), k);
  }

  // A dry point, or one the map cut-off leaves out, has no velocity.
  bool cut() const {
    // Written as a negated comparison so that a depth that is not a number counts as dry too.
    if (!s.vector_dry_zpt && !((sgs_depth ? sgs_d : wl + b) > in.wet_dry_depth)) return true;
    return s.map_cutoff_vector && (centre ? cutoff_mask0(i, j)
                                          : cutoff_mask0(i, j) && cutoff_mask0(i + 1, j) &&
                                                cutoff_mask0(i, j + 1) && cutoff_mask0(i + 1, j + 1));
  }

  // Needs a located point. The vector types return 0 here and leave their result in x and y.
  double value();
  double further_value();
};

// The point's value of the levels, depths, speeds, resistance, rainfall, sources and times
// (types 1 to 22); vectors into x and y.
double PointRules::value() {
  double value = 0.0;
  switch (t) {
    case 1:
      value = wl;
      break;
    case 2: {
      // A negative depth passes through unless the run asks for zeros; a point under the map
      // cut-off is 0 either way.
      double d = below_cutoff ? 0.0 : sgs_depth ? sgs_d : wl + b;
      value = s.zero_negative_depths ? std::max(d, 0.0) : d;
      break;
    }
    case 3:
      vec(S, th);
      break;
    case 4:
      vec(S * d_plus, th);
      break;
    case 5: {
      // The faces hold the squared resistance, hence the roots; for Manning's n the mean is
      // inverted, so 25 becomes 0.04.
      const double r = faces(in.fru, in.frv, true);
      value = s.manning_n ? 1.0 / r : r;
      break;
    }
    case 7:
      // Solvers 2 and 3 show the stored viscosity as it is; for the others the settings choose
      // between a face mean with coefficient and constant, a scaled cell value, and the constant
      // coefficient alone.
      if (external)
        value = centre ? v_at(in.nuc, k) : m4(in.nuc);
      else if (s.viscosity_formulation == 2 && s.viscosity_method_b)
        value = s.viscosity_c1 * faces(in.nuu, in.nuv, false) + s.viscosity_c2;
      else if (s.viscosity_formulation != 0)
        value = s.viscosity_c1 * (centre ? v_at(in.nuc, k) : m4(in.nuc));
      else
        value = s.viscosity_c1;
      break;
    case 8:
      value = v_at(in.flow_regime, plane + k);
      break;
    case 9:
      if (call.statistics_pass) {
        // On a statistics pass the level and speed in hand are separate extremes that need not
        // have occurred together, so the tracked maximum is read and the sum is not formed from
        // them.
        if (call.i_mxo < 1) no_plane();
        value = stored(st.derived_max, call.i_mxo, s.solver_select == 2);
      } else {
        // Level plus velocity head: level 12 and speed 2 with g = 9.81 give about 12.204.
        value = wl + S * S / (2.0 * g);
      }
      break;
    case 10:
      value = S / std::sqrt(g * d_plus);
      break;
    case 11:
      // The rain field holds two planes: type 11 takes the first as a rate, type 14 the second as
      // a depth.
      value = s.rainfall_output ? (centre ? v_at(in.rain, k) : m4(in.rain)) * rate : 0.0;
      break;
    case 12:
      value = -b;
      break;
    case 14:
      value = s.rainfall_output ? (centre ? v_at(in.rain, cells + k) : m4(in.rain, cells)) * length : 0.0;
      break;
    case 15:
      if (external) {
        // The source is per unit area, so a cell of 10 by 10 with 0.002 gives 0.2.
        value = in.dx * in.dy * (centre ? v_at(in.source, k) : m4(in.source));
      } else {
        // Here a cell's source is spread over three parts, the source field and both planes of
        // source_pair, which are added before the corner mean.
        auto sum = [&](int a, int c) {
          const std::size_t kk = in.at(a, c);
          return v_at(in.source, kk) + v_at(in.source_pair, kk) + v_at(in.source_pair, cells + kk);
        };
        value =
            in.dx * in.dy * (centre ? sum(i, j) : 0.25 * (sum(i, j) + sum(ip, j) + sum(i, jp) + sum(ip, jp)));
      }
      break;
    case 16:
      if (centre) {
        x = v_at(in.wind_speed, k) * v_at(in.wind_x, k);
        y = v_at(in.wind_speed, k) * v_at(in.wind_y, k);
      } else {
        x = corner_mean<real>(in.wind_speed, in, i, j) * corner_mean<real>(in.wind_x, in, i, j);
        y = corner_mean<real>(in.wind_speed, in, i, j) * corner_mean<real>(in.wind_y, in, i, j);
      }
      break;
    case 17:
      value = (centre ? v_at(in.pressure, k) : corner_mean<real>(in.pressure, in, i, j)) / 100.0;
      break;
    case 20:
      // The wave speed is taken as the root of 2 g d: depth 2, g = 9.81, dt = 1 and dx = 10 give
      // about 0.626. A negative depth counts as 0 to keep the root real.
      value = std::sqrt(2.0 * g * std::max(wl + b, 0.0)) * in.dt / in.dx;
      break;
    case 21:
      if (centre) {
        std::span<const real> rc(st.route_category);
        // The category is stored at corners, so a centre averages its four and rounds back to a
        // whole category: 1, 2, 2 and 2 give 1.75 and so 2.
        value = round_half_away(0.25 * (v_at(rc, in.at(i - 1, j - 1)) + v_at(rc, in.at(i, j - 1)) +
                                        v_at(rc, in.at(i - 1, j)) + v_at(rc, k)));
      } else {
        value = v_at(std::span<const real>(st.route_category), k);
      }
      break;
    case 22: {
      const TimePass& tp = call.pass;
      // A user-listed time of maximum takes precedence over a hazard one, and both over the
      // cut-off times, the same order as in kdwrtnc_cc_res.
      if (tp.tmax_hazard && !tp.tmax_user) {
        value = stored(st.hazard_time, tp.index, external);
      } else if (tp.tmax_user) {
        value = stored(st.derived_time, s.listed_tmax_plane(tp.index), external);
      } else if (!st.time_output.empty() && tp.k >= 1 && tp.k <= st.n_cutoffs + 1) {
        value = const_cast<MapDomainStore&>(st).time_value(i, j, tp.k, tp.v, centre ? 2 : 1);
        // Water that never came never peaked: a cell never wet, and a corner none of whose
        // cells was, has no time of peak.
        if (tp.k == st.n_cutoffs + 1 && !st.ever_wet.empty()) {
          auto wet_once = [&](int a, int c) { return flag(st.ever_wet, in.at(a, c)); };
          const bool came = centre ? wet_once(i, j)
                                   : wet_once(i, j) || wet_once(i + 1, j) || wet_once(i, j + 1) || wet_once(i + 1, j + 1);
          // The marker has to reach the output unchanged, which is why the unit scaling further
          // down leaves it out.
          if (!came) value = kMapPointNoValue;
        }
      }
      break;
    }
    default:
      return further_value();
  }
  return value;
}

// Stresses, mass balance, infiltration, time steps, wind, user-defined, hazard and
// constituent types.
double PointRules::further_value() {
  double value = 0.0;
  switch (t) {
    case 23:
    case 24:
      if (call.statistics_pass) {
        if (call.i_mxo < 1) no_plane();
        value = stored(st.derived_max, call.i_mxo, external);
      } else if (s.solver_select == 2 && !in.bss.empty()) {
        // The grid solver's own stress, from the friction it steps with.
        const double tau = centre ? v_at(in.bss, k) : m4(in.bss);
        // Type 24 is the stress of type 23 times the speed.
        value = t == 23 ? tau : tau * S;
      } else {
        // r2 is the squared resistance. The stored cell resistance is squared here, while the face
        // values of solver 1 are squares already and are averaged without roots.
        double r2 = 0.0;
        if (s.solver_select != 1) {
          const double r = centre ? v_at(in.cell_resistance, k) : m4(in.cell_resistance);
          r2 = r * r;
        } else if (centre) {
          r2 = 0.25 * (v_at(in.fru, k) + v_at(in.fru, in.at(i, j - 1)) + v_at(in.frv, k) +
                       v_at(in.frv, in.at(i - 1, j)));
        } else {
          r2 = 0.25 *
               (v_at(in.fru, k) + v_at(in.fru, in.at(ip, j)) + v_at(in.frv, k) + v_at(in.frv, in.at(i, jp)));
        }
        double tau = 0.0;
        // Keeps zero depth and zero resistance out of the divisions; such a point has no stress.
        if (d_plus >= in.wet_dry_depth && r2 > 0.0) {
          // With density 1000, speed 1, r2 = 625, depth 1 and manning_k2 1 this gives 1.6, and
          // 15.7 after the factor g of 9.81 outside US units.
          tau = s.density * S * S / r2 / std::pow(d_plus, 0.333333) / s.manning_k2;
          if (!us) tau *= g;
        }
        // Fades the stress out in shallow water: at half the cut-off depth half of it is left, and
        // from the cut-off depth up it is unchanged.
        tau *= std::min(1.0, d_plus / s.bss_cutoff_depth);
        value = t == 23 ? tau : tau * S;
      }
      break;
    case 25:
    case 26: {
      const std::size_t off = t == 25 ? 0 : cells;
      std::span<const real> mb(in.mb.data(), in.mb.size());
      value = centre ? v_at(mb, off + k) : m4(mb, off);
      break;
    }
    case 27:
    case 28:
      if (in.infiltration_on) {
        // Infiltration holds three planes in a row: type 27 reads the second as a depth and type
        // 28 the third as a rate. The corner branch clamps the offset, because a subspan may not
        // start beyond the end.
        const std::size_t off = t == 27 ? cells : 2 * cells;
        value = (centre ? v_at(in.infiltration, off + k)
                        : corner_mean<real>(in.infiltration.subspan(std::min(off, in.infiltration.size())),
                                            in, i, j)) *
                (t == 27 ? length : rate);
      }
      break;
    case 29:
      if (in.infiltration_on) {
        auto contribution = [&](int a, int c, bool& counts) {
          const std::size_t kk = in.at(a, c);
          const double p1 = v_at(in.infiltration, kk);
          // A stored value of 99998 or more takes the cell out of the result; a point left with no
          // counting cell shows 99999.
          counts = p1 < 99998.0;
          if (!counts) return 0.0;
          const auto soil = static_cast<std::int32_t>(v_at(in.soil, kk));
          const double phi = soil >= 1 && static_cast<std::size_t>(soil) <= s.soil_porosity.size()
                                 ? s.soil_porosity[static_cast<std::size_t>(soil - 1)]
                                 : 0.0;
          // A cell without a usable porosity adds 0 but still counts, so it lowers a corner's
          // mean.
          if (!(phi > 0.001)) return 0.0;
          // The room left in the soil divided by its porosity: 0.3 less 0.1 already taken up, over
          // 0.4, gives 0.5. Solver 2 uses the first plane without the subtraction.
          return (s.solver_select == 2 ? std::max(p1, 0.0)
                                       : std::max(p1 - v_at(in.infiltration, cells + kk), 0.0)) /
                 phi;
        };
        if (centre) {
          bool counts = false;
          value = contribution(i, j, counts);
          if (!counts) value = 99999.0;
        } else {
          double sum = 0.0;
          int c = 0;
          for (const auto& [a, bb] :
               {std::pair{i, j}, std::pair{i, jp}, std::pair{ip, jp}, std::pair{ip, j}}) {
            bool counts = false;
            const double z = contribution(a, bb, counts);
            if (counts) {
              sum += z;
              ++c;
            }
          }
          value = c > 0 ? sum / c : 99999.0;
        }
      }
      break;
    case 30:
      // A corner shows the smallest step of its four cells, since a mean would hide the cell that
      // limits it. The other solvers leave 0.
      if (external)
        value = centre ? v_at(in.min_dt, k)
                       : std::min({v_at(in.min_dt, k), v_at(in.min_dt, in.at(i + 1, j)),
                                   v_at(in.min_dt, in.at(i, j + 1)), v_at(in.min_dt, in.at(i + 1, j + 1))});
      break;
    case 51:
      value = S;
      break;
    case 52:
      value = d_plus * S;
      break;
    case 53:
      value = centre ? v_at(in.wind_speed, k) : corner_mean<real>(in.wind_speed, in, i, j);
      break;
    case 54:
      value = th * 180.0 / 3.14159;
      break;
    case 55:
      value = (centre ? v_at(in.cml, k) : corner_mean<real>(in.cml, in, i, j)) * length;
      break;
    case 56: {
      const double tx = centre ? v_at(in.tau_x, k) : corner_mean<real>(in.tau_x, in, i, j);
      const double ty = centre ? v_at(in.tau_y, k) : corner_mean<real>(in.tau_y, in, i, j);
      // The components lie along the grid's axes and are turned by alpha: (1, 0) with a quarter
      // turn becomes (0, 1).
      x = tx * std::cos(alpha) - ty * std::sin(alpha);
      y = tx * std::sin(alpha) + ty * std::cos(alpha);
      break;
    }
    default:
      if (t >= 31 && t <= 40) {
        // Each type has its own plane, so type 33 starts at 2 * cells.
        const std::size_t off = static_cast<std::size_t>(t - 31) * cells;
        value = centre ? v_at(in.ud, off + k)
                       : corner_mean<real>(in.ud.subspan(std::min(off, in.ud.size())), in, i, j);
      } else if (is_hazard_type(t)) {
        if (call.statistics_pass) {
          // The tracked planes count from 1 and the formulas from 0, so type 41 is plane 1 here
          // and formula 0 below.
          value = stored(st.hazard_max, t - 40, external);
        } else {
          MapOutputServices& sv = map_output_services();
          value = need(sv.hazard_dispatch, "The hazard formulas are")(S, d_plus, t - 41, mat_id(k));
        }
      } else if (t >= 61 && t <= 100) {
        // Types 61 to 80 are slices of one concentration array, type 63 starting at 2 * cells; 81
        // to 100 come from the masses.
        std::span<const real> src =
            t <= 80 ? in.concentration.subspan(
                          std::min(static_cast<std::size_t>(t - 61) * cells, in.concentration.size()))
                    : in.mass_of(t);
        if (centre) {
          value = v_at(src, k);
        } else {
          double sw = 0.0, sc = 0.0;
          for (const auto& [a, bb] :
               {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}}) {
            // The sign of the weight cancels in the quotient: wet cells of 2 and 4 give -6 / -2 =
            // 3. Dry cells weigh nothing, and with none wet the value is 0.
            const double w = flag(in.wet, in.at(a, bb)) ? -1.0 : 0.0;
            sw += w;
            sc += w * v_at(src, in.at(a, bb));
          }
          value = sw != 0.0 ? sc / sw : 0.0;
        }
      } else {
        no_rule();
      }
      break;
  }
  return value;
}

}  // namespace

namespace {

// Every point's value of the call's type handed to `put(o, value, x, y)`, o counting the
// call's points from 0: a scalar's value, a vector's components. A point the domain does not
// hold gives zeros. The grid solver's corners of bed shear stress, stream power and hazards
// are handed a second time, with their wet cells' mean.
template <class Put>
void for_each_point_value(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st, Put&& put) {
  const MapRunSettings& s = map_run_settings();
  const int t = call.type;
  const bool vector = is_vector_type(t);
  // A list of zone points replaces the plain count; its entries are point numbers counted from 1.
  const std::int32_t n =
      call.zone_points.empty() ? call.n_points : static_cast<std::int32_t>(call.zone_points.size());
  const std::size_t cells = in.cells();

  // The grid solver's corner values of bed shear stress, stream power and hazards come from
  // the wet cells' centre values; the grid starts at zero, so a corner never averages a cell
  // that has no centre point.
  const bool centre_grid = (t == 23 || t == 24 || is_hazard_type(t)) && s.solver_select == 2 &&
                           !call.statistics_pass && s.velix_interpolation;
  std::vector<double> grid;
  if (centre_grid) grid.assign(cells, 0.0);

  PointRules r(call, in, st);
  // Every wet cell's centre value, whether or not the mesh has a point at its centre (the
  // cell-corner mesh has none).
  if (centre_grid) {
    // Reaches one cell beyond the active range, clamped to the grid, because corners on the edge
    // read neighbours there.
    const int i1 = std::max(in.i_first - 1, 1), i2 = std::min(in.i_last + 1, in.nx);
    const int j1 = std::max(in.j_first - 1, 1), j2 = std::min(in.j_last + 1, in.ny);
    for (int j = j1; j <= j2; ++j)
      for (int i = i1; i <= i2; ++i) {
        if (!flag(in.wet, in.at(i, j))) continue;
        r.locate_at(i, j, true);
        grid[r.k] = r.value();
      }
  }
  for (std::int32_t p = 1; p <= n; ++p) {
    const std::int32_t q = call.zone_points.empty() ? p : call.zone_points[static_cast<std::size_t>(p - 1)];
    const std::size_t qq = static_cast<std::size_t>(q - 1);
    const std::size_t o = static_cast<std::size_t>(p - 1);
    // A point number of 0 wraps to a huge unsigned index, so this test catches it along with
    // numbers that are too large.
    if (qq >= in.points_i.size()) {
      put(o, 0.0f, 0.0f, 0.0f);
      continue;
    }
    r.locate(qq);
    double value = r.value();
    // The magnitudes of V and q take the same cut as their vectors, so that both write one
    // value to the grid file they share and a dry minimum is 0 in each.
    if ((t == 51 || t == 52) && r.cut()) value = 0.0;
    if (vector) {
      // The cut comes after value(), which would otherwise fill x and y again.
      if (r.cut()) r.x = r.y = 0.0;
      put(o, 0.0f, static_cast<float>(r.x), static_cast<float>(r.y));
    } else {
      put(o, static_cast<float>(value), 0.0f, 0.0f);
    }
  }
  // Hands the corners out again to replace the values of the first pass, so a callback must
  // overwrite and not accumulate. Centres keep what they have.
  if (centre_grid) {
    for (std::int32_t p = 1; p <= n; ++p) {
      const std::int32_t q = call.zone_points.empty() ? p : call.zone_points[static_cast<std::size_t>(p - 1)];
      const std::size_t qq = static_cast<std::size_t>(q - 1);
      if (qq >= in.points_i.size() || in.points_kind[qq] == 2) continue;
      put(static_cast<std::size_t>(p - 1),
          static_cast<float>(corner_wet_mean<double>(std::span<const double>(grid), in, in.points_i[qq], in.points_j[qq])),
          0.0f, 0.0f);
    }
  }
}

// Must count as for_each_point_value does, since compute_point_values sizes its arrays by it and
// its callbacks write without a bounds test. A negative count becomes 0.
std::size_t call_points(const PointValuesCall& call) {
  const std::int32_t n =
      call.zone_points.empty() ? call.n_points : static_cast<std::int32_t>(call.zone_points.size());
  return static_cast<std::size_t>(std::max(n, 0));
}

// The output unit factor of type `type`, 1 when the output keeps the model's units.
float unit_factor(int type) {
  if (map_run_settings().output_units_mode == 0) return 1.0f;
  return map_output_run().unit_factors[static_cast<std::size_t>(type)];
}

}  // namespace

PointValues compute_point_values(const PointValuesCall& call, const MapDomainInput& in,
                                 const MapDomainStore& st) {
  const int t = call.type;
  PointValues pv;
  pv.vector = is_vector_type(t);
  // Only hazard types are marked for rounding, and only those whose slot does not keep fractions.
  if (is_hazard_type(t)) pv.rounding = !hazard_keeps_fractions(hazard_slot_id(t - 40));
  const std::size_t n = call_points(call);
  if (pv.vector) {
    pv.vectors.resize(2 * n);
    float* out = pv.vectors.data();
    for_each_point_value(call, in, st, [out](std::size_t o, float, float x, float y) {
      out[2 * o] = x;
      out[2 * o + 1] = y;
    });
  } else {
    pv.values.resize(n);
    float* out = pv.values.data();
    for_each_point_value(call, in, st, [out](std::size_t o, float v, float, float) { out[o] = v; });
  }
  return pv;
}

void compute_paired_point_values(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st,
                                 std::span<float> out) {
  // `out` takes two floats per point; points beyond its length are still evaluated but dropped in
  // the callbacks.
  const std::size_t n = std::min(call_points(call), out.size() / 2);
  float* o2 = out.data();
  const bool scale = map_run_settings().output_units_mode != 0;
  const float f = unit_factor(call.type);
  if (is_vector_type(call.type)) {
    for_each_point_value(call, in, st, [o2, n, scale, f](std::size_t o, float, float x, float y) {
      if (o >= n) return;
      o2[2 * o] = scale ? x * f : x;
      o2[2 * o + 1] = scale ? y * f : y;
    });
  } else {
    for_each_point_value(call, in, st, [o2, n, scale, f](std::size_t o, float v, float, float) {
      if (o >= n) return;
      // Only the first float of the pair is written, so the second keeps what the caller put
      // there.
      o2[2 * o] = scale && v != kMapPointNoValue ? v * f : v;
    });
  }
}

void compute_dry_points(const PointValuesCall& call, const MapDomainInput& in, const MapDomainStore& st,
                        std::span<std::uint8_t> out) {
  const double dry_depth = in.wet_dry_depth;
  // The value is compared as a depth in model units, so the call should carry a depth type. A
  // point marked as having no value is reported as not dry.
  for_each_point_value(call, in, st, [out, dry_depth](std::size_t o, float v, float, float) {
    if (o < out.size()) out[o] = v != kMapPointNoValue && !(static_cast<double>(v) > dry_depth) ? 1 : 0;
  });
}

void round_point_values(bool rounding, std::span<float> values) {
  const MapRunSettings& s = map_run_settings();
  // Solvers other than 2 and 3 keep their fractions even when rounding is asked for.
  if (rounding && (s.solver_select == 2 || s.solver_select == 3))
    for (float& v : values) v = static_cast<float>(round_half_away(v));
}

void finish_point_values(int type, PointValues& pv, bool buffer, std::int32_t point_offset) {
  const MapRunSettings& s = map_run_settings();
  MapOutputRun& run = map_output_run();
  if (s.output_units_mode != 0) {
    const float f = unit_factor(type);
    for (float& v : pv.values)
      if (v != kMapPointNoValue) v *= f;
    for (float& v : pv.vectors) v *= f;
  }
  // The buffer is filled after scaling but before rounding, so it holds the scaled, unrounded
  // values.
  if (buffer) {
    const std::size_t n = pv.vector ? pv.vectors.size() / 2 : pv.values.size();
    // Two floats are kept per point: an offset of 100 with 50 points needs 300. The buffer only
    // grows, so points stored earlier stay.
    const std::size_t need_size = 2 * (static_cast<std::size_t>(point_offset) + n);
    if (run.model_points.size() < need_size) run.model_points.resize(need_size, 0.0f);
    // Taken after the resize, which may move the storage.
    float* b = run.model_points.data() + 2 * static_cast<std::size_t>(point_offset);
    if (pv.vector)
      std::copy(pv.vectors.begin(), pv.vectors.end(), b);
    else
      for (std::size_t p = 0; p < n; ++p) b[2 * p] = pv.values[p];
  }
  round_point_values(pv.rounding, pv.values);
}

}  // namespace kivran::map_output
