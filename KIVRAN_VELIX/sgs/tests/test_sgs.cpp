// Sub-grid curves: fits checked against analytical sections, the engine's evaluations
// of a cell curve, the kernels' run-time evaluations and the exports' edge cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sgs_curves.h"
#include "sgs_curves_k.h"
#include "velix_state.h"

namespace {

namespace sgs = kivran::velix::sgs;
using kivran::real;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Samples of f(x) at m equally spaced x over [x0, x1].
std::vector<real> line_samples(int m, double x0, double x1, const std::function<double(double)>& f) {
  std::vector<real> z;
  for (int j = 0; j < m; ++j) z.push_back(static_cast<real>(f(x0 + (x1 - x0) * j / (m - 1))));
  return z;
}

// An m x m cell whose ground varies along the columns only.
std::vector<real> cell_samples(int m, double x0, double x1, const std::function<double(double)>& f) {
  const std::vector<real> row = line_samples(m, x0, x1, f);
  std::vector<real> z;
  for (int i = 0; i < m; ++i) z.insert(z.end(), row.begin(), row.end());
  return z;
}

// ---------------------------------------------------------------------------------------
// Curve fitting

TEST(FitSgsCurve, RecoversAPowerLawExactly) {
  // y = 0.3 x^1.4 is exp(C0 + C1 ln(x)/5) with C0 = ln 0.3 and C1 = 7.
  std::array<double, 16> x{}, y{};
  for (int j = 1; j < 16; ++j) {
    x[j] = j / 15.0;
    y[j] = 0.3 * std::pow(x[j], 1.4);
  }
  double c[4];
  const double e = sgs::fit_sgs_curve(sgs::kExpPolyLog, 2, c, 16, x.data(), y.data());
  EXPECT_LT(e, 1e-9);
  EXPECT_NEAR(c[0], std::log(0.3), 1e-3);
  EXPECT_NEAR(c[1], 7.0, 1e-3);
}

TEST(FitSgsCurve, FitsATanhStep) {
  std::array<double, 16> x{}, y{};
  for (int j = 0; j < 16; ++j) {
    x[j] = j / 15.0;
    y[j] = 0.4 + 0.3 * std::tanh(4.0 * (x[j] - 0.45));
  }
  double c[4];
  const double e = sgs::fit_sgs_curve(sgs::kTanh, 4, c, 16, x.data(), y.data());
  EXPECT_LT(e, 1e-6);
  // The fitted curve matches the data between the fitted points too.
  for (double xm : {0.1, 0.5, 0.93})
    EXPECT_NEAR(c[0] + c[1] * std::tanh(c[2] * (xm - c[3])), 0.4 + 0.3 * std::tanh(4.0 * (xm - 0.45)), 1e-3);
}

TEST(FitSgsCurve, UnknownTypeOrCountHasNoError) {
  std::array<double, 3> x{0.0, 1.0, 2.0}, y{5.0, 6.0, 7.0};
  double c[4] = {9, 9, 9, 9};
  EXPECT_EQ(sgs::fit_sgs_curve(3, 4, c, 3, x.data(), y.data()), 0.0);
  EXPECT_EQ(sgs::fit_sgs_curve(sgs::kExpPolyLog, 5, c, 3, x.data(), y.data()), 0.0);
  EXPECT_EQ(sgs::fit_sgs_curve(sgs::kExpPolyLog, 0, c, 3, x.data(), y.data()), 0.0);
}

// ---------------------------------------------------------------------------------------
// Face curves against analytical sections (face length 2 over x in [-1, 1], range 1)

struct FaceShape {
  const char* name;
  std::function<double(double)> ground;  // elevation at x
  std::function<double(double)> area;    // analytical A/L at depth d <= 1
  std::function<double(double)> wet;     // analytical P/L (horizontal lengths)
};

class FaceFit : public ::testing::TestWithParam<FaceShape> {};

TEST_P(FaceFit, MatchesTheAnalyticalSection) {
  const FaceShape& s = GetParam();
  const std::vector<real> z = line_samples(201, -1.0, 1.0, s.ground);
  const sgs::FaceParams p = sgs::calc_params_face(0, z, 2.0, 0.0);
  EXPECT_NEAR(p.z_min, 0.0, 1e-6);
  EXPECT_NEAR(p.dz, 1.0, 1e-6);
  EXPECT_LT(p.err, 0.02);
  for (double d : {0.2, 0.5, 0.8}) {
    const double a = sgs::face_area(d, p.dz, p.c0, p.c1);
    EXPECT_NEAR(a, s.area(d), 0.03 * s.area(d)) << s.name << " A/L at " << d;
    const double w = sgs::face_wet_length(d, p.dz, p.w0, p.w1, p.w2, p.w3);
    EXPECT_NEAR(w, s.wet(d), 0.03) << s.name << " P/L at " << d;
  }
  // Above the highest sample the whole face adds depth.
  EXPECT_NEAR(sgs::face_area(1.5, p.dz, p.c0, p.c1), 0.5 + s.area(1.0), 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FaceFit,
    ::testing::Values(FaceShape{"vee", [](double x) { return std::fabs(x); }, [](double d) { return d * d / 2; },
                                [](double d) { return d; }},
                      FaceShape{"parabola", [](double x) { return x * x; },
                                [](double d) { return 2.0 / 3.0 * std::pow(d, 1.5); },
                                [](double d) { return std::sqrt(d); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The coarsest V: three samples, the lowest in the middle. Each half runs up from the
// lowest sample, and a half that starts at the face minimum has its bed read as a
// parabola from there, so the wetted area over the face length is 2/3 d^1.5 up to the
// top samples and grows by the full face beyond them. The stored curve, evaluated as
// the kernels do, must give that area at every depth, whatever the face length.
TEST(FaceParams, ThreeSampleVeeAreaThroughTheExport) {
  const real z[3] = {real(1.0), real(0.0), real(1.0)};
  const std::int32_t n = 3;
  for (const std::int32_t flag : {0, 1})
    for (const double L : {2.0, 10.0}) {
      double zMin = 9, dz = 9, c0 = 9, c1 = 9, w[4] = {9, 9, 9, 9}, err = 9;
      velixSGSCalcParamsFace(&flag, &n, z, &L, &zMin, &dz, &c0, &c1, &w[0], &w[1], &w[2], &w[3], &err);
      EXPECT_EQ(zMin, 0.0);
      EXPECT_EQ(dz, 1.0);
      EXPECT_LT(err, 0.01);
      for (const double d : {0.1, 0.25, 0.5, 0.75, 1.0}) {
        const double exact = 2.0 / 3.0 * std::pow(d, 1.5);
        EXPECT_NEAR(std::exp(c0 + c1 * std::log(d) / 5), exact, 0.005 * exact) << "L " << L << " d " << d;
        EXPECT_NEAR(sgs::face_area(d, dz, c0, c1), exact, 0.005 * exact) << "L " << L << " d " << d;
      }
      EXPECT_NEAR(sgs::face_area(1.5, dz, c0, c1), 0.5 + 2.0 / 3.0, 0.005);
    }
}

// A trapezoidal channel (base 4 m, sides 1:2, 1.5 m deep) across a 20 m face sampled every
// 0.5 m, its floodplains flat at the top. A raster interpolated at the samples leaves the
// floodplain a few millionths of a metre under the highest sample, unevenly: the top still
// floods only above the floodplain, so the wetted length keeps following the banks, as the
// exact samples give it.
TEST(FaceParams, FloodplainJustUnderTheTopKeepsTheBanksWetLength) {
  const auto section = [](double y) { return 10.0 + std::clamp((std::fabs(y - 7.0) - 2.0) / 2.0, 0.0, 1.5); };
  for (const double noise : {0.0, 5e-6}) {
    std::vector<real> z = line_samples(41, 0.0, 20.0, section);
    for (std::size_t k = 0; k < z.size(); k += 2)
      if (z[k] > real(11.4)) z[k] = static_cast<real>(11.5 - noise);
    const sgs::FaceParams p = sgs::calc_params_face(1, z, 20.0, 0.0);
    ASSERT_NEAR(p.dz, 1.5, 1e-5);
    for (const double d : {0.3, 0.6, 0.9, 1.2}) {
      const double banks = (4.0 + 2.0 * std::sqrt(5.0) * d) / 20.0;  // slant wetted length per metre
      EXPECT_NEAR(sgs::face_wet_length(d, p.dz, p.w0, p.w1, p.w2, p.w3), banks, 0.01)
          << "noise " << noise << " d " << d;
    }
  }
}

// The same channel sampled every 2.5 m, two of its samples on the base: the second a
// rounding error above the first (an interpolated raster, a single-precision build) still
// stands at the face minimum, so the bank segment beside it keeps the parabola from the
// minimum and the face keeps its section and its fit.
TEST(FaceSection, BaseJustAboveTheMinimumStandsAtIt) {
  const auto section = [](double y) { return 10.0 + std::clamp((std::fabs(y - 7.0) - 2.0) / 2.0, 0.0, 1.5); };
  const std::vector<real> exact = line_samples(9, 0.0, 20.0, section);
  ASSERT_EQ(exact[2], exact[3]);  // y = 5 and 7.5, both on the base
  const sgs::FaceParams p0 = sgs::calc_params_face(1, exact, 20.0, 0.0);
  for (const double noise : {1e-12, 5e-6, 5e-5}) {
    std::vector<real> z = exact;
    z[3] = static_cast<real>(10.0 + noise);
    for (const double d : {0.3, 0.6, 1.0, 1.4}) {
      const sgs::FaceSection a = sgs::sgs_face_section(1, exact, 10.0, 20.0, d, 1.5);
      const sgs::FaceSection b = sgs::sgs_face_section(1, z, 10.0, 20.0, d, 1.5);
      EXPECT_EQ(b.area, a.area) << "noise " << noise << " d " << d;
      EXPECT_EQ(b.wet_length, a.wet_length) << "noise " << noise << " d " << d;
    }
    const sgs::FaceParams p = sgs::calc_params_face(1, z, 20.0, 0.0);
    EXPECT_EQ(p.c0, p0.c0) << noise;
    EXPECT_EQ(p.c1, p0.c1) << noise;
    EXPECT_EQ(p.w1, p0.w1) << noise;
  }
  // A sample 1 mm up is a bed of its own.
  std::vector<real> z = exact;
  z[3] = static_cast<real>(10.001);
  EXPECT_LT(sgs::sgs_face_section(1, z, 10.0, 20.0, 1.0, 1.5).area,
            sgs::sgs_face_section(1, exact, 10.0, 20.0, 1.0, 1.5).area);
}

// The channel of the sub-grid channel model (base 4 m, sides 1:2, 1.5 m deep) across a 20 m
// face sampled every metre and every half metre, each kink on a sample. At the fit's
// fifteen levels the section is the trapezoid's, A = y (4 + 2y), P = 4 + 2 sqrt(5) y,
// except on the two bank segments that start at the face minimum (the base's edges): each
// is read as a parabola up from there, which holds f e / 6 more water than the straight
// bank once the water tops it (e the spacing, f = e / 2 its rise) and, below that, has a
// wet length and area growing with sqrt(y / f) instead of y / f.
// Manning's depth of 5 m3/s at n 0.03 on a slope of 1 in 1000 through the face (area A,
// hydraulic depth A / P, as the flux and friction read them) is 0.997 m for the trapezoid;
// the sampled section carries the flow more easily (0.972 m at 1 m, 0.991 m at 0.5 m), and
// the stored two-coefficient area curve, a power law of the depth fitted to the fifteen
// points, stands above the section near a metre and lowers it further (0.955 m, 0.977 m).
struct ChannelFace {
  double spacing, section_depth, curve_depth;
};

// The channel's section by hand at depth y, its samples e apart on a face of length L.
sgs::FaceSection channel_section(double e, double L, double y) {
  const double f = e / 2, g = std::hypot(e, f);
  double area = y * (4 + 2 * y), wet = 4 + 2 * std::sqrt(5.0) * y;
  if (y > f) {
    area += 2 * f * e / 6;
  } else {
    area += 2 * ((2.0 / 3.0) * y * e * std::sqrt(y / f) - y * y * e / (2 * f));
    wet += 2 * g * (std::sqrt(y / f) - y / f);
  }
  return sgs::FaceSection{area / L, wet / L};
}

// The channel's ground across the face, its centre line at c.
double channel_ground(double y, double c) { return 10.7 + std::clamp((std::fabs(y - c) - 2.0) / 2.0, 0.0, 1.5); }

class ChannelFaceSection : public ::testing::TestWithParam<ChannelFace> {};

TEST_P(ChannelFaceSection, IsTheTrapezoidWithParabolicBankFeet) {
  const ChannelFace c = GetParam();
  const double e = c.spacing, L = 20.0;
  const int n = static_cast<int>(std::lround(L / e)) + 1;
  const std::vector<real> z = line_samples(n, 40.0, 60.0, [](double y) { return channel_ground(y, 47.0); });
  const auto hand = [&](double y) { return channel_section(e, L, y); };
  const sgs::FaceParams p = sgs::calc_params_face(1, z, L, 0.0);
  const double tol = sizeof(real) == 4 ? 1e-5 : 1e-9;
  ASSERT_NEAR(p.dz, 1.5, tol);
  std::array<double, 16> level{}, area{};
  for (int j = 1; j < 16; ++j) {
    level[j] = j / 15.0 * p.dz;
    const sgs::FaceSection s = sgs::sgs_face_section(1, z, p.z_min, L, level[j], p.dz);
    const sgs::FaceSection h = hand(level[j]);
    EXPECT_NEAR(s.area, h.area, tol) << "spacing " << e << " level " << level[j];
    EXPECT_NEAR(s.wet_length, h.wet_length, tol) << "spacing " << e << " level " << level[j];
    area[j] = s.area;
  }
  // The stored area curve is the least-squares power law: a step off it in either
  // coefficient raises the error.
  const double c_fit[2] = {p.c0, p.c1};
  const double e_fit = sgs::sgs_curve_error(sgs::kExpPolyLog, 2, c_fit, 16, level.data(), area.data());
  for (const auto& [d0, d1] : {std::pair{1e-3, 0.0}, {-1e-3, 0.0}, {0.0, 1e-2}, {0.0, -1e-2}}) {
    const double c_off[2] = {p.c0 + d0, p.c1 + d1};
    EXPECT_GT(sgs::sgs_curve_error(sgs::kExpPolyLog, 2, c_off, 16, level.data(), area.data()), e_fit);
  }

  // Manning's depth through a section given as area and hydraulic depth per face length.
  const auto normal_depth = [&](const std::function<std::pair<double, double>(double)>& section) {
    double lo = 0.3, hi = 1.5;
    for (int k = 0; k < 60; ++k) {
      const double d = (lo + hi) / 2;
      const auto [a, r] = section(d);
      (L * a * std::pow(r, 2.0 / 3.0) * std::sqrt(0.001) / 0.03 < 5.0 ? lo : hi) = d;
    }
    return lo;
  };
  EXPECT_NEAR(normal_depth([](double d) {
                return std::pair{d * (4 + 2 * d) / 20, d * (4 + 2 * d) / (4 + 2 * std::sqrt(5.0) * d)};
              }),
              0.997, 0.0005);
  EXPECT_NEAR(normal_depth([&](double d) {
                const sgs::FaceSection s = sgs::sgs_face_section(1, z, p.z_min, L, d, p.dz);
                return std::pair{s.area, s.area / s.wet_length};
              }),
              c.section_depth, 0.0005);
  EXPECT_NEAR(normal_depth([&](double d) {
                return std::pair{sgs::face_area(d, p.dz, p.c0, p.c1),
                                 sgs::face_hydraulic_depth(d, p.dz, p.c0, p.c1, p.w0, p.w1, p.w2, p.w3)};
              }),
              c.curve_depth, 0.0005);
}

// The same channel sampled at the centres of the face's 20 (40) equal sub-segments, as
// Method A samples a face, its centre line half a spacing off so that each kink is on a
// sample. Read at the centres, with half a sub-segment level with each end sample, the
// samples give the end-to-end section: the trapezoid with parabolic bank feet, and the same
// stored curve, so the face carries the flow at the same depth. Read from end to end, the
// same samples would make the channel n / (n - 1) as wide (+5.3 % and +2.6 % of area).
TEST_P(ChannelFaceSection, SubSegmentCentresGiveTheSameSection) {
  const ChannelFace c = GetParam();
  const double e = c.spacing, L = 20.0;
  const int n = static_cast<int>(std::lround(L / e));
  std::vector<real> z;
  for (int k = 0; k < n; ++k) z.push_back(static_cast<real>(channel_ground(40.0 + (k + 0.5) * e, 47.0 + e / 2)));
  const double tol = sizeof(real) == 4 ? 1e-5 : 1e-9;
  for (int j = 1; j < 16; ++j) {
    const double y = j / 15.0 * 1.5;
    const sgs::FaceSection s = sgs::sgs_face_section(1, z, 10.7, L, y, 1.5, sgs::FaceSamples::kSubSegmentCentres);
    const sgs::FaceSection h = channel_section(e, L, y);
    EXPECT_NEAR(s.area, h.area, tol) << "spacing " << e << " level " << y;
    EXPECT_NEAR(s.wet_length, h.wet_length, tol) << "spacing " << e << " level " << y;
    EXPECT_NEAR(sgs::sgs_face_section(1, z, 10.7, L, y, 1.5).area, h.area * n / (n - 1), tol) << y;
  }
  // Through the export, as the sampling calls it: the end-to-end samples' curve.
  const std::vector<real> ends =
      line_samples(n + 1, 40.0, 60.0, [](double y) { return channel_ground(y, 47.0); });
  const sgs::FaceParams p = sgs::calc_params_face(1, ends, L, 0.0);
  const std::int32_t flag = 1, count = n;
  double zMin = 0, dz = 0, c0 = 0, c1 = 0, w[4] = {0, 0, 0, 0}, err = 0;
  velixSGSCalcParamsFaceCentres(&flag, &count, z.data(), &L, &zMin, &dz, &c0, &c1, &w[0], &w[1], &w[2], &w[3], &err);
  EXPECT_NEAR(zMin, 10.7, tol);
  EXPECT_NEAR(dz, 1.5, tol);
  for (const double d : {0.3, 0.6, 1.0, 1.4}) {
    EXPECT_NEAR(sgs::face_area(d, dz, c0, c1), sgs::face_area(d, p.dz, p.c0, p.c1), 1e-4) << d;
    EXPECT_NEAR(sgs::face_wet_length(d, dz, w[0], w[1], w[2], w[3]),
                sgs::face_wet_length(d, p.dz, p.w0, p.w1, p.w2, p.w3), 1e-4)
        << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Spacings, ChannelFaceSection,
                         ::testing::Values(ChannelFace{1.0, 0.972, 0.955}, ChannelFace{0.5, 0.991, 0.977}),
                         [](const auto& info) { return info.param.spacing == 1.0 ? "1m" : "halfm"; });

TEST(FaceSection, SlantLengthOfAVee) {
  // Sides at 45 degrees: the wetted slant length is sqrt(2) times the wet width.
  const std::vector<real> z = line_samples(201, -1.0, 1.0, [](double x) { return std::fabs(x); });
  for (double d : {0.25, 0.5, 1.0}) {
    EXPECT_NEAR(sgs::sgs_face_section(1, z, 0.0, 2.0, d).wet_length, std::sqrt(2.0) * d, 1e-3);
    EXPECT_NEAR(sgs::sgs_face_section(0, z, 0.0, 2.0, d).wet_length, d, 1e-3);
    EXPECT_NEAR(sgs::sgs_face_section(0, z, 0.0, 2.0, d).area, d * d / 2, 1e-4);
  }
  EXPECT_EQ(sgs::sgs_face_section(1, z, 0.0, 0.0, 0.5).area, 0.0);  // no length: nothing to divide
}

// Two samples at the centres of a face's halves take no fixed form: the segment between
// them (a parabola up from the lower, half the face long) and the quarter of the face beyond
// each, level with its sample, are fitted like any other section.
TEST(FaceParams, TwoSubSegmentCentresAreFittedAsTheirSection) {
  const real two[2] = {real(3.5), real(2.5)};
  const auto hand = [](double y) {
    double area = y * 1.25 + (y > 1 ? (y - 1) * 1.25 : 0.0);
    area += y > 1 ? (y - 1.0 / 3.0) * 2.5 : (2.0 / 3.0) * y * 2.5 * std::sqrt(y);
    return area / 5.0;
  };
  for (const double y : {0.25, 0.5, 1.0, 1.5})
    EXPECT_NEAR(sgs::sgs_face_section(0, two, 2.5, 5.0, y, 1.0, sgs::FaceSamples::kSubSegmentCentres).area, hand(y),
                1e-12)
        << y;
  const sgs::FaceParams p = sgs::calc_params_face(0, two, 5.0, 7.0, sgs::FaceSamples::kSubSegmentCentres);
  EXPECT_DOUBLE_EQ(p.z_min, 2.5);
  EXPECT_DOUBLE_EQ(p.dz, 1.0);
  EXPECT_NE(p.w3, 7.0);
  for (const double y : {0.4, 0.8}) EXPECT_NEAR(sgs::face_area(y, p.dz, p.c0, p.c1), hand(y), 0.05 * hand(y)) << y;
}

TEST(FaceParams, FixedFormsForFewOrFlatSamples) {
  const real two[2] = {real(3.5), real(2.5)};
  sgs::FaceParams p = sgs::calc_params_face(1, two, 5.0, 7.0);
  EXPECT_DOUBLE_EQ(p.z_min, 2.5);
  EXPECT_DOUBLE_EQ(p.dz, 1.0);
  EXPECT_DOUBLE_EQ(p.c0, -0.6931471805599453);
  EXPECT_DOUBLE_EQ(p.c1, 5.0);
  EXPECT_DOUBLE_EQ(p.w0, 0.5);
  EXPECT_DOUBLE_EQ(p.w1, 0.0);
  EXPECT_DOUBLE_EQ(p.w2, 0.5);
  EXPECT_DOUBLE_EQ(p.w3, 7.0);  // left as the caller had it
  EXPECT_DOUBLE_EQ(p.err, 0.0);

  const std::vector<std::vector<real>> flat = {
      {real(4.0), real(4.0)}, {real(4.0)}, {real(4.0), real(4.00005), real(4.00009), real(4.0)}};
  for (const auto& z : flat) {
    p = sgs::calc_params_face(0, z, 5.0, 7.0);
    EXPECT_DOUBLE_EQ(p.z_min, 4.0) << z.size();
    for (double v : {p.dz, p.c0, p.c1, p.w0, p.w1, p.w2, p.w3, p.err}) EXPECT_EQ(v, 0.0) << z.size();
  }
}

TEST(FaceParams, FailedFitIsMarkedWithZeroedCurve) {
  // A sample that is not a number, or a face without length, gives no curve: never a NaN.
  const std::vector<real> nan_sample = {real(1.0), static_cast<real>(kNaN), real(0.0), real(2.0)};
  const std::vector<real> good = {real(1.0), real(0.0), real(2.0)};
  const std::vector<real> nan_pair = {real(0.0), static_cast<real>(kNaN)};
  for (const auto& [z, L] : {std::pair{nan_sample, 3.0}, std::pair{good, 0.0}, std::pair{nan_pair, 3.0}}) {
    const sgs::FaceParams p = sgs::calc_params_face(0, z, L, 7.0);
    EXPECT_EQ(p.err, sgs::kFitFailed);
    EXPECT_DOUBLE_EQ(p.z_min, 0.0);
    for (double v : {p.dz, p.c0, p.c1, p.w0, p.w1, p.w2, p.w3}) EXPECT_EQ(v, 0.0);
  }
}

// ---------------------------------------------------------------------------------------
// Cell curves: storage against analytical shapes (x in [-1, 1] or [0, 1], range 1)

struct CellShape {
  const char* name;
  double x0, x1;
  std::function<double(double)> ground;
  std::function<double(double)> volume;  // analytical stored volume per unit area at depth y <= 1
};

class CellFit : public ::testing::TestWithParam<CellShape> {};

TEST_P(CellFit, StoresTheAnalyticalVolume) {
  const CellShape& s = GetParam();
  const std::vector<real> z = cell_samples(101, s.x0, s.x1, s.ground);
  const sgs::CellParams p = sgs::calc_params_cell(z, 9.0);
  EXPECT_NEAR(p.z_min, 0.0, 1e-6);
  EXPECT_LT(p.err, 0.01);
  EXPECT_NEAR(p.v_max, s.volume(1.0), 0.02 * s.volume(1.0));
  EXPECT_EQ(p.c2, 0.0);
  const real zc1 = static_cast<real>(p.v_max), zc2 = static_cast<real>(p.c0), zc3 = static_cast<real>(p.c1);
  const real r_min = real(0.01);
  // Samples stand for equal areas, so a shape sampled at its lowest point stores a little
  // more than the smooth shape at depths of a few sample spacings: compare from 0.3 down.
  for (double y : {0.3, 0.6, 0.9}) {
    const real yr = static_cast<real>(y);
    const real v = sgs::cell_volume_from_depth(yr, zc1, zc2, zc3, real(0), r_min);
    EXPECT_NEAR(v, s.volume(y), 0.04 * s.volume(y)) << s.name << " at depth " << y;
    EXPECT_NEAR(sgs::cell_depth_from_volume(v, zc1, zc2, zc3, real(0), r_min), yr, 1e-4) << s.name;
  }
  // Above the highest sample every further metre stores a metre.
  const real full = sgs::cell_full_depth(zc1, zc2, zc3, real(0), r_min);
  EXPECT_NEAR(full, 1.0, 0.02);
  EXPECT_NEAR(sgs::cell_volume_from_depth(real(1.5), zc1, zc2, zc3, real(0), r_min), zc1 + real(1.5) - full,
              1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CellFit,
    ::testing::Values(
        CellShape{"vee", -1.0, 1.0, [](double x) { return std::fabs(x); }, [](double y) { return y * y / 2; }},
        CellShape{"tilted_plane", 0.0, 1.0, [](double x) { return x; }, [](double y) { return y * y / 2; }},
        CellShape{"parabola", -1.0, 1.0, [](double x) { return x * x; },
                  [](double y) { return 2.0 / 3.0 * std::pow(y, 1.5); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellParams, FewFlatOrBadSamples) {
  const real one[1] = {real(12.5)};
  sgs::CellParams p = sgs::calc_params_cell(one, 9.0);
  EXPECT_DOUBLE_EQ(p.z_min, 12.5);
  EXPECT_EQ(p.v_max, 0.0);
  EXPECT_EQ(p.err, 0.0);
  EXPECT_EQ(p.c2, 9.0);  // left as the caller had it

  const std::vector<real> flat = {real(3.0), real(3.00009), real(3.0), real(3.00002)};
  p = sgs::calc_params_cell(flat, 9.0);
  EXPECT_DOUBLE_EQ(p.z_min, 3.0);
  for (double v : {p.v_max, p.c0, p.c1, p.c2, p.err}) EXPECT_EQ(v, 0.0);

  const std::vector<real> bad = {real(1.0), static_cast<real>(kNaN), real(0.0), real(2.0)};
  p = sgs::calc_params_cell(bad, 9.0);
  EXPECT_EQ(p.err, sgs::kFitFailed);
  for (double v : {p.v_max, p.c0, p.c1, p.c2}) EXPECT_EQ(v, 0.0);
}

// ---------------------------------------------------------------------------------------
// The engine's evaluations of a cell curve. The vee cell of range 2 has the exact curve
// depth = sqrt(2 dz V), i.e. C0 = ln(2 dz)/2, C1 = 2.5, Vmax = dz/2, wet fraction depth/dz.

constexpr double kDz = 2.0;
const sgs::CellCurve kVee{10.0, kDz / 2, 0.5 * std::log(2 * kDz), 2.5, 0.0};

double vee_integral(double a) {
  // Integral over the wet fraction of (a - ground depth)^(5/3), ground depth uniform on [0, dz].
  const double inner = a > kDz ? std::pow(a - kDz, 8.0 / 3.0) : 0.0;
  return 3.0 / (8.0 * kDz) * (std::pow(a, 8.0 / 3.0) - inner);
}

TEST(IntegralH53, VeeCellAgainstTheAnalyticalIntegral) {
  for (double a : {0.5, 1.0, 1.7, 3.0}) {
    const sgs::IntegralH53 r = sgs::integral_h53(kVee, kVee.z_min + a);
    EXPECT_NEAR(r.integral, vee_integral(a), 0.02 * vee_integral(a)) << a;
    const double fraction = std::min(a / kDz, 1.0);
    EXPECT_LE(r.area_fraction, fraction + 1e-9) << a;
    EXPECT_GT(r.area_fraction, fraction - 0.02) << a;
  }
}

TEST(IntegralH53, EdgeCases) {
  for (double level : {10.0, 9.0}) {
    const sgs::IntegralH53 r = sgs::integral_h53(kVee, level);
    EXPECT_EQ(r.area_fraction, 0.0);
    EXPECT_EQ(r.integral, 0.0);
  }
  const sgs::IntegralH53 flat = sgs::integral_h53({1.0, 0.0, 5.0, 5.0, 5.0}, 9.0);
  EXPECT_EQ(flat.area_fraction, 1.0);
  EXPECT_NEAR(flat.integral, 32.0, 1e-12);
  // A curve whose depth never rises (C1 = 0) is a flat bed at that depth: no division.
  const sgs::IntegralH53 bed = sgs::integral_h53({0.0, 1.0, std::log(0.5), 0.0, 0.0}, 8.5);
  EXPECT_EQ(bed.area_fraction, 1.0);
  EXPECT_NEAR(bed.integral, 32.0, 1e-9);
  // A falling curve gives finite values, never a NaN.
  const sgs::IntegralH53 odd = sgs::integral_h53({0.0, 1.0, 0.0, -2.0, 0.0}, 1.5);
  EXPECT_TRUE(std::isfinite(odd.area_fraction) && std::isfinite(odd.integral));
}

TEST(ZAreaFrac, VeeCellLevelsAndEdgeCases) {
  for (double f : {0.05, 0.3, 0.5, 0.99}) EXPECT_NEAR(sgs::z_area_frac(kVee, f), kVee.z_min + f * kDz, 1e-9) << f;
  EXPECT_DOUBLE_EQ(sgs::z_area_frac(kVee, 0.0), kVee.z_min + 1e-4);
  EXPECT_DOUBLE_EQ(sgs::z_area_frac(kVee, 1.0), kVee.z_min);
  EXPECT_DOUBLE_EQ(sgs::z_area_frac(kVee, 1.5), kVee.z_min);
  EXPECT_DOUBLE_EQ(sgs::z_area_frac({10.0, 0.0, 0.0, 2.5, 0.0}, 0.5), 10.0 + 1e-4);
  // Depth that does not change with volume: no division by the zero slope.
  const double z = sgs::z_area_frac({10.0, 1.0, std::log(0.3), 0.0, 0.0}, 0.5);
  EXPECT_NEAR(z, 10.3, 1e-9);
  EXPECT_TRUE(std::isfinite(sgs::z_area_frac({10.0, kNaN, 0.0, 2.5, 0.0}, 0.5)));
}

// ---------------------------------------------------------------------------------------
// Kernel evaluations, in both widths

template <class T>
class CurveKernel : public ::testing::Test {};
using Widths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CurveKernel, Widths);

TYPED_TEST(CurveKernel, CellConversionsRoundTripAndStayBounded) {
  using T = TypeParam;
  // The vee cell of range 2 (exact curve).
  const T zc1 = T(1), zc2 = static_cast<T>(0.5 * std::log(4.0)), zc3 = T(2.5), r_min = T(0.01);
  const T tol = sizeof(T) == 4 ? T(1e-4) : T(1e-10);
  for (T h : {T(0.01), T(0.2), T(0.7), T(1), T(1.8)}) {
    const T y = sgs::cell_depth_from_volume(h, zc1, zc2, zc3, T(0), r_min);
    EXPECT_NEAR(sgs::cell_volume_from_depth(y, zc1, zc2, zc3, T(0), r_min), h, tol * (T(1) + h));
  }
  // Exactly full takes the full branch: the depth of the highest sample.
  EXPECT_NEAR(sgs::cell_depth_from_volume(zc1, zc1, zc2, zc3, T(0), r_min), T(2), tol * T(2));
  // No curve or no water: a copy.
  EXPECT_EQ(sgs::cell_depth_from_volume(T(0.3), T(0), zc2, zc3, T(0), r_min), T(0.3));
  EXPECT_EQ(sgs::cell_volume_from_depth(T(-0.1), zc1, zc2, zc3, T(0), r_min), T(-0.1));
  // A steep curve is held at h / r_min, and its inverse at hy * r_min.
  const T steep = T(8);
  EXPECT_NEAR(sgs::cell_depth_from_volume(T(0.001), T(1), steep, T(1), T(0), r_min), T(0.1), T(1e-6));
  EXPECT_EQ(sgs::cell_volume_from_depth(T(0.5), T(1), steep, T(1), T(0), r_min), T(0.5) * r_min);
}

TYPED_TEST(CurveKernel, ZeroDivisorsGiveFiniteValues) {
  using T = TypeParam;
  auto finite = [](T v) { return std::isfinite(static_cast<double>(v)); };
  // Smallest wet fraction 0: no bound rather than a division by it.
  EXPECT_TRUE(finite(sgs::cell_depth_from_volume(T(0.5), T(1), T(0), T(2.5), T(0), T(0))));
  // Constant-depth curve (zc3 = zc4 = 0): volume in proportion to depth, full at the full depth.
  const T full = std::exp(T(-1));
  EXPECT_NEAR(sgs::cell_volume_from_depth(full * T(0.5), T(2), T(-1), T(0), T(0), T(0.01)), T(1), T(1e-5));
  // A quadratic curve asked beyond its reach.
  EXPECT_TRUE(finite(sgs::cell_volume_from_depth(T(0.01), T(1), T(0), T(1), T(1), T(0.01))));
  // Faces without a range.
  EXPECT_EQ(sgs::face_wet_length(T(0.3), T(0), T(1), T(1), T(1), T(1)), T(1));
  EXPECT_EQ(sgs::face_area(T(0.3), T(0), T(1), T(1)), T(0.3));
  EXPECT_EQ(sgs::face_hydraulic_depth(T(0.3), T(0), T(1), T(1), T(0), T(0), T(0), T(0)), T(0.3));
  EXPECT_EQ(sgs::face_area(T(0), T(1), T(1), T(1)), T(0));
  // A wet length too small to divide by leaves the depth unchanged.
  EXPECT_EQ(sgs::face_hydraulic_depth(T(0.3), T(1), T(0), T(5), T(0.005), T(0), T(0), T(0)), T(0.3));
}

TYPED_TEST(CurveKernel, FaceHydraulicDepthOfAVee) {
  using T = TypeParam;
  // Vee face of range 1: A/L = d^2/2, P/L = d, so the hydraulic depth is d/2.
  const T c0 = static_cast<T>(std::log(0.5)), c1 = T(10);
  // P/L = d written as 0.5 + 0.5 tanh(w2 (d - 0.5)) is close to d for a small w2.
  const T w2 = T(0.02);
  const T w1 = T(0.5) / std::tanh(w2 * T(0.5));
  for (T d : {T(0.2), T(0.5), T(0.8)})
    EXPECT_NEAR(sgs::face_hydraulic_depth(d, T(1), c0, c1, T(0.5), w1, w2, T(0.5)), d / T(2), T(1e-3));
  EXPECT_NEAR(sgs::face_hydraulic_depth(T(1.5), T(1), c0, c1, T(0.5), w1, w2, T(0.5)), T(1), T(1e-5));
}

TYPED_TEST(CurveKernel, FaceManningsAtItsTabledDepths) {
  using T = TypeParam;
  const T n1 = T(0.08), n2 = T(0.06), n3 = T(0.04), n4 = T(0.03);
  struct Case {
    T d, expected;
  };
  // Range 0.4: tabled depths 0.1, 0.2, 0.4 and 1.6.
  const T t = std::exp(T(-2) * (T(0.8) / T(0.4) - T(1)));
  for (const Case c : {Case{T(0.05), n1}, Case{T(0.1), n1}, Case{T(0.15), T(0.07)}, Case{T(0.2), n2},
                       Case{T(0.3), T(0.05)}, Case{T(0.4), n3}, Case{T(0.8), n3 * t + n4 * (T(1) - t)},
                       Case{T(1.6), n4}, Case{T(9), n4}})
    EXPECT_NEAR(sgs::face_mannings_n(c.d, T(0.4), n1, n2, n3, n4), c.expected, T(1e-6)) << c.d;
  // No range: the table starts at 0.01.
  EXPECT_EQ(sgs::face_mannings_n(T(0.001), T(0), n1, n2, n3, n4), n1);
  EXPECT_EQ(sgs::face_mannings_n(T(0.05), T(0), n1, n2, n3, n4), n4);
}

// ---------------------------------------------------------------------------------------
// Equivalent Manning's n of a face from its sample materials

class FaceMannings : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& m = kivran::velix::model();
    saved_count_ = m.nMaterialTypes;
    saved_g_ = m.k.g;
    saved_units_ = m.k.unitsOption;
    m.k.g = real(9.81);
    m.k.unitsOption = 0;
    m.materialTypes[0].r = {};
    m.materialTypes[0].r[1] = real(0.035);  // plain n
    auto& table = m.materialTypes[1].r;     // depth table
    table = {};
    table[1] = real(-1);
    table[6] = real(0.003);
    table[7] = real(0.02);
    table[14] = real(0.05);
    table[15] = real(0.03);
    auto& log_law = m.materialTypes[2].r;  // roughness height 0.1, kappa 0.4, lower limit 0.02
    log_law = {};
    log_law[1] = real(0.02);
    log_law[2] = real(0.1);
    log_law[3] = real(0.4);
    auto& repeated = m.materialTypes[3].r;  // depth table with two equal depths
    repeated = {};
    repeated[1] = real(-1);
    repeated[6] = repeated[7] = real(0.004);
    repeated[14] = real(0.05);
    repeated[15] = real(0.02);
    m.nMaterialTypes = 4;
  }
  void TearDown() override {
    auto& m = kivran::velix::model();
    m.nMaterialTypes = saved_count_;
    m.k.g = saved_g_;
    m.k.unitsOption = saved_units_;
  }
  static std::array<double, 4> run(std::vector<real> z, std::vector<std::int32_t> ids) {
    double out[4] = {-1, -1, -1, -1};
    std::int32_t err = 99;
    const std::int32_t n = static_cast<std::int32_t>(z.size());
    velixSGSCalcManningsFace(&n, z.data(), ids.data(), &out[0], &out[1], &out[2], &out[3], &err);
    EXPECT_EQ(err, 0);
    return {out[0], out[1], out[2], out[3]};
  }

 private:
  int saved_count_ = 0;
  real saved_g_ = real(9.81);
  int saved_units_ = 0;
};

TEST_F(FaceMannings, FlatFacesOfOneMaterial) {
  const double tol = sizeof(real) == 4 ? 1e-6 : 1e-12;
  for (double n : run({real(5), real(5), real(5)}, {1, 1, 1})) EXPECT_NEAR(n, 0.035, tol);
  // Two samples weigh one half each: a total weight of 1 takes 0.8 of the n.
  for (double n : run({real(5), real(5)}, {1, 1})) EXPECT_NEAR(n, 0.8 * 0.035, tol);
  // Steps at 0.0025, 0.005, 0.01 and 0.04 of depth through the depth table.
  const std::array<double, 4> table = run({real(5), real(5), real(5)}, {2, 2, 2});
  const std::array<double, 4> expected_table = {0.05, 0.05 - 0.02 * 0.002 / 0.017, 0.05 - 0.02 * 0.007 / 0.017,
                                                0.03};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(table[k], expected_table[k], 1e-6) << k;
  // Log law by hand: too shallow for the law (1.0) at the two lowest steps.
  const std::array<double, 4> log_law = run({real(5), real(5), real(5)}, {3, 3, 3});
  const std::array<double, 4> expected_log = {1.0, 1.0, 0.6076084021335432, 0.050314179715327055};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(log_law[k], expected_log[k], 1e-5) << k;
  // Equal table depths: no division by their zero spacing.
  for (double n : run({real(5), real(5), real(5)}, {4, 4, 4})) EXPECT_TRUE(std::isfinite(n));
}

TEST_F(FaceMannings, ShallowSamplesEndWeightsAndMissingMaterials) {
  // A face 0 - 1 - 0: the middle sample is dry at the first three steps (range 1).
  const std::array<double, 4> n = run({real(0), real(1), real(0)}, {1, 2, 1});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], 0.8 * 0.035, 1e-6) << k;
  // At 4 R all three are wet: depths 4, 3, 4 with weights 0.5, 1, 0.5.
  const double K = 2 * 0.5 * std::pow(4.0, 5.0 / 3) / 0.035 + std::pow(3.0, 5.0 / 3) / 0.03;
  EXPECT_NEAR(n[3], std::pow(7.0 / 2.0, 2.0 / 3.0) * 7.0 / K, 1e-6);
  // No material, or a number beyond the table: that step's n is 0, never a NaN or a stray read.
  for (std::int32_t id : {0, 5, 1000, -3})
    for (double v : run({real(5), real(5), real(5)}, {1, id, 1})) EXPECT_EQ(v, 0.0) << id;
}

// ---------------------------------------------------------------------------------------
// Break delta

struct BreakCase {
  const char* name;
  int m;
  std::vector<double> z;
  double delta1, delta2;
};

class BreakDelta : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakDelta, CrossingDepths) {
  const BreakCase& c = GetParam();
  std::vector<real> z;
  for (double v : c.z) z.push_back(static_cast<real>(v));
  const std::int32_t n = static_cast<std::int32_t>(z.size());
  double d1 = -1, d2 = -1;
  velixSGSBreakDelta(&n, z.data(), &d1, &d2);
  EXPECT_NEAR(d1, c.delta1, 1e-7);
  EXPECT_NEAR(d2, c.delta2, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BreakDelta,
    ::testing::Values(
        // A ridge across the middle row stops water crossing the rows until it is topped;
        // along the rows the last accepted bisection level is 2 / 2^10.
        BreakCase{"ridge", 3, {0, 0, 0, 2, 2, 2, 0, 0, 0}, 2.0, 0.001953125},
        // A gap in the ridge lets the water through in both directions.
        BreakCase{"gap", 3, {0, 0, 0, 2, 0, 2, 0, 0, 0}, 0.001953125, 0.001953125},
        // A diagonal channel: corner-to-corner neighbours connect.
        BreakCase{"diagonal", 4, {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}, 0.001953125, 0.001953125},
        // A ridge 1.5 high above side minima of 0.5: measured from the higher side minimum;
        // the bisection along the rows starts from a half-step of 0.75.
        BreakCase{"raised", 3, {0.5, 0.5, 0.5, 2, 2, 2, 0.5, 0.5, 0.5}, 1.5, 0.75 / 512}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BreakDeltaExport, NotASquare) {
  std::vector<real> z(10, real(1));
  for (std::int32_t n : {10, -4}) {
    double d1 = 5, d2 = 5;
    ::testing::internal::CaptureStdout();
    velixSGSBreakDelta(&n, z.data(), &d1, &d2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "!!! " + std::to_string(n) + " is not a square !!!\n");
    EXPECT_EQ(d1, 0.0);
    EXPECT_EQ(d2, 0.0);
  }
}

// ---------------------------------------------------------------------------------------
// The exports as the engine calls them

TEST(Exports, CellCurveThroughTheEngineCalls) {
  // Samples of a vee cell (range 2, lowest at 10): fit, then the level at half wet and
  // the conveyance integral at a level, as the engine's set-up does.
  const std::vector<real> z = cell_samples(101, -1.0, 1.0, [](double x) { return 10.0 + 2.0 * std::fabs(x); });
  const std::int32_t n = static_cast<std::int32_t>(z.size());
  double zmin = 0, vmax = 0, c0 = 0, c1 = 0, c2 = 3, err = 0;
  velixSGSCalcParamsCell(&n, z.data(), &zmin, &vmax, &c0, &c1, &c2, &err);
  EXPECT_NEAR(zmin, 10.0, 1e-5);
  EXPECT_NEAR(vmax, 100.0 / 101.0, 1e-5);  // mean of 2 (1 - |x|) over the 101 samples
  EXPECT_EQ(c2, 0.0);
  EXPECT_LT(err, 0.01);

  const double half = 0.5;
  double level = 0;
  const double returned = SGSGetZAreaFrac(&zmin, &vmax, &c0, &c1, &c2, &half, &level);
  EXPECT_EQ(returned, level);
  EXPECT_NEAR(level, 11.0, 0.03);

  const double at = 11.0;
  double fraction = -1, integral = -1;
  SGSGetIntegralH53(&zmin, &vmax, &c0, &c1, &c2, &at, &fraction, &integral);
  EXPECT_NEAR(fraction, 0.5, 0.03);
  EXPECT_NEAR(integral, vee_integral(1.0), 0.05 * vee_integral(1.0));
}

TEST(Exports, FaceAndEmptyInputs) {
  const real two[2] = {real(1), real(2)};
  const std::int32_t flag = 1, n2 = 2, n0 = 0;
  const double L = 5;
  double out[9];
  for (double& v : out) v = 7;
  velixSGSCalcParamsFace(&flag, &n2, two, &L, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                         &out[7], &out[8]);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 1.0);
  EXPECT_DOUBLE_EQ(out[2], -0.6931471805599453);
  EXPECT_EQ(out[7], 7.0);
  EXPECT_EQ(out[8], 0.0);

  // No samples: no curve, marked as a failure, no read of the sample array.
  for (double& v : out) v = 7;
  velixSGSCalcParamsFace(&flag, &n0, nullptr, &L, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                         &out[7], &out[8]);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[k], 0.0) << k;
  EXPECT_EQ(out[8], sgs::kFitFailed);
  velixSGSCalcParamsCell(&n0, nullptr, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  EXPECT_EQ(out[5], sgs::kFitFailed);
  double d1 = 3, d2 = 3;
  velixSGSBreakDelta(&n0, nullptr, &d1, &d2);
  EXPECT_EQ(d1, 0.0);
  EXPECT_EQ(d2, 0.0);
}

}  // namespace
