#include "sgs_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kivran::velix::sgs {

namespace {

constexpr double kTinyError = 1e-12;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kFiveThirds = 5.0 / 3.0;
// The minimisation has a natural end; these bounds only stop a pathological
// curve from looping for ever.
constexpr int kMaxIterations = 10000;
constexpr int kMaxSearchSteps = 2000;
constexpr int kMaxLevelSteps = 10000;
// A fit ends once its squared error is this share of the data's squares and it gains less
// than kCrawlGain of it an iteration.
constexpr double kCrawlError = 1e-6;
constexpr double kCrawlGain = 1e-3;

// Coefficients an equation type uses (0: unknown type or count).
int coefficient_count(int eqn_type, int n_coeffs) {
  switch (eqn_type) {
    case kExpPolyLog:
      return n_coeffs >= 1 && n_coeffs <= 4 ? n_coeffs : 0;
    case kTanh:
    case kPolyLog:
      return 4;
    default:
      return 0;
  }
}

double model_value(int eqn_type, int m, const double* c, double x) {
  if (eqn_type == kTanh) return c[0] + c[1] * std::tanh(c[2] * (x - c[3]));
  const double u = std::log(x) / 5.0;
  double p = c[0], un = u;
  for (int k = 1; k < m; ++k, un *= u) p += c[k] * un;
  return eqn_type == kExpPolyLog ? std::exp(p) : p;
}

bool all_finite(const double* c, int m) {
  for (int k = 0; k < m; ++k)
    if (!std::isfinite(c[k])) return false;
  return true;
}

double pow53(double x) { return x > 0.0 ? std::pow(x, kFiveThirds) : 0.0; }

void print_coefficients(const char* head, int a, const double* c, int m) {
  std::printf(head, a, c[0]);
  for (int k = 1; k < m; ++k) std::printf(" %e", c[k]);
}

// Lowest and highest sample; an empty or all-NaN list leaves the start values.
void sample_range(std::span<const real> z, double& z_min, double& z_max) {
  z_min = 1e37;
  z_max = -1e37;
  for (const real v : z) {
    const double d = static_cast<double>(v);
    if (d < z_min) z_min = d;
    if (d > z_max) z_max = d;
  }
}

// Lowest sample and range of the samples; false when they are flat (no curve).
bool has_range(std::span<const real> z, double& z_min, double& dz) {
  double z_max;
  sample_range(z, z_min, z_max);
  dz = z_max - z_min;
  return dz > kFlatRange;
}

}  // namespace

double sgs_curve_error(int eqn_type, int n_coeffs, const double* c, int n_points, const double* x,
                       const double* y) {
  const int m = coefficient_count(eqn_type, n_coeffs);
  if (m == 0) return 0.0;
  // Types 0 and 1 skip the origin, where ln(0) has no value.
  double sum = 0.0;
  for (int k = eqn_type == kPolyLog ? 0 : 1; k < n_points; ++k) {
    const double r = model_value(eqn_type, m, c, x[k]) - y[k];
    sum += r * r;
  }
  return sum;
}

