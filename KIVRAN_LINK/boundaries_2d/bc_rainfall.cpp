/*
 * Turns a table of rainfall depths per interval into rates in place, logging each stage.
 * convert_rainfall_table drives the work: it checks the rows, takes losses and applies areas for
 * global and source-area rainfall, forms the rates, optionally smooths them, and logs the result
 * before replacing the values. The order matters, because losses are depths and must come off
 * before the division by time, and that division relies on times already checked as increasing. ST
 * tables leave early, after a division by the cell area.
 */
#include "boundaries_2d/bc_rainfall.h"

#include <algorithm>
#include <new>
#include <string>

#include "boundary_database/bc_messages.h"
#include "cell_selection/fixed_format.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"

namespace kivran::boundaries_2d {

namespace {

using cell_selection::f_field;
using cell_selection::i_field;

// 5280 ft x 5280 ft = 27,878,400 square feet.
constexpr double kSquareFeetPerSquareMile = 27878400.0;

std::string num(real v) { return std::string(core::trim(core::real_to_text(v))); }

[[noreturn]] void fatal(const std::string& line1, const std::string& line2 = {}) {
  core::post_message(1, line1, line2);
  gis::gisExits();
}

void log_depths(int log_unit, const std::vector<real>& t, const std::vector<real>& v) {
  for (std::size_t k = 0; k < t.size(); ++k)
    core::write_unit_line(log_unit, i_field(static_cast<long long>(k + 1), 5) + f_field(t[k], 12, 3) + f_field(v[k], 12, 4));
  core::write_unit_line(log_unit, "");
}

std::string conversion_header(RainSlotKind kind, bool us) {
  const std::string cols = us ? "Time (Col 1), in/h (Col 2), ft/s (Col 3) and ft3/s (Col 4)"
                              : "Time (Col 1), mm/h (Col 2), m/s (Col 3) and m3/s (Col 4)";
  switch (kind) {
    case RainSlotKind::global_rainfall:
      return "Global Rainfall histogram conversion: " +
             (us ? std::string("Time (Col 1), in/hr (Col 2), ft/s (Col 3) and ft3/s (Col 4)") : cols) +
             " after losses and area factor is:";
    case RainSlotKind::sa_rainfall:
      return "SA Rainfall histogram conversion: " + cols + " after losses and factors is:";
    default:
      return "RF Rainfall histogram conversion: " + cols + " before any losses or factors is:";
  }
}

// Widens the steps into rows set half the shortest interval (h) either side of each time, so that
// rates ramp instead of jumping. Times 0, 1, 3 with rates 0, a, b give h = 0.5 and rows -0.5:0,
// 0.5:a, 1.5:b, 2.5:b, 3.5:0. Unless time_centred is set, all move on by h to 0, 1, 2, 3, 4. The
// table must not be empty.
void smooth(std::vector<real>& t, std::vector<real>& r, bool time_centred) {
  real h = real(9e9);
  for (std::size_t k = 1; k < t.size(); ++k) h = std::min(h, t[k] - t[k - 1]);
  h /= real(2);
  std::vector<real> nt, nr;
  try {
    // No input makes more than 2n + 2 rows, so the later push_backs never reallocate and memory
    // can run out only inside this try.
    nt.reserve(2 * t.size() + 2);
    nr.reserve(2 * t.size() + 2);
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2046 - Could not allocate enough memory (RAM) for rainfall data.");
  }
  const std::size_t n = t.size();
  auto row = [&](real time, real rate) {
    nt.push_back(time);
    nr.push_back(rate);
  };
  row(t[0] - h, 0);
  row(t[0] + h, n > 1 ? r[1] : real(0));
  for (std::size_t k = 1; k < n; ++k) {
    // In an interval of the shortest length this row would fall on the time of the one before it,
    // so it is left out; the 1e-5 absorbs rounding in that comparison.
    if (t[k] - t[k - 1] > real(2) * h + real(1e-5)) row(t[k] - h, r[k]);
    if (k + 1 < n) row(t[k] + h, r[k + 1]);
  }
  row(t[n - 1] + h, 0);
  if (!time_centred)
    for (real& x : nt) x += h;
  t = std::move(nt);
  r = std::move(nr);
}

}  // namespace

// With a factor of 1, an initial loss of 5, a continuing loss of 1 per hour and hourly depths 0,
// 3, 4, 2, the initial loss leaves 0, 0, 2, 2 and the continuing loss 0, 0, 1, 1.
void rainfall_histogram_losses(int log_unit, const std::vector<real>& t, std::vector<real>& v, real factor,
                               real initial_loss, real continuing_loss, bool us_units, HistogramRows rows) {
  const std::size_t n = std::min(t.size(), v.size());
  for (std::size_t k = 0; k < n; ++k) v[k] *= factor;
  core::write_unit_line(log_unit, "Rainfall histogram after rain gauge factor adjustment is:");
  rows(log_unit, t, v);
  core::write_unit_line(log_unit, "...Applying an initial loss of " + num(initial_loss) + (us_units ? "inches..." : "mm..."));
  core::write_unit_line(log_unit,
                        "...Applying a continuing loss of " + num(continuing_loss) + (us_units ? "inches/h..." : "mm/h..."));
  double left = static_cast<double>(initial_loss);
  for (std::size_t k = 1; k < n && left > 0; ++k) {
    // A negative depth neither shrinks nor uses up any of the remaining loss.
    if (v[k] < real(0)) continue;
    if (static_cast<double>(v[k]) < left) {
      left -= static_cast<double>(v[k]);
      v[k] = 0;
    } else {
      v[k] = static_cast<real>(static_cast<double>(v[k]) - left);
      left = 0;
    }
  }
  for (std::size_t k = 1; k < n; ++k) {
    if (v[k] < real(0)) continue;
    // The continuing loss is a rate, so it is multiplied by the interval length: 2 mm/h over half
    // an hour takes 1 mm. What would fall below zero becomes zero.
    const double x = static_cast<double>(v[k]) -
                     static_cast<double>(continuing_loss) * static_cast<double>(t[k] - t[k - 1]);
    v[k] = x <= 0 ? real(0) : static_cast<real>(x);
  }
  core::write_unit_line(log_unit, "...Rainfall histogram conversion after IL and CL is:");
  rows(log_unit, t, v);
}

void scale_rainfall(std::vector<real>& v, double factor) {
  for (real& x : v) x = static_cast<real>(static_cast<double>(x) * factor);
}

// Written as a negated comparison so that a NaN time is refused as well as an equal or earlier
// one. The row number in the message starts from 1.
void check_rainfall_times(const std::vector<real>& t, const std::string& name) {
  for (std::size_t k = 1; k < t.size(); ++k)
    if (!(t[k] > t[k - 1]))
      fatal("ERROR 2054 - Rainfall hyetograph times must increase from row to row.",
            "Row " + std::to_string(k + 1) + " at time " + num(t[k]) + (name.empty() ? "" : " of " + name));
}

// A depth of 36 mm over 0.5 h gives 36 / 1000 / 0.5 / 3600 = 0.00002 m/s. Times must already be
// strictly increasing, or the division meets a zero interval.
std::vector<real> rainfall_rates(const std::vector<real>& t, const std::vector<real>& v, bool us_units) {
  const std::size_t n = std::min(t.size(), v.size());
  const double unit = us_units ? 12.0 : 1000.0;
  std::vector<real> rates(n, real(0));
  for (std::size_t k = 1; k < n; ++k)
    rates[k] = static_cast<real>(static_cast<double>(v[k]) / unit / static_cast<double>(t[k] - t[k - 1]) / 3600.0);
  return rates;
}

RainfallRunState& rainfall_run_state() {
  static RainfallRunState s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { rainfall_run_state().reset(); });

void convert_rainfall_table(int log_unit, RainSlotKind kind, std::vector<real>& times, std::vector<real>& values,
                            const RainfallSettings& s, const SaRainfall& sa) {
  const real cell_area = s.cell_size * s.cell_size;
  if (times.size() != values.size() || values.empty() || static_cast<int>(values.size()) > s.capacity)
    fatal("ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row.");
  // Returns before the hyetograph checks, so an ST table may start with a value other than zero,
  // and its times are left untouched.
  if (kind == RainSlotKind::st) {
    for (real& v : values) v /= cell_area;
    return;
  }
  RainfallRunState& run = rainfall_run_state();
  if (!run.advice_given && s.wet_dry_method_b && !s.cell_wet_dry_depth_set) {
    run.advice_given = true;
    if (s.classic)
      core::post_message(1, "WARNING 2317 - For Classic direct rainfall models set \"Cell Wet/Dry Depth == 0.0002\" if CME exceeds 1%.");
  }
  // Rates are formed from the second row on, so a depth in the first row would be lost without
  // notice.
  if (values[0] != real(0)) fatal("ERROR 2045 - First rainfall value must be zero in rainfall hyetograph.");
  check_rainfall_times(times);
  if (kind == RainSlotKind::sa_rainfall) boundary_database::report_negative_rainfall(values);

  // Stays 1 for other rainfall; the log below divides by it to get back to the intensity before
  // any area was applied.
  double factor = 1.0;
  if (kind == RainSlotKind::global_rainfall || kind == RainSlotKind::sa_rainfall) {
    real il, cl, scale;
    if (kind == RainSlotKind::global_rainfall) {
      il = s.initial_loss;
      cl = s.continuing_loss;
      if (s.use_material_loss) {
        boundary_database::report_material_losses(il, cl, s.us_units);
        // Zeroed after the report, so the shared loss routine still runs and logs its steps but
        // takes nothing off.
        il = cl = 0;
      }
      scale = s.boundary_factor;
    } else {
      il = sa.initial_loss;
      cl = sa.continuing_loss;
      scale = sa.gauge_factor * s.boundary_factor;
    }
    rainfall_histogram_losses(log_unit, times, values, scale, il, cl, s.us_units, &log_depths);
    if (kind == RainSlotKind::global_rainfall) {
      core::write_unit_line(log_unit, "...Applying the global area factor to global rainfall of " + num(s.area_factor) + "...");
      factor = s.area_factor;
    } else if (s.us_units) {
      core::write_unit_line(log_unit, "...Multiplying the excess rainfall by the catchment area of " + num(sa.area) +
                                          " square miles...");
      factor = static_cast<double>(sa.area) * kSquareFeetPerSquareMile;
    } else {
      core::write_unit_line(log_unit, "...Multiplying the excess rainfall by the catchment area of " + num(sa.area) + "m2...");
      factor = sa.area;
    }
    scale_rainfall(values, factor);
  }

  std::vector<real> rates = rainfall_rates(times, values, s.us_units);
  // Smoothing replaces the times too and can add rows, which is why the capacity is tested again:
  // 600 rows can grow to as many as 1200.
  if (s.smoothed) smooth(times, rates, s.time_centred);
  if (rates.empty() || static_cast<int>(rates.size()) > s.capacity)
    fatal("ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row.");
  // A source area's flow is spread over the cell it enters; the log still shows the
  // intensity of the rain itself.
  const double spread = kind == RainSlotKind::sa_rainfall ? cell_area : 1.0;
  if (kind == RainSlotKind::sa_rainfall)
    for (real& r : rates) r /= cell_area;

  core::write_unit_line(log_unit, conversion_header(kind, s.us_units));
  // Seconds per hour times units per length: 3600 x 12 inches per foot, or 3600 x 1000 mm per
  // metre. A rate of 0.00002 m/s is logged as 72 mm/h.
  const double per_hour = s.us_units ? 43200.0 : 3.6e6;
  // A zero factor would divide by zero, so the intensity column then shows 0.
  for (std::size_t k = 0; k < rates.size(); ++k)
    core::write_unit_line(log_unit, i_field(static_cast<long long>(k + 1), 5) + f_field(times[k], 16, 10) +
                                        f_field(factor != 0.0 ? rates[k] * spread * per_hour / factor : 0.0, 12, 4) + f_field(rates[k], 15, 9) +
                                        f_field(static_cast<double>(rates[k]) * cell_area, 20, 9));
  core::write_unit_line(log_unit, "");
  values = std::move(rates);
}

}  // namespace kivran::boundaries_2d
