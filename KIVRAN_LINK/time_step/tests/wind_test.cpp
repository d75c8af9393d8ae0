// Wind on a domain of 9 rows by 16 columns of 1 km turned 30 degrees: one station through
// its times (before, inside, at an inner time, after), a spline station, three stations
// weighted at each cell, the numbered ends of unusable tables and weights, a cyclone
// checked by hand at its eye and at its radius of maximum wind (both hemispheres, with its
// translation, a background wind and the pressure and wind switches), and the set-up that
// a 10 m/s wind raises in a closed basin under the sweeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "classic_solver/tests/sweep_basin.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "time_step/wind.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;
namespace gc = kivran::geometry_control;
namespace b2 = kivran::boundaries_2d;

constexpr int kRows = 9, kCols = 16;
constexpr double kCell = 1000.0;
constexpr double kAngle = 30.0 * 3.14159265359 / 180.0;
constexpr double kPi5 = 3.14159;

// Wu's drag times the air density, over the water density: the stress of a wind w.
double stress(double w, double rho_air = 1.25) { return (0.8 + 0.065 * w) * rho_air / 1000.0 * w * w / 1025.0; }

// A station's table with the coefficients set-up gives it (linear slopes unless given).
struct Station {
  std::vector<real> t, speed, sn, cs;
  std::array<std::vector<real>, 3> b, c, d;
  bool spline = false;
  Station(std::vector<real> times, std::vector<real> speeds, double dir_radians)
      : t(std::move(times)), speed(std::move(speeds)) {
    sn.assign(t.size(), real(std::sin(dir_radians)));
    cs.assign(t.size(), real(std::cos(dir_radians)));
    const std::vector<real>* ys[3] = {&speed, &sn, &cs};
    for (int m = 0; m < 3; ++m) {
      b[m].assign(t.size(), real(0));
      c[m] = d[m] = b[m];
      for (std::size_t k = 0; k + 1 < t.size(); ++k)
        if (t[k + 1] != t[k]) b[m][k] = ((*ys[m])[k + 1] - (*ys[m])[k]) / (t[k + 1] - t[k]);
    }
  }
  b2::WindPoint point() {
    b2::WindPoint p;
    p.t = t;
    p.speed = speed;
    p.dir_a = sn;
    p.dir_b = cs;
    for (int m = 0; m < 3; ++m) p.slope[m] = b[m], p.c1[m] = c[m], p.c2[m] = d[m];
    p.rows = static_cast<int>(t.size());
    p.spline = spline;
    return p;
  }
};

class Wind : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::domain_2d().set_grid(1000.0, 2000.0, 30.0, kCell, kRows, kCols);
    g_ = classic_solver::SolverGrid::of(gc::domain_2d());
    const std::size_t n = g_.cells();
    for (auto* v : {&wspd_, &wdsin_, &wdcos_, &patm_, &exu_, &exv_, &tauu_, &tauv_}) v->assign(n, real(-7));
    astu_.assign(n, real(0.25));
    astv_.assign(n, real(-0.125));
    s_ = ts::wind_settings_of_run(gc::domain_2d());
    s_.latitude = 20.0;
    s_.coriolis = kPi5 * std::sin(kPi5 * 20.0 / 180.0) / 21600.0;
  }
  std::size_t at(int i, int j) const { return g_.at(i, j); }
  ts::WindFields fields() { return {wspd_, wdsin_, wdcos_, patm_, exu_, exv_, tauu_, tauv_, astu_, astv_}; }
  void run(double t) { ts::interp_wind(t, fields(), st_, track_, g_, s_); }
  // Direction of the wind at a cell in the domain's axes, from the map-axis fields.
  double domain_direction(std::size_t c) const { return std::atan2(wdsin_[c], wdcos_[c]) - kAngle; }

  classic_solver::SolverGrid g_;
  std::vector<real> wspd_, wdsin_, wdcos_, patm_, exu_, exv_, tauu_, tauv_, astu_, astv_;
  ts::WindStations st_;
  ts::CycloneTrack track_;
  ts::WindSettings s_;
};

