/*
 * Prints a coefficient when it differs from the last one printed, which is kept between calls
 * until a module reset.
 */
#include "geometry_control/classic_wet_dry.h"

#include <iostream>
#include <string>

#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::geometry_control {

namespace {
int& last_coefficient() {
  static int v = 0;
  return v;
}
}  // namespace

void report_coefficient_change(std::string_view label, int value) {
  // Only the value is compared, so a new label alone prints nothing, nor does a first value of 0.
  if (value == last_coefficient()) return;
  last_coefficient() = value;
  std::cout << " Change in COEFF at " << core::pad(label.substr(0, 8), 8) << "\n"
            << core::int_to_text(value) << "\n";
}

void reset_coefficient_change() { last_coefficient() = 0; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_coefficient_change);

}  // namespace kivran::geometry_control