double fit_sgs_curve(int eqn_type, int n_coeffs, double* c, int n_points, const double* x, const double* y,
                     bool trace) {
  const int m = coefficient_count(eqn_type, n_coeffs);
  if (m == 0) return 0.0;
  static constexpr double kStart[3][4] = {{1.0, 1.0, 1.0, 1.0}, {0.5, 1.0, 1.0, 0.5}, {0.1, 0.1, 0.1, 0.1}};
  for (int k = 0; k < m; ++k) c[k] = kStart[eqn_type][k];

  int evals = 0;
  std::array<double, 4> trial{};
  auto error_of = [&](const double* cc) {
    ++evals;
    return sgs_curve_error(eqn_type, n_coeffs, cc, n_points, x, y);
  };
  std::array<double, 4> g{}, g_prev{}, d{};
  auto error_along = [&](double t) {
    for (int k = 0; k < m; ++k) trial[k] = c[k] + t * d[k];
    return error_of(trial.data());
  };

  double e = error_of(c);
  if (trace) {
    std::printf("eqnType = %i, ", eqn_type);
    print_coefficients("iter %i, C = %e", 0, c, m);
    std::printf(", err = %e, totalErrorEvals = %i\n", e, evals);
    for (int k = 0; k < n_points; ++k) {
      const double yi = k == 0 && eqn_type != kPolyLog ? 0.0 : model_value(eqn_type, m, c, x[k]);
      std::printf("x = %f, y = %f, yi = %f, delta = %f\n", x[k], y[k], yi, yi - y[k]);
    }
  }
  if (!(e > kTinyError)) return e;  // already exact, or NaN
  // The data's own size: a fit whose squared error is a millionth of it (residuals a thousandth
  // of the values) and that gains less than a thousandth an iteration is crawling along a
  // valley whose floor lies at infinity (a straight wet length that the tanh only reaches with
  // ever larger C1 and smaller C2). It would crawl until the iteration bound in double
  // precision; in single the rounded data happen to give the valley a floor near by.
  double y_scale = 0.0;
  for (int k = eqn_type == kPolyLog ? 0 : 1; k < n_points; ++k) y_scale += y[k] * y[k];

  for (int iter = 1; iter <= kMaxIterations; ++iter) {
    // Downhill slope by central differences.
    for (int k = 0; k < m; ++k) {
      const double h = std::max(0.001 * std::fabs(c[k]), 1e-6);
      std::copy(c, c + m, trial.begin());
      trial[k] = c[k] - h;
      const double e_minus = error_of(trial.data());
      trial[k] = c[k] + h;
      const double e_plus = error_of(trial.data());
      g[k] = (e_minus - e_plus) / (2.0 * h);
    }
    if (iter == 1) {
      d = g;
    } else {
      double num = 0.0, den = 0.0;
      for (int k = 0; k < m; ++k) {
        num += g[k] * (g[k] - g_prev[k]);
        den += g_prev[k] * g_prev[k];
      }
      const double beta = den > 0.0 ? num / den : 0.0;
      for (int k = 0; k < m; ++k) d[k] = g[k] + beta * d[k];
    }
    g_prev = g;

    // Line search: a first step that moves no coefficient by more than 0.01.
    double s = 1e37;
    for (int k = 0; k < m; ++k)
      if (std::fabs(d[k]) > 0.0) s = std::min(s, 0.01 / std::fabs(d[k]));
    if (!(s < 1e37) || !(s > 0.0)) break;  // no direction left to search

    double ta = -s, tb = 0.0, tc = s;
    double ea = error_along(-s), eb = e, ec = error_along(s);
    double step = s;
    if (ea < eb) {
      ta = 0.0;
      tb = -s;
      tc = -2.0 * s;
      std::swap(ea, eb);
      ec = error_along(tc);
      step = -s;
    }
    bool grew = false;
    for (int k = 0; k < kMaxSearchSteps && ec < eb; ++k) {
      ta = tb;
      ea = eb;
      tb = tc;
      eb = ec;
      step *= 1.1;
      tc = tb + step;
      ec = error_along(tc);
      grew = true;
    }
    for (int k = 0; k < kMaxSearchSteps; ++k) {
      if (!(eb < 0.9999 * std::max(ea, ec) && eb > kTinyError)) break;
      double f;
      if (k == 0 && grew) {
        const double s1 = (eb - ea) / (tb - ta), s2 = (ec - eb) / (tc - tb);
        if (s1 == s2) break;
        f = s1 / (s1 - s2);
      } else {
        const double curvature = ea - 2.0 * eb + ec;
        if (curvature == 0.0) break;
        f = (ea - eb) / curvature;
      }
      const double tm = (tb + ta + f * (tc - ta)) / 2.0;
      if (!std::isfinite(tm)) break;
      step /= 2.0;
      ta = tm - step;
      tb = tm;
      tc = tm + step;
      ea = error_along(ta);
      eb = error_along(tb);
      ec = error_along(tc);
    }
    for (int k = 0; k < m; ++k) c[k] += tb * d[k];
    if (trace) {
      std::printf("iter %i, s = %e\n", iter, s);
      print_coefficients("iter %i, C = %e", iter, c, m);
      std::printf(", err = %e, totalErrorEvals = %i\n", eb, evals);
    }
    const bool crawling = eb <= kCrawlError * y_scale && !(eb < (1.0 - kCrawlGain) * e);
    const bool done = !(eb < 0.999999 * e) || !(eb > kTinyError) || crawling;
    e = eb;
    if (done) break;
  }
  return e;
}