// One station: before its first time the first value, at an inner time the start of that
// interval, after the last the last; the same wind and stress at every face of the padded
// grid, without the added stresses; directions turned into map axes; the interval kept.
TEST_F(Wind, OneStationThroughItsTimes) {
  const double dir = 0.4;  // radians, domain axes
  Station a({1, 2, 4}, {10, 20, 0}, dir);
  std::vector<b2::WindPoint> pts{a.point()};
  st_.points = pts;
  const struct {
    double t, speed;
    int interval;
  } cases[] = {{0.5, 10, 1}, {1.0, 10, 1}, {1.5, 15, 1}, {2.0, 20, 2}, {3.0, 10, 2}, {4.0, 0, 2}, {5.0, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    run(c.t);
    EXPECT_EQ(st_.interval[0], c.interval);
    for (std::size_t k : {at(1, 1), at(6, 13), at(g_.nx, g_.ny)}) {
      EXPECT_NEAR(wspd_[k], real(c.speed), real(1e-5));
      EXPECT_NEAR(tauu_[k], real(stress(c.speed) * std::cos(dir)), real(1e-9));
      EXPECT_NEAR(tauv_[k], real(stress(c.speed) * std::sin(dir)), real(1e-9));
      EXPECT_NEAR(wdcos_[k], real(std::cos(dir + kAngle)), real(1e-6));
      EXPECT_NEAR(wdsin_[k], real(std::sin(dir + kAngle)), real(1e-6));
      EXPECT_EQ(exu_[k], real(-7));
      EXPECT_EQ(patm_[k], real(-7));
    }
  }
  // A spline station: v + D(b + D(c + D d)) within its interval.
  Station sp({0, 2, 3}, {1, 5, 5}, 0.0);
  sp.spline = true;
  sp.b[0] = {1, 0, 0}, sp.c[0] = {0.5, 0, 0}, sp.d[0] = {0.25, 0, 0};
  pts = {sp.point()};
  st_ = {};
  st_.points = pts;
  run(1.0);
  EXPECT_NEAR(wspd_[at(4, 4)], real(2.75), real(1e-5));
}

// Three stations: each cell adds its slots' stations with their weights (a weight sum of
// 0.995 passes; an empty slot is skipped though its weight counts); each face's stress is
// the mean of its two cells' over the window and a line before it, plus the added stress;
// faces beyond keep their values.
TEST_F(Wind, StationsWeightedAtEachCell) {
  Station a({0, 10}, {10, 10}, 0.0), b({0, 10}, {20, 20}, kPi5 / 2), c({0, 10}, {4, 4}, kPi5);
  auto cos_of = [](const Station& x) { return double(x.cs[0]); };
  auto sin_of = [](const Station& x) { return double(x.sn[0]); };
  std::vector<b2::WindPoint> pts{a.point(), b.point(), c.point()};
  const std::size_t n = g_.cells();
  std::vector<std::int32_t> station(3 * n, 0);
  std::vector<real> weight(3 * n, real(0));
  std::fill_n(station.begin(), n, 1);
  std::fill_n(weight.begin(), n, real(1));
  auto set = [&](int i, int j, std::array<int, 3> k, std::array<real, 3> w) {
    for (std::size_t m = 0; m < 3; ++m) station[m * n + at(i, j)] = k[m], weight[m * n + at(i, j)] = w[m];
  };
  set(3, 8, {1, 2, 3}, {real(0.5), real(0.3), real(0.195)});
  set(6, 2, {2, 0, 0}, {real(0.6), real(0.4), real(0)});
  st_.points = pts;
  st_.cell_station = station;
  st_.cell_weight = weight;
  run(5.0);
  EXPECT_NEAR(wspd_[at(3, 8)], real(0.5 * 10 + 0.3 * 20 + 0.195 * 4), real(1e-5));
  EXPECT_NEAR(wspd_[at(6, 2)], real(12), real(1e-5));
  EXPECT_NEAR(wspd_[at(1, 1)], real(10), real(1e-5));
  // Cell (3, 8): c = 0.5 cos 0 + 0.3 cos(pi/2) + 0.195 cos(pi), s = 0.3 + 0.195 sin(pi).
  const double c38 = 0.5 * cos_of(a) + 0.3 * cos_of(b) + 0.195 * cos_of(c);
  const double s38 = 0.5 * sin_of(a) + 0.3 * sin_of(b) + 0.195 * sin_of(c);
  const double k38 = stress(wspd_[at(3, 8)]) * 1025.0, k10 = stress(10) * 1025.0;
  EXPECT_NEAR(tauu_[at(3, 8)], real(0.5 * (k38 * c38 + k10) / 1025.0 + 0.25), real(1e-6));
  EXPECT_NEAR(tauu_[at(3, 7)], real(0.5 * (k10 + k38 * c38) / 1025.0 + 0.25), real(1e-6));
  EXPECT_NEAR(tauv_[at(2, 8)], real(0.5 * (k38 * s38) / 1025.0 - 0.125), real(1e-6));
  EXPECT_NEAR(tauv_[at(3, 8)], real(0.5 * (k38 * s38) / 1025.0 - 0.125), real(1e-6));
  // Map axes: the cell's pair turned by the domain's angle.
  EXPECT_NEAR(wdcos_[at(3, 8)], real(c38 * std::cos(kAngle) - s38 * std::sin(kAngle)), real(1e-6));
  EXPECT_NEAR(wdsin_[at(3, 8)], real(s38 * std::cos(kAngle) + c38 * std::sin(kAngle)), real(1e-6));
  // The range: i1 - 1 .. i2 by j1 - 1 .. j2; the last line and column and the first are kept.
  EXPECT_NEAR(tauu_[at(2, 2)], real(stress(10) + 0.25), real(1e-6));
  EXPECT_EQ(tauu_[at(1, 5)], real(-7));
  EXPECT_EQ(tauv_[at(g_.nx, 5)], real(-7));
  EXPECT_EQ(tauu_[at(5, g_.ny)], real(-7));
  EXPECT_EQ(exu_[at(5, 5)], real(-7));
}

// Tables and weights the interpolation cannot use: each a numbered error, in the log, then
// the closing line and the end of the run.
TEST_F(Wind, UnusableTablesAndWeightsEndTheRun) {
  int log = 0;
  core::open_unit(log, "O ", path("run.klf"), 80);
  core::message_channels().log_unit = log;
  Station good({0, 10}, {10, 10}, 0.0), good2 = good, one({0}, {10}, 0.0), last({0, 5, 5}, {1, 2, 3}, 0.0),
      first({2, 2, 5}, {1, 2, 3}, 0.0);
  const std::size_t n = g_.cells();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> wanted;
  };
  std::vector<b2::WindPoint> pts;
  std::vector<std::int32_t> station;
  std::vector<real> weight, track;
  auto two = [&](std::array<real, 3> w, std::array<int, 3> k) {
    pts = {good.point(), good2.point()};
    station.assign(3 * n, 0);
    weight.assign(3 * n, real(0));
    std::fill_n(station.begin(), n, 1);
    std::fill_n(weight.begin(), n, real(1));
    for (std::size_t m = 0; m < 3; ++m) station[m * n + at(4, 11)] = k[m], weight[m * n + at(4, 11)] = w[m];
    st_.points = pts;
    st_.cell_station = station;
    st_.cell_weight = weight;
  };
  auto cyclone = [&](std::vector<double> times) {
    track.assign(times.size() * ts::kTrackFields, real(1));
    for (std::size_t m = 0; m < times.size(); ++m) track[m * ts::kTrackFields] = real(times[m]);
    track_ = {track, static_cast<int>(times.size())};
    s_.cyclone = true;
  };
  const std::string closing = "Errors in wind interpolation.";
  const std::string sum = "ERROR 2395 - Weights of the WT wind boundaries at a cell do not sum to 1.";
  const std::string table = "ERROR 2393 - WT wind boundary has fewer than two times, or its first or last two times are equal.";
  const std::string path_ = "ERROR 2394 - Cyclone track has fewer than two points, or its first or last two times are equal.";
  const Case cases[] = {
      {"weights summing to 0.98", [&] { two({real(0.5), real(0.48), real(0)}, {1, 2, 0}); },
       {"Funny sum: 4 11 0.5 0.48 0.", sum, "Cell = [2;09]", "Sum = 0.98"}},
      {"weights summing to 1.02", [&] { two({real(0.5), real(0.5), real(0.02)}, {1, 2, 0}); },
       {"Funny sum: 4 11 0.5 0.5 0.02", sum}},
      {"a station the domain does not have", [&] { two({real(0.5), real(0.5), real(0)}, {1, 3, 0}); },
       {"4 11 1 3 0", "ERROR 2397 - Cell takes its wind from a WT wind boundary that the 2D domain does not have.",
        "WT Boundary = 3", "WT Boundaries = 2"}},
      {"a station of one time", [&] { pts = {good.point(), one.point()}; st_.points = pts; },
       {table, "WT Boundary = 2", "Times = 1"}},
      {"a station ending on two equal times", [&] { pts = {last.point()}; st_.points = pts; }, {table, "Times = 3"}},
      {"a station starting on two equal times", [&] { pts = {first.point()}; st_.points = pts; }, {table}},
      {"a track of one point", [&] { cyclone({0}); }, {path_, "Track Points = 1"}},
      {"a track of none", [&] { cyclone({}); }, {path_, "Track Points = 0"}},
      {"a track ending on two equal times", [&] { cyclone({0, 1, 1}); }, {path_, "Track Points = 3"}},
  };
  std::string log_text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    st_ = {};
    track_ = {};
    s_.cyclone = false;
    c.arrange();
    const std::string text = fatal_console_text(out_, [&] { run(1.0); });
    for (const std::string& w : c.wanted) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
    EXPECT_NE(text.find(closing), std::string::npos) << text;
    if (log_text.empty()) {
      std::ifstream f(path("run.klf"));
      std::stringstream ss;
      ss << f.rdbuf();
      log_text = ss.str();
    }
  }
  // The first case's message and closing line went to the log as well as the screen.
  EXPECT_NE(log_text.find(sum), std::string::npos) << log_text;
  EXPECT_NE(log_text.find(closing), std::string::npos) << log_text;
}

