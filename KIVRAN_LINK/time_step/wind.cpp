/*
 * Computes wind, pressure and surface stress fields of one 2D domain for a given time. Control
 * enters at interp_wind, which checks field sizes and time tables, then takes the wind from the
 * stations or, when there are none, from the cyclone track. The first stage leaves directions in
 * the domain's axes, the face stresses are worked out from those, and only then are directions
 * turned into map axes, so the order of the steps matters. Stations keep their last interval and
 * values in WindStations between calls. Input that fails a check ends the run with a message.
 */
#include "time_step/wind.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/curve_interp.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/cell_geometry.h"

namespace kivran::time_step {

namespace {

using classic_solver::SolverGrid;

// The run's angle conversions use pi to five decimals throughout.
constexpr double kPi = 3.14159;
// Both factors come from the same kPi, so an angle taken to degrees and back returns unchanged
// apart from rounding. A fuller pi in just one of them would turn directions slightly.
constexpr double kDeg = 180.0 / kPi;
constexpr double kRad = kPi / 180.0;
constexpr double kInverseE = 0.36787944117144233;

std::string num(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string num(int v) { return std::string(core::trim(core::int_to_text(v))); }

// Used for arrays shorter than the grid needs, while wind_error reports bad input data. Neither
// returns, so code after a failed check can index the arrays without an else branch.
[[noreturn]] void should_not_be_here(std::string_view tag) {
  core::console_line("Should not be here interp_wind [" + std::string(tag) + "]");
  core::console_line("Please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

// A numbered wind error: the screen line (when there is one), the message in the log and
// the messages layer, the closing line, and the end of the run.
[[noreturn]] void wind_error(std::string_view screen, std::string_view line1, std::string_view detail1,
                             std::string_view detail2, double x = core::kNoLocation, double y = core::kNoLocation) {
  if (!screen.empty()) core::console_line(screen);
  core::MessageRecord& m = core::message_record();
  m.line(1) = std::string(line1);
  m.detail(1) = std::string(detail1);
  m.detail(2) = std::string(detail2);
  core::gis_write_message(1, x, y);
  core::write_console_and_log(core::message_channels().log_unit, "Errors in wind interpolation.");
  core::gis_exits();
}

// Points of a station that its columns hold.
int station_points(const boundaries_2d::WindPoint& p) {
  // The shortest column limits the count: 10 rows with only 8 speeds give 8 points. A negative row
  // count gives 0, which check_stations then rejects.
  const std::size_t n = std::min({static_cast<std::size_t>(std::max(p.rows, 0)), p.t.size(), p.speed.size(),
                                  p.dir_a.size(), p.dir_b.size()});
  return static_cast<int>(n);
}

// Two points at least, and a first and a last interval of positive length: both ends of a
// table serve as a pair of points.
bool usable_times(int n, const auto& time) {
  // The count is tested first, so with 0 or 1 points the time accessor is never called and nothing
  // is read past the table. With n = 2 both comparisons look at the same pair.
  return n >= 2 && time(2) != time(1) && time(n) != time(n - 1);
}

void check_stations(const WindStations& st) {
  for (std::size_t k = 0; k < st.points.size(); ++k) {
    const boundaries_2d::WindPoint& p = st.points[k];
    const int n = station_points(p);
    auto time = [&](int r) { return core::at1(p.t, r); };
    if (!usable_times(n, time))
      wind_error({}, "ERROR 2393 - WT wind boundary has fewer than two times, or its first or last two times are equal.",
                 "WT Boundary = " + num(static_cast<int>(k) + 1), "Times = " + num(n));
  }
}

int track_points(const CycloneTrack& tr) {
  // A stride too short for the track fields counts as no points, which also keeps a zero stride
  // out of the division below.
  if (tr.stride < kTrackFields) return 0;
  // Only whole points count: 45 values at a stride of 14 hold 3 points, so an n_points of 5 is cut
  // to 3.
  const auto held = static_cast<int>(tr.values.size() / static_cast<std::size_t>(tr.stride));
  return std::min(std::max(tr.n_points, 0), held);
}

void check_track(const CycloneTrack& tr) {
  const int n = track_points(tr);
  auto time = [&](int m) { return tr.values[static_cast<std::size_t>((m - 1) * tr.stride + kTrackTime)]; };
  if (!usable_times(n, time))
    wind_error({}, "ERROR 2394 - Cyclone track has fewer than two points, or its first or last two times are equal.",
               "Track Points = " + num(n), {});
}

bool fits(std::span<const real> v, std::size_t n) { return v.size() >= n; }

// Stage A: every station at t, then each cell's weighted combination (two stations or more).
void stations_at(double t, const WindFields& f, WindStations& st, const SolverGrid& g) {
  const std::size_t n_st = st.points.size();
  // Stations new to the vector start at interval 1, while those already there keep the interval
  // found by the last call as the starting point of the search.
  st.interval.resize(n_st, 1);
  st.speed.resize(n_st);
  st.sin.resize(n_st);
  st.cos.resize(n_st);
  for (std::size_t k = 0; k < n_st; ++k) {
    const boundaries_2d::WindPoint& p = st.points[k];
    const int n = station_points(p);
    // dir_a feeds the sine and dir_b the cosine, so the order here must match the order of the
    // output pointers below.
    const std::span<const real> ys[3] = {p.speed, p.dir_a, p.dir_b};
    double* out[3] = {&st.speed[k], &st.sin[k], &st.cos[k]};
    int seg = 1;
    for (int m = 0; m < 3; ++m) {
      // The three series share their times: each starts from the interval remembered and
      // finds the same one.
      seg = st.interval[k];
      const core::CurveView<real> cv{p.t, ys[m], p.slope[m], p.c1[m], p.c2[m], n};
      real y = 0;
      std::int32_t past_end = 0;
      core::interp_curve<real>(static_cast<real>(t), seg, cv, y, past_end, p.spline, false);
      *out[m] = y;
    }
    st.interval[k] = seg;
  }
  // A lone station needs no weights. Its values stay in st, and interp_wind spreads them over the
  // grid.
  if (n_st < 2) return;
  const std::size_t cells = g.cells();
  if (st.cell_station.size() < 3 * cells || st.cell_weight.size() < 3 * cells) should_not_be_here("weights");
  for (int i = 1; i <= g.nx; ++i)
    for (int j = 1; j <= g.ny; ++j) {
      const std::size_t c = g.at(i, j);
      double spd = 0, sn = 0, cs = 0;
      double w[3];
      std::int32_t ks[3];
      for (std::size_t m = 0; m < 3; ++m) {
        // The planes lie one after another: with 1000 cells, slot 2 of the cell at offset 7 is
        // element 2007.
        w[m] = st.cell_weight[m * cells + c];
        ks[m] = st.cell_station[m * cells + c];
      }
      const double sum = w[0] + w[1] + w[2];
      if (sum < 0.99 || sum > 1.01)
        wind_error("Funny sum: " + num(i) + " " + num(j) + " " + num(w[0]) + " " + num(w[1]) + " " + num(w[2]),
                   "ERROR 2395 - Weights of the WT wind boundaries at a cell do not sum to 1.",
                   "Cell = " + gridded_inputs::cell_ij_text(i, j), "Sum = " + num(sum),
                   gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j));
      for (std::size_t m = 0; m < 3; ++m) {
        if (ks[m] <= 0) continue;
        if (static_cast<std::size_t>(ks[m]) > n_st)
          wind_error(num(i) + " " + num(j) + " " + num(ks[0]) + " " + num(ks[1]) + " " + num(ks[2]),
                     "ERROR 2397 - Cell takes its wind from a WT wind boundary that the 2D domain does not have.",
                     "WT Boundary = " + num(ks[m]), "WT Boundaries = " + num(static_cast<int>(n_st)),
                     gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j));
        // Reached only for numbers from 1 to n_st, so the 0-based index stays inside the station
        // vectors. Blending sine and cosine instead of angles avoids the jump at 360 degrees:
        // equal weights on 350 and 10 degrees cancel the sines and give 0, where averaging the
        // angles would give 180.
        const auto k = core::index0(ks[m]);
        spd += w[m] * st.speed[k];
        sn += w[m] * st.sin[k];
        cs += w[m] * st.cos[k];
      }
      f.wspd[c] = static_cast<real>(spd);
      f.wdsin[c] = static_cast<real>(sn);
      f.wdcos[c] = static_cast<real>(cs);
    }
}

// Stage B: the cyclone at t; the direction, in radians in the domain's axes, is left in
// wdsin. Returns the air density of this call.
double cyclone_at(double t, const WindFields& f, const CycloneTrack& tr, const SolverGrid& g, const WindSettings& s) {
  const int n = track_points(tr);
  auto v = [&](int m, int field) { return static_cast<double>(tr.values[static_cast<std::size_t>((m - 1) * tr.stride + field)]); };
  int m = 1;
  double frac = 0;
  // Finds the first point later than t. A time equal to a point's belongs to the interval starting
  // there: with times 0, 6, 12 and t = 6, next is 3, m is 2 and frac is 0. The interval's end is
  // later than t and its start is not, so the division below never meets a zero length.
  int next = 1;
  while (next <= n && !(v(next, kTrackTime) > t)) ++next;
  if (next == 1) {
    m = 1, frac = 0;
  } else if (next > n) {
    // Past the last point the last values hold, while heading and forward speed still come from
    // the final interval. Before the first point the same is done with the first interval and frac
    // = 0.
    m = n - 1, frac = 1;
  } else {
    m = next - 1;
    frac = (t - v(m, kTrackTime)) / (v(m + 1, kTrackTime) - v(m, kTrackTime));
  }
  auto at = [&](int field) { return v(m, field) + frac * (v(m + 1, field) - v(m, field)); };
  const double pc = at(kTrackCentralPressure), pn = at(kTrackAmbientPressure), rm = at(kTrackRadiusMaxWind);
  const double b = at(kTrackProfileExponent), rho_track = at(kTrackAirDensity), kw_track = at(kTrackReductionFactor);
  const double offset = at(kTrackAngleOffset), translation = at(kTrackTranslationFactor);
  const double bg_speed = at(kTrackBackgroundSpeed), bg_dir = at(kTrackBackgroundDirection);
  const double rho = rho_track > 1 ? rho_track : s.rho_air;
  const double ca = std::cos(s.frame.angle), sa = std::sin(s.frame.angle);
  // The eye and the track's heading in the domain's axes.
  const double ex = at(kTrackEyeX) - s.frame.x0, ey = at(kTrackEyeY) - s.frame.y0;
  // Turns the map offset by minus the frame angle. With a frame at 90 degrees, a map offset of (0,
  // 100) becomes xe = 100, ye = 0.
  const double xe = ca * ex + sa * ey, ye = ca * ey - sa * ex;
  // The movement spans the whole interval, so heading and forward speed are constant between two
  // track points and change in a step at each point.
  const double mx = v(m + 1, kTrackEyeX) - v(m, kTrackEyeX), my = v(m + 1, kTrackEyeY) - v(m, kTrackEyeY);
  const double heading = std::atan2(ca * my - sa * mx, ca * mx + sa * my) * kDeg;
  const double distance = gis::geom_distance(static_cast<real>(v(m, kTrackEyeX)), static_cast<real>(v(m, kTrackEyeY)),
                                             static_cast<real>(v(m + 1, kTrackEyeX)),
                                             static_cast<real>(v(m + 1, kTrackEyeY)));
  // Track times are in hours, so 36000 length units covered in 2 hours give 5 per second.
  const double forward = distance / (v(m + 1, kTrackTime) - v(m, kTrackTime)) / 3600.0;
  const double a_term = translation * forward;
  const double bx = bg_speed * std::cos((bg_dir - s.frame.angle * kDeg) * kRad);
  const double by = bg_speed * std::sin((bg_dir - s.frame.angle * kDeg) * kRad);
  const double dp = pn - pc;
  // A central pressure above the ambient one would put a negative value under the square root. The
  // clamp removes the pressure-driven wind, while the pressure field below still uses the signed
  // dp.
  const double c = std::max(dp, 0.0) / rho;
  const double fc = s.coriolis, af = std::fabs(fc);
  // This is the gradient wind of the cell loop taken at r = rm, where x is 1 and e is 1/e. The
  // floor of 1 keeps the later division by vmax from meeting zero.
  const double vmax = std::max(std::sqrt(b * c * kInverseE + rm * rm * fc * fc / 4) - rm * af / 2, 1.0);
  for (int i = 1; i <= g.nx; ++i)
    for (int j = 1; j <= g.ny; ++j) {
      const std::size_t k = g.at(i, j);
      // The grid has two padding lines before the domain, so the first inner column, j = 3, has
      // its centre half a cell from the origin.
      const double xc = (j - 2.5) * s.frame.cell_a, yc = (i - 2.5) * s.frame.cell_b;
      // The floor of 1 keeps rm / r finite for a cell centred on the eye.
      const double r = std::max(static_cast<double>(gis::geom_distance(static_cast<real>(xe), static_cast<real>(ye),
                                                                       static_cast<real>(xc), static_cast<real>(yc))),
                                1.0);
      const double theta = std::atan2(yc - ye, xc - xe) * kDeg;
      const double x = std::pow(rm / r, b);
      const double e = std::exp(std::max(-x, -20.0));
      // Pressure is stored before the no_wind exit, so a run without cyclone wind still gets it.
      // With pc = 95000 and pn = 101000, a cell at r = rm gets 95000 + 6000 * 0.368, about 97207;
      // far from the eye the value tends to pn.
      f.patm[k] = s.no_pressure ? real(0) : static_cast<real>(pc + dp * e);
      if (s.no_wind) {
        f.wspd[k] = f.wdsin[k] = f.wdcos[k] = real(0);
        continue;
      }
      const double q = x * b * c * e + r * r * fc * fc / 4;
      const double vg = q > 1e-7 ? std::sqrt(q) - r * af / 2 : 0.0;
      // A track factor above 0.01 wins; otherwise the factor falls with the wind speed. At vg = 10
      // it is 0.81 - 0.00296 * 4 = 0.798, and the pieces meet closely at 19.5 (0.770) and 45
      // (0.660).
      double kw = kw_track;
      if (!(kw_track > 0.01)) {
        if (vg < 6) kw = 0.81;
        else if (vg < 19.5) kw = 0.81 - 0.00296 * (vg - 6);
        else if (vg < 45) kw = 0.77 - 0.00431 * (vg - 19.5);
        else kw = 0.66;
      }
      // The angle grows from 0 at the eye to 10 degrees at rm, then faster to 25 at 1.2 rm: 0.5 rm
      // gives 5 and 1.1 rm gives 17.5.
      const double beta = r < rm ? 10 * r / rm : r < 1.2 * rm ? 10 + 75 * (r / rm - 1) : 25.0;
      // Inside rm the translation term acts in full; outside it fades in proportion to the
      // gradient wind.
      const double scale = r >= rm ? vg / vmax : 1.0;
      const double vs = kw * vg + std::cos((theta - offset - heading) * kRad) * a_term * scale;
      const double delta = ((s.latitude >= 0 ? theta + 90 : theta + 270) - beta) * kRad;
      double speed = vs, dir = delta;
      if (bg_speed > 1e-5 && r >= rm) {
        const double u = std::cos(delta) * vs + bx, w = std::sin(delta) * vs + by;
        const double gamma = std::fabs(u) <= 1e-5 || std::fabs(w) <= 1e-5 ? 0.0 : std::atan2(w, u);
        if (vs < bg_speed) speed = bg_speed, dir = gamma;
      }
      f.wspd[k] = static_cast<real>(speed);
      f.wdsin[k] = static_cast<real>(dir);
    }
  return rho;
}

// Wu's drag coefficient times the air density.
double drag(double w, double rho) { return (0.8 + 0.065 * w) * rho / 1000.0; }

}  // namespace

WindSettings wind_settings_of_run(const geometry_control::Domain2D& d) {
  const commands::ControlSettings& cs = commands::control_settings();
  WindSettings s;
  s.rho_air = cs.interface.density_of_air;
  s.rho_water = cs.interface.density_of_water;
  s.latitude = cs.hydraulics.coefficients.latitude;
  s.coriolis = cs.end_checks.coriolis_parameter;
  s.cyclone = cs.interface.cyclone;
  s.no_pressure = cs.interface.cyclone_no_pressure;
  s.no_wind = cs.interface.cyclone_no_wind;
  s.frame = d;
  return s;
}

void interp_wind(double t, const WindFields& f, WindStations& st, const CycloneTrack& track, const SolverGrid& g,
                 const WindSettings& s) {
  const bool stations = !st.points.empty();
  // The fields are left as they were, not zeroed. Their sizes are checked only after this return.
  if (!stations && !s.cyclone) return;
  const std::size_t cells = g.cells();
  for (std::span<const real> v : {std::span<const real>(f.wspd), std::span<const real>(f.wdsin),
                                  std::span<const real>(f.wdcos), std::span<const real>(f.tauu),
                                  std::span<const real>(f.tauv)})
    if (!fits(v, cells)) should_not_be_here("fields");
  if (stations) {
    check_stations(st);
  } else {
    check_track(track);
    for (std::span<const real> v : {std::span<const real>(f.patm), std::span<const real>(f.exu),
                                    std::span<const real>(f.exv)})
      if (!fits(v, cells)) should_not_be_here("fields");
  }
  const bool single = stations && st.points.size() == 1;
  // The single-station branch returns before the face loop, the one place that reads astu and
  // astv, so their sizes matter only to the other cases.
  if (!single && (!fits(f.astu, cells) || !fits(f.astv, cells))) should_not_be_here("fields");

  double rho = s.rho_air;
  if (stations)
    stations_at(t, f, st, g);
  else
    rho = cyclone_at(t, f, track, g, s);

  const double ca = std::cos(s.frame.angle), sa = std::sin(s.frame.angle);
  if (single) {
    // One station: the same wind and stress over the whole padded grid.
    const double w = st.speed[0], k = drag(w, rho) * w * w / s.rho_water;
    const real tu = static_cast<real>(k * st.cos[0]), tv = static_cast<real>(k * st.sin[0]);
    const real dc = static_cast<real>(st.cos[0] * ca - st.sin[0] * sa);
    const real ds = static_cast<real>(st.sin[0] * ca + st.cos[0] * sa);
    std::fill_n(f.wspd.begin(), cells, static_cast<real>(w));
    std::fill_n(f.tauu.begin(), cells, tu);
    std::fill_n(f.tauv.begin(), cells, tv);
    std::fill_n(f.wdcos.begin(), cells, dc);
    std::fill_n(f.wdsin.begin(), cells, ds);
    // The directions stored above are already in map axes, so falling through to the last loop
    // would turn them twice.
    return;
  }

  // Stresses over the window and one line and column before it, each face from its two
  // cells (faces that would reach past the grid are left alone).
  auto term = [&](std::size_t c, bool along_j) {
    const double w = f.wspd[c];
    // For the cyclone wdsin still holds an angle in radians here, which is why the stresses must
    // be finished before the last loop overwrites it.
    double dir_c, dir_s;
    if (stations)
      dir_c = f.wdcos[c], dir_s = f.wdsin[c];
    else
      dir_c = std::cos(static_cast<double>(f.wdsin[c])), dir_s = std::sin(static_cast<double>(f.wdsin[c]));
    return drag(w, rho) * w * w * (along_j ? dir_c : dir_s);
  };
  // The upper limits stop one short of the grid because each face also reads cell i + 1 or j + 1.
  const int ia = std::max(g.i1 - 1, 1), ib = std::min(g.i2, g.nx - 1);
  const int ja = std::max(g.j1 - 1, 1), jb = std::min(g.j2, g.ny - 1);
  for (int j = ja; j <= jb; ++j)
    for (int i = ia; i <= ib; ++i) {
      const std::size_t c = g.at(i, j), cj = g.at(i, j + 1), ci = g.at(i + 1, j);
      // The stresses of the two cells are averaged, not their winds; as stress grows faster than
      // the square of the speed, averaging winds first would give a smaller value.
      f.tauu[c] = static_cast<real>(0.5 * (term(c, true) + term(cj, true)) / s.rho_water + f.astu[c]);
      f.tauv[c] = static_cast<real>(0.5 * (term(c, false) + term(ci, false)) / s.rho_water + f.astv[c]);
      if (!stations) {
        // Positive when pressure falls along j: a drop of 100 over a cell of 50 with water density
        // 1025 gives about 0.00195.
        f.exu[c] = static_cast<real>((static_cast<double>(f.patm[c]) - f.patm[cj]) / s.frame.cell_a / s.rho_water);
        f.exv[c] = static_cast<real>((static_cast<double>(f.patm[c]) - f.patm[ci]) / s.frame.cell_b / s.rho_water);
      }
    }

  // Directions into map axes.
  for (std::size_t c = 0; c < cells; ++c) {
    if (stations) {
      // Both components are copied first, since wdcos is overwritten before the sine is worked out
      // from its old value.
      const double dc = f.wdcos[c], ds = f.wdsin[c];
      f.wdcos[c] = static_cast<real>(dc * ca - ds * sa);
      f.wdsin[c] = static_cast<real>(ds * ca + dc * sa);
    } else {
      const double dir = s.frame.angle + static_cast<double>(f.wdsin[c]);
      f.wdcos[c] = static_cast<real>(std::cos(dir));
      f.wdsin[c] = static_cast<real>(std::sin(dir));
    }
  }
}

}  // namespace kivran::time_step