FaceSection sgs_face_section(int perimeter_flag, std::span<const real> z, double z_min, double L, double y,
                             double top, FaceSamples at) {
  FaceSection out;
  const std::size_t n = z.size();
  const bool centres = at == FaceSamples::kSubSegmentCentres;
  if (n < (centres ? 1u : 2u) || !(L > 0.0)) return out;
  const double e = L / static_cast<double>(centres ? n : n - 1);
  // Likewise a sample less than kFlatRange above the face minimum stands at it: whether a
  // segment's bed is taken as a parabola from the minimum must not hang on the last bits of
  // an interpolated (or single-precision) sample.
  const auto depth = [&](real v) {
    const double d = std::max(static_cast<double>(v) - z_min, 0.0);
    if (d >= top - kFlatRange) return std::max(d, top);
    return d < kFlatRange ? 0.0 : d;
  };
  double area = 0.0, length = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double c = depth(z[k]);
    const double d = depth(z[k + 1]);
    if (!(y > c || y > d)) continue;
    const double f = std::fabs(d - c);
    const double g = perimeter_flag > 0 ? std::sqrt(f * f + e * e) : e;
    if (c == 0.0 || d == 0.0) {
      // The segment touches the face minimum: its bed is a parabola from that end.
      if (y > f) {
        area += (y - f / 3.0) * e;
        length += g;
      } else {
        const double s = std::sqrt(y / f);  // f > y > 0 here
        area += (2.0 / 3.0) * y * e * s;
        length += g * s;
      }
    } else if (y > c && y > d) {
      area += (y - (c + d) / 2.0) * e;
      length += g;
    } else {
      // One end wet: f > 0 because the other end stands at or above y.
      const double wet_end = y > c ? c : d;
      const double w = (y - wet_end) / f;
      area += (y - wet_end) * (e / 2.0) * w;
      length += g * w;
    }
  }
  if (centres)
    // The half sub-segments beyond the end samples, level with them.
    for (const real v : {z.front(), z.back()}) {
      const double c = depth(v);
      if (!(y > c)) continue;
      area += (y - c) * (e / 2.0);
      length += e / 2.0;
    }
  out.area = area / L;
  out.wet_length = length / L;
  return out;
}

double sgs_cell_storage(std::span<const real> z, double z_min, double y) {
  if (z.empty()) return 0.0;
  double sum = 0.0;
  for (const real v : z) sum += std::max(y - (static_cast<double>(v) - z_min), 0.0);
  return sum / static_cast<double>(z.size());
}

FaceParams calc_params_face(int perimeter_flag, std::span<const real> z, double L, double w3_in, FaceSamples at) {
  FaceParams p;
  const std::size_t n = z.size();
  if (n == 0) {
    p.err = kFitFailed;
    return p;
  }
  if (n == 1) {
    p.z_min = static_cast<double>(z[0]);
    return p;
  }
  if (n == 2 && at == FaceSamples::kEndToEnd) {
    const double a = static_cast<double>(z[0]), b = static_cast<double>(z[1]);
    if (!std::isfinite(a) || !std::isfinite(b)) {
      p.z_min = std::isfinite(a) ? a : (std::isfinite(b) ? b : 0.0);
      p.err = kFitFailed;
      return p;
    }
    p.z_min = std::min(a, b);
    if (a != b) {
      // Two samples: a straight bed, whose section is known in closed form.
      p.dz = std::fabs(b - a);
      p.c0 = -kLn2;
      p.c1 = 5.0;
      p.w0 = 0.5;
      p.w1 = 0.0;
      p.w2 = 0.5;
      p.w3 = w3_in;
    }
    return p;
  }
  double dz;
  if (!has_range(z, p.z_min, dz)) return p;
  auto fail = [&p] {
    const double z_min = p.z_min;
    p = FaceParams{};
    p.z_min = z_min;
    p.err = kFitFailed;
    return p;
  };
  if (!(L > 0.0) || !std::isfinite(L)) return fail();

  double level[kFitPoints] = {}, area[kFitPoints] = {}, fraction[kFitPoints] = {}, wet[kFitPoints] = {};
  for (int j = 1; j < kFitPoints; ++j) {
    fraction[j] = j / 15.0;
    level[j] = fraction[j] * dz;
    const FaceSection s = sgs_face_section(perimeter_flag, z, p.z_min, L, level[j], dz, at);
    area[j] = s.area;
    wet[j] = s.wet_length;
  }
  double ca[4], cw[4];
  const double ea = fit_sgs_curve(kExpPolyLog, 2, ca, kFitPoints, level, area);
  if (!all_finite(ca, 2) || !std::isfinite(ea)) return fail();
  const double ew = fit_sgs_curve(kTanh, 4, cw, kFitPoints, fraction, wet);
  if (!all_finite(cw, 4) || !std::isfinite(ew)) return fail();
  p.dz = dz;
  p.c0 = ca[0];
  p.c1 = ca[1];
  p.w0 = cw[0];
  p.w1 = cw[1];
  p.w2 = cw[2];
  p.w3 = cw[3];
  p.err = std::max(std::sqrt(0.0625 * ea) / dz, ew);
  return p;
}