// A cyclone whose track runs along the domain's j axis, eye on cell centres: points at
// t = 0, 0.1 and 0.2 h, eye at (7, 5), (7, 8), (7, 14); Pc 95000 then 97000 at the last
// point, Pn 101000, Rm 2 km, B 1.5, surface factor 0.9, no translation or background
// unless a case sets them.
class Cyclone : public Wind {
 protected:
  void SetUp() override {
    Wind::SetUp();
    const int eye[3] = {5, 8, 14};
    track_v_.assign(3 * ts::kTrackFields, real(0));
    for (int m = 0; m < 3; ++m) {
      real* p = &track_v_[static_cast<std::size_t>(m) * ts::kTrackFields];
      double x = 0, y = 0;
      gc::domain_2d().cell_centre(7, eye[m], x, y);
      p[ts::kTrackTime] = real(0.1 * m);
      p[ts::kTrackCentralPressure] = real(m == 2 ? 97000 : 95000);
      p[ts::kTrackAmbientPressure] = real(101000);
      p[ts::kTrackRadiusMaxWind] = real(2000);
      p[ts::kTrackProfileExponent] = real(1.5);
      p[ts::kTrackReductionFactor] = real(0.9);
      p[ts::kTrackEyeX] = real(x);
      p[ts::kTrackEyeY] = real(y);
    }
    track_ = {track_v_, 3};
    s_.cyclone = true;
  }
  void set_all(int field, real v) {
    for (int m = 0; m < 3; ++m) track_v_[static_cast<std::size_t>(m) * ts::kTrackFields + field] = v;
  }
  double vmax(double pc) const {
    const double c = (101000 - pc) / 1.25, rm = 2000, f = s_.coriolis;
    return std::sqrt(1.5 * c * 0.36787944117144233 + rm * rm * f * f / 4) - rm * std::fabs(f) / 2;
  }
  std::vector<real> track_v_;
};

