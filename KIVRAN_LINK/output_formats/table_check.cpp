/*
 * Computes, for each interval between table rows, the coefficients that later interpolation uses.
 * The linear path stores the chord slope and zeros the higher terms; the spline path takes row
 * slopes from SPLMAT and derives the quadratic and cubic terms from them. A table that the linear
 * path finds not rising is listed on the console and ends the run.
 */
#include "output_formats/table_check.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::output_formats {
namespace {

std::string col(double v) { return core::pad_left(core::format_fixed(v, 4), 14); }

// Rows from the offending interval onward list slope and spline values as the caller passed them
// in, because the calculation stopped there.
template <class T>
[[noreturn]] void refuse(std::span<const T> x, std::span<const T> y, std::span<T> slope, std::span<T> c1,
                         std::span<T> c2, std::int32_t n, std::int32_t table_number, std::string_view label) {
  std::string text = "ERROR 2194 - Column 1 values not ascending in " + std::string(core::trim(label)) + " table";
  if (table_number > 0) text += ".";
  core::post_message(0, text);
  core::console_line(core::pad_left("Col 1", 15) + core::pad_left("Col 2", 14) + core::pad_left("Slope", 14) +
                     core::pad_left("Spline C1", 14) + core::pad_left("Spline C2", 14));
  for (std::int32_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    core::console_line(core::pad_left(std::to_string(k + 1), 5) + col(x[i]) + col(y[i]) + col(slope[i]) +
                       col(c1[i]) + col(c2[i]));
  }
  gis::gisExits();
}

}  // namespace

template <class T>
void check_spline_table(std::span<const T> x, std::span<const T> y, std::span<T> slope, std::span<T> c1,
                        std::span<T> c2, std::int32_t n, bool& spline, std::span<T> work, std::int32_t table_number,
                        std::int32_t /*unused*/, std::string_view label) {
  // Written through the reference, so the caller also learns that the table is now linear.
  if (n <= 2) spline = false;
  const auto N = static_cast<std::size_t>(n > 0 ? n : 0);
  if (spline) {
    std::int32_t error = 0;
    std::vector<T> a(N), b(N);
    structure_hydraulics::SPLMAT<T>(x, y, n, a, b, work, slope, error);
    // Written as k + 1 < N because N - 1 would wrap round for an empty table.
    for (std::size_t k = 0; k + 1 < N; ++k) {
      const T h = x[k + 1] - x[k];
      const T s = (y[k + 1] - y[k]) / h;
      // The cubic in t = x - x[k] is y[k] + slope t + c1 t^2 + c2 t^3. For h = 2, a rise of 8 and
      // end slopes 0 and 12, s is 4, c2 is (12 - 8) / 4 = 1 and c1 is (12 - 12) / 2 = 0, which is
      // t^3.
      c2[k] = (slope[k] + slope[k + 1] - T(2) * s) / (h * h);
      c1[k] = (T(3) * s - T(2) * slope[k] - slope[k + 1]) / h;
    }
    return;
  }
  for (std::size_t k = 0; k + 1 < N; ++k) {
    // Equal values are refused too, which keeps the divisor on the next line above zero.
    if (x[k + 1] <= x[k]) refuse(x, y, slope, c1, c2, n, table_number, label);
    slope[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
    c1[k] = T(0);
    c2[k] = T(0);
  }
}

// The template's body is in this source file, so the types that callers may use are instantiated
// here; another type would fail to link.
template void check_spline_table<float>(std::span<const float>, std::span<const float>, std::span<float>,
                                        std::span<float>, std::span<float>, std::int32_t, bool&, std::span<float>,
                                        std::int32_t, std::int32_t, std::string_view);
template void check_spline_table<double>(std::span<const double>, std::span<const double>, std::span<double>,
                                         std::span<double>, std::span<double>, std::int32_t, bool&,
                                         std::span<double>, std::int32_t, std::int32_t, std::string_view);

}  // namespace kivran::output_formats