CellParams calc_params_cell(std::span<const real> z, double c2_in) {
  CellParams p;
  if (z.empty()) {
    p.err = kFitFailed;
    return p;
  }
  if (z.size() == 1) {
    p.z_min = static_cast<double>(z[0]);
    p.c2 = c2_in;
    return p;
  }
  double dz;
  if (!has_range(z, p.z_min, dz)) return p;

  // Depth as a function of the stored volume per unit area.
  double volume[kFitPoints] = {}, level[kFitPoints] = {};
  for (int j = 1; j < kFitPoints; ++j) {
    level[j] = (j / 15.0) * dz;
    volume[j] = sgs_cell_storage(z, p.z_min, level[j]);
  }
  double c[4];
  const double e = fit_sgs_curve(kExpPolyLog, 2, c, kFitPoints, volume, level);
  if (!all_finite(c, 2) || !std::isfinite(e)) {
    p.err = kFitFailed;
    return p;
  }
  p.err = std::sqrt(0.0625 * e) / dz;
  p.v_max = sgs_cell_storage(z, p.z_min, dz);
  p.c0 = c[0];
  p.c1 = c[1];
  return p;
}

IntegralH53 integral_h53(const CellCurve& cell, double level) {
  IntegralH53 out;
  const double a = level - cell.z_min;
  if (!(a > 0.0)) return out;
  if (!(cell.v_max > 0.0)) {
    out.area_fraction = 1.0;
    out.integral = pow53(a);
    return out;
  }
  if (cell.c1 == 0.0) {
    // A curve whose depth does not rise with volume is a flat bed at that depth.
    const double bed = std::exp(cell.c0);
    if (a > bed) {
      out.area_fraction = 1.0;
      out.integral = pow53(a - bed);
    }
    return out;
  }
  // Bands of equal volume: the wet fraction is dV/dh of the curve.
  double w_prev = 0.0, delta_prev = a;
  for (int k = 1; k <= 99; ++k) {
    const double v = (k / 100.0) * cell.v_max;
    const double h = std::exp(cell.c0 + cell.c1 * std::log(v) / 5.0);
    const double slope = cell.c1 * h;
    const double w = slope != 0.0 ? 5.0 * v / slope : 1.0;
    const double delta = a - h;
    if (delta > 0.0) {
      out.area_fraction = w;
      out.integral += (w - w_prev) * pow53((delta_prev + delta) / 2.0);
    }
    w_prev = w;
    delta_prev = delta;
  }
  const double full = std::exp(cell.c0 + cell.c1 * std::log(cell.v_max) / 5.0);
  if (a - full > 0.0) {
    out.area_fraction = 1.0;
    out.integral += (1.0 - w_prev) * pow53((a - full + delta_prev) / 2.0);
  }
  return out;
}