// Before the first point: the eye at point 1 (the pressure there is Pc, at Rm it is
// Pc + dP/e), the speed at Rm is the surface factor times the maximum wind, turned 90
// degrees from the radius less the 10 degree inflow angle; south of the equator 270.
TEST_F(Cyclone, EyeAndRadiusOfMaximumWindInBothHemispheres) {
  run(-1.0);
  EXPECT_NEAR(patm_[at(7, 5)], real(95000), real(0.05));
  EXPECT_NEAR(patm_[at(7, 7)], real(95000 + 6000 * 0.36787944117144233), real(0.05));
  EXPECT_NEAR(patm_[at(5, 5)], patm_[at(7, 7)], real(0.05));
  EXPECT_NEAR(wspd_[at(7, 7)], real(0.9 * vmax(95000)), real(1e-3));
  EXPECT_NEAR(wspd_[at(5, 5)], real(0.9 * vmax(95000)), real(1e-3));
  // East of the eye the wind blows along +i (less the inflow angle); south of it along +j.
  EXPECT_NEAR(domain_direction(at(7, 7)), 80.0 * kPi5 / 180.0, 1e-5);
  EXPECT_NEAR(domain_direction(at(5, 5)), -10.0 * kPi5 / 180.0, 1e-5);
  // The pressure gradient pushes towards the eye; each face from its two cells.
  EXPECT_LT(exu_[at(7, 6)], real(0));
  EXPECT_NEAR(exu_[at(7, 6)], real((double(patm_[at(7, 6)]) - patm_[at(7, 7)]) / kCell / 1025.0), real(1e-7));
  EXPECT_GT(exv_[at(6, 5)], real(0));
  // The stress of a face: the mean of its two cells' in the domain's axes, plus the added one.
  auto along_j = [&](int i, int j) { return stress(wspd_[at(i, j)]) * std::cos(domain_direction(at(i, j))); };
  EXPECT_NEAR(tauu_[at(6, 7)], real(0.5 * (along_j(6, 7) + along_j(6, 8)) + 0.25), real(1e-7));
  s_.latitude = -20.0;
  s_.coriolis = -s_.coriolis;
  run(-1.0);
  EXPECT_NEAR(wspd_[at(7, 7)], real(0.9 * vmax(95000)), real(1e-3));
  EXPECT_NEAR(std::remainder(domain_direction(at(7, 7)) - 260.0 * kPi5 / 180.0, 2 * 3.14159265358979), 0.0, 1e-5);
}

