#pragma once
// Table value, time text and 1D output hand-over routines used by the 1D reports and the
// time-step drivers.

#include <cstdint>
#include <span>
#include <string>

#include "core/service_records.h"

namespace kivran::geometry_control {

// A tabulated function with the per-interval coefficients its builder stores; every span
// counts from index 1 in the routine's sense (element 0 is point 1).
struct SplineTable {
  std::span<const double> x, y;        // levels (increasing) and values
  std::span<const double> e, f;        // correction coefficients
  std::span<const double> w;           // weight per level
  std::span<const double> c1, c2, c3;  // cubic coefficients
};

// Value at level x within interval i (1-based) found by the caller. `fixed` returns y(kf);
// below x(i) the table's first value; `cubic` selects the integrated cubic form, otherwise
// linear with the caller's scalar p.
double spline_value(double x, int i, const SplineTable& t, double p, int kf, bool fixed, bool cubic);

// Ten characters "hhhh:mm:ss" for t seconds (see the source for the sign and wide hours).
std::string seconds_to_hhmmss(double t);

// The 1D writers live above this folder; start-up installs them.
struct OneDOutputHooks {
  int (*output_count)() = nullptr;  // the 1D output count of the network set-up
  void (*wrcsvf)(int count, std::span<double> reals, std::span<std::int32_t> ints) = nullptr;
  void (*write_1d_mm_layers)(int count, std::span<double> reals, std::span<double> second,
                             std::span<std::int32_t> ints) = nullptr;
};
OneDOutputHooks& one_d_output_hooks();
KIVRAN_SERVICES(one_d_output_hooks, output_count, wrcsvf, write_1d_mm_layers)

// Hands the 1D results to the csv time-series writer and then to the maximum/minimum layer
// writer, with the output count taken as 1 when below 2.
void call_write_1d_mm_layers(std::span<double> reals, std::span<double> second, std::span<std::int32_t> ints);

}  // namespace kivran::geometry_control