double z_area_frac(const CellCurve& cell, double fraction) {
  constexpr double kMinDepth = 1e-4;
  if (!(fraction >= 1e-6) || !(cell.v_max >= 1e-6)) return cell.z_min + kMinDepth;
  if (fraction >= 1.0) return cell.z_min;

  // Depth and wet fraction at a stored volume.
  auto at = [&cell](double v, double& depth, double& wet) {
    const double u = std::log(v) / 5.0;
    depth = std::exp(cell.c0 + cell.c1 * u + cell.c2 * u * u);
    const double slope = (cell.c1 + 2.0 * cell.c2 * u) * depth;
    wet = slope != 0.0 ? 5.0 * v / slope : 1.0;  // depth not rising with volume: all wet
  };
  double v = cell.v_max, depth, wet;
  at(v, depth, wet);
  double result = depth;
  if (!(fraction >= wet) && depth > kMinDepth) {
    for (int k = 0; k < kMaxLevelSteps; ++k) {
      v *= 0.9;
      if (!(v > 0.0)) break;
      double depth_next, wet_next;
      at(v, depth_next, wet_next);
      if (fraction > wet_next) {
        const double t = (fraction - wet) / (wet_next - wet);  // wet_next < fraction <= wet
        result = depth_next * t + depth * (1.0 - t);
        break;
      }
      depth = depth_next;
      wet = wet_next;
      result = depth;
      if (!(depth_next > kMinDepth)) break;
    }
  }
  if (!std::isfinite(result) || result < kMinDepth) result = kMinDepth;
  return cell.z_min + result;
}

double material_mannings_n(const MaterialTable& table, std::int32_t material_id, double d) {
  const real* r = material_id > 0 && table.record ? table.record(material_id) : nullptr;
  if (!r) return 0.0;
  const double n = static_cast<double>(r[1]);
  const double ks = static_cast<double>(r[2]);
  if (ks > 0.0) {
    // Log-law roughness; the material's n is then the lower limit.
    const double nu = table.units_option == 1 ? 1.184029e-6 : 1.1e-7;
    const double z0 = ks / 30.0 + nu / std::sqrt(std::max(0.01 * table.g, 0.001) * d);
    const double lambda = std::log(d / z0);
    if (!(lambda - 1.0 > 1e-6)) return 1.0;
    const double kappa = static_cast<double>(r[3]);
    const double nl = std::pow(d, 1.0 / 6.0) * kappa / (std::sqrt(table.g) * (lambda - 1.0));
    return std::min(std::max(nl, n), 1.0);
  }
  if (n >= 0.0) return n;
  // Depth table; points without a depth are skipped.
  double depth[8], value[8];
  int used = 0;
  for (int k = 0; k < 8; ++k) {
    if (static_cast<double>(r[6 + k]) > 0.0) {
      depth[used] = static_cast<double>(r[6 + k]);
      value[used] = static_cast<double>(r[14 + k]);
      ++used;
    }
  }
  if (used == 0) return static_cast<double>(r[14]);
  if (d < depth[0]) return value[0];
  for (int k = 0; k + 1 < used; ++k) {
    if (d < depth[k + 1]) {
      const double span = depth[k + 1] - depth[k];
      if (!(span > 0.0)) return value[k + 1];
      return value[k] + (value[k + 1] - value[k]) * (d - depth[k]) / span;
    }
  }
  return value[used - 1];
}

FaceMannings calc_mannings_face(std::span<const real> z, std::span<const std::int32_t> material_id,
                                const MaterialTable& table) {
  FaceMannings out;
  const std::size_t n = std::min(z.size(), material_id.size());
  if (n == 0) return out;
  double z_min, z_max;
  sample_range(z.first(n), z_min, z_max);
  const double range = std::max(z_max - z_min, 0.01);
  const double steps[4] = {0.25 * range, 0.5 * range, range, 4.0 * range};
  for (int s = 0; s < 4; ++s) {
    double conveyance = 0.0, area = 0.0, weight = 0.0;
    bool without_n = false;
    for (std::size_t j = 0; j < n; ++j) {
      const double d = z_min + steps[s] - static_cast<double>(z[j]);
      if (!(d > 0.002)) continue;
      const double w = j == 0 || j + 1 == n ? 0.5 : 1.0;
      const double mn = material_mannings_n(table, material_id[j], d);
      // A wet sample without roughness conducts without limit: the step's n is 0.
      if (mn > 0.0)
        conveyance += w * std::pow(d, kFiveThirds) / mn;
      else
        without_n = true;
      area += w * d;
      weight += w;
    }
    if (without_n || !(weight > 0.0) || !(conveyance > 0.0)) continue;
    double neq = std::pow(area / weight, 2.0 / 3.0) * area / conveyance;
    if (weight < 1.000001) neq *= 0.8;
    out.n[s] = neq;
  }
  return out;
}

