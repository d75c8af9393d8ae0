/*
 * Evaluates a tabulated function, formats seconds as clock text and passes 1D results to installed
 * writers. The writers sit in one shared hook record that call_write_1d_mm_layers reads at each
 * call. A registered module reset empties that record, so results go nowhere until the hooks are
 * installed again.
 */
#include "geometry_control/support_misc.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "kivran/module_reset.h"

namespace kivran::geometry_control {

double spline_value(double x, int i, const SplineTable& t, double p, int kf, bool fixed, bool cubic) {
  if (fixed) return core::at1(t.y, kf);
  const auto k = core::index0(i);
  const double d = x - t.x[k];
  if (d < 0.0) return t.y[0];
  // With x from 0 to 2, y from 10 to 20, w from 1 to 3, p = 2 and x = 1 this gives 10 + 1 * 10 * 3
  // / 4 / 2 = 13.75.
  if (!cubic)
    return t.y[k] + d * (t.y[k + 1] - t.y[k]) * (p + t.w[k]) / (t.w[k + 1] + t.w[k]) / (t.x[k + 1] - t.x[k]);
  // s integrates w + c1 r + c2 r^2 + c3 r^3 from r = 0 to a, and a stops at the interval's upper
  // level.
  const double a = std::min(x, t.x[k + 1]) - t.x[k];
  const double s = a * (t.w[k] + (t.c1[k] / 2.0 + (t.c2[k] / 3.0 + t.c3[k] * a / 4.0) * a) * a);
  double result = t.y[k] + s;
  if (t.e[k] != 0.0) result += d * d * (t.e[k] + d * t.f[k]);
  return result;
}

std::string seconds_to_hhmmss(double t) {
  // Whole seconds of |t| rounded; the sign comes from t itself, so -0.3 s reads " -0:00:00".
  // Hours of 1000 and more fill the first three places and lose the sign.
  const auto s = static_cast<long long>(std::fabs(t) + 0.5);
  // For t = -45296 these are 12, 34 and 56, and the text is " -12:34:56".
  const long long h = s / 3600, mm = (s % 3600) / 60, ss = s % 60;
  std::string text(10, ' ');
  auto digit = [](long long v) { return static_cast<char>('0' + v % 10); };
  const char sign = t < 0.0 ? '-' : ' ';
  text[3] = digit(h);
  text[4] = ':';
  text[5] = digit(mm / 10);
  text[6] = digit(mm);
  text[7] = ':';
  text[8] = digit(ss / 10);
  text[9] = digit(ss);
  if (h < 10) {
    text[2] = sign;
  } else if (h < 100) {
    text[2] = digit(h / 10);
    text[1] = sign;
  } else if (h < 1000) {
    text[1] = digit(h / 100);
    text[2] = digit(h / 10);
    text[0] = sign;
  } else {
    const long long hw = h % 10000;
    text[0] = digit(hw / 1000);
    text[1] = digit(hw / 100);
    text[2] = digit(hw / 10);
  }
  return text;
}

OneDOutputHooks& one_d_output_hooks() {
  static OneDOutputHooks h;
  return h;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { one_d_output_hooks() = OneDOutputHooks{}; });

void call_write_1d_mm_layers(std::span<double> reals, std::span<double> second,
                             std::span<std::int32_t> ints) {
  const OneDOutputHooks& h = one_d_output_hooks();
  int c = h.output_count != nullptr ? h.output_count() : 1;
  if (c < 2) c = 1;
  // A hook left null is skipped, so either writer can run without the other.
  if (h.wrcsvf != nullptr) h.wrcsvf(c, reals, ints);
  if (h.write_1d_mm_layers != nullptr) h.write_1d_mm_layers(c, reals, second, ints);
}

}  // namespace kivran::geometry_control