// The translation term: at Rm ahead of the eye and behind it the speeds differ by twice the
// translation speed, from the first two points before the track (3 km in 0.1 h) and the
// last two after it (6 km in 0.1 h); between them the eye and the pressure are interpolated.
TEST_F(Cyclone, TranslationFromTheEndPairsAndInterpolationBetween) {
  set_all(ts::kTrackTranslationFactor, real(1));
  run(-1.0);
  EXPECT_NEAR(wspd_[at(7, 7)] - wspd_[at(7, 3)], real(2 * 3000 / 0.1 / 3600), real(2e-3));
  run(1.0);
  EXPECT_NEAR(patm_[at(7, 14)], real(97000), real(0.05));
  EXPECT_NEAR(wspd_[at(7, 16)] - wspd_[at(7, 12)], real(2 * 6000 / 0.1 / 3600), real(2e-3));
  run(0.15);
  EXPECT_NEAR(patm_[at(7, 11)], real(96000), real(0.05));
  EXPECT_NEAR(wspd_[at(7, 13)] - wspd_[at(7, 9)], real(2 * 6000 / 0.1 / 3600), real(2e-3));
  EXPECT_NEAR(wspd_[at(5, 11)], wspd_[at(9, 11)], real(2e-3)) << "abeam of the track the term vanishes";
}