bool sgs_trace_wet_path(std::span<const real> z, int m, double level, int start_row, int start_col,
                        int target) {
  static constexpr int kRowStep[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int kColStep[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  auto on_target = [&](int r, int c) {
    switch (target) {
      case 0:
        return r == m - 1;
      case 2:
        return c == m - 1;
      case 4:
        return r == 0;
      default:
        return c == 0;
    }
  };
  int r = start_row, c = start_col;
  int prev = (target + 6) % 8;
  // A boundary walk visits each sample from at most eight directions.
  const long max_moves = 8L * m * m + 8;
  for (long move = 0; move < max_moves; ++move) {
    bool moved = false;
    for (int t = 0; t < 8; ++t) {
      const int dir = (prev + 5 + t) % 8;
      const int nr = r + kRowStep[dir], nc = c + kColStep[dir];
      if (nr < 0 || nr >= m || nc < 0 || nc >= m) continue;
      if (!(static_cast<double>(z[static_cast<std::size_t>(nr * m + nc)]) <= level)) continue;
      if (nr == start_row && nc == start_col) return false;
      r = nr;
      c = nc;
      prev = dir;
      if (on_target(r, c)) return true;
      moved = true;
      break;
    }
    if (!moved) return false;
  }
  return false;
}

BreakDelta break_delta(std::span<const real> z) {
  BreakDelta out;
  const std::size_t n = z.size();
  if (n == 0) return out;
  const int m = static_cast<int>(std::sqrt(static_cast<double>(n) + 0.5));
  if (static_cast<std::size_t>(m) * static_cast<std::size_t>(m) != n) {
    std::printf("!!! %i is not a square !!!\n", static_cast<int>(n));
    return out;
  }
  auto at = [&](int i, int j) { return static_cast<double>(z[static_cast<std::size_t>(i * m + j)]); };
  double row0 = 1e37, row_last = 1e37, col0 = 1e37, col_last = 1e37, z_max = -1e37;
  for (int k = 0; k < m; ++k) {
    row0 = std::min(row0, at(0, k));
    row_last = std::min(row_last, at(m - 1, k));
    col0 = std::min(col0, at(k, 0));
    col_last = std::min(col_last, at(k, m - 1));
  }
  for (const real v : z) z_max = std::max(z_max, static_cast<double>(v));

  // Each direction: its start side as a scan (first sample, step) and its target side.
  struct Direction {
    int row, col, row_step, col_step, target;
    double side_min;
  };
  const Direction dirs[4] = {
      {0, 0, 0, 1, 0, row0},                // row 0 to row m-1
      {m - 1, m - 1, 0, -1, 4, row_last},   // row m-1 to row 0
      {m - 1, 0, -1, 0, 2, col0},           // column 0 to column m-1
      {0, m - 1, 1, 0, 6, col_last},        // column m-1 to column 0
  };
  auto crosses = [&](const Direction& dir, double level) {
    bool prev_dry = true;
    for (int k = 0; k < m; ++k) {
      const int i = dir.row + k * dir.row_step, j = dir.col + k * dir.col_step;
      const bool wet = at(i, j) <= level;
      if (wet && prev_dry && sgs_trace_wet_path(z, m, level, i, j, dir.target)) return true;
      prev_dry = !wet;
    }
    return false;
  };
  double levels[4];
  for (int k = 0; k < 4; ++k) {
    double level = z_max;
    for (double h = (z_max - dirs[k].side_min) / 2.0; h > 0.001; h /= 2.0)
      if (crosses(dirs[k], level - h)) level -= h;
    levels[k] = level;
  }
  const double rows_base = std::max(row0, row_last), cols_base = std::max(col0, col_last);
  const double delta12 = levels[0] - rows_base, delta21 = levels[1] - rows_base;
  const double delta34 = levels[2] - cols_base, delta43 = levels[3] - cols_base;
  if (std::fabs(delta12 - delta21) > 0.002)
    std::printf("*********** WARNING in SGSBreakDelta delta12 = %g but delta21 = %g, maxZ = %f\n", delta12,
                delta21, z_max);
  if (std::fabs(delta34 - delta43) > 0.002)
    std::printf("*********** WARNING in SGSBreakDelta delta34 = %g but delta43 = %g, maxZ = %f\n", delta34,
                delta43, z_max);
  out.delta1 = delta12;
  out.delta2 = delta34;
  return out;
}

}  // namespace kivran::velix::sgs