// Outside Rm a background wind stronger than the cyclone's gives its speed and the
// direction of the two combined; inside Rm the cyclone's own wind stays. The switches:
// no pressure, or no wind (speed 0, stresses the added ones, directions along the grid).
TEST_F(Cyclone, BackgroundWindAndTheSwitches) {
  run(-1.0);
  const double vs = wspd_[at(7, 8)], d = domain_direction(at(7, 8));  // 3 km from the eye
  set_all(ts::kTrackBackgroundSpeed, real(80));
  set_all(ts::kTrackBackgroundDirection, real(0));  // map east: -30 degrees in the domain
  run(-1.0);
  EXPECT_NEAR(wspd_[at(7, 8)], real(80), real(1e-4));
  const double u = std::cos(d) * vs + 80 * std::cos(-kAngle), v = std::sin(d) * vs + 80 * std::sin(-kAngle);
  EXPECT_NEAR(domain_direction(at(7, 8)), std::atan2(v, u), 1e-5);
  EXPECT_LT(wspd_[at(7, 5)], real(80)) << "the eye lies inside Rm";
  set_all(ts::kTrackBackgroundSpeed, real(0));
  s_.no_pressure = true;
  run(-1.0);
  EXPECT_EQ(patm_[at(7, 5)], real(0));
  EXPECT_EQ(exu_[at(7, 6)], real(0));
  EXPECT_EQ(exv_[at(3, 3)], real(0));
  EXPECT_GT(wspd_[at(7, 7)], real(10));
  s_.no_pressure = false;
  s_.no_wind = true;
  run(-1.0);
  EXPECT_NEAR(patm_[at(7, 7)], real(95000 + 6000 * 0.36787944117144233), real(0.05));
  for (std::size_t k : {at(7, 7), at(3, 12)}) {
    EXPECT_EQ(wspd_[k], real(0));
    EXPECT_EQ(tauu_[k], real(0.25));
    EXPECT_EQ(tauv_[k], real(-0.125));
    EXPECT_NEAR(wdcos_[k], real(std::cos(kAngle)), real(1e-6));
    EXPECT_NEAR(wdsin_[k], real(std::sin(kAngle)), real(1e-6));
  }
}

// A closed basin 1 km long and 2 m deep under a wind along its length that rises to 10 m/s
// over 8 seiche periods and then holds: the water surface settles to the slope
// tau / (rho g h), within 2 %.
TEST(WindSetUp, TenMetresPerSecondSetsUpTheSlopeInAClosedBasin) {
  constexpr int rows = 4, cols = 20;
  constexpr real cell = 50;
  Basin<real> b(rows, cols, cell, [](int, int) { return real(-2); });
  b.s.dt = real(10);
  b.s.wind_wave = true;
  b.fill([](int, int) { return real(0); });
  // The station: speed rising smoothly (as the square root of a smooth step in stress).
  std::vector<real> times, speeds;
  const double ramp = 3600.0 / 3600.0;  // hours
  for (int k = 0; k <= 20; ++k) {
    const double x = k / 20.0;
    times.push_back(real(ramp * x));
    speeds.push_back(real(10 * std::sqrt(x * x * (3 - 2 * x))));
  }
  times.push_back(real(100));
  speeds.push_back(real(10));
  Station a(times, speeds, 0.0);
  std::vector<b2::WindPoint> pts{a.point()};
  ts::WindStations st;
  st.points = pts;
  const std::size_t n = b.g.cells();
  std::vector<real> wspd(n), wdsin(n), wdcos(n), patm(n), none(n, real(0));
  ts::WindSettings s;
  s.frame.cell_a = s.frame.cell_b = cell;
  const ts::WindFields f{wspd, wdsin, wdcos, patm, b.exu, b.exv, b.tauu, b.tauv, none, none};
  double t = 0;
  std::vector<double> mean(static_cast<std::size_t>(cols), 0.0);
  int averaged = 0;
  const int steps = static_cast<int>(5400 / b.s.dt), average_from = static_cast<int>(4500 / b.s.dt);
  for (int k = 0; k < steps; ++k) {
    ts::interp_wind(t / 3600.0, f, st, {}, b.g, s);
    ASSERT_TRUE(b.step());
    t += b.s.dt;
    if (k >= average_from) {
      ++averaged;
      for (int j = 1; j <= cols; ++j) mean[static_cast<std::size_t>(j - 1)] += b.level(2, j);
    }
  }
  for (double& m : mean) m /= averaged;
  // Least-squares slope over the cells away from the two end walls.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int m = 0;
  for (int j = 3; j <= cols - 2; ++j) {
    const double x = (j - 0.5) * cell, y = mean[static_cast<std::size_t>(j - 1)];
    sx += x, sy += y, sxx += x * x, sxy += x * y, ++m;
  }
  const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
  const double expected = stress(10) / (9.81 * 2.0);
  EXPECT_NEAR(slope, expected, 0.02 * expected) << "slope " << slope << " expected " << expected;
  // Across the basin the surface stays level.
  EXPECT_NEAR(b.level(1, 10), b.level(4, 10), real(1e-6));
}

}  // namespace
}  // namespace kivran::testing
